// Pictures of the content area for a person to look at, each also checked for the colours
// that must be in it.

#include "content_fixture.h"

#include "controls/command.h"
#include "controls/fonts.h"
#include "controls/vscroll.h"

#include <QGroupBox>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>

namespace
{

const QString kAllTypes = QStringLiteral("电话:010-12345678 传真:010-87654321\r\n"
                                         "手机:13800138000\r\n"
                                         "主页 http://www.example.com 或 网址:www.example.com.cn\r\n"
                                         "旧址 http:www.example.org\r\n"
                                         "邮件:li@example.com E-mail:wang@example.com Mail:zhang@example.com\r\n"
                                         "QQ:123456789\r\n"
                                         "文件:/home/user/readme.txt\r\n"
                                         "地址：北京市海淀区 邮编：100080 区号：010\r\n"
                                         "隶属：晴笺公司 年代：2008 著者：李明\r\n"
                                         "没有标签的一行文字");

// Whether any pixel of the rectangle is close to the colour (anti-aliased text is never exact).
bool hasColour(const QImage &img, const QRect &r, qint32 colour, int tolerance = 40)
{
    // The colour is read as 0x00BBGGRR: red in the low byte, blue in bits 16 to 23. So 0xF4D078
    // gives red 0x78 = 120, green 0xD0 = 208 and blue 0xF4 = 244.
    const QColor want = QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    // The rectangle is clipped to the image, so one lying wholly outside finds nothing and returns
    // false.
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Closeness is the sum of the three channel differences, which must stay under the
            // tolerance; with the default 40, a pixel off by 15 in each channel (45) does not
            // count.
            if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) <
                tolerance)
                return true;
        }
    return false;
}

// Grabs the widget as drawn now and saves it as content_<name>.png in the screenshot folder. The
// same image is returned for the colour checks, and the save result is not checked.
QImage shot(QWidget *w, const char *name)
{
    const QImage img = w->grab().toImage();
    img.save(qjb::test::screenshotDir() + QStringLiteral("/content_") + QString::fromLatin1(name) +
             QStringLiteral(".png"));
    return img;
}

QRect areaRect(const content::HitArea &a)
{
    // Estimates the value's box as 7 pixels per UTF-16 unit of the shown value, at least 8 wide
    // and 15 high from the area's top-left: "10" gives 14 by 15.
    return QRect(a.X, a.Y, std::max(8, 7 * static_cast<int>(a.ShownValue.size())), 15);
}

TEST_F(ContentTest, ScreenshotEveryDefaultFieldType)
{
    open(newCard(QStringLiteral("常用联系人"), kAllTypes));
    const QImage img = shot(area, "field_types");
    // ASSERT stops the test on a wrong count, so the colour loop runs only over exactly 17 areas.
    ASSERT_EQ(area->HitAreas().size(), 17);
    for (const content::HitArea &a : area->HitAreas())
        EXPECT_TRUE(hasColour(img, areaRect(a), a.Colour)) << a.FullValue.toStdString();
    // The title in its colour, the marker in black, the status line in the content colour.
    EXPECT_TRUE(hasColour(img, QRect(30, 57, kW - 205, 26), 0x0000C0));
    EXPECT_TRUE(hasColour(img, QRect(5, 57, 15, 26), 0x000000, 250));
    // 93 + 20 * 15 puts the status line's top at y = 393.
    const int statusTop = 93 + 20 * 15;
    EXPECT_TRUE(hasColour(img, QRect(200, statusTop, kW - 180 - 200, 14), 0x404040));
    // A status text that ran past W - 180 would put the content colour into this strip and fail
    // the check.
    EXPECT_FALSE(hasColour(img, QRect(kW - 178, statusTop, 10, 14), 0x404040)); // right-aligned at W - 180
}

