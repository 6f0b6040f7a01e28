// Text that comes under a closed lock leaves nothing readable behind: on each way in, the whole
// database file, the next backup and the search's copy in memory are read byte by byte for the
// card's words in UTF-8, UTF-16LE and GBK (the index's tables and the freed pages included).

#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "engine/transaction.h"
#include "readable_words.h"
#include "search/search.h"
#include "search/search_cache.h"
#include "seal/seal_tree.h"
#include "store/backup.h"
#include "store/record_ops.h"
#include "store/store_fixture.h"
#include "transfer/csv_import.h"

#include <sqlite3.h>

#include <functional>

using qjb::test::readableWords;
using qjb::test::wholeFile;
using store::Keyring;

namespace
{

const QString kName = QStringLiteral("机密联系人");
const QString kContent = QStringLiteral("地址:火星基地七号舱\r\n电话:02199887766");
const QStringList kWords{kName, QStringLiteral("火星基地七号舱"), QStringLiteral("02199887766")};
const QString kFolderPassword = QStringLiteral("芝麻");

// The note trigger of the previous version, which left a sealed row's words in the index.
const char kPreviousNoteTrigger[] =
    "CREATE TRIGGER qjb_search_au AFTER UPDATE OF ID, 名称, 内容, 图标, 删除 ON 晴笺簿 "
    "WHEN old.删除=0 AND unicode(old.名称) IS NOT 1 OR new.删除=0 AND unicode(new.名称) IS NOT 1 BEGIN "
    "INSERT OR IGNORE INTO qjb_search_stale SELECT old.ID, 1, old.名称, CASE WHEN old.图标>=2 THEN old.内容 END "
    "WHERE old.删除=0 AND unicode(old.名称) IS NOT 1; "
    "INSERT OR IGNORE INTO qjb_search_stale(ID, indexed) VALUES (new.ID, 0); "
    "END";

} // namespace

class SealedLeftovers;
struct Way {
    const char *name;
    std::function<void(SealedLeftovers &)> run;
};
void PrintTo(const Way &w, std::ostream *os)
{
    *os << w.name;
}

