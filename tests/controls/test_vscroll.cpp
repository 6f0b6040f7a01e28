#include "controls/vscroll.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/graphics.h"
#include "image_checks.h"
#include "widget_test_env.h"

using namespace qjb;

namespace
{

void sendMove(QWidget *w, int y, Qt::MouseButtons buttons)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(8, y), w->mapToGlobal(QPointF(8, y)), Qt::NoButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

VScrollState state(int height, int min, int max, int value)
{
    VScrollState s;
    s.setHeight(height);
    s.setMin(min);
    s.setMax(max);
    s.setValue(value);
    return s;
}

} // namespace

TEST(VScrollGeometry, LayoutAndThumb)
{
    struct Case {
        int height, min, max, value;
        bool four, filling;
        int thumbTop, gripTop;
        bool show;
    } cases[] = {
        // 85 is the last height with two buttons
        {85, 0, 2, 0, false, true, 18, 24, true},
        {86, 0, 2, 0, true, false, 34, 39, true},
        // three values on 100 pixels: u = 32/3, a fixed thumb centred on the cell
        {100, 0, 2, 0, true, false, 34, 39, true},
        {100, 0, 2, 1, true, false, 42, 48, true},
        {100, 0, 2, 2, true, false, 49, 55, true}, // kept inside the travel
        // 150 pixels: u = 82/3, the thumb fills its cell
        {150, 0, 2, 1, true, true, 62, 73, true},
        // a long range keeps the fixed thumb and the grip within the travel
        {200, 1, 100, 100, true, false, 149, 155, true},
        {200, 1, 100, 1, true, false, 34, 39, true},
        // below 51 pixels nothing moves on the track
        {50, 0, 5, 3, false, false, 17, 22, false},
    };
    for (const Case &c : cases) {
        const ScrollGeometry g = scrollGeometry(c.height, c.min, c.max, c.value);
        SCOPED_TRACE(testing::Message() << "height " << c.height << " value " << c.value);
        EXPECT_EQ(g.fourButtons, c.four);
        EXPECT_EQ(g.fillingThumb, c.filling);
        EXPECT_EQ(g.thumbTop, c.thumbTop);
        EXPECT_EQ(g.gripTop, c.gripTop);
        EXPECT_EQ(g.showThumb, c.show);
    }
    EXPECT_NEAR(scrollGeometry(100, 0, 2, 0).unit, 32.0 / 3, 1e-9);
    EXPECT_NEAR(scrollGeometry(150, 0, 2, 0).unit, 82.0 / 3, 1e-9);
}

TEST(VScrollGeometry, HitZones)
{
    struct Case {
        int height, value, y;
        ScrollPart part;
    } cases[] = {
        {100, 0, 0, ScrollPart::Up},        {100, 0, 16, ScrollPart::Up},    {100, 0, 17, ScrollPart::UpUp},
        {100, 0, 33, ScrollPart::UpUp},     {100, 0, 34, ScrollPart::Thumb}, {100, 0, 51, ScrollPart::Thumb},
        {100, 0, 52, ScrollPart::Track},    {100, 0, 66, ScrollPart::Track}, {100, 0, 67, ScrollPart::DownDown},
        {100, 0, 82, ScrollPart::DownDown}, {100, 0, 83, ScrollPart::Track}, // neither the down arrow (y > 83) nor the
                                                                             // double arrow (y < 83)
        {100, 0, 84, ScrollPart::Down},     {100, 0, 99, ScrollPart::Down},  {85, 0, 20, ScrollPart::Thumb},
        {85, 2, 20, ScrollPart::Track}, // no double arrows at 85
        {85, 0, 68, ScrollPart::Track},     {85, 0, 69, ScrollPart::Down},   {150, 1, 62, ScrollPart::Thumb},
        {150, 1, 61, ScrollPart::Track}, // the filling thumb
        {150, 1, 89, ScrollPart::Thumb},    {150, 1, 90, ScrollPart::Track},
    };
    for (const Case &c : cases) {
        const ScrollGeometry g = scrollGeometry(c.height, 0, 2, c.value);
        EXPECT_EQ(scrollPartAt(g, c.y), c.part) << "height " << c.height << " value " << c.value << " y " << c.y;
    }
}

