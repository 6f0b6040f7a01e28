/*
 * Drives the resource area through its widgets on the ResourceAreaTest fixture. Rows are made with
 * file() and folder(), show() lists a folder, and trigger() and entry() reach the modify menu.
 * answers and asked stand in for the name prompt, ui.passwordAnswers for the password prompt, and
 * ui records messages. state holds the current folder and the id behind each list row; content is
 * the card view following the selection. Command2 goes to the parent, Command3[0] back through
 * visited folders, Command3[1] and Command3[2] switch topmost and style, and Text2 runs searches
 * summed up in Text1.
 */
#include "mainwin/resource_area.h"

#include "content/content_area.h"
#include "content/content_host.h"
#include "controls/command.h"
#include "controls/inputdialog.h"
#include "controls/vlist.h"
#include "mainwin/modify_menu.h"
#include "mainwin/modify_ops.h"
#include "mainwin/search.h"
#include "mainwin/search_menu.h"
#include "mainwin/window_state.h"
#include "platform/passworddigest.h"
#include "crypto/folder_lock.h"
#include "search/search_cache.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "resource_area_fixture.h"
#include "widget_test_env.h"

namespace {

using qjb::test::screenshotDir;

TEST_F(ResourceAreaTest, ListingSelectsTheNewestFileAndShowsThePath)
{
    const int p = folder(0, QStringLiteral("P"));
    file(p, QStringLiteral("f1"));
    folder(p, QStringLiteral("d1"));
    const int f2 = file(p, QStringLiteral("f2"));
    folder(p, QStringLiteral("d2"));
    show(p);
    // Folders come first, then files, each newest first; the selection lands on the newest file,
    // f2 at index 2, and the card shows it.
    EXPECT_EQ(shown(), QStringList({"d2", "d1", "f2", "f1"}));
    EXPECT_EQ(list()->ListIndex(), 2);
    EXPECT_EQ(state.itemId(2), f2);
    EXPECT_EQ(content->CurrentCardId(), f2);
    EXPECT_EQ(area->Text1->text(), QStringLiteral("P\\"));
    // With a file selected the icon entry is on and the lock entry off; selecting the folder at
    // index 0 swaps them.
    EXPECT_TRUE(entry(ModifyMenu::FileIcon)->isEnabled());
    EXPECT_FALSE(entry(ModifyMenu::Lock)->isEnabled());

    area->selectEntry(0);
    EXPECT_FALSE(entry(ModifyMenu::FileIcon)->isEnabled());
    EXPECT_TRUE(entry(ModifyMenu::Lock)->isEnabled());
    EXPECT_EQ(entry(ModifyMenu::Lock)->text(), QStringLiteral("文件夹加锁"));
}

TEST_F(ResourceAreaTest, ParentBackAndOpeningFolders)
{
    const int a = folder(0, QStringLiteral("A"));
    folder(a, QStringLiteral("B"));
    show(0);
    EXPECT_FALSE(area->Command3[0]->isEnabled());
    // At the top level the parent button does nothing and back stays disabled.
    click(area->Command2); // nothing above the top level
    EXPECT_EQ(state.CurrentFolderId, 0);
    EXPECT_FALSE(area->Command3[0]->isEnabled());

    area->selectEntry(indexOf(QStringLiteral("A")));
    area->双击();
    EXPECT_EQ(state.CurrentFolderId, a);
    EXPECT_EQ(shown(), QStringList({"B"}));
    EXPECT_TRUE(area->Command3[0]->isEnabled());

    click(area->Command2);
    EXPECT_EQ(state.CurrentFolderId, 0);
    EXPECT_EQ(area->Text1->text(), QString());
    // Back walks the visited folders in reverse, A and then the top, and is disabled once nothing
    // is left.
    click(area->Command3[0]);
    EXPECT_EQ(state.CurrentFolderId, a);
    click(area->Command3[0]);
    EXPECT_EQ(state.CurrentFolderId, 0);
    EXPECT_FALSE(area->Command3[0]->isEnabled());
}

TEST_F(ResourceAreaTest, ALockedFolderOpensOnlyWithItsPassword)
{
    const int v = folder(0, QStringLiteral("vault"));
    file(v, QStringLiteral("inside"));
    ASSERT_TRUE(modify::lockFolder(v, QStringLiteral("abc")));
    show(0);
    area->selectEntry(0);
    EXPECT_EQ(entry(ModifyMenu::Lock)->text(), QStringLiteral("文件夹解锁"));

    // A wrong answer leaves the listing at the top; the expected value from the folder's content
    // opens it, after two prompts in all.
    ui.passwordAnswers.push_back(QStringLiteral("wrong"));
    area->双击();
    EXPECT_EQ(state.CurrentFolderId, 0);
    ui.passwordAnswers.push_back(文件夹密码期望值(contentOf(v)));
    area->双击();
    EXPECT_EQ(state.CurrentFolderId, v);
    EXPECT_EQ(shown(), QStringList({"inside"}));
    EXPECT_EQ(ui.prompts.size(), 2);
}

TEST_F(ResourceAreaTest, HomeOpensItsFolderAndSelectsIt)
{
    const int b = folder(folder(0, QStringLiteral("A")), QStringLiteral("B"));
    const int home = file(b, QStringLiteral("home"));
    file(b, QStringLiteral("newer"));
    写设置(QStringLiteral("主页"), QString::number(home));
    // home opens B and selects home, although a plain listing would select newer, the newest file.
    area->home();
    EXPECT_EQ(state.CurrentFolderId, b);
    EXPECT_EQ(list()->List(list()->ListIndex()), QStringLiteral("home"));
    EXPECT_EQ(content->CurrentCardId(), home);
    area->selectEntry(indexOf(QStringLiteral("newer")));
    area->home(); // already there: nothing changes
    EXPECT_EQ(list()->List(list()->ListIndex()), QStringLiteral("newer"));
}

TEST_F(ResourceAreaTest, NewFolderGoesToTheEndAndAnExistingNameIsRefused)
{
    file(0, QStringLiteral("card"));
    folder(0, QStringLiteral("old"));
    show(0);
    // The answer is cleaned to 新的 and the folder is added at the end of the current list without a
    // fresh listing; a later listing puts it first among the folders.
    answers << QStringLiteral(" \r\n新的 ");
    trigger(ModifyMenu::NewFolder);
    EXPECT_EQ(asked.value(0), QStringLiteral("输入新[文件夹]的名称"));
    EXPECT_EQ(shown(), QStringList({"old", "card", "新的"}));
    EXPECT_EQ(list()->ListIndex(), 2);
    EXPECT_EQ(list()->Get图标(2), 0);
    EXPECT_EQ(parentOf(state.itemId(2)), 0);

    // An existing name is refused with a message, and the selection goes to the row holding that
    // name.
    answers << QStringLiteral("card");
    trigger(ModifyMenu::NewFile);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("“card ”已存在,请用其它名字"));
    EXPECT_EQ(list()->ListIndex(), 1);

