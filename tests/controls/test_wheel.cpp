#include "controls/wheel.h"
#include "controls/windowlimits.h"

#include <QApplication>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "widget_test_env.h"

using namespace qjb;

namespace
{

// A window that counts the wheel events that reach it.
class CountingWindow : public QWidget
{
  public:
    CountingWindow() { resize(200, 150); }
    int wheels = 0;

  protected:
    void wheelEvent(QWheelEvent *e) override
    {
        ++wheels;
        e->accept();
    }
};

void sendWheel(QWidget *to, QPoint angle, QPoint global, Qt::KeyboardModifiers mods = {}, Qt::MouseButtons buttons = {})
{
    QWheelEvent ev(QPointF(5, 5), QPointF(global), QPoint(), angle, buttons, mods, Qt::NoScrollPhase, false);
    // As if it came from the window system, so that it travels up to the window like a real notch.
    QSpontaneKeyEvent::setSpontaneous(&ev);
    QApplication::sendEvent(to, &ev);
}

TEST(MouseWheel, NotchesReachHandlerAndAreSwallowedWhileEnabled)
{
    CountingWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    MouseWheel wheel;
    QSignalSpy spy(&wheel, &MouseWheel::WheelScroll);

    // Without a window, or before enabling, nothing is caught.
    wheel.EnableWheel();
    EXPECT_FALSE(wheel.isInstalled());
    wheel.sethWndCapture(&w);
    sendWheel(&w, {0, 120}, {300, 400});
    EXPECT_EQ(w.wheels, 1);
    EXPECT_EQ(spy.count(), 0);

    wheel.EnableWheel();
    wheel.EnableWheel(); // a second call installs nothing more
    struct Case {
        QPoint angle, global;
        Qt::KeyboardModifiers mods;
        Qt::MouseButtons buttons;
        int shift, zDelta;
        float x, y;
    } cases[] = {
        {{0, 120}, {300, 400}, {}, {}, 0, 120, 300, 400},
        {{0, -120}, {-5, 20}, Qt::ControlModifier, {}, 8, -120, -5, 20},
        {{0, 240}, {1, 2}, Qt::ShiftModifier, Qt::LeftButton | Qt::MiddleButton, 4 | 1 | 16, 240, 1, 2},
    };
    for (const Case &c : cases) {
        spy.clear();
        sendWheel(&w, c.angle, c.global, c.mods, c.buttons);
        ASSERT_EQ(spy.count(), 1) << c.zDelta;
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.shift);
        EXPECT_EQ(spy.at(0).at(1).toInt(), c.zDelta);
        EXPECT_EQ(spy.at(0).at(2).toFloat(), c.x);
        EXPECT_EQ(spy.at(0).at(3).toFloat(), c.y);
    }
    EXPECT_EQ(w.wheels, 1);

    // A sideways tilt is not the wheel message and goes on to the window.
    spy.clear();
    sendWheel(&w, {120, 0}, {0, 0});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(w.wheels, 2);

    wheel.DisableWheel();
    sendWheel(&w, {0, 120}, {0, 0});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(w.wheels, 3);
    wheel.DisableWheel(); // removing it twice is harmless
    EXPECT_FALSE(wheel.isInstalled());
}

TEST(MouseWheel, OutlivedWindowDoesNotBreakDisable)
{
    MouseWheel wheel;
    {
        CountingWindow w;
        wheel.sethWndCapture(&w);
        wheel.EnableWheel();
    }
    EXPECT_EQ(wheel.hWndCapture(), nullptr);
    wheel.DisableWheel();
    EXPECT_FALSE(wheel.isInstalled());
}

TEST(WindowLimits, MinimumHoldsAndReleaseRestores)
{
    QWidget w;
    w.setMinimumSize(10, 20);
    w.resize(500, 400);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    SetWindowLimits(&w, 0, 0, 350, 250);
    w.resize(100, 100);
    EXPECT_EQ(w.size(), QSize(350, 250));
    // With no largest size the window can still grow to the whole screen.
    EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    SetWindowLimits(&w, 800, 600, 350, 250);
    w.resize(2000, 2000);
    EXPECT_EQ(w.size(), QSize(800, 600));

    ReleaseWindowLimits(&w);
    EXPECT_EQ(w.minimumSize(), QSize(10, 20));
    EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    w.resize(100, 100);
    EXPECT_EQ(w.size(), QSize(100, 100));
    ReleaseWindowLimits(&w); // again: nothing to put back
    EXPECT_EQ(w.minimumSize(), QSize(10, 20));
}

} // namespace
