/*
 * Checks the progress bar, the flat button and the progress window, first through their pure
 * helpers (caption formatting, fill and layout arithmetic, FlatButtonBehaviour::look, JdzsModel)
 * using case tables, then as live widgets. Each widget test shows its window and waits for it to
 * be exposed before sending QTest mouse events, and some save grabs under screenshotDir().
 * test::RecordingUi collects message boxes in ui.messages and answers them from ui.answers, so
 * abort and refusal paths run without a real dialog. Twips are converted at 15 per pixel where
 * sizes are compared.
 */
#include "controls/flatbutton.h"
#include "controls/progress_window.h"
#include "controls/progress_bar.h"
#include "recording_ui.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "widget_test_env.h"

using qjb::test::screenshotDir;

using namespace qjb;

namespace
{

// --- 进度条 ---

TEST(ProgressBar, CaptionFormatsOneDecimalWithoutLeadingZero)
{
    // Rounds to one decimal and drops a zero integer part, also for negatives: 99.96 gives
    // "100.0", 0.04 gives ".0" and -0.5 gives "-.5".
    struct Case {
        double x;
        const char16_t *text;
    } cases[] = {{45, u"45.0"},     {0, u".0"},    {0.5, u".5"},    {100, u"100.0"}, {33.333, u"33.3"},
                 {99.96, u"100.0"}, {0.04, u".0"}, {-12, u"-12.0"}, {-0.5, u"-.5"}};
    for (const Case &c : cases)
        EXPECT_EQ(formatHashDot0(c.x), QString::fromUtf16(c.text)) << c.x;
}

// Expected fills follow full * fraction - 50, clamped between 0 and 2950. For example, 901 in
// 1..1800 is 900/1799 ≈ 0.5003, and 3000 * 0.5003 - 50 gives about 1450, while 1 of 100 gives 30 -
// 50, clamped to 0. Captions are not clamped.
TEST(ProgressBar, ShownProgressForValues)
{
    struct Case {
        int min, max, value;
        const char16_t *caption;
        int fill; // full width 3000 twips
    } cases[] = {
        {1, 1800, 901, u"已完成：50.0%", 1450},
        {0, 100, 0, u"已完成：.0%", 0},
        {0, 100, 1, u"已完成：1.0%", 0}, // 30 - 50 stays at 0
        {0, 100, 100, u"已完成：100.0%", 2950},
        {0, 100, 150, u"已完成：150.0%", 2950}, // the fill never leaves its trough
        {0, 100, -20, u"已完成：-20.0%", 0},
    };
    for (const Case &c : cases) {
        const auto s = progressShown(c.min, c.max, c.value, 3000);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->caption, QString::fromUtf16(c.caption)) << c.value;
        EXPECT_EQ(s->fillTwips, c.fill) << c.value;
    }
    // With min equal to max there is no fraction, so progressShown returns no value instead of a
    // caption.
    EXPECT_FALSE(progressShown(5, 5, 5, 3000).has_value());
}

TEST(ProgressBar, LayoutFollowsControlSize)
{
    // The control is 3000 by 1200 twips. The usable fill width, 2730, is narrower than the
    // trough's outer frame.
    const ProgressBarLayout l = progressBarLayout(3000, 1200);
    EXPECT_EQ(l.lines[2], QLine(2980, 0, 2980, 1182));
    EXPECT_EQ(l.lines[3], QLine(0, 1180, 2982, 1180));
    EXPECT_EQ(l.frame, QRect(60, 75, 2880, 1060));
    EXPECT_EQ(l.trough.topLeft(), QPoint(75, 240));
    EXPECT_EQ(l.fullTwips, 2730);
}

