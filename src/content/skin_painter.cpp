#include "content/skin_painter.h"

#include "content/skin.h"

#include <QPainter>

static void initContentResources()
{
    // A static library's resources are linked only when something asks for them.
    Q_INIT_RESOURCE(skin);
}

namespace content
{

const QPixmap &skinPixmap()
{
    static const QPixmap pix = [] {
        initContentResources();
        return QPixmap(QStringLiteral(":/content/skin.png"));
    }();
    return pix;
}

void paintSkinPieces(QPainter &p, int W, int H, const QVector<int> &numbers, int dy)
{
    const QPixmap &skin = skinPixmap();
    for (int n : numbers) {
        const SkinPiece piece = skinPiece(n, W, H);
        if (piece.destination.width() <= 0 || piece.destination.height() <= 0)
            continue;
        p.drawPixmap(piece.destination.translated(0, -dy), skin, piece.source);
    }
}

} // namespace content
