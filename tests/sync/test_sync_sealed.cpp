// A locked folder syncs sealed: what reaches the sync folder is ciphertext and lock records as
// stored, and the other machine opens them with the same password, though its IDs differ.
#include "sync_fixture.h"

#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"

using namespace synctest;

namespace
{

const QString kFolderPassword = QStringLiteral("锁住的pw");

class SyncSealed : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        a = std::make_unique<Device>(dir.path(), QStringLiteral("a"));
        b = std::make_unique<Device>(dir.path(), QStringLiteral("b"));
        // b's rows take other IDs than a's, as on another machine.
        for (int i = 0; i < 5; ++i)
            b->add(0, QStringLiteral("乙的卡%1").arg(i), QStringLiteral(" "));
        folder = a->add(0, QStringLiteral("保险箱"), QStringLiteral(" "), 0);
        card = a->add(folder, QStringLiteral("秘名XY"), QStringLiteral("TopSecret 机密内容"));
        store::sealFolder(a->conn, int(folder), kFolderPassword);
        store::Keyring::instance().clear();
    }
    void TearDown() override { store::Keyring::instance().clear(); }

    // Opens the lock as stored on d with the password, then the card's column.
    QString opened(Device &d, qint64 folderId, qint64 cardId, const QString &column)
    {
        store::Keyring::instance().clear();
        const QString record = d.value(QStringLiteral("SELECT 内容 FROM 晴笺簿 WHERE ID=?"), {folderId});
        EXPECT_TRUE(store::seal::openLock(record, kFolderPassword)) << record.toStdString();
        const QString stored = d.value(QStringLiteral("SELECT %1 FROM 晴笺簿 WHERE ID=?").arg(column), {cardId});
        EXPECT_TRUE(store::seal::isSealed(stored));
        QString plain;
        EXPECT_EQ(store::seal::openText(cardId, column, stored, &plain), store::seal::Opened::Done);
        return plain;
    }

    QTemporaryDir dir{fastTempDir()};
    std::unique_ptr<Device> a, b;
    qint64 folder = 0, card = 0;
};

} // namespace

TEST_F(SyncSealed, NothingInTheSyncFolderHoldsTheLockedTextInTheClear)
{
    a->sync();
    deliverAll(*a, *b);
    b->sync();
    b->sync();
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QStringLiteral("/shared/")))
            continue;
        const QByteArray bytes = readAll(path);
        ++scanned;
        for (const QString &secret : {QStringLiteral("TopSecret"), QStringLiteral("机密内容"), QStringLiteral("秘名XY")})
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << path.toStdString() << " holds " << secret.toStdString();
    }
    EXPECT_GE(scanned, 2);
}

TEST_F(SyncSealed, TheOtherMachineOpensTheFolderWithTheSamePasswordAndItsChangesComeBackOpenable)
{
    a->sync();
    deliverAll(*a, *b);
    b->sync();
    const QString folderGid = a->gidOf(folder), cardGid = a->gidOf(card);
    const qint64 bFolder = b->idOf(folderGid), bCard = b->idOf(cardGid);
    ASSERT_NE(bCard, 0);
    ASSERT_NE(bCard, card);
    EXPECT_EQ(b->value(QStringLiteral("SELECT 目录ID FROM 晴笺簿 WHERE ID=?"), {bCard}).toLongLong(), bFolder);
    EXPECT_EQ(opened(*b, bFolder, bCard, QStringLiteral("内容")), QStringLiteral("TopSecret 机密内容"));
    EXPECT_EQ(opened(*b, bFolder, bCard, QStringLiteral("名称")), QStringLiteral("秘名XY"));

    // b changes the card under its own IDs, sealed with the key its password opened.
    const auto sealed = store::seal::sealText(bCard, QStringLiteral("内容"), int(bFolder), QStringLiteral("乙改过的机密"));
    ASSERT_TRUE(sealed.has_value());
    b->exec(QStringLiteral("UPDATE 晴笺簿 SET 内容=? WHERE ID=?"), {*sealed, bCard});
    store::Keyring::instance().clear();
    b->sync();
    deliverAll(*b, *a);
    a->sync();
    EXPECT_EQ(opened(*a, folder, card, QStringLiteral("内容")), QStringLiteral("乙改过的机密"));
    // The wrong password opens nothing.
    store::Keyring::instance().clear();
    EXPECT_FALSE(store::seal::openLock(b->value(QStringLiteral("SELECT 内容 FROM 晴笺簿 WHERE ID=?"), {bFolder}),
                                       QStringLiteral("别的密码")));
}

TEST_F(SyncSealed, TextSentBeforeItsFolderWasLockedLeavesTheSyncFolderWithTheLock)
{
    const qint64 open = a->add(0, QStringLiteral("后来上锁"), QStringLiteral(" "), 0);
    const qint64 early = a->add(open, QStringLiteral("早卡"), QStringLiteral("EarlyPlain 先发的明文"));
    a->sync();
    mirror(*a, *b);
    b->sync();
    // b changes the card too, in the clear, before the lock reaches it.
    b->exec(QStringLiteral("UPDATE 晴笺簿 SET 名称=? WHERE ID=?"), {QStringLiteral("乙改名LatePlain"), b->idOf(a->gidOf(early))});
    b->sync();
    mirror(*b, *a);
    a->sync();
    store::sealFolder(a->conn, int(open), kFolderPassword);
    store::Keyring::instance().clear();
    // The lock leaves no plain copy in the sync tables either, even before the next exchange.
    for (const QString &file : {a->db, a->db + QStringLiteral("-wal"), a->db + QStringLiteral("-journal")})
        EXPECT_FALSE(readAll(file).contains(QByteArrayLiteral("EarlyPlain"))) << file.toStdString();
    a->sync();
    mirror(*a, *b);
    b->sync();
    mirror(*b, *a);
    for (Device *d : {a.get(), b.get()}) {
        QDirIterator it(d->folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray bytes = readAll(path);
            for (const QString &secret : {QStringLiteral("EarlyPlain"), QStringLiteral("先发的明文"), QStringLiteral("LatePlain")})
                EXPECT_FALSE(bytes.contains(secret.toUtf8())) << path.toStdString() << " holds " << secret.toStdString();
        }
    }
    EXPECT_EQ(opened(*b, b->idOf(a->gidOf(open)), b->idOf(a->gidOf(early)), QStringLiteral("内容")),
              QStringLiteral("EarlyPlain 先发的明文"));
}