class SealedLeftovers : public StoreTest, public ::testing::WithParamInterface<Way>
{
  protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        Keyring::instance().clear();
        ASSERT_EQ(readableWords(wholeFile(path), kWords).join(u',').toStdString(), "") << "the words are in no fresh file";
        vault = 新建文件夹记录(0, QStringLiteral("保险箱"));
        open = 新建文件夹记录(0, QStringLiteral("公开"));
        ASSERT_GT(新建文件记录(open, QStringLiteral("日常"), 2, QStringLiteral("电话:12345")), 0);
        store::sealFolder(db(), vault, kFolderPassword);
        Keyring::instance().forget(vault);
    }
    void TearDown() override
    {
        Keyring::instance().clear();
        StoreTest::TearDown();
    }

    // The card in plain sight, in the index (taken in a few seconds after each save) and in the
    // search's copy (made once the window lists a folder), edited once since it was made.
    int plainCard(int folder)
    {
        const int card = 新建文件记录(folder, kName, 2, kContent + QStringLiteral("\r\n备注:初稿"));
        EXPECT_GT(card, 0);
        for (const QString &content : {QString(), kContent}) {
            if (!content.isEmpty()) {
                EXPECT_GT(更新文件(card, QString(), -1, content), 0);
            }
            EXPECT_TRUE(store::catchUpSearchIndex(db()));
            EXPECT_EQ(store::search(db(), QStringLiteral("火星"), false, std::nullopt).size(), 1);
        }
        EXPECT_FALSE(readableWords(wholeFile(path), kWords).isEmpty()) << "readable while plain";
        return card;
    }
    void openVault()
    {
        ASSERT_TRUE(文件夹密码核对(lockOf(vault), kFolderPassword));
    }
    QString lockOf(int folder)
    {
        return scalar(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {folder}).toString();
    }
    void sql(const char *text, const QVariantList &params = {})
    {
        db().Execute(QString::fromUtf8(text), params);
    }

    int vault = 0, open = 0;

  public:
    static void moveIn(SealedLeftovers &t)
    {
        const int card = t.plainCard(t.open);
        t.openVault();
        dao::Transaction tx(t.db());
        store::moveEntry(t.db(), card, t.vault);
        tx.commit();
    }

    // As `qjbtool lock` and the menu lock a folder.
    static void lockAround(SealedLeftovers &t)
    {
        t.plainCard(t.open);
        store::sealFolder(t.db(), t.open, kFolderPassword);
    }

    static void importIntoOpenedLock(SealedLeftovers &t)
    {
        t.openVault();
        const QByteArray csv = (QStringLiteral("名称,地址,电话\r\n") + kName +
                                QStringLiteral(",火星基地七号舱,02199887766\r\n"))
                                   .toUtf8();
        const transfer::ImportResult r = transfer::importCsv(t.db(), csv, t.vault);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_TRUE(store::catchUpSearchIndex(t.db()));
    }

    static void renameAndEditInOpenedLock(SealedLeftovers &t)
    {
        t.openVault();
        const int card = 新建文件记录(t.vault, QStringLiteral("草稿"), 2, QStringLiteral("待填"));
        ASSERT_GT(card, 0);
        ASSERT_EQ(记录更名(card, kName), 0);
        ASSERT_GT(更新文件(card, QString(), -1, kContent), 0);
        ASSERT_TRUE(store::catchUpSearchIndex(t.db()));
    }

    // A backup the previous version made after moving the card into the lock, put back in place
    // and opened as the window does after a restore.
    static void restoreOldBackup(SealedLeftovers &t)
    {
        const int card = t.plainCard(t.open);
        t.sql("DROP TRIGGER qjb_search_au");
        t.sql(kPreviousNoteTrigger);
        t.openVault();
        const auto name = store::seal::sealText(card, QStringLiteral("名称"), t.vault, kName);
        const auto content = store::seal::sealText(card, QStringLiteral("内容"), t.vault, kContent);
        ASSERT_TRUE(name && content);
        t.sql("update 晴笺簿 set 目录ID=?, 名称=?, 内容=? where ID=?", {t.vault, *name, *content, card});
        store::catchUpSearchIndex(t.db());
        Keyring::instance().clear();
        const QString folder = t.dir.filePath(QStringLiteral("旧备份"));
        const backup::Result old = backup::make(t.path, kTestPassword, folder, 10);
        ASSERT_TRUE(old.ok) << old.error.toStdString();
        ASSERT_FALSE(readableWords(wholeFile(old.path), kWords).isEmpty()) << "the old backup holds them";

        DAO数据库::关闭数据库();
        const backup::RestoreResult r = backup::restore(old.path, t.path, kTestPassword, folder, 10);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(DAO数据库::打开数据库(t.path, kTestPassword), 0);
    }
};

TEST_P(SealedLeftovers, NothingOfTheTextIsLeftInTheFileTheNextBackupOrTheSearchCopy)
{
    GetParam().run(*this);
    if (HasFatalFailure())
        return;
    Keyring::instance().clear();
    EXPECT_TRUE(store::checkSealing(db()).isEmpty());
    EXPECT_EQ(store::verifySearchIndex(db()), QString());

    EXPECT_EQ(readableWords(wholeFile(path), kWords).join(u',').toStdString(), "") << "in the database file";
    if (const store::SearchCache *copy = store::SearchCache::peek(db().handle())) {
        EXPECT_EQ(readableWords(copy->heldText(), kWords).join(u',').toStdString(), "") << "in the search's copy";
    }
    const backup::Result next = backup::make(path, kTestPassword, dir.filePath(QStringLiteral("备份")), 10);
    ASSERT_TRUE(next.ok) << next.error.toStdString();
    EXPECT_EQ(readableWords(wholeFile(next.path), kWords).join(u',').toStdString(), "") << "in the next backup";
}

