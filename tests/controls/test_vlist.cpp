#include "platform/cp936.h"
#include "controls/fonts.h"
#include "controls/graphics.h"
#include "controls/vlist.h"
#include "controls/vscroll.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QDialog>

#include <gtest/gtest.h>

#include "widget_test_env.h"

using qjb::test::screenshotDir;

using namespace qjb;

namespace
{

// Row r of the list styles 1 and 2 (r counted from the first visible row).
QPoint row(int r, int height = 22)
{
    return QPoint(40, 2 + height * r + height / 2);
}

void sendMove(QWidget *w, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A list of n items "项目k" in the given style, rows rows high, with the range computed.
void fill(VList &list, int n, int style = 1, int rows = 5)
{
    list.样式(style);
    list.resize(200, 4 + 22 * rows);
    list.Clear();
    for (int i = 0; i < n; ++i)
        list.AddItem(QStringLiteral("项目%1").arg(i), 2 + i % 178);
    list.刷新();
}

QStringList texts(const VList &list)
{
    QStringList t;
    for (int i = 0; i < list.ListCount(); ++i)
        t << list.List(i);
    return t;
}

} // namespace

TEST(VListText, FixedWidthStrings)
{
    struct Case {
        const char16_t *text;
        int width, align;
        const char16_t *expected;
    } cases[] = {
        {u"ABCDEFG", 5, 0, u"AB..."}, {u"AB", 5, 0, u"AB   "},        {u"AB", 5, 1, u" AB  "},
        {u"AB", 5, 2, u"   AB"},      {u"ABCDE", 3, 0, u"..."},       {u"ABCDE", 5, 0, u"ABCDE"},
        {u"中文字", 5, 0, u"中..."},  {u"中文字典", 6, 0, u"中文.."}, // the cut would split 文
        {u"a中文", 4, 0, u"a..."},    {u"中", 4, 1, u" 中 "},         {u"", 2, 0, u"  "},
    };
    for (const Case &c : cases) {
        const QString got = VList::定长字符串(QString::fromUtf16(c.text), c.width, c.align);
        EXPECT_EQ(got, QString::fromUtf16(c.expected)) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(cp936::byteLength(got), c.width) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(VListText, ColumnDefinitionsAndTooltips)
{
    struct Case {
        const char16_t *definition;
        std::vector<VListColumn> columns;
    } cases[] = {
        {u"名称,10,说明,110", {{QStringLiteral("名称"), 10, 0}, {QStringLiteral("说明"), 10, 1}}},
        {u"", {}},
        {u"甲,1,乙,0", {{QStringLiteral("甲"), 3, 0}, {QStringLiteral("乙"), 3, 0}}}, // at least three bytes
        {u"甲,5,乙", {{QStringLiteral("甲"), 5, 0}}}, // a title without a width is dropped
        {u"甲,x", {{QStringLiteral("甲"), 3, 0}}},
        {u"甲,102", {{QStringLiteral("甲"), 3, 1}}},
    };
    for (const Case &c : cases) {
        const auto got = parseColumns(QString::fromUtf16(c.definition));
        ASSERT_EQ(got.size(), c.columns.size()) << QString::fromUtf16(c.definition).toStdString();
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].title, c.columns[k].title);
            EXPECT_EQ(got[k].width, c.columns[k].width);
            EXPECT_EQ(got[k].align, c.columns[k].align);
        }
    }

    VScrollState sb;
    VListModel m(sb);
    m.setStyle(2);
    m.addItem(QStringLiteral("电话\t打开电话\t多余"), 3);
    m.addItem(QStringLiteral("QQ"), 3);
    EXPECT_EQ(m.itemTooltip(0), QString()); // no definition, no tooltip
    EXPECT_EQ(m.displayText(0), QStringLiteral("电话\t打开电话\t多余"));
    m.setHeader(QStringLiteral("名称,6,软件,110"));
    EXPECT_EQ(m.itemTooltip(0), QStringLiteral("名称:电话  软件:打开电话  "));
    EXPECT_EQ(m.displayText(0), QStringLiteral("电话    ") + QStringLiteral(" 打开电话 ") + QStringLiteral("  "));
    EXPECT_EQ(m.displayText(1), QStringLiteral("QQ      ")); // stops after its last value
}