TEST(VScrollRange, WritesClampAndRaiseChangeAsTheyShould)
{
    VScrollState s;
    int changes = 0;
    s.onChange = [&] { ++changes; };
    EXPECT_EQ(s.Min(), 1);
    EXPECT_EQ(s.Max(), 100);
    EXPECT_EQ(s.Value(), 1);

    s.setValue(1); // the current value: nothing
    EXPECT_EQ(changes, 0);
    s.setValue(500); // clamped to Max
    EXPECT_EQ(s.Value(), 100);
    EXPECT_EQ(changes, 1);
    s.setValue(500); // clamped to the same Max, still a Change
    EXPECT_EQ(s.Value(), 100);
    EXPECT_EQ(changes, 2);
    s.setValue(-5);
    EXPECT_EQ(s.Value(), 1);
    EXPECT_EQ(changes, 3);

    // Min and Max push each other apart and clamp Value without a Change.
    s.setMin(0);
    s.setMax(0);
    EXPECT_EQ(s.Min(), -1);
    EXPECT_EQ(s.Max(), 0);
    EXPECT_EQ(s.Value(), 0);
    s.setMin(10);
    EXPECT_EQ(s.Max(), 11);
    EXPECT_EQ(s.Value(), 10);
    EXPECT_EQ(changes, 3);
}

TEST(VScrollMouse, ButtonsTrackAndDrag)
{
    VScrollState s = state(200, 0, 99, 50);
    s.setLargeChange(10);
    int changes = 0;
    s.onChange = [&] { ++changes; };

    s.press(5); // up arrow
    EXPECT_EQ(s.Value(), 49);
    EXPECT_EQ(s.visualState(), QStringLiteral("上按"));
    EXPECT_TRUE(s.repeating());
    s.release();
    s.press(195); // down arrow
    s.release();
    s.press(20); // double-up
    EXPECT_EQ(s.Value(), 40);
    s.release();
    s.press(180); // double-down
    EXPECT_EQ(s.Value(), 50);
    EXPECT_EQ(s.visualState(), QStringLiteral("下下按"));
    s.release();
    EXPECT_EQ(changes, 4);

    // The thumb only takes the pressed look.
    const int thumb = s.geometry().thumbTop + 8;
    s.press(thumb);
    EXPECT_EQ(s.Value(), 50);
    EXPECT_EQ(s.visualState(), QStringLiteral("值按"));
    EXPECT_FALSE(s.repeating());
    EXPECT_EQ(changes, 4);
    s.move(34 + 67, true, true); // dragged to the cell under the cursor: Int(67 / 1.32) = 50
    EXPECT_EQ(s.Value(), 50);
    s.move(34 + 100, true, true);
    EXPECT_EQ(s.Value(), 75);
    s.release();

    // The track jumps to the value under the cursor; holding the button drags it.
    VScrollState t = state(200, 0, 99, 50);
    t.onChange = [&] { ++changes; };
    changes = 0;
    t.press(40);
    EXPECT_EQ(t.Value(), 4);
    EXPECT_EQ(t.visualState(), QStringLiteral("底按"));
    EXPECT_FALSE(t.repeating());
    t.move(101, true, true);
    EXPECT_EQ(t.Value(), 50);
    t.move(500, true, true); // beyond the end: Max
    EXPECT_EQ(t.Value(), 99);
    EXPECT_EQ(changes, 3);
    t.release();
    t.move(60, false, false); // no button: hover only
    EXPECT_EQ(t.Value(), 99);
    EXPECT_EQ(t.visualState(), QStringLiteral("底"));

    // Below 51 pixels the thumb covers the travel, and dragging it means 0.
    VScrollState u = state(50, 0, 9, 5);
    u.press(25);
    EXPECT_EQ(u.visualState(), QStringLiteral("值按"));
    u.move(30, true, true);
    EXPECT_EQ(u.Value(), 0);

    // Disabled: the mouse is ignored.
    VScrollState d = state(200, 0, 99, 50);
    d.setEnabled(false);
    d.press(5);
    d.move(40, false, false);
    EXPECT_EQ(d.Value(), 50);
    EXPECT_TRUE(d.visualState().isEmpty());
}

TEST(VScrollMouse, RepeatTimingAndChangeAtTheEnd)
{
    VScrollState s = state(100, 0, 10, 10);
    int changes = 0;
    s.onChange = [&] { ++changes; };
    EXPECT_EQ(s.repeatInterval(), 100); // the first press after creation repeats sooner
    s.press(90);                        // down arrow, already at Max
    EXPECT_EQ(changes, 0);
    s.repeatTick();
    EXPECT_EQ(s.repeatInterval(), 50);
    s.repeatTick();
    EXPECT_EQ(s.Value(), 10);
    EXPECT_EQ(changes, 2); // a Change on every repeat, though the value stays
    s.release();
    EXPECT_FALSE(s.repeating());
    EXPECT_EQ(s.repeatInterval(), 500);

    // A repeat after the cursor moved onto another part changes nothing.
    s.press(5);
    s.move(50, true, true);
    const int before = changes;
    s.repeatTick();
    EXPECT_EQ(changes, before);
}

