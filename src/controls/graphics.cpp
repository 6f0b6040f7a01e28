/*
 * Registers this library's compiled-in images once and maps the stored pen styles to Qt ones for
 * drawing filled, outlined rectangles. Rectangle puts the corners in order, fills, draws a
 * one-pixel cosmetic outline with antialiasing off, then sets the painter's pen, brush and hint
 * back.
 */
#include "controls/graphics.h"

#include <QBrush>
#include <QPainter>
#include <QPen>

#include <utility>

static void registerImages()
{
    Q_INIT_RESOURCE(images);
}

namespace qjb
{

void initControlImages()
{
    // The comma expression runs registration only while the static is first initialised, which C++
    // does once even with concurrent callers.
    static const bool done = (registerImages(), true);
    (void)done;
}

namespace 图形操作
{

namespace
{

Qt::PenStyle qtPenStyle(int style)
{
    switch (style) {
    case PS_DASH:
        return Qt::DashLine;
    case PS_DOT:
        return Qt::DotLine;
    case PS_DASHDOT:
        return Qt::DashDotLine;
    case PS_DASHDOTDOT:
        return Qt::DashDotDotLine;
    case PS_NULL:
        return Qt::NoPen;
    default: // solid and inside-frame
        return Qt::SolidLine;
    }
}

} // namespace

void Rectangle(QPainter &p, int left, int top, int right, int bottom, qint32 fill, int penStyle, qint32 penColour)
{
    // Corners in either order draw the same, so (10,10,0,0) equals (0,0,10,10); a zero width or
    // height draws nothing.
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0)
        return;
    const QBrush brush = fill >= 0 ? QBrush(toQColor(fill)) : p.brush();
    if (brush.style() != Qt::NoBrush)
        p.fillRect(QRect(left, top, w, h), brush);
    const Qt::PenStyle style = qtPenStyle(penStyle);
    if (style == Qt::NoPen)
        return;
    const QPen oldPen = p.pen();
    const QBrush oldBrush = p.brush();
    const bool aa = p.testRenderHint(QPainter::Antialiasing);
    // Antialiasing is off so that the outline lands on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QBrush(toQColor(penColour)), 0, style));
    p.setBrush(Qt::NoBrush);
    // A cosmetic outline of a w x h rectangle covers the pixels left .. right - 1.
    if (w == 1 || h == 1)
        p.drawLine(left, top, right - 1, bottom - 1);
    else
        p.drawRect(left, top, w - 1, h - 1);
    p.setPen(oldPen);
    p.setBrush(oldBrush);
    p.setRenderHint(QPainter::Antialiasing, aa);
}

} // namespace 图形操作

} // namespace qjb
