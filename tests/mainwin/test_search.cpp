/*
 * Tests the window's search over the store: 搜索记录 across name-only or text scopes and folder
 * scopes, how user text is bound and wildcarded, and the lock rule under which a closed lock hides
 * card content unless a FolderLocks marks it opened. It also covers pinyin hits from 拼音搜索记录, which
 * follow the same rule and can be switched off by a setting. Each test builds rows with the
 * fixture's folder and file helpers, then compares result names, or ids, in order.
 */
#include "mainwin/search.h"
#include "mainwin/folder_locks.h"
#include "search/search.h"

#include "resource_fixture.h"

namespace {

using SearchTest = ResourceStoreTest;

// Keeps the result order, so each expectation checks order as well as membership.
QStringList namesOf(const QList<ListEntry> &entries)
{
    QStringList names;
    for (const ListEntry &e : entries)
        names << e.name;
    return names;
}

TEST_F(SearchTest, ScopesFindNamesAndCardTextButNeverAFoldersOwnContent)
{
    const int sub = folder(0, QStringLiteral("sub"));
    file(0, QStringLiteral("xaby"));
    file(sub, QStringLiteral("AB"));
    file(0, QStringLiteral("card"), QStringLiteral("电话:ab 123"));
    const int lockedLike = folder(0, QStringLiteral("vault"));
    // Gives the folder the text "ab" as its own content; no case lists "vault", so a folder is
    // never found by that content.
    更新文件(lockedLike, QString(), 1, QStringLiteral("ab"));
    folder(0, QStringLiteral("cab"));

    // A missing folder searches everywhere, 0 only the top level, and sub only that folder. "AB"
    // matching "ab" shows the match ignores case, and the folder "cab" leads every list though it
    // was made last.
    struct Case {
        bool namesOnly;
        std::optional<int> folder;
        QStringList expected;
    } cases[] = {
        {true, std::nullopt, {"cab", "xaby", "AB"}},
        {false, std::nullopt, {"cab", "xaby", "AB", "card"}},
        {true, 0, {"cab", "xaby"}},
        {false, 0, {"cab", "xaby", "card"}},
        {false, sub, {"AB"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(namesOf(搜索记录(QStringLiteral("ab"), c.namesOnly, c.folder, FolderLocks{})), c.expected);
}

TEST_F(SearchTest, UserTextIsBoundWildcardsActAndDeletedRowsHide)
{
    file(0, QStringLiteral("it's mine"));
    file(0, QStringLiteral("x1y"));
    const int gone = file(0, QStringLiteral("it's gone"));
    db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {gone});

    // The apostrophe and the SQL-like text must be matched as plain text: the first finds one row,
    // the last finds nothing. '#' stands for one digit and '?' for any one character. The deleted
    // "it's gone" also matches "t's" but must not be listed.
    struct Case {
        QString text;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("t's"), {"it's mine"}},
        {QStringLiteral("x#y"), {"x1y"}},
        {QStringLiteral("x?y"), {"x1y"}},
        {QStringLiteral("' or 1=1 --"), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(namesOf(搜索记录(c.text, true, std::nullopt, FolderLocks{})), c.expected) << c.text.toStdString();
}

// Under a locked folder still closed a card is found by its name only, however deep; an opened
// folder lets its cards be found by content too.
TEST_F(SearchTest, UnderAClosedLockACardIsFoundByItsNameOnly)
{
    const int vault = folder(0, QStringLiteral("vault"));
    const int inner = folder(vault, QStringLiteral("inner"));
    const int open = folder(0, QStringLiteral("open"));
    file(vault, QStringLiteral("secret ab"), QStringLiteral("x"));
    file(vault, QStringLiteral("plain"), QStringLiteral("ab inside"));
    file(inner, QStringLiteral("deep"), QStringLiteral("ab deep"));
    file(open, QStringLiteral("free"), QStringLiteral("ab free"));
    file(0, QStringLiteral("top"), QStringLiteral("ab top"));
    // Marks vault as locked, so with a closed FolderLocks "plain" and "deep" (one level further
    // down) are hidden by content, while "secret ab" is still found by its name.
    更新文件(vault, QString(), 1, QStringLiteral("digest"));
    FolderLocks opened;
    opened.opened(vault);

    struct Case {
        const char *what;
        bool namesOnly;
        const FolderLocks *locks;
        QStringList expected;
    } cases[] = {
        {"closed", false, nullptr, {"secret ab", "free", "top"}},
        {"closed, names only", true, nullptr, {"secret ab"}},
        {"opened", false, &opened, {"secret ab", "plain", "deep", "free", "top"}},
    };
    const FolderLocks closed;
    for (const Case &c : cases) {
        const FolderLocks &locks = c.locks ? *c.locks : closed;
        EXPECT_EQ(namesOf(搜索记录(QStringLiteral("ab"), c.namesOnly, std::nullopt, locks)), c.expected) << c.what;
        // The first rows are screened the same way: what is left of them leads the whole.
        bool complete = false;
        // With a limit of 2, the first rows must be a non-empty prefix of the full result, so
        // screening for locks cannot reorder or drop the leading hits.
        const QStringList first =
            namesOf(搜索记录前几条(QStringLiteral("ab"), c.namesOnly, std::nullopt, locks, 2, &complete));
        EXPECT_FALSE(first.isEmpty()) << c.what;
        EXPECT_EQ(first, c.expected.mid(0, first.size())) << c.what;
    }
}

// Entries 2 and 3 search the current folder and 4 and 5 all folders; the even entries search names
// only.
TEST(SearchScopeTest, MenuEntriesMapToScopes)
{
    EXPECT_TRUE(scopeOf(2).namesOnly && !scopeOf(2).allFolders);
    EXPECT_TRUE(!scopeOf(3).namesOnly && !scopeOf(3).allFolders);
    EXPECT_TRUE(scopeOf(4).namesOnly && scopeOf(4).allFolders);
    EXPECT_TRUE(!scopeOf(5).namesOnly && scopeOf(5).allFolders);
}

} // namespace

namespace {

// Letters find Chinese names by pinyin after what 搜索记录 lists, under its lock rule; the setting
// turns them off.
TEST_F(SearchTest, PinyinHitsKeepTheLockRuleAndTheSettingTurnsThemOff)
{
    const int vault = folder(0, QStringLiteral("vault"));
    file(vault, QStringLiteral("张三"), QStringLiteral("x"));
    file(vault, QStringLiteral("名片"), QStringLiteral("姓名：周顺"));
    file(0, QStringLiteral("通讯"), QStringLiteral("公司：中山\r\n"));
    file(0, QStringLiteral("zs"), QStringLiteral("x"));
    更新文件(vault, QString(), 1, QStringLiteral("digest"));
    FolderLocks opened;
    opened.opened(vault);

    QString why;
    EXPECT_EQ(namesOf(搜索记录(QStringLiteral("zs"), false, std::nullopt, FolderLocks{})), QStringList{"zs"});
    // "zs" matches the initials of 张三's name and of the 公司 line 中山 in 通讯; 名片 is left out because
    // its 姓名 line lies under the closed lock.
    EXPECT_EQ(namesOf(拼音搜索记录(QStringLiteral("zs"), false, std::nullopt, FolderLocks{}, &why)),
              (QStringList{"张三", "通讯"}))
        << "a closed lock lets a card be found by its name only";
    EXPECT_EQ(why, QStringLiteral("拼音 zs：张三、中山"));
    EXPECT_EQ(namesOf(拼音搜索记录(QStringLiteral("zs"), false, std::nullopt, opened, &why)),
              (QStringList{"张三", "名片", "通讯"}));
    // A query that is already Chinese gives no pinyin hits and clears the explanation.
    EXPECT_TRUE(拼音搜索记录(QStringLiteral("张三"), false, std::nullopt, opened, &why).isEmpty());
    EXPECT_TRUE(why.isEmpty());

    // Writing "0" to the pinyin setting turns pinyin hits off even for an opened lock.
    ASSERT_EQ(写设置(store::kPinyinSetting, QStringLiteral("0")), 1);
    EXPECT_TRUE(拼音搜索记录(QStringLiteral("zs"), false, std::nullopt, opened, &why).isEmpty());
    EXPECT_TRUE(why.isEmpty());
}

TEST_F(SearchTest, GivesTheStoresSearchRowsInTheSameOrder)
{
    const int sub = folder(0, QStringLiteral("ab folder"));
    for (int i = 0; i < 6; ++i) {
        file(i % 2 ? sub : 0, QStringLiteral("ab%1").arg(i), QStringLiteral("内容 %1 ab").arg(i));
        folder(i % 3 ? 0 : sub, QStringLiteral("名%1ab").arg(i));
    }
    // Covers a wildcard and a lone quote as well as plain text, in each scope: with no lock in
    // play, the ids must equal store::searchScan's row for row.
    for (const QString &text : {QStringLiteral("ab"), QStringLiteral("名*"), QStringLiteral("内容"), QStringLiteral("'")}) {
        for (bool namesOnly : {true, false}) {
            for (std::optional<int> f : {std::optional<int>(), std::optional<int>(0), std::optional<int>(sub)}) {
                QList<int> expected;
                for (const store::SearchHit &h : store::searchScan(db(), text, namesOnly, f))
                    expected << h.id;
                EXPECT_EQ(idsOf(搜索记录(text, namesOnly, f, FolderLocks{})), expected) << text.toStdString();
            }
        }
    }
}

} // namespace