    show(0);
    EXPECT_EQ(shown(), QStringList({"新的", "old", "card"}));
}

TEST_F(ResourceAreaTest, NewFileThroughTheRealInputDialog)
{
    file(0, QStringLiteral("old"));
    show(0);
    // realAskText brings up the real input dialog, so a timer reaches it as the active modal
    // widget; its box starts with the selected name, old.
    area->modifyMenu()->askText = realAskText;
    bool typed = false;
    QTimer::singleShot(80, [&] {
        auto *d = qobject_cast<qjb::InputDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        typed = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("输入新[文件]的名称"));
        EXPECT_EQ(d->text1()->text(), QStringLiteral("old"));
        d->text1()->setText(QStringLiteral("新名片"));
        QTest::keyClick(d->text1(), Qt::Key_Return);
    });
    trigger(ModifyMenu::NewFile);
    EXPECT_TRUE(typed);
    EXPECT_EQ(shown(), QStringList({"old", "新名片"}));
    // The new file is added at the end and the card shows it.
    EXPECT_EQ(content->CurrentCardId(), state.itemId(1));
}

TEST_F(ResourceAreaTest, RenameToTheSameNameIsRefusedAndARenameShows)
{
    file(0, QStringLiteral("card"));
    show(0);
    // The first answer equals the current name and is refused with one message; the second renames
    // the list row, the stored 名称 and the card title.
    answers << QStringLiteral("card") << QStringLiteral("名片");
    trigger(ModifyMenu::Rename);
    EXPECT_EQ(ui.messages.size(), 1u);
    trigger(ModifyMenu::Rename);
    EXPECT_EQ(shown(), QStringList({"名片"}));
    EXPECT_EQ(scalar(QStringLiteral("select 名称 from 晴笺簿")).toString(), QStringLiteral("名片"));
    EXPECT_EQ(content->CardTitle(), QStringLiteral("名片"));
}

