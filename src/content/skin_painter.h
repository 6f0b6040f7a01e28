#pragma once
// Paints pieces of the skin image, for the content area and for the page panels over it.

#include <QPixmap>
#include <QVector>

class QPainter;

namespace content
{

// The 444 by 192 skin compiled into this library.
const QPixmap &skinPixmap();

// Pieces by number (1..12) for a drawing area of W by H, moved up by dy (55 on the pages).
void paintSkinPieces(QPainter &p, int W, int H, const QVector<int> &numbers, int dy = 0);

} // namespace content
