#include "content/skin_painter.h"

#include "content/skin.h"

#include <QPaintEngine>
#include <QPainter>

static void initContentResources()
{
    // A static library's resources are linked only when something asks for them.
    Q_INIT_RESOURCE(skin);
}

namespace content
{

const QPixmap &skinPixmap(int scale)
{
    // Loaded by their own names (no @2x): the pieces' source rectangles are in the image's
    // own pixels, scaled here, whatever the screen.
    // Each is read when first drawn from: a screen of one density never reads the other.
    if (scale == 2) {
        static const QPixmap two = [] {
            initContentResources();
            return QPixmap(QStringLiteral(":/content/skin_2x.png"));
        }();
        if (!two.isNull())
            return two;
    }
    static const QPixmap one = [] {
        initContentResources();
        return QPixmap(QStringLiteral(":/content/skin.png"));
    }();
    return one;
}

qreal deviceRatio(const QPainter &p)
{
    const QPaintDevice *d = p.paintEngine() && p.paintEngine()->paintDevice() ? p.paintEngine()->paintDevice() : p.device();
    return d ? d->devicePixelRatio() : 1.0;
}

int skinScaleFor(const QPainter &p)
{
    return deviceRatio(p) >= 1.5 ? 2 : 1;
}

void paintSkinPieces(QPainter &p, int W, int H, const QVector<int> &numbers, int dy)
{
    int scale = skinScaleFor(p);
    const QPixmap &skin = skinPixmap(scale);
    if (skin.width() != skinPixmap(1).width() * scale)
        scale = 1; // no 2x image compiled in
    for (int n : numbers) {
        const SkinPiece piece = skinPiece(n, W, H);
        if (piece.destination.width() <= 0 || piece.destination.height() <= 0)
            continue;
        const QRect source(piece.source.topLeft() * scale, piece.source.size() * scale);
        p.drawPixmap(piece.destination.translated(0, -dy), skin, source);
    }
}

} // namespace content