TEST(ProgressBar, WidgetKeepsDisplayWhenLimitsAreEqual)
{
    ProgressBar bar;
    bar.resize(240, 80);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.set标题(QStringLiteral("将会在进度到尽头后，才解除锁定"));
    bar.set最小值(1);
    bar.set最大值(1800);
    bar.set值(901);
    EXPECT_EQ(bar.captionText(), QStringLiteral("已完成：50.0%"));
    const int half = bar.fillTwips();
    // Matches the -50 offset of progressShown, with 2 twips allowed for pixel rounding.
    EXPECT_NEAR(half, bar.fullTwips() / 2 - 50, 2);
    EXPECT_TRUE(bar.grab().save(screenshotDir() + QStringLiteral("/progressbar_half.png")));
    // Writing the limits alone redraws nothing; equal limits leave the display as it was.
    bar.set最大值(1);
    // After set最大值(1) the limits are 1 and 1, which is the no-value case of progressShown, so half
    // keeps its earlier value.
    bar.set值(1);
    EXPECT_EQ(bar.captionText(), QStringLiteral("已完成：50.0%"));
    EXPECT_EQ(bar.fillTwips(), half);
    // Never smaller than 1400 by 1000 twips.
    bar.resize(10, 10);
    // Widths are multiplied by 15 to compare pixels against the twip minimum.
    EXPECT_GE(bar.width() * 15, 1400);
    EXPECT_GE(bar.height() * 15, 1000);
}

// --- 平钮 ---

TEST(FlatButton, LooksByStateAndToggle)
{
    using S = FlatButtonBehaviour::State;
    // In toggle mode with value 1 the raised and sunken looks swap (Normal becomes OneSunken,
    // Pressed becomes OneRaised, Hovered becomes TwoSunken). With value 0 toggle mode looks like a
    // plain button.
    struct Case {
        S state;
        bool mode;
        int value;
        FlatLook look;
    } cases[] = {
        {S::Normal, false, 1, FlatLook::OneRaised},  {S::Hovered, false, 0, FlatLook::TwoRaised},
        {S::Pressed, false, 0, FlatLook::OneSunken}, {S::Normal, true, 1, FlatLook::OneSunken},
        {S::Pressed, true, 1, FlatLook::OneRaised},  {S::Hovered, true, 1, FlatLook::TwoSunken},
        {S::Normal, true, 0, FlatLook::OneRaised},
    };
    for (const Case &c : cases) {
        FlatButtonBehaviour b;
        b.state = c.state;
        b.toggleMode = c.mode;
        b.toggleValue = c.value;
        EXPECT_EQ(b.look(), c.look) << int(c.state) << c.mode << c.value;
    }
    // enabled false wins over every state, so a default state still gives Disabled.
    FlatButtonBehaviour off;
    off.enabled = false;
    EXPECT_EQ(off.look(), FlatLook::Disabled);
}