TEST_F(ContentTest, ScreenshotLongCardWithScrollBar)
{
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("第%1行 电话:%1 一行很长的说明文字，一直写到超出内容区的宽度为止，然后被截断显示 QQ:%1")
                     .arg(i);
    open(newCard(QStringLiteral("一张很长的卡片"), lines.join(QStringLiteral("\r\n"))));
    // The scroll position is set before the grab, so both the picture and the hit areas reflect
    // the scrolled view.
    area->VScroll1->Value(10);
    const QImage img = shot(area, "long_card");
    // Sixty rows are more than the area shows at once, so the scroll bar must be visible.
    ASSERT_FALSE(area->VScroll1->isHidden());
    EXPECT_EQ(area->HitAreas().size(), 15); // the cut lines lose their QQ value
    // The first hit area's shown value is expected to be "10", tying the scroll value of 10 to the
    // first field in view.
    EXPECT_TRUE(area->HitAreas()[0].ShownValue == QStringLiteral("10"));
}

TEST_F(ContentTest, ScreenshotEditBoxAndTitleEdit)
{
    open(newCard(QStringLiteral("常用联系人"), kAllTypes));
    // Clicking row 2 opens the edit box on that row; the check below expects it over y = 93 + 2 *
    // 20 = 133.
    clickRow(2);
    // The cursor goes to the end without selecting, so the insert appends instead of replacing
    // text.
    area->Text->end(false);
    area->Text->insert(QStringLiteral(" 新写的字"));
    const QImage img = shot(area, "edit_box");
    EXPECT_TRUE(area->Text->geometry().intersects(QRect(10, 93 + 40, 300, 15)));
    EXPECT_TRUE(hasColour(img, area->Text->geometry(), 0xFFFFFF));

    // (200, 68) lies inside the title band checked in the first test (y 57 to 82), so the click
    // moves the edit box onto the title.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(200, 68));
    shot(area, "title_edit");
    // bottom() is inclusive, so bottom() + 1 is the box's lower edge. It must reach the title
    // font's height below y = 57, or 92 when that is lower.
    EXPECT_GE(area->Text->geometry().bottom() + 1, std::min(57 + QFontMetrics(qjb::黑体(19)).height(), 92));
}

TEST_F(ContentTest, ScreenshotTextMode)
{
    open(newCard(QStringLiteral("常用联系人"), kAllTypes));
    area->enterTextMode();
    area->Text4->appendPlainText(QStringLiteral("补充的一行"));
    const QImage img = shot(area, "text_mode");
    EXPECT_TRUE(area->Command18[0]->isEnabled());
    // A 4-by-40 strip at the left edge must hold this colour, given in hasColour's 0x00BBGGRR
    // layout.
    EXPECT_TRUE(hasColour(img, QRect(2, 100, 4, 40), 0xF4D078)); // RGB(120, 208, 244)
}

TEST_F(ContentTest, ScreenshotQuickNameMenu)
{
    open(newCard(QStringLiteral("常用联系人"), kAllTypes));
    clickRow(0);
    // Escape in the edit box brings up the quick-name menu here.
    QTest::keyClick(area->Text, Qt::Key_Escape);
    ASSERT_TRUE(area->快捷->isVisible());
    const QImage menu = shot(area->快捷, "quick_menu");
    // The menu must be more than 17 * 12 = 204 pixels tall.
    EXPECT_GT(menu.height(), 17 * 12);
    // Hidden explicitly so the popup does not stay open after the test.
    area->快捷->hide();
}

TEST_F(ContentTest, ScreenshotHoverHighlight)
{
    open(newCard(QStringLiteral("常用联系人"), kAllTypes));
    const content::HitArea a = area->HitAreas()[0];
    // (X + 4, Y + 7) is inside the first area's box, which is 15 high.
    QTest::mouseMove(area, QPoint(a.X + 4, a.Y + 7));
    // The test expects a hover index of 1 for the area at index 0 of HitAreas.
    ASSERT_EQ(area->HoverIndex(), 1);
    const QImage img = shot(area, "hover");
    EXPECT_TRUE(hasColour(img, areaRect(a), a.HintColour));
    // While hovered, the area is drawn in its hint colour with none of its normal colour left.
    EXPECT_FALSE(hasColour(img, areaRect(a), a.Colour));
}

} // namespace