TEST_F(ResourceAreaTest, RenamingALockedFolderAsksForItsPasswordFirst)
{
    const int v = folder(0, QStringLiteral("vault"));
    ASSERT_TRUE(modify::lockFolder(v, QStringLiteral("pw")));
    show(0);
    // The empty string's digest acts as a cancelled prompt: no name is asked and nothing changes.
    // With the right digest the rename goes ahead and the folder stays locked, icon 1.
    ui.passwordAnswers.push_back(PasswordDigest(QString()));
    answers << QStringLiteral("open");
    trigger(ModifyMenu::Rename);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(shown(), QStringList({"vault"}));

    ui.passwordAnswers.push_back(文件夹密码期望值(contentOf(v)));
    trigger(ModifyMenu::Rename);
    EXPECT_EQ(asked, QStringList({"输入新的名称"}));
    EXPECT_EQ(shown(), QStringList({"open"}));
    EXPECT_EQ(iconOf(v), 1);
}

TEST_F(ResourceAreaTest, DeleteAndRestoreThroughTheMenu)
{
    file(0, QStringLiteral("x"));
    file(0, QStringLiteral("y"));
    show(0);
    area->selectEntry(indexOf(QStringLiteral("x")));
    // The deleted row leaves the list and Restore turns on; restoring adds x back at the end and
    // turns Restore off again.
    trigger(ModifyMenu::Delete);
    EXPECT_EQ(shown(), QStringList({"y"}));
    EXPECT_TRUE(entry(ModifyMenu::Restore)->isEnabled());
    trigger(ModifyMenu::Restore);
    EXPECT_EQ(shown(), QStringList({"y", "x"}));
    EXPECT_FALSE(entry(ModifyMenu::Restore)->isEnabled());
}

TEST_F(ResourceAreaTest, CopyPasteAndTheRefusalIntoItself)
{
    const int a = folder(0, QStringLiteral("A"));
    file(a, QStringLiteral("in A"));
    show(0);
    area->selectEntry(indexOf(QStringLiteral("A")));
    trigger(ModifyMenu::Copy);
    EXPECT_EQ(entry(ModifyMenu::Paste)->text(), QStringLiteral("粘贴·复制"));
    // Copy marks the selection: the paste entry's text tells the mode and its data lists the ids,
    // each followed by a comma.
    EXPECT_EQ(entry(ModifyMenu::Paste)->data().toString(), QString::number(a) + u',');

    area->双击();
    ASSERT_EQ(state.CurrentFolderId, a);
    const int rows = rowCount();
    // Inside A itself the paste is refused with one message, no row is added and the paste entry
    // stays on for another try.
    trigger(ModifyMenu::Paste);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, modify::kPasteIntoItselfMessage);
    EXPECT_EQ(rowCount(), rows);
    EXPECT_TRUE(entry(ModifyMenu::Paste)->isEnabled());

    click(area->Command2);
    // At the top level the copy of A and its card adds two rows, and the paste entry goes off.
    trigger(ModifyMenu::Paste);
    EXPECT_EQ(shown(), QStringList({"A", "A"}));
    EXPECT_EQ(rowCount(), rows + 2);
    EXPECT_FALSE(entry(ModifyMenu::Paste)->isEnabled());
}