TEST(FlatButton, ClickFlipsToggleAndLeavingRaisesMouseLeftOnce)
{
    QWidget window;
    window.resize(200, 80);
    auto *b = new FlatButton(&window);
    b->setGeometry(10, 10, 120, 24);
    b->set标题(QStringLiteral("取消"));
    // Toggle mode makes a click flip 模值, and the look then follows 模值.
    b->set模式(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(b, &FlatButton::单击);
    QSignalSpy left(b, &FlatButton::鼠标移出);

    QTest::mouseMove(b, QPoint(20, 10));
    EXPECT_EQ(b->look(), FlatLook::TwoRaised);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(b->模值(), 1);
    QTest::mouseMove(&window, QPoint(180, 70));
    // Polls for up to 3000 ms for the leave signal. The further 40 ms wait below catches any
    // second 鼠标移出.
    QTRY_COMPARE_WITH_TIMEOUT(left.count(), 1, 3000);
    QTest::qWait(40);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(b->look(), FlatLook::OneSunken); // stays down while 模值 is 1

    // A press released outside is no click.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 10));
    // x 150 lies beyond the button's 120-pixel width, so the release is outside and neither 单击 nor
    // 模值 changes.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(b->模值(), 1);

    b->setEnabled(false);
    // A disabled button neither clicks nor toggles.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(FlatButton, UnreadablePictureIsRefused)
{
    test::RecordingUi ui;
    FlatButton b;
    b.set图形(QPixmap(8, 8));
    const QString file = QDir::temp().filePath(QStringLiteral("qjb_flat_picture.wmf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These eight bytes are not a picture load图形 can read.
    f.write(QByteArray("\xD7\xCD\xC6\x9A\0\0\0\0", 8));
    f.close();
    EXPECT_FALSE(b.load图形(file));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("不支持这个文件"));
    // A refused load clears the 8 x 8 pixmap set beforehand rather than keeping it.
    EXPECT_TRUE(b.图形().isNull());
    QFile::remove(file);
}

// --- Jdzs ---

TEST(JdzsModel, MinutesAndSecondsAndLeadingNumbers)
{
    EXPECT_EQ(minutesSeconds(0), QStringLiteral("0分0秒"));
    EXPECT_EQ(minutesSeconds(61), QStringLiteral("1分1秒"));
    // Seconds are rounded, so 119.7 becomes 120, which is 2分0秒. Minutes are never folded into
    // hours (3600 gives 60分0秒).
    EXPECT_EQ(minutesSeconds(119.7), QStringLiteral("2分0秒"));
    EXPECT_EQ(minutesSeconds(3600), QStringLiteral("60分0秒"));
    EXPECT_EQ(leadingNumber(QStringLiteral("12abc")), 12);
    // Leading spaces are skipped and a decimal part is kept. Text with no number reads as 0.
    EXPECT_EQ(leadingNumber(QStringLiteral(" -3.5")), -3.5);
    EXPECT_EQ(leadingNumber(QStringLiteral("未知")), 0);
}

TEST(JdzsModel, DefiniteProgressAndEstimates)
{
    JdzsModel m;
    m.setLimits(QStringLiteral("0"), QStringLiteral("200"));
    // Every model test calls setLimits before start.
    m.start();
    EXPECT_FALSE(m.indefinite);
    struct Case {
        const char *value;
        const char16_t *label;
        int fill;
        bool done;
    } cases[] = {
        {"50", u"已完成 25%", 937, false},   {"0", u"已完成 0%", 0, false},
        {"-10", u"已完成 0%", 18, false}, // one step above the minimum
        {"199", u"已完成 99%", 3731, false}, {"200", u"已完成 100%", 3750, true},
        {"250", u"已完成 125%", 3750, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(m.setValue(QString::fromLatin1(c.value)), c.done) << c.value;
        EXPECT_EQ(m.fillTwips, c.fill) << c.value;
        EXPECT_EQ(m.labels[0], QString::fromUtf16(c.label)) << c.value;
    }

    // Two seconds in (the counter starts at 1), a quarter done: 8 seconds in all, 6 to go.
    m.setValue(QStringLiteral("50"));
    // Each tick adds a second. The total is elapsed divided by the fraction, so 2 / 0.25 = 8
    // seconds.
    m.tickEstimate();
    EXPECT_EQ(m.labels[1], QStringLiteral("已用：0分2秒"));
    EXPECT_EQ(m.labels[2], QStringLiteral("共需：0分8秒"));
    EXPECT_EQ(m.labels[3], QStringLiteral("剩余：0分6秒"));
    // At the minimum the estimate does not divide by zero.
    m.setValue(QStringLiteral("0"));
    m.tickEstimate();
    EXPECT_EQ(m.labels[2], QStringLiteral("共需：10分0秒"));
}

TEST(JdzsModel, EqualLimitsAreSeparatedAndUnknownMaximumRuns)
{
    JdzsModel m;
    m.setLimits(QStringLiteral("5"), QStringLiteral("5"));
    m.start();
    // start raises the maximum one above an equal minimum, so value 6 completes.
    EXPECT_EQ(m.maximum, 6);
    EXPECT_TRUE(m.setValue(QStringLiteral("6")));

    JdzsModel r;
    r.setLimits(QStringLiteral("0"), QStringLiteral("未知"));
    r.start();
    EXPECT_TRUE(r.indefinite);
    // An indefinite run never reports completion, whatever the value.
    EXPECT_FALSE(r.setValue(QStringLiteral("999999")));
    int restarts = 0;
    int last = r.fillTwips;
    for (int i = 0; i < 100; ++i) {
        r.tickRunning();
        if (r.fillTwips < last)
            ++restarts;
        // Each tick keeps the fill between kFillStartTwips and kFullTwips, and it wraps back
        // (counted as a restart) rather than stopping.
        EXPECT_GE(r.fillTwips, JdzsModel::kFillStartTwips);
        EXPECT_LT(r.fillTwips, JdzsModel::kFullTwips);
        last = r.fillTwips;
    }
    EXPECT_GE(restarts, 2);
    r.tickElapsed();
    EXPECT_EQ(r.labels[1], QStringLiteral("已用：0分2秒"));
}

TEST(JdzsWindow, StepsCloseAtTheMaximum)
{
    Jdzs w;
    // The last argument says whether the loop can stop, and it enables the abort button (see the
    // test below). 过程 returns an empty string while work continues.
    w.设置(QStringLiteral("正在复制"), 0, 200, true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("正在复制"));
    EXPECT_EQ(w.过程(50), QString());
    // The 25% label is found among child labels by its text, since no accessor exposes it.
    const auto labels = w.findChildren<QLabel *>();
    const bool shown =
        std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == QStringLiteral("已完成 25%"); });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w.grab().save(screenshotDir() + QStringLiteral("/progress_window_definite.png")));
    EXPECT_TRUE(w.isVisible());
    // Reaching the maximum hides the window.
    EXPECT_EQ(w.过程(200), QString());
    EXPECT_FALSE(w.isVisible());
}

TEST(JdzsWindow, AbortOnlyWhenConfirmed)
{
    test::RecordingUi ui;
    Jdzs w;
    w.设置(QStringLiteral("导入"), 1, 100, true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Cancelling the confirmation leaves the run going, and 过程 still returns empty.
    ui.answers = {vbCancel};
    QTest::mouseClick(w.abortButton(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("本次操作还没有完成，你真的要强行终止本次操作吗？"));
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("强行终止本次操作"));
    EXPECT_EQ(ui.messages[0].flags, vbOKCancel | vbQuestion);
    EXPECT_EQ(w.过程(10), QString());
    EXPECT_TRUE(w.isVisible());

    ui.answers = {vbOK};
    QTest::mouseClick(w.abortButton(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(w.isVisible()); // the caller learns it at its next step
    // A confirmed abort is only delivered through 过程, which then returns "stop" and hides the
    // window. Later calls keep returning "stop".
    EXPECT_EQ(w.过程(11), QStringLiteral("stop"));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.过程(12), QStringLiteral("stop"));
}

TEST(JdzsWindow, NoAbortButtonWhenTheLoopCannotStop)
{
    Jdzs w;
    w.设置(QStringLiteral("整理"), 0, 10, false);
    EXPECT_FALSE(w.abortButton()->isEnabled());
}

TEST(JdzsWindow, UnknownMaximumShowsOnlyElapsedAndRuns)
{
    Jdzs w;
    w.设置(QStringLiteral("搜索"), 0, QStringLiteral("未知"), true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const int before = w.model().fillTwips;
    // With an unknown maximum a timer moves the fill, so the test waits up to 3000 ms for a
    // change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.model().fillTwips != before; }, 3000));
    int visible = 0;
    for (QLabel *l : w.findChildren<QLabel *>())
        if (l->isVisible() && l->text().contains(u'秒'))
            ++visible;
    // Only the elapsed-time label, which ends in 秒, stays visible without a known total.
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.grab().save(screenshotDir() + QStringLiteral("/progress_window_indefinite.png")));
}

TEST(FlatButton, Screenshots)
{
    QWidget window;
    window.resize(420, 40);
    const char16_t *names[] = {u"normal", u"hover", u"pressed", u"disabled"};
    FlatButton *made[4];
    for (int i = 0; i < 4; ++i) {
        made[i] = new FlatButton(&window);
        // Buttons are 98 pixels wide at a 103-pixel pitch, so they do not overlap.
        made[i]->setGeometry(5 + i * 103, 8, 98, 24);
        made[i]->set标题(QStringLiteral("取消"));
    }
    made[3]->setEnabled(false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(made[1], QPoint(10, 10));
    EXPECT_TRUE(made[1]->grab().save(screenshotDir() + QStringLiteral("/flatbutton_hover.png")));
    // The press on made[2] is held while the grabs are taken, so its sunken look is captured. It
    // is released at the end.
    QTest::mousePress(made[2], Qt::LeftButton, {}, QPoint(10, 10));
    for (int i : {0, 2, 3})
        EXPECT_TRUE(made[i]->grab().save(screenshotDir() + QStringLiteral("/flatbutton_") +
                                         QString::fromUtf16(names[i]) + QStringLiteral(".png")));
    QTest::mouseRelease(made[2], Qt::LeftButton, {}, QPoint(10, 10));
}

} // namespace
