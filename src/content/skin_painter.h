#pragma once
// Paints pieces of the skin image, for the content area and for the page panels over it.

#include <QPixmap>
#include <QVector>

class QPainter;

namespace content
{

// The 444 by 192 skin compiled into this library; with scale 2 the same skin drawn at twice
// the size (888 by 384) for screens of twice the density.
const QPixmap &skinPixmap(int scale = 1);
// The pixel density the painter draws at: that of the device it really paints on, which is an
// image rather than the widget when a widget is rendered into one.
qreal deviceRatio(const QPainter &p);
// The skin's scale that suits a painter's device: 2 from one and a half times the density.
int skinScaleFor(const QPainter &p);

// Pieces by number (1..12) for a drawing area of W by H, moved up by dy (55 on the pages).
void paintSkinPieces(QPainter &p, int W, int H, const QVector<int> &numbers, int dy = 0);

} // namespace content
