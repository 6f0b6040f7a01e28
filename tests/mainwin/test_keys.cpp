// The keyboard of the resource area, the window and the card, pressed on the real widgets: each
// key does what its menu entry or button does, refusals included.
#include "content/content_area.h"
#include "controls/vlist.h"
#include "mainwin/folder_locks.h"
#include "mainwin/modify_menu.h"
#include "mainwin/modify_ops.h"
#include "mainwin/pages_text.h"
#include "mainwin/search_menu.h"
#include "crypto/folder_lock.h"
#include "store/record_ops.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>

#include "resource_area_fixture.h"

namespace
{

using qjb::test::screenshotDir;

class KeysTest : public ResourceAreaTest
{
  protected:
    void SetUp() override
    {
        ResourceAreaTest::SetUp();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Presses a key on the list with the keyboard's focus there.
    void press(QKeyCombination key, QWidget *on = nullptr)
    {
        QWidget *w = on ? on : list();
        w->setFocus();
        QTest::keyClick(w, key.key(), key.keyboardModifiers());
    }
    void select(const QString &name) { area->selectEntry(indexOf(name)); }
    QWidget *focused() const { return QApplication::focusWidget(); }
};

TEST_F(KeysTest, TheModifyMenuShowsEachEntrysKey)
{
    const struct {
        int entry;
        const char *key;
    } cases[] = {
        {ModifyMenu::NewFolder, "Ctrl+Shift+N"},
        {ModifyMenu::NewFile, "Ctrl+N"},
        {ModifyMenu::Rename, "F2"},
        {ModifyMenu::Delete, "Del"},
        {ModifyMenu::Restore, "Ctrl+Z"},
        {ModifyMenu::Copy, "Ctrl+C"},
        {ModifyMenu::Move, "Ctrl+X"},
        {ModifyMenu::Paste, "Ctrl+V"},
        {ModifyMenu::FileIcon, ""},
        {ModifyMenu::Lock, ""},
        {ModifyMenu::SetHome, ""},
        {ModifyMenu::Print, "Ctrl+P"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(entry(c.entry)->shortcut().toString(), QString::fromLatin1(c.key)) << c.entry;
        // The help page's keyboard tip names each key as the menu shows it.
        EXPECT_TRUE(qjb::helpText().contains(QString::fromLatin1(c.key) + entry(c.entry)->text().left(2)) || !*c.key)
            << c.key;
    }

    file(0, QStringLiteral("名片"));
    show(0);
    press(Qt::SHIFT | Qt::Key_F10);
    QMenu *menu = area->modifyMenu()->menu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->grab().save(screenshotDir() + QStringLiteral("/modify_menu_keys.png")));
    menu->hide();
}

// New entries, rename, delete and restore, copy and paste, each through its key alone.
TEST_F(KeysTest, EntryKeysRunTheirEntries)
{
    const int box = folder(0, QStringLiteral("盒"));
    file(0, QStringLiteral("名片"));
    show(0);

    answers = {QStringLiteral("新卡")};
    press(Qt::CTRL | Qt::Key_N);
    EXPECT_EQ(asked, QStringList({QStringLiteral("输入新[文件]的名称")}));
    EXPECT_EQ(list()->Get图标(indexOf(QStringLiteral("新卡"))), 2);

    asked.clear();
    answers = {QStringLiteral("新夹")};
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    EXPECT_EQ(asked, QStringList({QStringLiteral("输入新[文件夹]的名称")}));
    EXPECT_EQ(list()->Get图标(indexOf(QStringLiteral("新夹"))), 0);

    select(QStringLiteral("名片"));
    answers = {QStringLiteral("改名")};
    press(QKeyCombination(Qt::Key_F2));
    EXPECT_TRUE(shown().contains(QStringLiteral("改名")));
    EXPECT_FALSE(shown().contains(QStringLiteral("名片")));

    select(QStringLiteral("改名"));
    press(QKeyCombination(Qt::Key_Delete));
    EXPECT_FALSE(shown().contains(QStringLiteral("改名")));
    EXPECT_EQ(flaggedCount(), 1);
    press(Qt::CTRL | Qt::Key_Z);
    EXPECT_TRUE(shown().contains(QStringLiteral("改名")));
    EXPECT_EQ(flaggedCount(), 0);
    EXPECT_FALSE(entry(ModifyMenu::Restore)->isEnabled());

    select(QStringLiteral("新卡"));
    press(Qt::CTRL | Qt::Key_C);
    EXPECT_EQ(entry(ModifyMenu::Paste)->text(), QStringLiteral("粘贴·复制"));
    show(box);
    press(Qt::CTRL | Qt::Key_V);
    EXPECT_EQ(shown(), QStringList({QStringLiteral("新卡")}));
    show(0);
    select(QStringLiteral("改名"));
    press(Qt::CTRL | Qt::Key_X);
    show(box);
    press(Qt::CTRL | Qt::Key_V);
    EXPECT_EQ(shown().size(), 2);
    show(0);
    EXPECT_FALSE(shown().contains(QStringLiteral("改名"))) << "moved, not copied";
    EXPECT_TRUE(ui.messages.empty());

    // Ctrl+P asks for the printer as the menu's 打印 does; cancelled, nothing is printed.
    int printerAsks = 0;
    area->modifyMenu()->choosePrinter = [&printerAsks](QPrinter &) {
        ++printerAsks;
        return false;
    };
    select(QStringLiteral("新卡"));
    ASSERT_TRUE(entry(ModifyMenu::Print)->isEnabled());
    press(Qt::CTRL | Qt::Key_P);
    EXPECT_EQ(printerAsks, 1);
}

// A locked folder: its keys refuse or ask exactly as the menu entries and the double-click do.
TEST_F(KeysTest, KeysOnALockedFolderAskOrRefuseAsTheMenuDoes)
{
    const int vault = folder(0, QStringLiteral("保险箱"));
    file(vault, QStringLiteral("秘卡"));
    ASSERT_TRUE(modify::lockFolder(vault, QStringLiteral("芝麻")));
    show(0);
    select(QStringLiteral("保险箱"));
    ui.clear();

    press(QKeyCombination(Qt::Key_Delete));
    ASSERT_EQ(ui.messages.size(), 1u);
    const QString refusedByKey = ui.messages[0].text;
    EXPECT_EQ(shown(), QStringList({QStringLiteral("保险箱")}));
    ui.clear();
    trigger(ModifyMenu::Delete);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, refusedByKey) << "the same message as the menu's";
    EXPECT_EQ(flaggedCount(), 0);