TEST(VScrollWidget, MouseEventsRaiseChange)
{
    VScroll bar;
    bar.resize(17, 120);
    bar.Min(0);
    bar.Max(5);
    bar.Value(0);
    bar.show();
    QSignalSpy spy(&bar, &VScroll::Change);

    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 110));
    EXPECT_EQ(bar.Value(), 1);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(bar.repeatTimer().isActive());
    EXPECT_EQ(bar.repeatTimer().interval(), 100);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 110));
    EXPECT_FALSE(bar.repeatTimer().isActive());
    EXPECT_EQ(bar.repeatTimer().interval(), 500);

    // Held at Max, the repeat keeps raising Change with the value unchanged.
    bar.Value(5);
    spy.clear();
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 110));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 2; }, 3000));
    EXPECT_EQ(bar.Value(), 5);
    EXPECT_EQ(bar.repeatTimer().interval(), 50);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 110));
    const int after = spy.count();
    QTest::qWait(120);
    EXPECT_EQ(spy.count(), after);

    // Track press and drag; a double-click is one more press.
    spy.clear();
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 40));
    EXPECT_EQ(bar.Value(), 0);
    sendMove(&bar, 80, Qt::LeftButton);
    EXPECT_EQ(bar.Value(), 5);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 80));
    EXPECT_EQ(spy.count(), 2);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(8, 5), bar.mapToGlobal(QPointF(8, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &dbl);
    EXPECT_EQ(bar.Value(), 4);
    EXPECT_EQ(spy.count(), 3);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 5));

    // Leaving clears the hover look.
    sendMove(&bar, 60, Qt::NoButton);
    EXPECT_FALSE(bar.state().visualState().isEmpty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_TRUE(bar.state().visualState().isEmpty());

    // Resizing keeps the width and a least height.
    bar.resize(40, 10);
    EXPECT_EQ(bar.width(), 17);
    EXPECT_EQ(bar.height(), 34);
}

// The sprite is drawn anew at twice the size, and a bar on a 2x device shows its up button
// from it; on a 1x device from the 1x sprite.
TEST(VScrollWidget, DenseDeviceDrawsFromTheDoubleSprite)
{
    initControlImages();
    const QImage one = QImage(QStringLiteral(":/images/vscroll.png")).convertToFormat(QImage::Format_RGB32);
    const QImage two = QImage(QStringLiteral(":/images/vscroll_2x.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(two.size(), one.size() * 2);
    EXPECT_GT(qjb::test::pixelsApartFromEnlargement(one, two), two.width() * two.height() / 100) << "sharper than an enlargement";

    for (const int ratio : {1, 2}) {
        VScroll bar;
        bar.resize(17, 120);
        QImage img(bar.size() * ratio, QImage::Format_RGB32);
        img.setDevicePixelRatio(ratio);
        bar.render(&img);
        const QImage &source = ratio == 2 ? two : one;
        // Where the 2x sprite has detail of its own the two sources tell apart.
        int detail = 0, same = 0;
        for (int y = 0; y < 34; ++y)
            for (int x = 0; x < 34; ++x) {
                if (two.pixel(x, y) == one.pixel(x / 2, y / 2))
                    continue;
                ++detail;
                const QPoint at = ratio == 2 ? QPoint(x, y) : QPoint(x / 2, y / 2);
                same += img.pixel(at) == source.pixel(at);
            }
        ASSERT_GT(detail, 100);
        EXPECT_EQ(same, detail) << ratio << "x: the up button from the sprite of its density";
    }
}

TEST(VScrollWidget, Screenshot)
{
    struct Look {
        int height, max, value;
        const char *state;
        bool enabled;
    } looks[] = {
        {200, 100, 30, "", true},       {200, 100, 30, "下", true}, {200, 100, 30, "值按", true},
        {200, 100, 30, "上上按", true}, {200, 100, 30, "", false},  {200, 2, 1, "值", true},
        {70, 10, 5, "", true},          {45, 10, 5, "", true},
    };
    QImage sheet(int(std::size(looks)) * 25 + 5, 210, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int x = 5;
    for (const Look &l : looks) {
        VScroll bar;
        bar.resize(17, l.height);
        bar.Min(0);
        bar.Max(l.max);
        bar.Value(l.value);
        bar.Enabled(l.enabled);
        // Drive the look through the mouse as a user would.
        const QString st = QString::fromUtf8(l.state);
        VScrollState &s = bar.state();
        if (st == QStringLiteral("下"))
            s.move(l.height - 5, false, false);
        else if (st == QStringLiteral("值按"))
            s.press(s.geometry().thumbTop + 8);
        else if (st == QStringLiteral("上上按"))
            s.press(20);
        else if (st == QStringLiteral("值"))
            s.move(s.geometry().thumbTop + 8, false, false);
        EXPECT_EQ(s.visualState(), st);
        const QImage img = bar.grab().toImage();
        EXPECT_EQ(img.size(), QSize(17, l.height));
        p.drawImage(x, 5, img);
        x += 25;
    }
    p.end();
    EXPECT_TRUE(sheet.save(qjb::test::screenshotDir() + QStringLiteral("/vscroll.png")));
}
