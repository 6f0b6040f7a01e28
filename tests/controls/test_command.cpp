/*
 * Checks the Command button control at three levels. The first level is the colour helpers 色偏,
 * 蓝权色偏 and 提亮, with the scheme table computeCommandColours built on them. The second is the pure
 * functions accessKeyOf, layoutCommand and Command::shapeFor, plus the screen-free
 * CommandBehaviour state machine that decides pressed looks, clicks and hover. The third drives
 * real Command widgets through QTest mouse and key events, inside a Host window or a bare parent,
 * and reads back signals, drawState and grabbed pixels. Many expected pixel colours are computed
 * with the same helpers the first tests pin to exact numbers.
 */
#include "controls/command.h"
#include "controls/graphics.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "image_checks.h"
#include "widget_test_env.h"

using qjb::test::screenshotDir;

using namespace qjb;

namespace
{

// --- colour arithmetic and schemes ---

TEST(CommandColours, OffsetsClampAndHalveWhenSoft)
{
    // Each case offsets every channel of in by n, clamped to 0..255; with soft set the offset is
    // halved first.
    struct Case {
        QColor in;
        int n;
        bool soft;
        QColor out;
    } cases[] = {
        {QColor(100, 200, 250), 31, false, QColor(131, 231, 255)},
        {QColor(100, 200, 250), 31, true, QColor(115, 215, 255)},
        {QColor(10, 50, 100), -64, false, QColor(0, 0, 36)},
        {QColor(10, 50, 100), -64, true, QColor(0, 18, 68)},
        {QColor(0, 0, 0), -192, false, QColor(0, 0, 0)},
    };
    // Worked: 250 + 31 clamps to 255; soft uses 31 / 2 = 15, giving 115, 215, 255; -64 soft
    // becomes -32, so 50 - 32 = 18 and 10 - 32 clamps to 0.
    for (const Case &c : cases)
        EXPECT_EQ(色偏(c.in, c.n, c.soft), c.out) << c.n << " soft " << c.soft;
}

TEST(CommandColours, BaseWeightsBlueAndLightenMovesTowardWhite)
{
    // Blue 192 gets the full offset, blue 96 half of it.
    EXPECT_EQ(蓝权色偏(QColor(100, 100, 192), 48), QColor(148, 148, 240));
    // Red and green get the full 48 while blue gets 48 * 96 / 192 = 24, so blue 96 becomes 120.
    EXPECT_EQ(蓝权色偏(QColor(100, 100, 96), 48), QColor(148, 148, 120));
    // The soft flag halves the offset to 24 first: red and green become 124, blue 96 + 24 * 96 /
    // 192 = 108.
    EXPECT_EQ(蓝权色偏(QColor(100, 100, 96), 48, true), QColor(124, 124, 108));
    // Each channel moves toward 255 by (255 - c) * n / 255, truncated: blue 128 + 127 * 176 / 255
    // = 128 + 87 = 215.
    EXPECT_EQ(提亮(QColor(0, 0, 128), 176), QColor(176, 176, 215));
    // Red already at 255 stays there; blue 10 + 245 * 128 / 255 = 10 + 122 = 132.
    EXPECT_EQ(提亮(QColor(255, 0, 10), 128), QColor(255, 128, 132));
}

TEST(CommandColours, SchemeTwoFollowsOwnColoursAndHover)
{
    CommandColourInput in;
    in.scheme = 2;
    in.背景色 = QColor(0, 195, 191);
    in.背景提示色 = QColor(255, 255, 255);
    in.前景色 = Qt::white;
    in.前景提示色 = Qt::yellow;
    // In scheme 2 each shade is the face offset by a fixed amount, as the expected values show:
    // +31 light, +47 highlight, -64 shadow (195 - 64 = 131), -192 dark shadow (195 - 192 = 3, 191
    // - 192 clamps to 0) and -128 selection.
    CommandColours k = computeCommandColours(in);
    EXPECT_EQ(k.face, QColor(0, 195, 191));
    EXPECT_EQ(k.light, QColor(31, 226, 222));
    EXPECT_EQ(k.highlight, QColor(47, 242, 238));
    EXPECT_EQ(k.shadow, QColor(0, 131, 127));
    EXPECT_EQ(k.darkShadow, QColor(0, 3, 0));
    EXPECT_EQ(k.selection, QColor(0, 67, 63));
    EXPECT_EQ(k.selectionLight, k.face);
    EXPECT_EQ(k.hoverCaption, QColor(Qt::yellow));
    EXPECT_EQ(k.base, QColor(48, 243, 238)); // 191 + 48*191/192 = 238

    // Hovering swaps the face to 背景提示色 and the shades follow it: white minus 64 is 191.
    in.hovered = true;
    k = computeCommandColours(in);
    EXPECT_EQ(k.face, QColor(Qt::white));
    EXPECT_EQ(k.shadow, QColor(191, 191, 191));

    in.hovered = false;
    // Soft halves the offsets: shadow is -32 (195 - 32 = 163), and the base offset is 24, so blue
    // becomes 191 + 24 * 191 / 192 = 214.
    in.soft = true;
    k = computeCommandColours(in);
    EXPECT_EQ(k.shadow, QColor(0, 163, 159));
    EXPECT_EQ(k.base, QColor(24, 219, 214));
}

TEST(CommandColours, FixedAndSystemSchemes)
{
    CommandColourInput in;
    // Scheme 3 leaves every input colour unset and still gets a fixed grey face and navy
    // selection.
    in.scheme = 3;
    CommandColours k = computeCommandColours(in);
    EXPECT_EQ(k.face, QColor(192, 192, 192));
    EXPECT_EQ(k.selection, QColor(0, 0, 128));
    EXPECT_EQ(k.selectionLight, QColor(173, 173, 209));

    QPalette sys;
    sys.setColor(QPalette::Button, QColor(236, 233, 216));
    sys.setColor(QPalette::ButtonText, Qt::black);
    sys.setColor(QPalette::Highlight, QColor(49, 106, 197));
    in.scheme = 1;
    // Scheme 1 takes face and selection from the given system palette; its light selection is 提亮
    // of the highlight by 176.
    in.system = sys;
    k = computeCommandColours(in);
    EXPECT_EQ(k.face, QColor(236, 233, 216));
    EXPECT_EQ(k.selection, QColor(49, 106, 197));
    EXPECT_EQ(k.selectionLight, 提亮(QColor(49, 106, 197), 176));
    // Scheme 4 shades the host's background but selects like the system.
    in.scheme = 4;
    in.parentBackground = QColor(100, 100, 100);
    k = computeCommandColours(in);
    EXPECT_EQ(k.face, QColor(100, 100, 100));
    // The shadow is still face - 64: 100 - 64 = 36.
    EXPECT_EQ(k.shadow, QColor(36, 36, 36));
    EXPECT_EQ(k.selection, QColor(49, 106, 197));
}

// --- access keys ---

TEST(CommandAccessKey, FirstSingleAmpersandLowerCased)
{
    // Only the first single & marks a key. A && pair is a literal ampersand, so "&&&X" yields x
    // and a trailing & yields nothing. Latin keys are lower-cased, and a non-Latin character comes
    // back as it is.
    struct Case {
        const char16_t *caption;
        QChar key;
    } cases[] = {
        {u"打开(&O)", u'o'}, {u"&&保存", QChar()}, {u"A&&B&&C", QChar()}, {u"&&&X", u'x'},   {u"结尾&", QChar()},
        {u"a&b&c", u'b'},    {u"", QChar()},       {u"好了", QChar()},    {u"&文件", u'文'}, {u"R&&D &Tools", u't'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(accessKeyOf(QString::fromUtf16(c.caption)), c.key) << QString::fromUtf16(c.caption).toStdString();
}

// --- layout ---

TEST(CommandLayout, PictureAndCaptionCentredTogether)
{
    // Uses the application font, so the caption widths measured here match the default font.
    const QFont f = QApplication::font();
    const QSize size(120, 60), pic(16, 16);
    const CommandLayout left = layoutCommand(size, 3, QStringLiteral("保存"), f, pic, PicLeft);
    // Type 3 insets the focus rectangle by 4 pixels on each side; the type 8 case below insets it
    // by 3.
    EXPECT_EQ(left.focus, QRect(4, 4, 112, 52));
    // QRect::right() is inclusive, hence the - 1: a gap of 4 means four blank columns between
    // picture and caption.
    EXPECT_EQ(left.caption.left() - left.picture.right() - 1, 4);
    // The pair is centred: equal room on both sides (within a pixel of rounding).
    EXPECT_LE(std::abs(left.picture.left() - (size.width() - 1 - left.caption.right())), 1);

    const CommandLayout right = layoutCommand(size, 3, QStringLiteral("保存"), f, pic, PicRight);
    EXPECT_EQ(right.picture.left() - right.caption.right() - 1, 4);

    const CommandLayout above = layoutCommand(size, 8, QStringLiteral("保存"), f, pic, PicAbove);
    EXPECT_EQ(above.focus, QRect(3, 3, 114, 54));
    // Stacked picture and caption are 2 pixels apart, against 4 side by side.
    EXPECT_EQ(above.caption.top() - above.picture.bottom() - 1, 2);
    // Horizontally centred: (120 - 16) / 2 = 52.
    EXPECT_EQ(above.picture.left(), (size.width() - pic.width()) / 2);

    const CommandLayout below = layoutCommand(size, 8, QStringLiteral("保存"), f, pic, PicBelow);
    EXPECT_EQ(below.picture.top() - below.caption.bottom() - 1, 2);

    // Behind, or with no caption, the picture sits in the middle of the button.
    for (const auto &[caption, pos] : {std::pair{QStringLiteral("保存"), int(PicBehind)}, {QString(), int(PicLeft)}}) {
        const CommandLayout l = layoutCommand(size, 3, caption, f, pic, pos);
        // (120 - 16) / 2 = 52 and (60 - 16) / 2 = 22 put the 16-pixel picture in the exact middle.
        EXPECT_EQ(l.picture, QRect(52, 22, 16, 16));
    }
}

TEST(CommandLayout, TypeThreeCutsThreePixelsFromEachCorner)
{
    // Type 3 removes an L of three pixels at each corner: the corner pixel and its two neighbours
    // along the edges, while the diagonal (1, 1) stays.
    const QRegion r = Command::shapeFor(QSize(20, 10), 3);
    for (const QPoint gone : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(19, 0), QPoint(18, 0), QPoint(19, 1),
                              QPoint(0, 9), QPoint(0, 8), QPoint(1, 9), QPoint(19, 9), QPoint(18, 9), QPoint(19, 8)})
        EXPECT_FALSE(r.contains(gone)) << gone.x() << "," << gone.y();
    for (const QPoint kept : {QPoint(1, 1), QPoint(2, 0), QPoint(0, 2), QPoint(18, 8), QPoint(10, 5)})
        EXPECT_TRUE(r.contains(kept)) << kept.x() << "," << kept.y();
    // Type 8 gets an empty region from shapeFor.
    EXPECT_TRUE(Command::shapeFor(QSize(20, 10), 8).isEmpty());
}

// --- behaviour without a screen ---

TEST(CommandBehaviour, ClickNeedsLeftPressAndReleaseInsideWhileEnabled)
{
    // press and release hold CommandBehaviour's button constants; inside says whether the release
    // happened over the button.
    struct Case {
        int press, release;
        bool inside, enabled, click;
    } cases[] = {
        {CommandBehaviour::Left, CommandBehaviour::Left, true, true, true},
        {CommandBehaviour::Left, CommandBehaviour::Left, false, true, false},
        {CommandBehaviour::Right, CommandBehaviour::Right, true, true, false},
        {CommandBehaviour::Middle, CommandBehaviour::Middle, true, true, false},
        {CommandBehaviour::Left, CommandBehaviour::Left, true, false, false},
    };
    for (const Case &c : cases) {
        CommandBehaviour b;
        b.enabled = c.enabled;
        b.press(c.press);
        // Left and middle presses draw pressed (2) even while disabled; only the right button
        // leaves the look at 0.
        EXPECT_EQ(b.drawState(), c.press == CommandBehaviour::Right ? 0 : 2);
        // A click needs all three: the left button, release inside, and enabled. Every case
        // returns to drawState 0 afterwards.
        EXPECT_EQ(b.release(c.release, c.inside), c.click) << c.press << c.inside << c.enabled;
        EXPECT_EQ(b.drawState(), 0);
    }
}

TEST(CommandBehaviour, CheckButtonStaysPressedWhileOn)
{
    CommandBehaviour b;
    b.check = true;
    b.press(CommandBehaviour::Left);
    // Releasing inside turns a check button on and reports a click; being on keeps it drawn
    // pressed.
    ASSERT_TRUE(b.release(CommandBehaviour::Left, true));
    EXPECT_TRUE(b.value);
    EXPECT_EQ(b.drawState(), 2);
    // Dragging out and back while held shows pressed again; releasing outside changes nothing.
    b.press(CommandBehaviour::Left);
    // Moving out while held does not drop the look here, because an on check button still draws 2.
    b.move(CommandBehaviour::Left, false);
    EXPECT_EQ(b.drawState(), 2); // still on
    EXPECT_FALSE(b.release(CommandBehaviour::Left, false));
    EXPECT_TRUE(b.value);
    // Space acts as a press and release pair, flipping the value back off and returning the look
    // to 0.
    b.spacePress();
    EXPECT_TRUE(b.spaceRelease());
    EXPECT_FALSE(b.value);
    EXPECT_EQ(b.drawState(), 0);
    EXPECT_FALSE(b.spaceRelease()); // no press before it
}

TEST(CommandBehaviour, HoverStartsOnceAndEndsOnce)
{
    CommandBehaviour b;
    // move reports true only when a hover starts, so a second move inside returns false.
    EXPECT_TRUE(b.move(CommandBehaviour::NoButton, true));
    EXPECT_FALSE(b.move(CommandBehaviour::NoButton, true));
    // hoverTick(true) while still inside ends nothing; the first hoverTick(false) ends the hover
    // and later ones return false.
    EXPECT_FALSE(b.hoverTick(true));
    EXPECT_TRUE(b.hoverTick(false));
    EXPECT_FALSE(b.hoverTick(false));
    // Moving with the right button held does not start a hover.
    EXPECT_FALSE(b.move(CommandBehaviour::Right, true));
    EXPECT_FALSE(b.hovered);
}

// --- the widget driven by events ---

struct Host {
    // Owns both buttons through Qt parenting, so destroying the window destroys them.
    QWidget window;
    Command *button;
    QWidget *other;
    Host()
    {
        window.resize(220, 80);
        button = new Command(&window);
        button->setGeometry(10, 10, 90, 26);
        button->setCaption(QStringLiteral("好了"));
        // A second button to the right gives the arrow keys somewhere to move focus.
        other = new Command(&window);
        other->setGeometry(120, 10, 90, 26);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST(CommandWidget, CheckButtonFlipsOnEachClickBeforeClickIsRaised)
{
    Host h;
    h.button->set复选(true);
    bool seenDuringClick = false;
    // The lambda records the value at the moment Click is emitted, showing the flip happens before
    // the signal.
    QObject::connect(h.button, &Command::Click, [&] { seenDuringClick = h.button->复选值(); });
    QSignalSpy clicks(h.button, &Command::Click);
    QTest::mouseClick(h.button, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(seenDuringClick);
    // On after the first click, so it stays drawn pressed; the second click turns it off and back
    // to 0.
    EXPECT_EQ(h.button->drawState(), 2);
    QTest::mouseClick(h.button, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_FALSE(h.button->复选值());
    EXPECT_EQ(h.button->drawState(), 0);
}

TEST(CommandWidget, RightButtonNeitherPressesNorClicks)
{
    Host h;
    QSignalSpy clicks(h.button, &Command::Click);
    QSignalSpy downs(h.button, &Command::MouseDown);
    QTest::mousePress(h.button, Qt::RightButton, {}, QPoint(20, 10));
    // A right press leaves the look unpressed, yet MouseDown is still raised below.
    EXPECT_EQ(h.button->drawState(), 0);
    QTest::mouseRelease(h.button, Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_EQ(clicks.count(), 0);
    ASSERT_EQ(downs.count(), 1);
    // The first MouseDown argument is 2 for the right button.
    EXPECT_EQ(downs.at(0).at(0).toInt(), 2);
}

TEST(CommandWidget, DisabledButtonDoesNotClick)
{
    Host h;
    h.button->setEnabled(false);
    QSignalSpy clicks(h.button, &Command::Click);
    QTest::mouseClick(h.button, Qt::LeftButton, {}, QPoint(20, 10));
    // clickByKey is blocked as well as the mouse.
    h.button->clickByKey();
    EXPECT_EQ(clicks.count(), 0);
}

TEST(CommandWidget, LeavingEndsHoverOnceWithinMilliseconds)
{
    Host h;
    QSignalSpy over(h.button, &Command::MouseOver);
    QSignalSpy out(h.button, &Command::MouseOut);
    QTest::mouseMove(h.button, QPoint(20, 10));
    QTest::mouseMove(h.button, QPoint(25, 12));
    // Two moves inside raise MouseOver only once.
    EXPECT_EQ(over.count(), 1);
    EXPECT_TRUE(h.button->isHovered());
    // (110, 60) in the window is outside the button, which spans x 10 to 99 and y 10 to 35.
    QTest::mouseMove(&h.window, QPoint(110, 60));
    // MouseOut may come after the move returns, so the count is polled for up to 3 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(out.count(), 1, 3000);
    // The short wait gives a repeated MouseOut the chance to appear; the count must stay at 1.
    QTest::qWait(30);
    EXPECT_EQ(out.count(), 1);
    EXPECT_FALSE(h.button->isHovered());
}

TEST(CommandWidget, SpaceClicksAndArrowsMoveFocus)
{
    Host h;
    h.button->setFocus();
    QSignalSpy clicks(h.button, &Command::Click);
    QTest::keyPress(h.button, Qt::Key_Space);
    EXPECT_EQ(h.button->drawState(), 2);
    QTest::keyRelease(h.button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(h.button->drawState(), 0);
    // A Space release without its press does nothing.
    QTest::keyRelease(h.button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
    // Focus changes only register in the active window, so it is activated before the arrow keys
    // are sent.
    QApplication::setActiveWindow(&h.window);
    h.button->setFocus();
    // Right moves focus to the next button and Up moves it back.
    QTest::keyClick(h.button, Qt::Key_Right);
    EXPECT_TRUE(h.other->hasFocus());
    QTest::keyClick(h.other, Qt::Key_Up);
    EXPECT_TRUE(h.button->hasFocus());
}

TEST(CommandWidget, AccessKeyClicks)
{
    Host h;
    h.button->setCaption(QStringLiteral("打开(&O)"));
    QApplication::setActiveWindow(&h.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    QSignalSpy clicks(h.button, &Command::Click);
    // Alt+O is sent to the window, and the button must still raise Click through its access key.
    QTest::keyClick(&h.window, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);
    // Once the caption has no access key the old one is gone.
    h.button->setCaption(QStringLiteral("打开(&&O)"));
    QTest::keyClick(&h.window, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(CommandWidget, SoftBevelHalvesTheGradient)
{
    // The last line of the type-3 gradient is base - 25*(H-1)/H; soft halves both offsets.
    QWidget window;
    // With blue at 192 the blue channel gets the full offset in 蓝权色偏, so base is (148, 148, 240).
    Command b(&window);
    b.set色彩配置(2);
    b.set背景色(QColor(100, 100, 192));
    b.setCaption(QString());
    b.set显示焦点框(false);
    b.resize(60, 26);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Row 24 of a 26-pixel-high button is the inner shading line.
    const QColor hard = b.grab().toImage().pixelColor(30, 24);
    b.set软斜角(true);
    const QColor soft = b.grab().toImage().pixelColor(30, 24);
    const QColor base = 蓝权色偏(QColor(100, 100, 192), 48);
    const QColor softBase = 蓝权色偏(QColor(100, 100, 192), 48, true);
    // Line 24 of 26 is the inner shading line (base - 48, halved when soft).
    EXPECT_EQ(hard, 色偏(base, -48));
    // Soft uses the soft base and halves the -48 line to -24.
    EXPECT_EQ(soft, 色偏(softBase, -24));
    // A gradient line well inside.
    EXPECT_EQ(b.grab().toImage().pixelColor(30, 13), 色偏(softBase, -25 * 13 / 26, true));
}

TEST(CommandWidget, PictureMaskGreyAndHoverPicture)
{
    // Left half in the mask colour, right half red; the hover picture is blue.
    QImage img(8, 8, QImage::Format_RGB32);
    // Grey 192 is the mask colour, so the left half should show the white face through the
    // picture.
    img.fill(QColor(192, 192, 192));
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            img.setPixelColor(x, y, Qt::red);
    QImage hoverImg(8, 8, QImage::Format_RGB32);
    hoverImg.fill(Qt::blue);
    QWidget window;
    window.resize(100, 60);
    auto *b = new Command(&window);
    b->setGeometry(10, 10, 40, 20);
    b->set按钮类型(8);
    b->set色彩配置(2);
    b->set背景色(Qt::white);
    b->set显示焦点框(false);
    b->set正常图(QPixmap::fromImage(img));
    b->set图的位置(PicBehind);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The 8-by-8 picture is centred in the 40-by-20 button, since (40 - 8) / 2 = 16 and (20 - 8) /
    // 2 = 6. So masked is picture column 1 and red is column 6.
    const QPoint masked(16 + 1, 6 + 3), red(16 + 6, 6 + 3); // the picture sits at (16, 6)
    QImage shot = b->grab().toImage();
    EXPECT_EQ(shot.pixelColor(masked), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(red), QColor(Qt::red));

    // With 黑白图 the red turns grey (77, 77, 77) while masked pixels still show the face.
    b->set使用黑白图(true);
    shot = b->grab().toImage();
    EXPECT_EQ(shot.pixelColor(red), QColor(77, 77, 77));
    EXPECT_EQ(shot.pixelColor(masked), QColor(Qt::white));

    // While hovered, the 之上图 picture replaces the normal one, so the red point becomes blue.
    b->set之上图(QPixmap::fromImage(hoverImg));
    QTest::mouseMove(b, QPoint(5, 5));
    ASSERT_TRUE(b->isHovered());
    EXPECT_EQ(b->grab().toImage().pixelColor(red), QColor(Qt::blue));

    // With the hover picture and the grey flag removed, disabling alone still draws the red point
    // grey.
    b->set之上图(QPixmap());
    b->set使用黑白图(false);
    b->setEnabled(false);
    EXPECT_EQ(b->grab().toImage().pixelColor(red), QColor(77, 77, 77));
}

// On a device of twice the density the picture comes from the 2x picture, in the place and
// size of the 1x one; without a 2x picture of twice the size the 1x one is enlarged as before.
TEST(CommandWidget, DenseDeviceDrawsTheDoublePicture)
{
    // one is the 1x picture, two is exactly twice its size, and odd is a 2x picture of the wrong
    // size.
    QImage one(8, 8, QImage::Format_RGB32), two(16, 16, QImage::Format_RGB32), odd(10, 10, QImage::Format_RGB32);
    one.fill(Qt::red);
    two.fill(Qt::blue);
    odd.fill(Qt::green);
    struct Case {
        const char *name;
        qreal ratio;
        QImage second;
        QColor expected;
    };
    // A 1.5x device also takes the 2x picture; the 1x picture is used at ratio 1, with no 2x
    // picture, or with one not exactly 16 by 16.
    const Case cases[] = {
        {"1x device", 1, two, Qt::red},
        {"2x device", 2, two, Qt::blue},
        {"1.5x device", 1.5, two, Qt::blue},
        {"2x device, no 2x picture", 2, QImage(), Qt::red},
        {"2x device, 2x picture of the wrong size", 2, odd, Qt::red},
    };
    for (const Case &c : cases) {
        Command b;
        b.resize(40, 20);
        b.set按钮类型(8);
        b.set色彩配置(2);
        b.set背景色(Qt::white);
        b.set显示焦点框(false);
        b.set正常图(QPixmap::fromImage(one));
        b.set正常图2x(QPixmap::fromImage(c.second));
        b.set图的位置(PicBehind);
        // The image is the button's size times the ratio; setting its device pixel ratio makes
        // render draw in the button's own coordinates.
        const QSize device = (QSizeF(b.size()) * c.ratio).toSize();
        QImage img(device, QImage::Format_RGB32);
        img.setDevicePixelRatio(c.ratio);
        img.fill(Qt::white);
        b.render(&img);
        // The picture sits at (16, 6) in the button's own pixels, 8 of them wide.
        for (const QPoint at : {QPoint(17, 7), QPoint(23, 13)})
            EXPECT_EQ(img.pixelColor((QPointF(at) * c.ratio).toPoint()), c.expected) << c.name;
        // (25, 10) is just right of the picture's logical columns 16 to 23, so a 2x picture drawn
        // 16 logical pixels wide would colour it.
        EXPECT_EQ(img.pixelColor((QPointF(25, 10) * c.ratio).toPoint()), QColor(Qt::white)) << c.name << ": same size";
    }
}

// The resource area's picture buttons are drawn anew at twice the size, not enlarged.
TEST(CommandImages, DoublePicturesAreDrawnAnew)
{
    // Loads the control images so the :/images resources below can be read.
    initControlImages();
    for (const char *name : {"back", "up", "pin", "style"}) {
        const QImage one(QStringLiteral(":/images/button_%1.png").arg(QLatin1String(name)));
        const QImage two(QStringLiteral(":/images/button_%1_2x.png").arg(QLatin1String(name)));
        ASSERT_EQ(one.size(), QSize(16, 16)) << name;
        ASSERT_EQ(two.size(), QSize(32, 32)) << name;
        // The 2x picture must differ in more than 32 * 32 / 25 = 40 pixels, as counted by
        // test::pixelsApartFromEnlargement.
        EXPECT_GT(test::pixelsApartFromEnlargement(one, two), 32 * 32 / 25) << name << ": sharper than an enlargement";
    }
}

// A sheet of every look a person can check by eye.
TEST(CommandWidget, Screenshots)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    sheet.setPalette(QPalette(Qt::white));
    sheet.resize(420, 260);
    // A look is button type, colour scheme, optional face colour (invalid keeps the scheme's own),
    // special effect, caption and the state to show it in.
    struct Look {
        int type, scheme;
        QColor face;
        int effect;
        QString caption;
        QString state;
    };
    const QColor teal(0, 195, 191);
    const Look looks[] = {
        {3, 1, {}, 0, QStringLiteral("好了"), QStringLiteral("normal")},
        {3, 1, {}, 0, QStringLiteral("取消"), QStringLiteral("hover")},
        {3, 1, {}, 0, QStringLiteral("保存"), QStringLiteral("pressed")},
        {3, 1, {}, 0, QStringLiteral("删除"), QStringLiteral("disabled")},
        {3, 1, {}, 0, QStringLiteral("默认"), QStringLiteral("focus")},
        {3, 2, Qt::white, 0, QStringLiteral("搜索"), QStringLiteral("normal")},
        {3, 1, {}, 3, QStringLiteral("关闭"), QStringLiteral("normal")},
        {8, 2, Qt::white, 0, QStringLiteral("后退"), QStringLiteral("normal")},
        {8, 2, Qt::white, 0, QStringLiteral("后退"), QStringLiteral("hover")},
        {8, 2, Qt::white, 0, QStringLiteral("置顶"), QStringLiteral("checked")},
        {8, 2, Qt::white, 0, QStringLiteral("样式"), QStringLiteral("disabled")},
        {9, 2, teal, 1, QStringLiteral("主页"), QStringLiteral("normal")},
        {9, 2, teal, 1, QStringLiteral("设置"), QStringLiteral("hover")},
        {9, 2, teal, 1, QStringLiteral("修改"), QStringLiteral("pressed")},
        {9, 2, teal, 1, QStringLiteral("帮助"), QStringLiteral("disabled")},
    };
    std::vector<Command *> made;
    int i = 0;
    for (const Look &l : looks) {
        auto *b = new Command(&sheet);
        // Four to a row, 100 pixels apart across and 40 down, each 90 by 28.
        b->setGeometry(10 + (i % 4) * 100, 10 + (i / 4) * 40, 90, 28);
        b->set按钮类型(l.type);
        b->set色彩配置(l.scheme);
        if (l.face.isValid()) {
            b->set背景色(l.face);
            // Type 9 buttons get white text on teal, the others black.
            b->set前景色(l.type == 9 ? Qt::white : Qt::black);
        }
        b->set特殊效果(l.effect);
        b->setCaption(l.caption);
        if (l.type == 8) {
            // Type 8 buttons carry a picture: the pin picture for 置顶, the back picture otherwise.
            initControlImages();
            b->set正常图(QPixmap(l.caption == QStringLiteral("置顶") ? QStringLiteral(":/images/button_pin.png")
                                                                     : QStringLiteral(":/images/button_back.png")));
        }
        if (l.state == QStringLiteral("disabled"))
            b->setEnabled(false);
        if (l.state == QStringLiteral("checked")) {
            b->set复选(true);
            b->set复选值(true);
        }
        made.push_back(b);
        ++i;
    }
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The montage holds each grab at twice its size in 200-by-80 cells, four across and four down;
    // magenta shows where nothing was drawn.
    QImage montage(400 * 2, 4 * 40 * 2, QImage::Format_RGB32);
    montage.fill(Qt::magenta);
    QPainter mp(&montage);
    // i is reset and incremented as each button is fetched, so file names count from 1 and the
    // montage cell uses i - 1.
    i = 0;
    for (const Look &l : looks) {
        Command *b = made[i++];
        // Hover is shown by moving the pointer onto the button; moving to the next button takes it
        // away again.
        if (l.state == QStringLiteral("hover"))
            QTest::mouseMove(b, QPoint(30, 10));
        if (l.state == QStringLiteral("pressed")) {
            QTest::mouseMove(b, QPoint(30, 10));
            QTest::mousePress(b, Qt::LeftButton, {}, QPoint(30, 10));
        }
        // The focus look comes from making it the default button.
        if (l.state == QStringLiteral("focus"))
            b->set默认按钮(true);
        const QString file = QStringLiteral("%1/command_t%2_s%3_%4_%5.png")
                                 .arg(screenshotDir())
                                 .arg(l.type)
                                 .arg(l.scheme)
                                 .arg(i)
                                 .arg(l.state);
        const QPixmap shot = b->grab();
        EXPECT_TRUE(shot.save(file));
        mp.drawPixmap(QRect(((i - 1) % 4) * 200, ((i - 1) / 4) * 80, 180, 56), shot);
        // Released only after the grab, so the pressed look is captured and the button does not
        // stay held.
        if (l.state == QStringLiteral("pressed"))
            QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(30, 10));
    }
    mp.end();
    EXPECT_TRUE(montage.save(screenshotDir() + QStringLiteral("/command_states.png")));
}

} // namespace