TEST(VListLayout, VisibleUnitsAndScrollRange)
{
    struct Case {
        int style, w, h, n;
        int rows, max;
        bool visible;
    } cases[] = {
        {1, 200, 114, 5, 5, -1, false}, // fits: no scroll bar
        {1, 200, 114, 6, 5, 4, true},   // 刷新 sets n - 2
        {1, 200, 30, 2, 1, 1, true},        {1, 200, 25, 2, 0, 1, true},
        {2, 200, 118, 4, 3, 2, true},       {0, 300, 59, 4, 1, -1, false}, // four cells a row: all fit
        {0, 300, 59, 9, 1, 4, true},                                       // three a row beside the scroll bar: 9/3 + 1
        {0, 300, 59 + 41, 8, 2, -1, false},                                // 41 pixels of a second row count as a row
        {0, 300, 59 + 40, 8, 1, 4, true},                                  // 40 do not
        {0, 300, 59, 10, 1, 5, true},                                      // a part row adds one
        {0, 30, 59, 3, 1, 4, true},                                        // narrower than a cell: one column
    };
    for (const Case &c : cases) {
        VScrollState sb;
        VListModel m(sb);
        m.setStyle(c.style);
        m.setSurface(c.w, c.h);
        for (int i = 0; i < c.n; ++i)
            m.addItem(QString::number(i), 2);
        m.refresh();
        SCOPED_TRACE(testing::Message() << "style " << c.style << " h " << c.h << " n " << c.n);
        EXPECT_EQ(m.visibleRows(), c.rows);
        EXPECT_EQ(m.scrollVisible(), c.visible);
        EXPECT_EQ(sb.Min(), 0);
        if (c.max >= 0) {
            EXPECT_EQ(sb.Max(), c.max);
        }
    }

    // A resize leaves n - 1 as the range in the list styles.
    VScrollState sb;
    VListModel m(sb);
    m.setStyle(1);
    m.setSurface(200, 114);
    for (int i = 0; i < 8; ++i)
        m.addItem(QString::number(i), 2);
    m.relayout();
    EXPECT_EQ(sb.Max(), 7);
    EXPECT_EQ(sb.largeChange(), 5);
    EXPECT_TRUE(m.scrollVisible());
}

TEST(VListLayout, HitTestingAndHighlights)
{
    VScrollState sb;
    VListModel m(sb);
    sb.setMin(0);
    m.setStyle(1);
    m.setSurface(200, 114);
    for (int i = 0; i < 8; ++i)
        m.addItem(QString::number(i), 2);
    m.refresh();
    sb.setValue(2);
    struct Case {
        int x, y, item;
    } cases[] = {{10, 3, 2}, {10, 23, 2}, {10, 24, 3}, {10, 112, 7}, {10, 113, -1}, {10, 2 + 22 * 6 + 1, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(m.itemAt(c.x, c.y), c.item) << c.y;

    const auto cells = m.visibleCells();
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0].index, 2);
    EXPECT_EQ(cells[0].y, 4);
    EXPECT_EQ(cells[4].y, 92);
    EXPECT_EQ(cells[0].colour, -1);
    // Styles 1 and 2 stop the highlight short of the scroll bar, and of a border.
    EXPECT_EQ(cells[0].highlight, QRect(QPoint(1, 1), QPoint(200 - 19 - 1, 4 + 20 - 1)));
    m.setBordered(true);
    EXPECT_EQ(m.visibleCells()[0].highlight.right(), 200 - 22 - 1);

    // Colour order: hot item (hover, held), then selected or current.
    m.setSelected(3, true);
    EXPECT_EQ(m.highlightColour(3), kSelectedColour);
    m.move(10, 30, 0, true);
    EXPECT_EQ(m.hotIndex(), 3);
    EXPECT_EQ(m.highlightColour(3), kHoverColour);
    m.move(10, 30, vbLeftButton, true);
    EXPECT_EQ(m.highlightColour(3), kHeldColour);
    m.move(10, 2, 0, true); // the top strip
    EXPECT_EQ(m.hotIndex(), -1);
    EXPECT_EQ(m.tooltip(), QStringLiteral("8 个对象"));
    EXPECT_EQ(m.highlightColour(3), kSelectedColour);

    // Style 0: cells of 75 x 55, three beside the scroll bar.
    VScrollState sb0;
    VListModel g(sb0);
    g.setStyle(0);
    g.setSurface(300, 114);
    for (int i = 0; i < 20; ++i)
        g.addItem(QStringLiteral("一个很长很长的名字\t说明"), 2);
    g.refresh();
    sb0.setValue(1);
    EXPECT_EQ(g.gridColumns(), 3);
    EXPECT_EQ(g.itemAt(80, 10), 4);
    EXPECT_EQ(g.itemAt(224, 10), -1); // beyond the last column
    EXPECT_EQ(g.itemAt(10, 60), 6);
    const auto gc = g.visibleCells();
    ASSERT_EQ(gc.size(), 6u);
    EXPECT_EQ(gc[1].x, 79);
    EXPECT_EQ(gc[3].y, 59);
    // Texts wider than a cell are cut to its 75 pixels and end in "…" (6 pixels a byte here).
    EXPECT_EQ(gc[0].text, QStringLiteral("一个很长很…"));
}

