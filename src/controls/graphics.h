#pragma once
// Drawing routines shared by the owner-drawn controls, and the colour form they store.

#include <QColor>
#include <QtGlobal>

class QPainter;

namespace qjb
{

// Registers the images compiled into this library (":/images/..."); safe to call often.
// A static library's resources are linked only when something asks for them.
void initControlImages();

// Colours are kept as 0x00BBGGRR, like every stored colour of the program.
constexpr qint32 RGB(int r, int g, int b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
inline QColor toQColor(qint32 c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
inline qint32 fromQColor(const QColor &c)
{
    return RGB(c.red(), c.green(), c.blue());
}

namespace 图形操作
{

// Pen styles of the rectangle routine.
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5 };

// Fills (fill >= 0) and outlines a rectangle whose right and bottom edges are exclusive.
// A negative fill keeps the painter's current brush; the painter's pen and brush are restored.
void Rectangle(QPainter &p, int left, int top, int right, int bottom, qint32 fill, int penStyle, qint32 penColour);

} // namespace 图形操作

} // namespace qjb