INSTANTIATE_TEST_SUITE_P(Ways, SealedLeftovers,
                         ::testing::Values(Way{"MovedIn", SealedLeftovers::moveIn}, Way{"LockedAround", SealedLeftovers::lockAround},
                                           Way{"ImportedIntoOpenedLock", SealedLeftovers::importIntoOpenedLock},
                                           Way{"RenamedAndEditedInOpenedLock", SealedLeftovers::renameAndEditInOpenedLock},
                                           Way{"RestoredFromAnOldBackup", SealedLeftovers::restoreOldBackup}),
                         [](const ::testing::TestParamInfo<Way> &i) { return std::string(i.param.name); });

// The search's copy is made a part at a time after the first listing: a card sealed meanwhile
// leaves nothing of itself in what was read so far, nor in the finished copy.
TEST_F(SealedLeftovers, TheSearchCopyBeingMadeKeepsNothingOfACardSealedMeanwhile)
{
    const int card = 新建文件记录(open, kName, 2, kContent);
    ASSERT_TRUE(store::catchUpSearchIndex(db()));
    ASSERT_FALSE(store::prepareSearch(db(), 1000)) << "read, not yet in order";
    const store::SearchCache *copy = store::SearchCache::peek(db().handle());
    ASSERT_NE(copy, nullptr);
    ASSERT_FALSE(readableWords(copy->heldText(), kWords).isEmpty());

    openVault();
    store::moveEntry(db(), card, vault);
    Keyring::instance().clear();
    EXPECT_EQ(readableWords(copy->heldText(), kWords).join(u',').toStdString(), "") << "while being made";
    while (!store::prepareSearch(db(), 1000)) {
    }
    EXPECT_TRUE(store::search(db(), QStringLiteral("火星"), false, std::nullopt).isEmpty());
    EXPECT_EQ(readableWords(copy->heldText(), kWords).join(u',').toStdString(), "") << "once made";
}

// Any write that seals a row takes its words out of the index's note of changed rows at once,
// even where nothing catches the index up before the commit.
class IndexNote : public StoreTest
{
};

TEST_F(IndexNote, ARowSealedByAnyWriteLeavesItWithoutItsText)
{
    Keyring::instance().clear();
    const int vault = 新建文件夹记录(0, QStringLiteral("保险箱"));
    store::sealFolder(db(), vault, kFolderPassword);
    const int indexed = 新建文件记录(0, kName, 2, kContent);
    const int edited = 新建文件记录(0, QStringLiteral("草稿"), 2, QStringLiteral("火星基地七号舱"));
    ASSERT_TRUE(store::catchUpSearchIndex(db()));
    // Changed since the index took it: the note holds what the index has.
    ASSERT_GT(更新文件(edited, QString(), -1, QStringLiteral("电话:02199887766")), 0);

    db().BeginTrans();
    for (const int id : {indexed, edited}) {
        const QString name = scalar(QStringLiteral("select 名称 from 晴笺簿 where ID=?"), {id}).toString();
        const auto sealedName = store::seal::sealText(id, QStringLiteral("名称"), vault, name);
        const auto sealedContent = store::seal::sealText(id, QStringLiteral("内容"), vault, QStringLiteral("x"));
        ASSERT_TRUE(sealedName && sealedContent);
        db().Execute(QStringLiteral("update 晴笺簿 set 目录ID=?, 名称=?, 内容=? where ID=?"),
                     {vault, *sealedName, *sealedContent, id});
    }
    QByteArray noted;
    dao::Recordset rs = db().OpenRecordset(QStringLiteral("select ID, 名称, 内容 from qjb_search_stale"));
    for (; !rs.Eof(); rs.MoveNext()) {
        noted += rs.Fields(QStringLiteral("名称")).Value().toString().toUtf8();
        noted += rs.Fields(QStringLiteral("内容")).Value().toString().toUtf8();
    }
    rs.Close();
    EXPECT_EQ(readableWords(noted, kWords).join(u',').toStdString(), "") << "noted inside the transaction";
    EXPECT_EQ(store::verifySearchIndex(db()), QString());
    db().CommitTrans();
    EXPECT_TRUE(store::search(db(), QStringLiteral("火星"), false, std::nullopt).isEmpty());
    EXPECT_EQ(store::verifySearchIndex(db()), QString());
    Keyring::instance().clear();
}
