#include "mainwin/search.h"
#include "mainwin/folder_locks.h"
#include "store/search.h"

#include "resource_fixture.h"

namespace {

using SearchTest = ResourceStoreTest;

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
    更新文件(lockedLike, QString(), 1, QStringLiteral("ab"));
    folder(0, QStringLiteral("cab"));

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

TEST(SearchScopeTest, MenuEntriesMapToScopes)
{
    EXPECT_TRUE(scopeOf(2).namesOnly && !scopeOf(2).allFolders);
    EXPECT_TRUE(!scopeOf(3).namesOnly && !scopeOf(3).allFolders);
    EXPECT_TRUE(scopeOf(4).namesOnly && scopeOf(4).allFolders);
    EXPECT_TRUE(!scopeOf(5).namesOnly && scopeOf(5).allFolders);
}

} // namespace

namespace {

TEST_F(SearchTest, GivesTheStoresSearchRowsInTheSameOrder)
{
    const int sub = folder(0, QStringLiteral("ab folder"));
    for (int i = 0; i < 6; ++i) {
        file(i % 2 ? sub : 0, QStringLiteral("ab%1").arg(i), QStringLiteral("内容 %1 ab").arg(i));
        folder(i % 3 ? 0 : sub, QStringLiteral("名%1ab").arg(i));
    }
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