// A label wider than its cell is cut the same way in every style: it ends in "…" and stays inside
// its cell; one that fits is drawn whole.
TEST(VListLayout, LabelsWiderThanTheirCellAreCutAlikeInEveryStyle)
{
    const QString longName = QStringLiteral("一个名字很长很长很长很长很长的文件夹");
    for (int style : {0, 1, 2}) {
        SCOPED_TRACE(style);
        VScrollState sb;
        VListModel m(sb);
        m.setStyle(style);
        m.setHasIconStrip(true);
        m.setSurface(151, 300);
        m.addItem(longName, 0);
        m.addItem(QStringLiteral("短"), 2);
        m.refresh();
        sb.setValue(0);
        const auto cells = m.visibleCells();
        ASSERT_GE(cells.size(), 2u);
        EXPECT_TRUE(cells[0].text.endsWith(QStringLiteral("…"))) << cells[0].text.toStdString();
        EXPECT_TRUE(longName.startsWith(cells[0].text.chopped(1)));
        EXPECT_EQ(cells[1].text, QStringLiteral("短"));
        for (const VListCell &c : cells) {
            EXPECT_GE(c.textPos.x(), c.highlight.left());
            EXPECT_LE(c.textPos.x() + m.textWidth(c.text), c.highlight.right()) << c.text.toStdString();
        }
        // As the window's list shows it, in its own font.
        VList list;
        list.样式(style);
        list.resize(151, 120);
        list.AddItem(longName, 0);
        list.AddItem(QStringLiteral("短"), 2);
        list.刷新();
        const auto shown = list.model().visibleCells();
        ASSERT_FALSE(shown.empty());
        EXPECT_LE(shown[0].textPos.x() + list.model().textWidth(shown[0].text), shown[0].highlight.right());
        list.grab().save(screenshotDir() + QStringLiteral("/vlist_long_label_style%1.png").arg(style));
    }
}

