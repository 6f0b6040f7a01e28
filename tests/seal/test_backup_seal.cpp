// A locked folder sealed in the backups made before: each backup is rewritten whole or left as
// it was, whatever moment a kill comes at, and only where the folder lies there in the clear.
#include "crypto/folder_lock.h"
#include "engine/search_index.h"
#include "readable_words.h"
#include "seal_fixture.h"
#include "store/backup.h"
#include "store/backup_rewrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Words of the vault's entries whose every piece is a Chinese pair, a digit run or a Latin word,
// so that no piece can turn up by chance in ciphertext.
const QStringList kWords{QStringLiteral("秘密账户"), QStringLiteral("内层夹"),      QStringLiteral("深处名片"),
                         QStringLiteral("卡号"),     QStringLiteral("13912345678"), QStringLiteral("TopSecret123")};

std::string readable(const QString &path)
{
    return qjb::test::readableWords(qjb::test::wholeFile(path), kWords).join(u',').toStdString();
}

QByteArray sha256(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

class BackupSeal : public SealTest
{
  protected:
    QString folder() { return dir.filePath(backup::kFolderName); }
    QString backupNow(int day)
    {
        const backup::Result r = backup::make(path, kTestPassword, folder(), 10, {}, t0.addDays(day));
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.path;
    }
    // Locks the vault (its keys stay in the keyring); the work that seals it in a backup.
    backup::RewriteWork lockVault(const QString &password)
    {
        store::sealFolder(db(), vault, password);
        record = raw(vault, "内容");
        keys = store::Keyring::instance().copyOf(vault);
        EXPECT_TRUE(keys);
        return [id = vault, record = record, keys = keys](dao::Database &copy) {
            return store::sealFolderInCopy(copy, id, record, *keys);
        };
    }
    backup::RewriteReport sealBackups(const backup::RewriteWork &work)
    {
        return backup::rewriteEach(folder(), path, kTestPassword, work);
    }
    QStringList hidden()
    {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\.")));
    }

    const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0));
    QString record;
    std::shared_ptr<const store::LockKeys> keys;
};

TEST_F(BackupSeal, AKilledSealingLeavesTheBackupWholeAndTheNextRunSealsIt)
{
    // Enough cards under the lock that a sealing takes a while.
    db().BeginTrans();
    for (int i = 0; i < 2000; ++i)
        db().Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容, 删除, 修改日期) "
                                    "values (?, ?, 2, ?, 0, '2026-01-01')"),
                     {vault, QStringLiteral("名片%1").arg(i), QStringLiteral("电话:139%1 备注：已核对").arg(i)});
    db().CommitTrans();
    ASSERT_TRUE(store::catchUpSearchIndex(db()));
    const QString made = backupNow(0);
    const QString plainCopy = dir.filePath(QStringLiteral("plain.TX5"));
    ASSERT_TRUE(QFile::copy(made, plainCopy));
    const QByteArray plain = sha256(made);
    ASSERT_NE(readable(made), "") << "the scan finds the plain text";
    const backup::RewriteWork work = lockVault(QStringLiteral("芝麻"));

    // Seals the backup, put back as it was made, in another process; killed after killAfterMs,
    // or (-1) left to finish. The time from its start to its end or kill; -1 when it failed.
    auto sealInChild = [&](int killAfterMs) -> qint64 {
        if (!QFile::remove(made) || !QFile::copy(plainCopy, made))
            return -1;
        QElapsedTimer clock;
        clock.start();
        const pid_t pid = fork();
        if (pid < 0)
            return -1;
        if (pid == 0) {
            const backup::RewriteReport r = sealBackups(work);
            _exit(r.rewritten.size() == 1 && r.failed.isEmpty() ? 0 : 3);
        }
        if (killAfterMs >= 0) {
            usleep(useconds_t(killAfterMs) * 1000);
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) || WEXITSTATUS(status) == 0 ? clock.elapsed() : -1;
    };
    const qint64 whole = sealInChild(-1);
    ASSERT_GT(whole, 0) << "the sealing failed on its own";
    EXPECT_EQ(readable(made), "");

    // Kills spread over twice what a whole sealing takes on this machine now; on a loaded machine
    // a run may take longer than the first, so more rounds are run until both ends were seen.
    QRandomGenerator rng(2026);
    int wholeEnds = 0, sealedEnds = 0;
    for (int round = 0; round < 40 && (round < 10 || !wholeEnds || !sealedEnds); ++round) {
        ASSERT_GE(sealInChild(int(rng.bounded(int(whole * 2) + 1))), 0) << "round " << round;
        if (sha256(made) == plain) {
            ++wholeEnds;
            continue;
        }
        ++sealedEnds;
        EXPECT_EQ(backup::check(made, kTestPassword), QString()) << "round " << round;
        EXPECT_EQ(readable(made), "") << "round " << round;
    }
    EXPECT_GT(wholeEnds, 0) << "some kills came before the rename";
    EXPECT_GT(sealedEnds, 0) << "some sealings were through";

    // What the kills left goes with the next run, which seals the backup.
    ASSERT_TRUE(QFile::remove(made) && QFile::copy(plainCopy, made));
    const backup::RewriteReport r = sealBackups(work);
    EXPECT_EQ(r.rewritten, QStringList{made});
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(readable(made), "");
    EXPECT_EQ(hidden(), QStringList());
    EXPECT_TRUE(store::Keyring::instance().has(vault)) << "the caller's keyring as it was";
}