    // Rename asks for the folder's password first; cancelled, nothing is asked after it.
    ui.clear();
    asked.clear();
    press(QKeyCombination(Qt::Key_F2));
    EXPECT_EQ(ui.prompts.size(), 1);
    EXPECT_TRUE(asked.isEmpty());

    // Return opens the folder as a double-click would: asked, refused, then opened.
    ui.clear();
    press(QKeyCombination(Qt::Key_Return));
    ASSERT_EQ(ui.prompts.size(), 1);
    EXPECT_TRUE(ui.prompts[0].startsWith(kLockedFolderTitle + QStringLiteral("|保险箱|")));
    EXPECT_EQ(state.CurrentFolderId, 0);
    ui.clear();
    ui.passwordAnswers.push_back(文件夹密码期望值(contentOf(vault)));
    press(QKeyCombination(Qt::Key_Return));
    EXPECT_EQ(state.CurrentFolderId, vault);
    EXPECT_EQ(shown(), QStringList({QStringLiteral("秘卡")}));

    // Copy of a closed folder's card: the folder was opened above, so lock it anew first.
    state.locks.forget(vault);
    ui.clear();
    press(Qt::CTRL | Qt::Key_C);
    EXPECT_EQ(ui.prompts.size(), 1) << "copying out asks for the lock too";
    EXPECT_EQ(state.clipboard.mode, EntryClipboard::None);
}

TEST_F(KeysTest, NavigationKeysFollowTheButtons)
{
    const int a = folder(0, QStringLiteral("甲"));
    const int b = folder(a, QStringLiteral("乙"));
    file(b, QStringLiteral("卡"));
    show(0);
    select(QStringLiteral("甲"));
    press(QKeyCombination(Qt::Key_Return));
    EXPECT_EQ(state.CurrentFolderId, a);
    select(QStringLiteral("乙"));
    press(QKeyCombination(Qt::Key_Enter));
    EXPECT_EQ(state.CurrentFolderId, b);

    press(QKeyCombination(Qt::Key_Backspace));
    EXPECT_EQ(state.CurrentFolderId, a);
    press(Qt::ALT | Qt::Key_Up);
    EXPECT_EQ(state.CurrentFolderId, 0);
    press(Qt::ALT | Qt::Key_Up);
    EXPECT_EQ(state.CurrentFolderId, 0) << "nothing above the top level";
    press(Qt::ALT | Qt::Key_Left);
    EXPECT_EQ(state.CurrentFolderId, a) << "back to where the last step left";

    // F5 shows what was added behind the list's back, keeping the selection.
    select(QStringLiteral("乙"));
    file(a, QStringLiteral("新来的"));
    EXPECT_FALSE(shown().contains(QStringLiteral("新来的")));
    press(QKeyCombination(Qt::Key_F5));
    EXPECT_TRUE(shown().contains(QStringLiteral("新来的")));
    EXPECT_EQ(list()->List(list()->ListIndex()), QStringLiteral("乙"));

    // Return on a card gives the card the keyboard.
    select(QStringLiteral("新来的"));
    press(QKeyCombination(Qt::Key_Return));
    EXPECT_EQ(focused(), content);
}

TEST_F(KeysTest, HomeEndAndPagesMoveTheSelection)
{
    for (int i = 0; i < 40; ++i)
        file(0, QStringLiteral("卡%1").arg(i, 2, 10, QChar(u'0')));
    show(0);
    list()->样式(1);
    list()->刷新();
    const int page = list()->model().visibleRows() - 1;
    ASSERT_GT(page, 2);
    press(QKeyCombination(Qt::Key_Home));
    EXPECT_EQ(list()->ListIndex(), 0);
    EXPECT_EQ(content->CardTitle(), list()->List(0)) << "the selection opens its card as a click does";
    press(QKeyCombination(Qt::Key_PageDown));
    EXPECT_EQ(list()->ListIndex(), page);
    press(QKeyCombination(Qt::Key_PageDown));
    EXPECT_EQ(list()->ListIndex(), 2 * page);
    EXPECT_FALSE(list()->itemRect(2 * page).isEmpty()) << "scrolled into view";
    press(QKeyCombination(Qt::Key_PageUp));
    EXPECT_EQ(list()->ListIndex(), page);
    press(QKeyCombination(Qt::Key_End));
    EXPECT_EQ(list()->ListIndex(), 39);
    EXPECT_EQ(content->CardTitle(), list()->List(39));
    EXPECT_FALSE(list()->itemRect(39).isEmpty());
    press(QKeyCombination(Qt::Key_PageDown));
    EXPECT_EQ(list()->ListIndex(), 39);
    EXPECT_EQ(list()->Sel数量(), 0) << "keys move the selection, they mark nothing";
}

TEST_F(KeysTest, MenuKeyOpensTheModifyMenuAtTheSelection)
{
    for (int i = 0; i < 5; ++i)
        file(0, QStringLiteral("卡%1").arg(i));
    show(0);
    select(QStringLiteral("卡3"));
    QMenu *menu = area->modifyMenu()->menu();
    for (QKeyCombination key : {QKeyCombination(Qt::Key_Menu), Qt::SHIFT | Qt::Key_F10}) {
        press(key);
        ASSERT_TRUE(menu->isVisible()) << key.toCombined();
        const QRect item = list()->itemRect(list()->ListIndex());
        const QPoint at = list()->mapFromGlobal(menu->pos());
        EXPECT_EQ(at.y(), item.bottom()) << "just under the selected entry";
        menu->hide();
    }
}

TEST_F(KeysTest, WindowKeysSearchShowThePathAndClose)
{
    file(0, QStringLiteral("苹果"));
    file(0, QStringLiteral("香蕉"), QStringLiteral("苹果味"));
    show(0);
    press(Qt::CTRL | Qt::Key_F);
    EXPECT_EQ(focused(), area->Text2);
    area->searchMenu()->setScope(4); // everywhere, names only
    typeInto(area->Text2, QStringLiteral("苹果"));
    QTest::keyClick(area->Text2, Qt::Key_Return);
    EXPECT_EQ(shown(), QStringList({QStringLiteral("苹果")}));
    EXPECT_TRUE(content->Text->isHidden()) << "the search box's Return is not the card's";

    press(Qt::CTRL | Qt::Key_L);
    EXPECT_EQ(focused(), area->Text1);
    EXPECT_EQ(area->Text1->selectedText(), area->Text1->text());

    // Tab: search box, list, card; Shift+Tab back.
    area->Text2->setFocus();
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), list());
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), content);
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), list());
    EXPECT_TRUE(window->grab().save(screenshotDir() + QStringLiteral("/keys_list_focus.png")));

    press(Qt::CTRL | Qt::Key_Q);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(KeysTest, CardKeysChooseAndEditLines)
{
    const int card = file(0, QStringLiteral("名片"), QStringLiteral("电话:123\r\n邮箱:a@b.c\r\n第三行"));
    show(0);
    ASSERT_EQ(content->CurrentCardId(), card);
    content->setFocus();
    // Line 0 is the card's date line, never edited; the text follows it.
    ASSERT_EQ(content->CardLines().size(), 4);
    EXPECT_EQ(content->KeyLine(), 1);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(content, Qt::Key_Down);
    EXPECT_EQ(content->KeyLine(), 3) << "stops at the last line";
    EXPECT_TRUE(content->grab().save(screenshotDir() + QStringLiteral("/keys_card_focus.png")));
    QTest::keyClick(content, Qt::Key_Up);
    QTest::keyClick(content, Qt::Key_Return);
    ASSERT_TRUE(content->Text->isVisible());
    EXPECT_EQ(content->TextTag, QStringLiteral("2"));
    EXPECT_EQ(content->Text->text(), QStringLiteral("邮箱:a@b.c"));
    EXPECT_EQ(focused(), content->Text);
    content->保存();

    content->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(content, Qt::Key_Up);
    EXPECT_EQ(content->KeyLine(), 0) << "above the lines: the title";
    QTest::keyClick(content, Qt::Key_F2);
    EXPECT_EQ(content->TextTag, QStringLiteral("名称"));
    EXPECT_EQ(content->Text->text(), QStringLiteral("名片"));
    content->保存();

    content->setFocus();
    QTest::keyClick(content, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(content->textModeShown());
}

} // namespace