TEST(VListKeyboard, HomeEndAndPagesInEveryStyle)
{
    for (int style : {0, 1, 2}) {
        VList list;
        fill(list, 40, style, 5);
        list.resize(200, 300);
        list.show();
        const int page = list.model().visibleRows() * (style == 0 ? list.model().gridColumns() : 1) - 1;
        ASSERT_GT(page, 1) << style;
        QSignalSpy clicks(&list, &VList::单击);
        const struct {
            Qt::Key key;
            int index;
        } steps[] = {{Qt::Key_End, 39},          {Qt::Key_PageUp, 39 - page}, {Qt::Key_Home, 0},
                     {Qt::Key_PageUp, 0},        {Qt::Key_PageDown, page},    {Qt::Key_PageDown, 2 * page}};
        int expectedClicks = 0;
        for (const auto &s : steps) {
            const int before = list.ListIndex();
            QTest::keyClick(&list, s.key);
            EXPECT_EQ(list.ListIndex(), s.index) << style << " key " << s.key;
            EXPECT_FALSE(list.itemRect(s.index).isEmpty()) << "scrolled into view, style " << style;
            expectedClicks += before != s.index;
            EXPECT_EQ(clicks.count(), expectedClicks) << "one click per move, style " << style;
        }
        // With a modifier the keys are the host's.
        QTest::keyClick(&list, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(list.ListIndex(), 2 * page);
    }
}

TEST(VListKeyboard, TheSelectedEntryShowsTheFocus)
{
    QWidget window;
    VList list(&window);
    fill(list, 4, 1, 5);
    auto *other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list.ListIndex(1);
    const QRect item = list.itemRect(1);
    ASSERT_FALSE(item.isEmpty());
    other->setFocus();
    const QImage without = list.grab(item).toImage();
    list.setFocus();
    ASSERT_TRUE(list.hasFocus());
    const QImage with = list.grab(item).toImage();
    EXPECT_NE(with, without) << "a focus mark on the selected entry";
}

TEST(VListKeyboard, DownAndUpScrollRules)
{
    // Five rows, twenty items: the list scrolls once the selection reaches the last visible row.
    VList list;
    fill(list, 20);
    QSignalSpy clicks(&list, &VList::单击);
    QSignalSpy keys(&list, &VList::键按下);
    list.ListIndex(0);
    EXPECT_EQ(list.滚动条值(), 0);
    clicks.clear();
    const int downValues[] = {0, 0, 0, 1, 2, 3};
    for (int expected : downValues) {
        QTest::keyClick(&list, Qt::Key_Down);
        EXPECT_EQ(list.滚动条值(), expected) << "ListIndex " << list.ListIndex();
    }
    EXPECT_EQ(list.ListIndex(), 6);
    EXPECT_EQ(clicks.count(), 6);
    EXPECT_EQ(keys.count(), 6);
    EXPECT_EQ(keys.first().at(0).toInt(), vbKeyDown);

    // Up: a move onto the first visible row scrolls one up.
    const int upValues[] = {3, 3, 2, 1, 0, 0};
    for (int expected : upValues) {
        QTest::keyClick(&list, Qt::Key_Up);
        EXPECT_EQ(list.滚动条值(), expected) << "ListIndex " << list.ListIndex();
    }
    EXPECT_EQ(list.ListIndex(), 0);

    // No move and no 单击 at either end.
    clicks.clear();
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(clicks.count(), 0);
    list.ListIndex(19);
    clicks.clear();
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(list.ListIndex(), 19);

    // A selection outside the window brings the window to it.
    list.ListIndex(10);
    list.滚动条值(0);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.滚动条值(), 11);

    // Disabled: the keys still move, but no key events are raised.
    list.Enabled(false);
    keys.clear();
    clicks.clear();
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.ListIndex(), 10);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(keys.count(), 0);
}

TEST(VListKeyboard, ListIndexWritesAndSelectionFlags)
{
    VList list;
    fill(list, 20);
    QSignalSpy clicks(&list, &VList::单击);
    list.滚动条值(7);
    list.ListIndex(0); // to the top whatever the position was
    EXPECT_EQ(list.滚动条值(), 0);
    list.ListIndex(12);
    EXPECT_EQ(list.滚动条值(), 11);
    list.ListIndex(20); // outside: ignored
    list.ListIndex(-1);
    EXPECT_EQ(list.ListIndex(), 12);
    EXPECT_EQ(clicks.count(), 2);

    // 滚动条值 writes only what the bar can show.
    list.滚动条值(19);
    EXPECT_EQ(list.滚动条值(), 11);
    list.滚动条值(-1);
    EXPECT_EQ(list.滚动条值(), 11);

    // Sel选择 redraws only when the item is in view.
    VListModel &m = list.model();
    int redraws = 0;
    m.onRedraw = [&] { ++redraws; };
    list.Sel选择(3, true);
    EXPECT_EQ(redraws, 0);
    list.Sel选择(13, true);
    EXPECT_EQ(redraws, 1);
    list.Sel选择(40, true);
    EXPECT_TRUE(list.Sel选择(3));
    EXPECT_FALSE(list.Sel选择(40));
    EXPECT_EQ(list.Sel数量(), 2);

    // Neutral answers outside the range.
    EXPECT_EQ(list.List(-1), QString());
    EXPECT_EQ(list.ItemData(99), 0);
    EXPECT_EQ(list.Get图标(99), 0);
    list.ItemData(4, 77);
    EXPECT_EQ(list.ItemData(4), 77);
    EXPECT_EQ(list.NewIndex(), 19);

    // Remove forgets the current item and recomputes the range.
    list.Remove(0);
    EXPECT_EQ(list.ListCount(), 19);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.List(0), QStringLiteral("项目1"));
    list.Clear();
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_FALSE(list.model().scrollVisible());
}