// What a backup holds of the folder decides: in the clear (never locked, or under a lock from
// before sealing) it is sealed; sealed by an earlier lock it stays as it is; a backup without
// the folder is named.
TEST_F(BackupSeal, OnlyBackupsHoldingTheFolderInTheClearAreRewritten)
{
    ASSERT_TRUE(store::catchUpSearchIndex(db()));
    更新文件(vault, QString(), 1, 文件夹密码散列(QStringLiteral("旧的")));
    const QString oldLock = backupNow(0);
    更新文件(vault, QString(), 0, QStringLiteral(" "));
    const QString plain = backupNow(1);
    store::sealFolder(db(), vault, QStringLiteral("早先"));
    const QString sealedBefore = backupNow(2);
    store::unsealFolder(db(), vault);
    const QString missing = backupNow(3);
    {
        dao::Database d = dao::DBEngine::OpenDatabase(missing, false, false, QStringLiteral(";pwd=") + kTestPassword);
        d.Execute(QStringLiteral("delete from 晴笺簿 where ID in (?, ?, ?, ?)"), {vault, bank, inner, deep});
        d.Close();
    }
    const QByteArray untouched[] = {sha256(sealedBefore), sha256(missing)};

    const backup::RewriteReport r = sealBackups(lockVault(QStringLiteral("芝麻")));
    QStringList sealed = r.rewritten;
    sealed.sort();
    EXPECT_EQ(sealed, (QStringList{oldLock, plain}));
    ASSERT_EQ(r.failed.size(), 1);
    EXPECT_EQ(r.failed[0].path, missing);
    EXPECT_FALSE(r.failed[0].why.isEmpty());
    EXPECT_EQ(sha256(sealedBefore), untouched[0]);
    EXPECT_EQ(sha256(missing), untouched[1]);

    // The same lock there: the same password opens it, and the rows read as they were.
    for (const QString &b : {oldLock, plain}) {
        SCOPED_TRACE(b.toStdString());
        EXPECT_EQ(readable(b), "");
        store::Keyring::instance().clear();
        dao::Database d = dao::DBEngine::OpenDatabase(b, false, true, QStringLiteral(";pwd=") + kTestPassword);
        ASSERT_TRUE(文件夹密码核对(record, QStringLiteral("芝麻")));
        dao::Recordset rs = d.OpenRecordset(QStringLiteral("select 名称, 内容 from 晴笺簿 where ID=?"), {deep});
        EXPECT_EQ(rs.Fields(QStringLiteral("名称")).Value().toString(), QStringLiteral("深处名片"));
        EXPECT_TRUE(store::checkSealing(d).isEmpty());
        rs.Close();
        d.Close();
    }
}

} // namespace
