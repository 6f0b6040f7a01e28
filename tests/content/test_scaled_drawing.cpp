// The content area drawn at several device pixel ratios: every underline lies directly below its
// value's glyphs, neither through them nor down on the next line.
#include "content_fixture.h"

#include "content/skin_painter.h"
#include "controls/fonts.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace
{

bool near(QRgb c, qint32 colour)
{
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return std::abs(qRed(c) - r) + std::abs(qGreen(c) - g) + std::abs(qBlue(c) - b) < 120;
}

struct Probe {
    int underline = -1; // device row covered along the whole value
    int lowestInk = -1; // lowest device row with glyph ink above it
};

// Looks down the value's row in device pixels for the line that covers (nearly) all of its
// width and for the glyph ink above it.
Probe probe(const QImage &img, const content::HitArea &a, int width, qreal dpr)
{
    Probe out;
    const int x0 = qCeil((a.X + 1) * dpr), x1 = qFloor((a.X + width - 1) * dpr);
    const int top = qFloor(a.Y * dpr), bottom = qCeil((a.Y + 20) * dpr);
    for (int y = top; y < std::min(bottom, img.height()); ++y) {
        int hits = 0;
        for (int x = x0; x < x1; ++x)
            hits += near(img.pixel(x, y), a.Colour);
        if (hits >= 0.9 * (x1 - x0)) {
            if (out.underline < 0)
                out.underline = y;
        } else if (hits > 0 && out.underline < 0) {
            out.lowestInk = y;
        }
    }
    return out;
}

TEST_F(ContentTest, UnderlinesLieDirectlyBelowTheirValuesAtEveryScale)
{
    // Values without descenders, so that nothing of the glyphs reaches the underline.
    open(newCard(QStringLiteral("比例"), QStringLiteral("电话:010-12345678\r\n手机:13800138000\r\n传真:0108765")));
    ASSERT_EQ(area->HitAreas().size(), 3);
    const QFontMetricsF fm(qjb::宋体(9));
    for (qreal dpr : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        QImage img((QSizeF(kW, kH) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::white);
        QPainter p(&img);
        area->paintArea(p);
        p.end();
        if (dpr == 1.0 || dpr == 1.5 || dpr == 2.0)
            img.save(qjb::test::screenshotDir() + QStringLiteral("/content_underlines_%1x.png").arg(dpr));
        for (const content::HitArea &a : area->HitAreas()) {
            const int width = qRound(fm.horizontalAdvance(a.ShownValue));
            const Probe found = probe(img, a, width, dpr);
            const std::string what = a.ShownValue.toStdString() + " at " + std::to_string(dpr);
            ASSERT_GE(found.underline, 0) << what << ": no underline along the value";
            ASSERT_GE(found.lowestInk, 0) << what << ": no glyphs above the underline";
            // Where the font puts its underline, in the area's own coordinates.
            const qreal baseline = a.Y + fm.ascent();
            const qreal lowest = baseline + std::max(fm.underlinePos(), 1.0) + std::max(fm.lineWidth(), 1.0) + 1;
            EXPECT_GT(found.underline, found.lowestInk) << what;
            EXPECT_GE(found.underline, qFloor(baseline * dpr) - 1) << what << ": through the glyphs";
            EXPECT_LE(found.underline, qCeil(lowest * dpr)) << what << ": away from the glyphs";
            EXPECT_LT(found.underline, qFloor((a.Y + 20) * dpr)) << what << ": down on the next line";
        }
    }
}

// The skin is stretched at the device's resolution: at 2x its colour changes also between the
// two device columns of one logical pixel, which a 1x picture scaled up never shows.
TEST_F(ContentTest, TheSkinIsPaintedAtTheDevicesResolution)
{
    QImage img(QSize(kW, kH) * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(Qt::white);
    QPainter p(&img);
    area->paintArea(p);
    p.end();
    int inside = 0;
    for (int y : {2 * 40, 2 * 200, 2 * 300})
        for (int x = 0; x + 1 < img.width(); x += 2)
            inside += img.pixel(x, y) != img.pixel(x + 1, y);
    EXPECT_GT(inside, 0);
}

// The 2x skin is drawn anew, not the 1x one enlarged, and a 2x screen shows its pixels.
TEST_F(ContentTest, TheDoubleSkinIsItsOwnDrawingAndIsUsedAtTwice)
{
    const QImage one = content::skinPixmap(1).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage two = content::skinPixmap(2).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(two.size(), one.size() * 2);
    const QImage enlarged = one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int differ = 0;
    for (int y = 0; y < two.height(); ++y)
        for (int x = 0; x < two.width(); ++x) {
            const QRgb a = two.pixel(x, y), b = enlarged.pixel(x, y);
            differ += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
        }
    EXPECT_GT(differ, two.width() * two.height() / 200) << "sharper edges than a smooth enlargement";

    // The emblem's corner of the skin is copied unstretched: at 2x its device pixels are the
    // 2x image's own.
    QImage img(QSize(kW, kH) * 2, QImage::Format_RGB32);
    img.setDevicePixelRatio(2);
    QPainter p(&img);
    area->paintArea(p);
    p.end();
    // Only where the 2x image has detail of its own (differs from its 1x pixel) does this tell.
    int same = 0, detail = 0;
    for (int y = 2 * 5; y < 2 * 40; ++y)
        for (int x = 2 * 12; x < 2 * 50; ++x) {
            if (two.pixel(x, y) == one.pixel(x / 2, y / 2))
                continue;
            ++detail;
            same += img.pixel(x, y) == two.pixel(x, y);
        }
    ASSERT_GT(detail, 100);
    EXPECT_GT(same, detail * 9 / 10);
}

// The label of the path box is text, drawn at the device's own resolution on its plate: at every
// scale its pixels are those of the text drawn there, not of a picture of it enlarged or reduced.
TEST_F(ContentTest, TheAddressLabelIsDrawnAsTextAtEveryScale)
{
    const QRect label(74, 30, 35, 19);
    for (qreal dpr : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(dpr);
        const QSize pixels = (QSizeF(kW, kH) * dpr).toSize();
        QImage shown(pixels, QImage::Format_RGB32), text(pixels, QImage::Format_RGB32);
        for (QImage *img : {&shown, &text})
            img->setDevicePixelRatio(dpr);
        QPainter p(&shown);
        area->paintArea(p);
        p.end();
        // Inside the plate's border: its colour, with the word written on it at this scale.
        const QRect inside = label.adjusted(2, 2, -2, -2);
        QPainter t(&text);
        t.drawImage(QPoint(0, 0), shown);
        t.setClipRect(inside);
        t.fillRect(inside, QColor(0, 84, 96));
        t.setFont(qjb::黑体(9.75));
        t.setPen(Qt::white);
        t.drawText(label, Qt::AlignCenter, QStringLiteral("地址"));
        t.end();
        const QRect device = QRect(QPointF(inside.topLeft() * dpr).toPoint(), QSizeF(inside.size() * dpr).toSize())
                                 .adjusted(1, 1, -1, -1);
        int white = 0, differ = 0;
        for (int y = device.top(); y <= device.bottom(); ++y)
            for (int x = device.left(); x <= device.right(); ++x) {
                white += qGray(shown.pixel(x, y)) > 200;
                differ += shown.pixel(x, y) != text.pixel(x, y);
            }
        EXPECT_GT(white, 10 * dpr * dpr) << "the word is there";
        EXPECT_EQ(differ, 0);
        if (dpr == 1.5)
            shown.copy(device.adjusted(-20, -10, 20, 10)).scaled(device.size() * 4).save(
                qjb::test::screenshotDir() + QStringLiteral("/address_label_1.5x.png"));
    }
}

} // namespace