TEST(VListMouse, ClicksSelectOnceAndRangesFollowTheKeys)
{
    VList list;
    fill(list, 10, 1, 12);
    list.多个选取(true);
    QSignalSpy clicks(&list, &VList::单击);
    QSignalSpy downs(&list, &VList::鼠标按下);
    QSignalSpy ups(&list, &VList::鼠标松开);

    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, row(2));
    EXPECT_EQ(list.ListIndex(), 2);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(downs.count(), 1);
    EXPECT_EQ(ups.count(), 1);

    // Press on one item, release on another: nothing selected, still one 单击 for the click.
    clicks.clear();
    QTest::mousePress(&list, Qt::LeftButton, Qt::NoModifier, row(4));
    QTest::mouseRelease(&list, Qt::LeftButton, Qt::NoModifier, row(6));
    EXPECT_EQ(list.ListIndex(), 2);
    EXPECT_EQ(clicks.count(), 1);

    // Ctrl toggles one flag and leaves ListIndex alone.
    QTest::mouseClick(&list, Qt::LeftButton, Qt::ControlModifier, row(5));
    QTest::mouseClick(&list, Qt::LeftButton, Qt::ControlModifier, row(7));
    QTest::mouseClick(&list, Qt::LeftButton, Qt::ControlModifier, row(5));
    EXPECT_EQ(list.ListIndex(), 2);
    EXPECT_FALSE(list.Sel选择(5));
    EXPECT_TRUE(list.Sel选择(7));

    // Shift: exactly the range from ListIndex, in either direction.
    QTest::mouseClick(&list, Qt::LeftButton, Qt::ShiftModifier, row(4));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(list.Sel选择(i), i >= 2 && i <= 4) << i;
    QTest::mouseClick(&list, Qt::LeftButton, Qt::ShiftModifier, row(0));
    EXPECT_EQ(list.Sel数量(), 3);
    EXPECT_TRUE(list.Sel选择(0));
    EXPECT_FALSE(list.Sel选择(4));

    // A plain click keeps earlier flags.
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, row(8));
    EXPECT_EQ(list.ListIndex(), 8);
    EXPECT_EQ(list.Sel数量(), 3);

    // Without 多个选取 the keys make a plain click.
    list.多个选取(false);
    QTest::mouseClick(&list, Qt::LeftButton, Qt::ControlModifier, row(9));
    EXPECT_EQ(list.ListIndex(), 9);
    EXPECT_FALSE(list.Sel选择(9));

    // Press and release on empty space: nothing current, nothing selected, one 单击.
    clicks.clear();
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, row(11));
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.Sel数量(), 0);
    EXPECT_EQ(clicks.count(), 1);

    // The top strip: no events, and a release there after a press there clears the list.
    list.ListIndex(3);
    list.Sel选择(1, true);
    downs.clear();
    ups.clear();
    clicks.clear();
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, QPoint(40, 1));
    EXPECT_EQ(downs.count(), 0);
    EXPECT_EQ(ups.count(), 0);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.Sel数量(), 0);

    // A right-button click selects too (the host opens its menu on the release).
    QTest::mouseClick(&list, Qt::RightButton, Qt::NoModifier, row(3));
    EXPECT_EQ(list.ListIndex(), 3);
    ASSERT_EQ(ups.count(), 1);
    EXPECT_EQ(ups.first().at(0).toInt(), vbRightButton);

    QSignalSpy doubles(&list, &VList::双击);
    QTest::mouseDClick(&list, Qt::LeftButton, Qt::NoModifier, row(3));
    EXPECT_EQ(doubles.count(), 1);

    // Disabled: presses and moves are ignored.
    list.Enabled(false);
    downs.clear();
    QTest::mousePress(&list, Qt::LeftButton, Qt::NoModifier, row(6));
    QTest::mouseRelease(&list, Qt::LeftButton, Qt::NoModifier, row(6));
    EXPECT_EQ(downs.count(), 0);
    EXPECT_EQ(list.ListIndex(), 3);
}

