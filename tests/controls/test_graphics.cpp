#include "controls/graphics.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace qjb;

namespace
{

constexpr qint32 kFill = RGB(10, 200, 30);
constexpr qint32 kPen = RGB(59, 151, 211);
const QRgb kWhite = qRgb(255, 255, 255);

QImage canvas()
{
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(kWhite);
    return img;
}

QRgb rgb(qint32 c)
{
    return toQColor(c).rgb();
}

// What each pixel of row y looks like, as a string: . untouched, f fill, p pen.
std::string rowOf(const QImage &img, int y)
{
    std::string s;
    for (int x = 0; x < img.width(); ++x) {
        const QRgb c = img.pixel(x, y);
        s += c == kWhite ? '.' : c == rgb(kFill) ? 'f' : c == rgb(kPen) ? 'p' : '?';
    }
    return s;
}

} // namespace

TEST(Graphics, ColourForm)
{
    EXPECT_EQ(RGB(255, 249, 157), 0x9DF9FF);
    EXPECT_EQ(RGB(192, 255, 255), 16777152);
    EXPECT_EQ(toQColor(RGB(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(fromQColor(QColor(59, 151, 211)), kPen);
}

TEST(Graphics, RectangleFillsAndOutlinesWithExclusiveEdges)
{
    struct Case {
        int l, t, r, b;
        qint32 fill;
        int pen;
        std::vector<std::string> rows; // rows 1 to 5, first 8 columns
    } cases[] = {
        // no pen: the fill alone, right and bottom edges left out
        {2, 2, 6, 5, kFill, 图形操作::PS_NULL, {"........", "..ffff..", "..ffff..", "..ffff..", "........"}},
        // solid pen around the fill
        {2, 2, 6, 5, kFill, 图形操作::PS_SOLID, {"........", "..pppp..", "..pffp..", "..pppp..", "........"}},
        // negative fill: the outline over what was there
        {2, 2, 6, 5, -1, 图形操作::PS_SOLID, {"........", "..pppp..", "..p..p..", "..pppp..", "........"}},
        // corners given the other way round
        {6, 5, 2, 2, kFill, 图形操作::PS_NULL, {"........", "..ffff..", "..ffff..", "..ffff..", "........"}},
        // nothing for an empty rectangle
        {2, 2, 2, 5, kFill, 图形操作::PS_SOLID, {"........", "........", "........", "........", "........"}},
        // one pixel high
        {1, 3, 5, 4, kFill, 图形操作::PS_SOLID, {"........", "........", ".pppp...", "........", "........"}},
    };
    for (const Case &c : cases) {
        QImage img = canvas();
        QPainter p(&img);
        图形操作::Rectangle(p, c.l, c.t, c.r, c.b, c.fill, c.pen, kPen);
        p.end();
        for (int y = 1; y <= 5; ++y)
            EXPECT_EQ(rowOf(img, y).substr(0, 8), c.rows[y - 1])
                << "rect " << c.l << "," << c.t << "," << c.r << "," << c.b << " row " << y;
    }
}

TEST(Graphics, NegativeFillKeepsTheSelectedBrushAndRestoresThePainter)
{
    QImage img = canvas();
    QPainter p(&img);
    const QPen pen(Qt::red, 3);
    p.setPen(pen);
    p.setBrush(toQColor(kFill));
    图形操作::Rectangle(p, 1, 1, 5, 5, -1, 图形操作::PS_SOLID, kPen);
    EXPECT_EQ(p.pen(), pen);
    EXPECT_EQ(p.brush().color(), toQColor(kFill));
    图形操作::Rectangle(p, 10, 10, 14, 14, RGB(0, 0, 0), 图形操作::PS_NULL, kPen);
    EXPECT_EQ(p.brush().color(), toQColor(kFill));
    p.end();
    EXPECT_EQ(rowOf(img, 2).substr(0, 6), ".pffp.");
    EXPECT_EQ(img.pixel(12, 12), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(14, 14), kWhite);
}
