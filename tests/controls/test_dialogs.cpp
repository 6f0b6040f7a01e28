/*
 * Drives the modal input window and the icon chooser through real events and checks what they
 * return and change. inputWith starts a timer before calling InputDialog::InputBX, so the action
 * runs during the window's modal wait once focus and selection are in place. The window's outcome
 * is InputBX's return value. The icon chooser tests fill a VList through ResourceArea and open
 * Form4 on it. They then check both the chooser's own list and the icon it writes back to the
 * resource item.
 */
#include "controls/command.h"
#include "controls/icon_chooser.h"
#include "controls/graphics.h"
#include "controls/inputdialog.h"
#include "controls/vlist.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "widget_test_env.h"

using qjb::test::screenshotDir;

using namespace qjb;

namespace
{

// Runs `act` on the input window once it is up and has had its first tick, while InputBX waits.
QString inputWith(const QString &内容, const QString &标题, const QString &说明,
                  const std::function<void(InputDialog *)> &act)
{
    // acted stays false when no modal InputDialog was found, so the EXPECT below reports that the
    // action never ran.
    bool acted = false;
    QTimer::singleShot(60, [&] {
        auto *d = qobject_cast<InputDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        // The window's own first tick (focus and selection) may come later on a loaded machine.
        QTest::qWaitFor([d] { return d->text1()->hasFocus() && d->text1()->hasSelectedText(); }, 2000);
        acted = true;
        act(d);
    });
    // InputBX does not return until the window closes, so the timer above fires during this call.
    const QString result = InputDialog::InputBX(内容, 标题, 说明);
    EXPECT_TRUE(acted);
    return result;
}

TEST(InputDialog, EveryWayOutButOkGivesNothing)
{
    // Each case names a way to close the window, the action that does it and the text InputBX
    // should return.
    struct Case {
        const char *name;
        std::function<void(InputDialog *)> act;
        QString expected;
    } cases[] = {
        {"ok button",
         [](InputDialog *d) {
             EXPECT_TRUE(d->grab().save(screenshotDir() + QStringLiteral("/inputdialog_default.png")));
             QTest::mouseClick(d->command1(), Qt::LeftButton, {}, QPoint(10, 10));
         },
         QStringLiteral("内容")},
        {"enter", [](InputDialog *d) { QTest::keyClick(d->text1(), Qt::Key_Return); }, QStringLiteral("内容")},
        {"keypad enter", [](InputDialog *d) { QTest::keyClick(d, Qt::Key_Enter); }, QStringLiteral("内容")},
        {"cancel button", [](InputDialog *d) { QTest::mouseClick(d->command2(), Qt::LeftButton, {}, QPoint(10, 10)); },
         QString()},
        {"esc", [](InputDialog *d) { QTest::keyClick(d->text1(), Qt::Key_Escape); }, QString()},
        {"close box", [](InputDialog *d) { d->close(); }, QString()},
        {"emptied then ok",
         [](InputDialog *d) {
             d->text1()->clear();
             QTest::mouseClick(d->command1(), Qt::LeftButton, {}, QPoint(10, 10));
         },
         QString()},
        {"typed then ok",
         [](InputDialog *d) {
             // The first tick selected everything, so typing replaces the text.
             QTest::keyClicks(d->text1(), QStringLiteral("abc"));
             QTest::keyClick(d->text1(), Qt::Key_Return);
         },
         QStringLiteral("abc")},
    };
    // An empty content argument makes the window start with the text 内容, which is why OK and the
    // Enter keys return it.
    for (const Case &c : cases)
        EXPECT_EQ(inputWith(QString(), QStringLiteral("输入新的名称"), QString(), c.act), c.expected) << c.name;
}

TEST(InputDialog, ArgumentsFillTheWindowOnlyWhenGiven)
{
    QString title, label, text;
    bool focused = false, allSelected = false;
    const QString result =
        inputWith(QStringLiteral("旧名字"), QString(), QStringLiteral("说明文字"), [&](InputDialog *d) {
            title = d->windowTitle();
            label = d->label1()->text();
            text = d->text1()->text();
            focused = d->text1()->hasFocus();
            allSelected = d->text1()->selectedText() == d->text1()->text();
            EXPECT_TRUE(d->grab().save(screenshotDir() + QStringLiteral("/inputdialog_filled.png")));
            // reject closes the window as a cancel, so InputBX returns an empty string.
            d->reject();
        });
    EXPECT_EQ(result, QString());
    // An empty title argument falls back to the default caption.
    EXPECT_EQ(title, QStringLiteral("数据输入对话框"));
    EXPECT_EQ(label, QStringLiteral("说明文字"));
    EXPECT_EQ(text, QStringLiteral("旧名字"));
    EXPECT_TRUE(focused);
    EXPECT_TRUE(allSelected);

    // A new window starts over with its own caption, label and text.
    InputDialog fresh;
    fresh.prepare(QString(), QStringLiteral("输入名称"), QString());
    EXPECT_EQ(fresh.windowTitle(), QStringLiteral("输入名称"));
    EXPECT_EQ(fresh.text1()->text(), QStringLiteral("内容"));
    EXPECT_TRUE(fresh.label1()->text().startsWith(QStringLiteral("请在“内容”框中输入您所需的数据")));
    // Its buttons are type 3 and use colour scheme 1.
    EXPECT_EQ(fresh.command1()->按钮类型(), 3);
    EXPECT_EQ(fresh.command2()->色彩配置(), 1);
}

// --- icon chooser ---

struct ResourceArea {
    QWidget window;
    VList *list;
    explicit ResourceArea(const std::vector<int> &icons)
    {
        initControlImages();
        list = new VList(&window);
        list->setGeometry(0, 0, 200, 300);
        list->头像(QPixmap(QStringLiteral(":/images/icons.png")));
        // Each entry of icons becomes one item named 条目<index> with that icon number; 刷新 runs once
        // after all are added.
        for (size_t i = 0; i < icons.size(); ++i)
            list->AddItem(QStringLiteral("条目%1").arg(i), icons[i]);
        list->刷新();
    }
};

// The middle of the chooser's item `index`, scrolled into view first.
QPoint itemPoint(VList *chooser, int index)
{
    // Setting ListIndex selects the item, bringing it among the visible cells read below.
    chooser->ListIndex(index);
    for (const VListCell &c : chooser->model().visibleCells())
        if (c.index == index)
            return QPoint(c.x + 40, c.y + 10);
    // ADD_FAILURE does not stop the test; the caller then gets a null point.
    ADD_FAILURE() << "item " << index << " not shown";
    return QPoint();
}

TEST(IconChooser, OpensOnTheCurrentIconAndPutsTheChosenOne)
{
    ResourceArea area({5, 37, 0});
    area.list->ListIndex(1);
    Form4 chooser(area.list, false);
    QSignalSpy chosen(&chooser, &Form4::图标选定);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    // Polled until the chooser's list reaches its 178 items.
    QTRY_COMPARE(chooser.VList1()->ListCount(), 178);
    // Item i of the chooser carries icon i + 2: item 0 is named 2 and item 177 has icon 179.
    EXPECT_EQ(chooser.VList1()->List(0), QStringLiteral("2"));
    EXPECT_EQ(chooser.VList1()->Get图标(177), 179);
    // The current item's icon 37 preselects item 37 - 2 = 35.
    EXPECT_EQ(chooser.VList1()->ListIndex(), 35);
    EXPECT_EQ(chooser.VList1()->List(35), QStringLiteral("37"));
    // Passing false leaves the chooser a normal window; true makes it stay on top, as the next
    // test checks.
    EXPECT_FALSE(chooser.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(chooser.grab().save(screenshotDir() + QStringLiteral("/icon_chooser.png")));

    const QPoint at = itemPoint(chooser.VList1(), 10);
    QTest::mouseClick(chooser.VList1(), Qt::LeftButton, {}, at);
    // A click then a double click on item 10 chooses icon 10 + 2 = 12 and hides the chooser.
    QTest::mouseDClick(chooser.VList1(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(chooser.chosenIcon(), 12);
    EXPECT_EQ(area.list->Get图标(1), 12);
    ASSERT_EQ(chosen.count(), 1);
    // 图标选定 carries the row of the resource list and the chosen icon.
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
    EXPECT_EQ(chosen.at(0).at(1).toInt(), 12);
}

TEST(IconChooser, EmptySpaceFolderEntryAndCloseBoxChangeNothing)
{
    ResourceArea area({0, 37});
    area.list->ListIndex(0); // a folder: nothing preselected
    {
        Form4 chooser(area.list, true);
        EXPECT_TRUE(chooser.windowFlags() & Qt::WindowStaysOnTopHint);
        chooser.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
        QTRY_COMPARE(chooser.VList1()->ListCount(), 178);
        // With icon 0 on the current item, the chooser starts with no selection.
        EXPECT_EQ(chooser.VList1()->ListIndex(), -1);
    }

    area.list->ListIndex(1);
    Form4 chooser(area.list, false);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    QTRY_COMPARE(chooser.VList1()->ListCount(), 178);
    // Scroll to the end, where the last row leaves space below it.
    const QPoint last = itemPoint(chooser.VList1(), 177);
    // Two pixels above the list's bottom edge, below the last row, where itemAt finds no item.
    const QPoint empty(last.x(), chooser.VList1()->height() - 2);
    ASSERT_LT(chooser.VList1()->model().itemAt(empty.x(), empty.y()), 0);
    QTest::mouseDClick(chooser.VList1(), Qt::LeftButton, {}, empty);
    // A double click on empty space still hides the chooser, but reports -1 and leaves the
    // resource item's icon at 37.
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(chooser.chosenIcon(), -1);
    EXPECT_EQ(area.list->Get图标(1), 37);

    Form4 closed(area.list, false);
    closed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&closed));
    QTRY_COMPARE(closed.VList1()->ListCount(), 178);
    // Closing through close() likewise chooses nothing.
    closed.close();
    EXPECT_EQ(closed.chosenIcon(), -1);
    EXPECT_EQ(area.list->Get图标(1), 37);
}

} // namespace