namespace
{

// Ctrl+E on the card opens text mode with the keyboard in its text box; closing text mode gives
// the keyboard back to the card.
TEST_F(KeysTest, CtrlEPutsTheKeyboardInTheTextBox)
{
    file(0, QStringLiteral("名片"), QStringLiteral("电话:123"));
    show(0);
    press(Qt::CTRL | Qt::Key_E, content);
    ASSERT_TRUE(content->textModeShown());
    EXPECT_EQ(focused(), static_cast<QWidget *>(content->Text4));
    content->文本关闭();
    EXPECT_EQ(focused(), content);
}

// In the icon grid Left and Right step to the entry before and after, opening it as a click does.
TEST_F(KeysTest, LeftAndRightMoveThroughTheIconGrid)
{
    for (int i = 0; i < 6; ++i)
        file(0, QStringLiteral("卡%1").arg(i));
    show(0);
    list()->样式(0);
    list()->刷新();
    press(QKeyCombination(Qt::Key_Home));
    const struct {
        Qt::Key key;
        int at;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}, {Qt::Key_Left, 0}, {Qt::Key_Left, 0}};
    for (const auto &s : steps) {
        press(QKeyCombination(s.key));
        EXPECT_EQ(list()->ListIndex(), s.at);
        EXPECT_EQ(content->CardTitle(), list()->List(s.at));
    }
}