// A click whose selection opened a modal window (a password prompt, cancelled): its release is
// no longer a click on the list, so the host must not open its menu where the mouse is now.
TEST(VListMouse, AReleaseWhoseClickOpenedAModalWindowIsNotReported)
{
    QWidget window;
    VList list(&window);
    list.setGeometry(0, 0, 300, 200);
    fill(list, 5, 1, 5);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy ups(&list, &VList::鼠标松开);
    bool prompt = true;
    QObject::connect(&list, &VList::单击, &list, [&] {
        if (!prompt)
            return;
        QDialog dialog(&window);
        dialog.setModal(true);
        QTimer::singleShot(0, &dialog, &QDialog::reject);
        dialog.exec();
    });

    QTest::mousePress(&list, Qt::RightButton, Qt::NoModifier, row(1));
    QTest::mouseRelease(&list, Qt::RightButton, Qt::NoModifier, row(1));
    EXPECT_EQ(list.ListIndex(), 1);
    EXPECT_EQ(ups.count(), 0);

    // The next click is a click again.
    prompt = false;
    QTest::mouseClick(&list, Qt::RightButton, Qt::NoModifier, row(2));
    EXPECT_EQ(ups.count(), 1);
}

TEST(VListMouse, HoverTooltipsAndLeaving)
{
    VList list;
    list.样式(1);
    list.resize(200, 114);
    list.刷新();
    QSignalSpy moves(&list, &VList::鼠标移动);
    QSignalSpy left(&list, &VList::鼠标移出);
    sendMove(&list, row(1), Qt::NoButton);
    EXPECT_EQ(list.toolTip(), QStringLiteral("0 个对象"));
    EXPECT_EQ(moves.count(), 1);

    fill(list, 8);
    list.列表头(QStringLiteral("名称,10"));
    sendMove(&list, row(1), Qt::NoButton);
    EXPECT_EQ(list.model().hotIndex(), 1);
    EXPECT_EQ(list.model().hotState(), 1);
    EXPECT_EQ(list.toolTip(), QStringLiteral("名称:项目1  "));
    sendMove(&list, QPoint(190, row(1).y()), Qt::NoButton); // over the scroll bar's column
    EXPECT_EQ(list.model().hotIndex(), -1);

    QEvent leave(QEvent::Leave);
    sendMove(&list, row(0), Qt::NoButton);
    QApplication::sendEvent(&list, &leave);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(list.model().hotIndex(), -1);
    EXPECT_EQ(list.toolTip(), QStringLiteral("8 个对象"));
}

TEST(VListMouse, DoubleClickOnEmptySpaceClicksOnce)
{
    // The platform's order: press, release, double-click, release; the second release is
    // followed by no click of its own.
    auto send = [](QWidget *w, QEvent::Type type, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    for (int style : {0, 2}) {
        VList list;
        fill(list, 2, style, 8);
        QSignalSpy clicks(&list, &VList::单击);
        QSignalSpy doubles(&list, &VList::双击);
        const QPoint empty(40, 150);
        ASSERT_EQ(list.model().itemAt(empty.x(), empty.y()), -1) << style;
        send(&list, QEvent::MouseButtonPress, empty);
        send(&list, QEvent::MouseButtonRelease, empty);
        send(&list, QEvent::MouseButtonDblClick, empty);
        send(&list, QEvent::MouseButtonRelease, empty);
        EXPECT_EQ(clicks.count(), 1) << style;
        EXPECT_EQ(doubles.count(), 1) << style;
        // The next plain click is a click again.
        QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, empty);
        EXPECT_EQ(clicks.count(), 2) << style;
    }
}