TEST_F(ResourceAreaTest, LockAndUnlockThroughTheMenu)
{
    const int f = folder(0, QStringLiteral("F"));
    show(0);
    area->selectEntry(0);
    // The blanks around abc are dropped, as the later unlock with typedRight of abc shows; the
    // prompt's record ends with the folder's name between bars.
    ui.passwordAnswers.push_back(QStringLiteral(" abc "));
    trigger(ModifyMenu::Lock);
    EXPECT_EQ(list()->Get图标(0), 1);
    EXPECT_EQ(iconOf(f), 1);
    EXPECT_EQ(entry(ModifyMenu::Lock)->text(), QStringLiteral("文件夹解锁"));
    EXPECT_TRUE(ui.prompts.value(0).endsWith(QStringLiteral("|F|")));

    ui.passwordAnswers.push_back(PasswordDigest(QString()));
    trigger(ModifyMenu::Lock); // cancelled: stays locked
    EXPECT_EQ(iconOf(f), 1);
    // typedRight gives what the prompt returns for abc typed at this folder; it unlocks, and the
    // icon and the entry text go back.
    ui.passwordAnswers.push_back(typedRight(f, QStringLiteral("abc")));
    trigger(ModifyMenu::Lock);
    EXPECT_EQ(iconOf(f), 0);
    EXPECT_EQ(list()->Get图标(0), 0);
    EXPECT_EQ(entry(ModifyMenu::Lock)->text(), QStringLiteral("文件夹加锁"));
}

TEST_F(ResourceAreaTest, LettersInTheBoxAlsoFindNamesByPinyinAfterTheLiteralHits)
{
    file(0, QStringLiteral("张三"));
    file(0, QStringLiteral("zs list"));
    file(0, QStringLiteral("曾少"));
    QTest::keyClicks(area->Text2, QStringLiteral("zs"));
    QTest::keyClick(area->Text2, Qt::Key_Return);
    // Literal hits come first, then names whose pinyin initials match zs; Text1 names both parts.
    EXPECT_EQ(shown(), QStringList({"zs list", "张三", "曾少"}));
    EXPECT_EQ(area->Text1->text(), QStringLiteral("搜索：zs　拼音 zs：张三、曾少"));
}

TEST_F(ResourceAreaTest, SearchFromTheBoxThenBackToTheTop)
{
    const int sub = folder(0, QStringLiteral("sub"));
    file(sub, QStringLiteral("xaby"));
    file(0, QStringLiteral("AB"));
    file(0, QStringLiteral("it's"));
    show(sub);
    QTest::keyClicks(area->Text2, QStringLiteral("ab"));
    QTest::keyClick(area->Text2, Qt::Key_Return);
    // The default scope finds ab in any folder and in any case, while the current folder stays
    // sub.
    EXPECT_EQ(shown(), QStringList({"xaby", "AB"}));
    EXPECT_EQ(area->Text1->text(), QStringLiteral("搜索：ab"));
    EXPECT_EQ(state.CurrentFolderId, sub);

    // Scope 2 keeps only the hit under sub.
    area->searchMenu()->搜索范围(2)->trigger();
    EXPECT_EQ(area->searchMenu()->scope(), 2);
    area->searchMenu()->开始搜索()->trigger();
    EXPECT_EQ(shown(), QStringList({"xaby"}));

    // An apostrophe in the search text finds it's under scope 4 without an error message.
    area->Text2->setText(QStringLiteral("t's"));
    area->searchMenu()->搜索范围(4)->trigger();
    QTest::keyClick(area->Text2, Qt::Key_Return);
    EXPECT_EQ(shown(), QStringList({"it's"}));
    EXPECT_TRUE(ui.messages.empty());

    // Back from a search lists the top level again, folders first.
    click(area->Command3[0]);
    EXPECT_EQ(state.CurrentFolderId, 0);
    EXPECT_EQ(shown(), QStringList({"sub", "it's", "AB"}));
}