// Ctrl+L opens the path box for a typed path: Return goes there, or says which name is missing
// and keeps the text to be put right; Esc gives it up. A lock on the way is asked as opening does.
TEST_F(KeysTest, CtrlLTakesATypedPathThereOrSaysWhyNot)
{
    const int a = folder(0, QStringLiteral("甲"));
    const int b = folder(a, QStringLiteral("乙"));
    file(b, QStringLiteral("卡"));
    const int vault = folder(0, QStringLiteral("保险箱"));
    folder(vault, QStringLiteral("里层"));
    ASSERT_TRUE(modify::lockFolder(vault, QStringLiteral("芝麻")));
    state.locks.forget(vault);
    show(0);
    ui.clear();

    auto typePath = [this](const QString &path) {
        press(Qt::CTRL | Qt::Key_L);
        ASSERT_EQ(focused(), area->Text1);
        ASSERT_FALSE(area->Text1->isReadOnly());
        area->Text1->clear();
        typeInto(area->Text1, path);
        QTest::keyClick(area->Text1, Qt::Key_Return);
    };

    typePath(QStringLiteral(" 甲 \\乙"));
    EXPECT_EQ(state.CurrentFolderId, b);
    EXPECT_EQ(shown(), QStringList({QStringLiteral("卡")}));
    EXPECT_EQ(area->Text1->text(), QStringLiteral("甲\\乙\\"));
    EXPECT_TRUE(area->Text1->isReadOnly());
    EXPECT_EQ(focused(), list());
    EXPECT_TRUE(ui.messages.empty());
    QTest::keyClick(focused(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(state.CurrentFolderId, 0) << "the step is in the history";

    typePath(QStringLiteral("甲/丙"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("“丙”"))) << ui.messages[0].text.toStdString();
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("“甲\\”"))) << ui.messages[0].text.toStdString();
    EXPECT_EQ(state.CurrentFolderId, 0);
    EXPECT_EQ(area->Text1->text(), QStringLiteral("甲/丙"));
    EXPECT_EQ(focused(), area->Text1);
    QTest::keyClick(area->Text1, Qt::Key_Escape);
    EXPECT_EQ(area->Text1->text(), QString());
    EXPECT_TRUE(area->Text1->isReadOnly());
    EXPECT_EQ(focused(), list());

    ui.clear();
    typePath(QStringLiteral("保险箱\\里层")); // cancelled at the prompt
    ASSERT_EQ(ui.prompts.size(), 1);
    EXPECT_TRUE(ui.prompts[0].startsWith(kLockedFolderTitle + QStringLiteral("|保险箱|")));
    EXPECT_EQ(state.CurrentFolderId, 0);
    EXPECT_TRUE(ui.messages.empty()) << "the prompt has said enough";
}

} // namespace