TEST(VListMouse, LeavingIsReportedOnlyAfterAnEnabledMove)
{
    struct Case {
        const char *what;
        bool move, enabledWhileMoving, enabledWhenLeaving;
        int expected;
    } cases[] = {
        {"never hovered", false, true, true, 0},
        {"moved while disabled", true, false, false, 0},
        {"moved while enabled", true, true, true, 1},
        {"disabled after the move", true, true, false, 1},
    };
    for (const Case &c : cases) {
        VList list;
        fill(list, 3);
        QSignalSpy left(&list, &VList::鼠标移出);
        list.Enabled(c.enabledWhileMoving);
        if (c.move)
            sendMove(&list, row(1), Qt::NoButton);
        list.Enabled(c.enabledWhenLeaving);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&list, &leave);
        EXPECT_EQ(left.count(), c.expected) << c.what;
        // Leaving again without a move in between reports nothing more.
        QApplication::sendEvent(&list, &leave);
        EXPECT_EQ(left.count(), c.expected) << c.what;
    }
}

TEST(VListMouse, ReorderingByDragging)
{
    VList list;
    fill(list, 8, 1, 10);
    list.可否交换位置(true);
    QSignalSpy moved(&list, &VList::移动位置);

    struct Case {
        int from, to, a, b;
    } cases[] = {{5, 2, 2, 3}, {2, 5, 5, 4}, {0, 7, 7, 6}};
    for (const Case &c : cases) {
        QStringList expected = texts(list);
        expected.move(c.from, c.to);
        QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, row(c.from));
        moved.clear();
        QTest::mousePress(&list, Qt::LeftButton, Qt::NoModifier, row(c.from));
        sendMove(&list, row(c.to), Qt::LeftButton);
        EXPECT_EQ(list.cursor().shape(), Qt::SizeAllCursor);
        QTest::mouseRelease(&list, Qt::LeftButton, Qt::NoModifier, row(c.to));
        ASSERT_EQ(moved.count(), 1);
        EXPECT_EQ(moved.first().at(0).toInt(), c.a);
        EXPECT_EQ(moved.first().at(1).toInt(), c.b);
        EXPECT_EQ(list.ListIndex(), c.to);
        EXPECT_EQ(texts(list), expected);
    }

    // Without the switch a drag moves nothing.
    list.可否交换位置(false);
    const QStringList before = texts(list);
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, row(1));
    QTest::mousePress(&list, Qt::LeftButton, Qt::NoModifier, row(1));
    QTest::mouseRelease(&list, Qt::LeftButton, Qt::NoModifier, row(4));
    EXPECT_EQ(texts(list), before);

    // Dragging to the bottom edge scrolls one row a move.
    VList longList;
    fill(longList, 20);
    longList.可否交换位置(true);
    QTest::mouseClick(&longList, Qt::LeftButton, Qt::NoModifier, row(1));
    QTest::mousePress(&longList, Qt::LeftButton, Qt::NoModifier, row(1));
    sendMove(&longList, QPoint(40, longList.height() - 3), Qt::LeftButton);
    sendMove(&longList, QPoint(40, longList.height() - 3), Qt::LeftButton);
    EXPECT_EQ(longList.滚动条值(), 2);
    sendMove(&longList, QPoint(40, 1), Qt::LeftButton);
    EXPECT_EQ(longList.滚动条值(), 1);
    QTest::mouseRelease(&longList, Qt::LeftButton, Qt::NoModifier, row(1));
}