// A line still being edited in the card is saved before the search looks for it.
TEST_F(ResourceAreaTest, ASearchFindsTheLineStillBeingEdited)
{
    file(0, QStringLiteral("乙"), QStringLiteral("旧的"));
    file(0, QStringLiteral("甲"), QStringLiteral("电话:1"));
    show(0);
    // The copy in memory made, as the window makes it once the first folder is listed.
    while (!store::prepareSearch(DAO数据库::db(), 10)) {
    }
    ASSERT_EQ(content->CardTitle(), QStringLiteral("甲"));
    // The click opens the card's edit box; its text is then changed without the test saving it.
    QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(384, 93 + 8));
    ASSERT_FALSE(content->Text->isHidden());
    content->Text->setText(QStringLiteral("电话:刚打的字"));
    search(QStringLiteral("刚打"));
    EXPECT_EQ(shown(), QStringList({"甲"}));
    EXPECT_TRUE(ui.messages.empty());
}

// More hits than the first rows painted: the list ends with all of them, IDs in step.
TEST_F(ResourceAreaTest, ASearchWithManyHitsListsThemAll)
{
    // Rows go in under one transaction; twelve times the first part puts most hits after the rows
    // painted first.
    const int rows = SearchMenu::kFirstRows * 12;
    DAO数据库::db().BeginTrans();
    for (int i = 0; i < rows; ++i)
        file(0, QStringLiteral("hit%1").arg(i));
    file(0, QStringLiteral("miss"));
    DAO数据库::db().CommitTrans();
    show(0);
    area->Text2->setText(QStringLiteral("HIT"));
    QTest::keyClick(area->Text2, Qt::Key_Return);
    ASSERT_EQ(list()->ListCount(), rows);
    const QList<ListEntry> all = 搜索记录(QStringLiteral("hit"), false, std::nullopt, state.locks);
    ASSERT_EQ(all.size(), rows);
    // Rows on both sides of the first part's end, and the last one, must match 搜索记录 in name and
    // id.
    for (int i : {0, SearchMenu::kFirstRows - 1, SearchMenu::kFirstRows, rows - 1}) {
        EXPECT_EQ(list()->List(i), all[i].name);
        EXPECT_EQ(state.itemId(i), all[i].id);
    }
    EXPECT_EQ(list()->ListIndex(), 0);
    EXPECT_TRUE(ui.messages.empty());
}

