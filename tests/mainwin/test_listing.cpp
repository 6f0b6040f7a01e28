/*
 * Tests the folder listing and navigation helpers against a resource store fixture that most tests
 * fill with folders and files. They check listing order, the first selection, path text, ancestry,
 * parent and back moves, and the home step. Two tests edit the 晴笺簿 table directly, to mark a row
 * deleted or to give a folder a looping parent. A WindowState is shared with a FolderNavigator,
 * which moves CurrentFolderId and records history in it.
 */
#include "mainwin/folder_listing.h"
#include "mainwin/navigation.h"
#include "mainwin/window_state.h"

#include "resource_fixture.h"

namespace {

// Reduces entries to their names so a whole listing order can be compared in one assertion.
QStringList namesOf(const QList<ListEntry> &entries)
{
    QStringList names;
    for (const ListEntry &e : entries)
        names << e.name;
    return names;
}

using ListingTest = ResourceStoreTest;

TEST_F(ListingTest, FoldersFirstEachGroupNewestFirst)
{
    const int p = folder(0, QStringLiteral("P"));
    file(p, QStringLiteral("f1"));
    folder(p, QStringLiteral("d1"));
    file(p, QStringLiteral("f2"));
    folder(p, QStringLiteral("d2"));
    folder(p, QStringLiteral("d3"));
    // Created as f1, d1, f2, d2, d3, the listing puts folders first and, within each group, the
    // later-created entry first.
    const QList<ListEntry> entries = 加载文件表条目(p);
    EXPECT_EQ(namesOf(entries), QStringList({"d3", "d2", "d1", "f2", "f1"}));
    // Index 3 is the first file, just after the three folders.
    EXPECT_EQ(firstSelection(entries), 3);
}

TEST_F(ListingTest, SelectionOfFoldersOnlyAndEmpty)
{
    const int p = folder(0, QStringLiteral("P"));
    // An empty folder gives -1. With only folders listed, the selection falls on index 0.
    EXPECT_EQ(firstSelection(加载文件表条目(p)), -1);
    folder(p, QStringLiteral("a"));
    folder(p, QStringLiteral("b"));
    EXPECT_EQ(firstSelection(加载文件表条目(p)), 0);
}

TEST_F(ListingTest, DeletedEntriesAreNotListed)
{
    const int p = folder(0, QStringLiteral("P"));
    file(p, QStringLiteral("kept"));
    const int gone = file(p, QStringLiteral("gone"));
    db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {gone});
    EXPECT_EQ(namesOf(加载文件表条目(p)), QStringList({"kept"}));
}

TEST_F(ListingTest, PathWalksUpAndStopsAtALoop)
{
    const int a = folder(0, QStringLiteral("A"));
    const int b = folder(a, QStringLiteral("B"));
    const int c = folder(b, QStringLiteral("C"));
    EXPECT_EQ(路径文本(c), QStringLiteral("A\\B\\C\\"));
    // Folder id 0 is the top level and gives empty text.
    EXPECT_EQ(路径文本(0), QString());
    // Damaged links must not hang the path box.
    db().Execute(QStringLiteral("update 晴笺簿 set 目录ID=? where ID=?"), {c, a});
    EXPECT_EQ(路径文本(c), QStringLiteral("A\\B\\C\\"));
    EXPECT_TRUE(isSelfOrAncestor(a, c));
}

TEST_F(ListingTest, SelfOrAncestor)
{
    const int a = folder(0, QStringLiteral("A"));
    const int b = folder(a, QStringLiteral("B"));
    const int c = folder(b, QStringLiteral("C"));
    const int other = folder(0, QStringLiteral("O"));
    EXPECT_TRUE(isSelfOrAncestor(a, a));
    EXPECT_TRUE(isSelfOrAncestor(a, c));
    EXPECT_FALSE(isSelfOrAncestor(c, a));
    EXPECT_FALSE(isSelfOrAncestor(a, other));
    EXPECT_FALSE(isSelfOrAncestor(a, 0));
}

TEST_F(ListingTest, ParentDoesNothingAtTheTop)
{
    WindowState state;
    state.CurrentFolderId = 0;
    FolderNavigator nav(state);
    // At the top, parent returns nothing and records no history.
    EXPECT_FALSE(nav.parent());
    EXPECT_FALSE(state.canGoBack());

    const int a = folder(0, QStringLiteral("A"));
    const int b = folder(a, QStringLiteral("B"));
    state.CurrentFolderId = b;
    EXPECT_EQ(nav.parent(), a);
    EXPECT_EQ(state.CurrentFolderId, a);
    // Going up records the folder that was left.
    EXPECT_EQ(state.history.ids(), QList<int>({b}));
}

TEST(FolderHistoryTest, KeepsTheHundredNewest)
{
    WindowState state;
    FolderNavigator nav(state);
    // Ids 1 to 101 overflow the 100-entry history, so id 1 drops out and back yields 101 down to
    // 2.
    for (int id = 1; id <= 101; ++id)
        state.RememberFolder(id);
    EXPECT_EQ(state.history.count(), 100);
    for (int expected = 101; expected >= 2; --expected) {
        ASSERT_TRUE(state.canGoBack());
        EXPECT_EQ(nav.back(), expected);
        EXPECT_EQ(state.CurrentFolderId, expected);
    }
    EXPECT_FALSE(state.canGoBack());
    EXPECT_FALSE(nav.back());
}

TEST_F(ListingTest, HomeGoesToTheHomeEntrysFolderOnce)
{
    const int a = folder(0, QStringLiteral("A"));
    const int b = folder(a, QStringLiteral("B"));
    const int card = file(b, QStringLiteral("card"));
    WindowState state;
    FolderNavigator nav(state);

    struct Case {
        const char *what;
        QString stored;
        bool searching;
        int current;
        HomeStep expected;
    } cases[] = {
        {"no home", QString(), false, -1, {true, 0, 0}},
        {"home set", QString::number(card), false, -1, {true, b, card}},
        {"already there", QString::number(card), false, b, {false, 0, 0}},
        {"search shown", QString::number(card), true, b, {true, 0, 0}},
        {"missing row", QStringLiteral("99999"), false, b, {true, 0, 0}},
    };
    // Each case writes the 主页 setting first. When expected.list is false, CurrentFolderId must
    // stay at the case's current value.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        写设置(QStringLiteral("主页"), c.stored);
        state.CurrentFolderId = c.current;
        const HomeStep got = nav.home(c.searching);
        EXPECT_EQ(got.list, c.expected.list);
        EXPECT_EQ(got.folder, c.expected.folder);
        EXPECT_EQ(got.selectId, c.expected.selectId);
        EXPECT_EQ(state.CurrentFolderId, c.expected.list ? c.expected.folder : c.current);
    }
}

} // namespace