TEST(VListPaint, Screenshots)
{
    initControlImages();
    const QPixmap strip(QStringLiteral(":/images/icons.png"));
    ASSERT_EQ(strip.size(), QSize(320, 576));

    struct Shot {
        const char *name;
        int style, w, h, n;
        bool border;
        QString header;
    } shots[] = {
        {"style1", 1, 200, 180, 30, false, QString()},
        {"style2", 2, 320, 180, 12, true, QStringLiteral("名称,8,说明,112")},
        {"style0", 0, 320, 240, 40, false, QString()},
        {"empty", 1, 160, 120, 0, true, QString()},
    };
    const QPoint frame(10, 10);
    QImage sheet(1200, 280, QImage::Format_RGB32);
    sheet.fill(QColor(200, 200, 200));
    QPainter p(&sheet);
    int x = frame.x();
    for (const Shot &s : shots) {
        VList list;
        list.头像(strip);
        list.BorderStyle(s.border ? 1 : 0);
        list.列表头(s.header);
        list.样式(s.style);
        list.resize(s.w, s.h);
        for (int i = 0; i < s.n; ++i)
            list.AddItem(
                s.style == 2 ? QStringLiteral("记录%1\t第%1条说明").arg(i) : QStringLiteral("文件夹名称%1").arg(i), i);
        list.刷新();
        if (s.n) {
            list.多个选取(true);
            list.ListIndex(2);
            list.Sel选择(4, true);
            // hover over the second visible unit
            const QPoint at = s.style == 0 ? QPoint(110, 20) : QPoint(40, (s.style == 2 ? 38 : 22) + 12);
            sendMove(&list, at, Qt::NoButton);
            EXPECT_GE(list.model().hotIndex(), 0) << s.name;
        }
        const QImage img = list.grab().toImage();
        EXPECT_EQ(img.size(), QSize(s.w, s.h));
        EXPECT_TRUE(img.save(screenshotDir() + QStringLiteral("/vlist_%1.png").arg(QLatin1String(s.name))));
        // The background shows at the bottom left corner of every list.
        p.drawImage(x, frame.y(), img);
        x += s.w + 10;
    }
    p.end();
    EXPECT_TRUE(sheet.save(screenshotDir() + QStringLiteral("/vlist.png")));
}

namespace
{

// The 2x strip is drawn anew (not the 1x strip enlarged), and a list on a 2x device shows its
// icons from it, small and large alike.
TEST(VListPaint, IconsAtTwiceTheDensityComeFromTheDoubleStrip)
{
    initControlImages();
    const QPixmap strip(QStringLiteral(":/images/icons.png"));
    const QPixmap strip2(QStringLiteral(":/images/icons_2x.png"));
    ASSERT_EQ(strip2.size(), strip.size() * 2);
    const QImage one = strip.toImage().convertToFormat(QImage::Format_RGB32);
    const QImage two = strip2.toImage().convertToFormat(QImage::Format_RGB32);
    const QImage enlarged = one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int differ = 0;
    for (int y = 0; y < two.height(); y += 3)
        for (int x = 0; x < two.width(); x += 3) {
            const QRgb a = two.pixel(x, y), b = enlarged.pixel(x, y);
            differ += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
        }
    EXPECT_GT(differ, (two.width() / 3) * (two.height() / 3) / 100) << "sharper than a smooth enlargement";

    for (int style : {1, 2}) {
        VList list;
        list.头像(strip);
        list.头像2x(strip2);
        list.样式(style);
        list.resize(200, 120);
        list.AddItem(QStringLiteral("名片"), 7);
        list.刷新();
        const VListCell cell = list.model().visibleCells().front();
        ASSERT_TRUE(cell.icon);
        const int n = cell.iconSize; // 32 or 16 in the list's own pixels
        const QImage &source = n == 32 ? two : one;
        const QPoint origin = QPoint((7 % 10) * 2 * n, (7 / 10) * 2 * n);
        QImage img(list.size() * 2, QImage::Format_RGB32);
        img.setDevicePixelRatio(2);
        list.render(&img);
        const QPoint inset = list.BorderStyle() ? QPoint(2, 2) : QPoint(0, 0);
        // Compared where the icon is opaque: the key colour lets the list's background through.
        int same = 0, opaque = 0;
        for (int y = 0; y < 2 * n; ++y)
            for (int x = 0; x < 2 * n; ++x) {
                const QRgb s = source.pixel(origin + QPoint(x, y));
                if ((s & 0xFFFFFF) == 0xFF00FF)
                    continue;
                ++opaque;
                same += img.pixel((cell.iconPos + inset) * 2 + QPoint(x, y)) == s;
            }
        ASSERT_GT(opaque, 100) << style;
        EXPECT_GT(same, opaque * 9 / 10) << "style " << style;
    }
}

} // namespace