// The rest of a big result is found a part at a time, the list waiting meanwhile; a new search
// or another listing started in between takes its place.
TEST_F(ResourceAreaTest, ASearchFoundInPartsGivesWayToTheNextOne)
{
    const int rows = SearchMenu::kFirstRows * 13;
    const int sub = folder(0, QStringLiteral("sub"));
    DAO数据库::db().BeginTrans();
    for (int i = 0; i < rows; ++i)
        file(i % 2 ? sub : 0, QStringLiteral("hit%1 %2").arg(i).arg(i % 3 ? "one" : "two"));
    DAO数据库::db().CommitTrans();
    show(0);
    SearchMenu *search = area->searchMenu();
    // The rest of the search arrives in parts of 50 rows, so it takes many steps.
    search->partRows = 50;
    // The rows searches read are brought into memory a part at a time after the first listing.
    QTRY_VERIFY(store::SearchCache::peek(DAO数据库::db().handle()) &&
                store::SearchCache::peek(DAO数据库::db().handle())->rows() == rows + 1);

    // Each pass starts the same search, then waits, starts another search or goes back while the
    // first is still running.
    enum Then { Wait, SearchAgain, GoBack };
    for (Then then : {Wait, SearchAgain, GoBack}) {
        SCOPED_TRACE(int(then));
        area->Text2->setText(QStringLiteral("HIT"));
        QTest::keyClick(area->Text2, Qt::Key_Return);
        ASSERT_TRUE(search->searching());
        EXPECT_FALSE(list()->isEnabled());
        // While searching, only the first kFirstRows rows are listed and the list is disabled.
        EXPECT_EQ(list()->ListCount(), SearchMenu::kFirstRows);
        QString text = QStringLiteral("hit");
        if (then == SearchAgain) {
            text = QStringLiteral("two");
            area->Text2->setText(QStringLiteral("TWO"));
            QTest::keyClick(area->Text2, Qt::Key_Return);
        } else if (then == GoBack) {
            click(area->Command3[0]);
            // Going back stops the search at once.
            EXPECT_FALSE(search->searching());
            QCoreApplication::processEvents();
            // The top level as the back button lists it, and nothing of the search after it.
            EXPECT_EQ(list()->ListCount(), 加载文件表条目(0).size());
            EXPECT_EQ(list()->List(0), QStringLiteral("sub"));
            EXPECT_FALSE(area->Text1->text().startsWith(QStringLiteral("搜索")));
            EXPECT_TRUE(list()->isEnabled());
            continue;
        }
        QTRY_VERIFY(!search->searching());
        // Nothing of a search given way to comes after.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(list()->isEnabled());
        const QList<ListEntry> all = 搜索记录(text, false, std::nullopt, state.locks);
        ASSERT_EQ(list()->ListCount(), all.size());
        // Every 97th row is compared, by name and id, with a fresh 搜索记录 of the text that was
        // searched last.
        for (int i = 0; i < all.size(); i += 97) {
            EXPECT_EQ(list()->List(i), all[i].name);
            EXPECT_EQ(state.itemId(i), all[i].id);
        }
        // The summary names the last text searched, TWO after a search that gave way.
        EXPECT_EQ(area->Text1->text(), QStringLiteral("搜索：") + area->Text2->text());
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ResourceAreaTest, AnEmptySearchListsTheFolderAndAFailureIsTold)
{
    file(0, QStringLiteral("one"));
    file(0, QStringLiteral("two"));
    show(0);
    // Enter in an empty box lists the current folder, newest first, under an empty search summary.
    QTest::keyClick(area->Text2, Qt::Key_Return);
    EXPECT_EQ(shown(), QStringList({"two", "one"}));
    EXPECT_EQ(area->Text1->text(), QStringLiteral("搜索："));

    // A database that went away while the window is open.
    DAO数据库::关闭数据库();
    area->Text2->setText(QStringLiteral("ab"));
    QTest::keyClick(area->Text2, Qt::Key_Return);
    // The failed search shows one message, keeps its text in the summary and lists nothing.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kSearchFailedMessage);
    EXPECT_EQ(area->Text1->text(), QStringLiteral("搜索：ab"));
    EXPECT_EQ(list()->ListCount(), 0);
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
}

TEST_F(ResourceAreaTest, StyleButtonCyclesAndStoresTheStyle)
{
    const int a = folder(0, QStringLiteral("文件夹"));
    file(a, QStringLiteral("内"));
    for (int i = 0; i < 6; ++i)
        file(0, QStringLiteral("名片 %1").arg(i));
    show(0);
    // Each click moves the style on, 0 to 1 to 2 and back to 0, and stores it under 样式; the
    // topmost setting stays unset.
    for (int expected : {1, 2, 0}) {
        QTest::qWait(1);
        EXPECT_TRUE(window->grab().save(screenshotDir() + QStringLiteral("/resource_style%1.png").arg(list()->样式())));
        click(area->Command3[2]);
        EXPECT_EQ(list()->样式(), expected);
        EXPECT_EQ(读数值设置(QStringLiteral("样式")), expected);
    }
    EXPECT_EQ(读设置(QStringLiteral("最前面")), QString());
}

TEST_F(ResourceAreaTest, RightClickPopsUpTheMenuAndMarksFollowTheSelection)
{
    const int x = file(0, QStringLiteral("x"));
    const int y = file(0, QStringLiteral("y"));
    file(0, QStringLiteral("z"));
    show(0);
    // A right-button release on the list pops up the modify menu.
    QTest::mouseRelease(list(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(area->modifyMenu()->menu()->isVisible());
    area->modifyMenu()->menu()->hide();

    area->selectEntry(indexOf(QStringLiteral("y")));
    // Sel选择 with true adds x to the selection of y; the Move entry lists the ids in the order
    // selected, y then x.
    list()->Sel选择(indexOf(QStringLiteral("x")), true);
    trigger(ModifyMenu::Move);
    EXPECT_EQ(entry(ModifyMenu::Paste)->text(), QStringLiteral("粘贴·移动"));
    EXPECT_EQ(entry(ModifyMenu::Paste)->data().toString(), QStringLiteral("%1,%2,").arg(y).arg(x));
}

TEST_F(ResourceAreaTest, IconHomeAndTopmostEntries)
{
    const int card = file(0, QStringLiteral("card"));
    show(0);
    // chooseIcon stands in for the icon picker; its 42 is stored and shown in the list.
    area->modifyMenu()->chooseIcon = [] { return 42; };
    trigger(ModifyMenu::FileIcon);
    EXPECT_EQ(iconOf(card), 42);
    EXPECT_EQ(list()->Get图标(0), 42);

    trigger(ModifyMenu::SetHome);
    EXPECT_EQ(读数值设置(QStringLiteral("主页")), card);
    ASSERT_EQ(ui.messages.size(), 1u);

    // Command3[1] toggles the topmost setting between 1 and 0 and the window flag with it, and the
    // window stays shown.
    click(area->Command3[1]);
    EXPECT_EQ(读设置(QStringLiteral("最前面")), QStringLiteral("1"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isVisible());
    click(area->Command3[1]);
    EXPECT_EQ(读设置(QStringLiteral("最前面")), QStringLiteral("0"));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ResourceAreaTest, LongAndBrokenNames)
{
    show(0);
    const QString longName(10000, QChar(u'长'));
    answers << longName << (QStringLiteral("a\r\nb") + QChar(0) + QStringLiteral("c"));
    trigger(ModifyMenu::NewFile);
    trigger(ModifyMenu::NewFolder);
    show(0);
    // The 10000-character name is kept whole and the broken one cleaned to abc; the new folder
    // lists before the file.
    EXPECT_EQ(shown(), QStringList({QStringLiteral("abc"), longName}));
}

TEST_F(ResourceAreaTest, ADatabaseGoneWhileOpenGivesMessagesNotACrash)
{
    const int a = folder(0, QStringLiteral("A"));
    const int v = folder(a, QStringLiteral("V"));
    ASSERT_TRUE(modify::lockFolder(v, QStringLiteral("pw")));
    file(a, QStringLiteral("card"));
    show(a);
    area->selectEntry(indexOf(QStringLiteral("card")));
    trigger(ModifyMenu::Copy);
    DAO数据库::关闭数据库();

    // In an order in which each step still has what it needs on the list.
    const std::function<void()> actions[] = {
        [&] { trigger(ModifyMenu::SetHome); },
        [&] { trigger(ModifyMenu::Delete); },
        [&] { area->selectEntry(indexOf(QStringLiteral("V"))); area->双击(); },
        [&] { trigger(ModifyMenu::Restore); },
        [&] { answers << QStringLiteral("new"); trigger(ModifyMenu::NewFolder); },
        [&] { trigger(ModifyMenu::Paste); },
        [&] { click(area->Command2); },
        [&] { area->home(); },
    };
    // With the database closed each action shows at least one message; once reopened, the store
    // still holds its three rows and nothing is flagged.
    for (const auto &act : actions) {
        ui.clear();
        act();
        EXPECT_FALSE(ui.messages.empty());
    }
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    EXPECT_EQ(flaggedCount(), 0);
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(ResourceAreaTest, ModifyMenuScreenshot)
{
    file(0, QStringLiteral("名片"));
    show(0);
    QMenu *menu = area->modifyMenu()->menu();
    menu->popup(window->mapToGlobal(QPoint(kW - 150, 120)));
    QTest::qWait(20);
    // The menu holds exactly EntryCount actions.
    EXPECT_EQ(menu->actions().size(), ModifyMenu::EntryCount);
    EXPECT_TRUE(menu->grab().save(screenshotDir() + QStringLiteral("/modify_menu.png")));
    menu->hide();
    QMenu *search = area->searchMenu()->menu();
    click(area->Command8);
    QTest::qWait(20);
    ASSERT_TRUE(search->isVisible());
    // The search menu opens with scope 5 checked and scope 0 disabled.
    EXPECT_TRUE(area->searchMenu()->搜索范围(5)->isChecked());
    EXPECT_FALSE(area->searchMenu()->搜索范围(0)->isEnabled());
    EXPECT_TRUE(search->grab().save(screenshotDir() + QStringLiteral("/search_menu.png")));
    search->hide();
}

} // namespace
