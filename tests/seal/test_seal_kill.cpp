// A kill at any moment of locking a folder of 10,000 cards leaves it all plain or all sealed.
#include "crypto/seal.h"
#include "seal/seal_tree.h"
#include "store/store_fixture.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr int kCards = 10000;

[[noreturn]] void locker(const QString &path, int folder, int fd)
{
    try {
        dao::Database d = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
        const char started = 1;
        if (write(fd, &started, 1) != 1)
            _exit(4);
        store::sealFolder(d, folder, QStringLiteral("芝麻"));
        d.Close();
        _exit(0);
    } catch (...) {
        _exit(3);
    }
}

} // namespace

class SealKill : public StoreTest
{
};

TEST_F(SealKill, AKilledLockLeavesAllPlainOrAllSealed)
{
    db().BeginTrans();
    db().Execute(QStringLiteral(
        "insert into 晴笺簿 (目录ID, 名称, 图标, 删除, 修改日期) values (0, '保险箱', 0, 0, '2026-01-01')"));
    const int folder = scalar(QStringLiteral("select max(ID) from 晴笺簿")).toInt();
    for (int i = 0; i < kCards; ++i)
        db().Execute(
            QStringLiteral(
                "insert into 晴笺簿 (目录ID, 名称, 图标, 内容, 删除, 修改日期) values (?, ?, 2, ?, 0, '2026-01-01')"),
            {folder, QStringLiteral("名片%1").arg(i), QStringLiteral("电话:139%1 备注：已核对 abcdef").arg(i)});
    db().CommitTrans();
    DAO数据库::关闭数据库();
    const QString base = dir.filePath(QStringLiteral("base.TX5"));
    ASSERT_TRUE(QFile::copy(path, base));

    // Starts a lock of a fresh copy in another process; killed after killAfterMs, or (-1) left
    // to finish. The time from its start to its end or kill.
    auto lockInChild = [&](int killAfterMs) -> qint64 {
        QFile::remove(path);
        if (!QFile::copy(base, path))
            return -1;
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        const pid_t pid = fork();
        if (pid < 0)
            return -1;
        if (pid == 0) {
            close(fds[0]);
            locker(path, folder, fds[1]);
        }
        close(fds[1]);
        char started = 0;
        const bool ok = read(fds[0], &started, 1) == 1;
        close(fds[0]);
        QElapsedTimer clock;
        clock.start();
        if (ok && killAfterMs >= 0) {
            usleep(useconds_t(killAfterMs) * 1000);
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!ok || !(WIFSIGNALED(status) || WEXITSTATUS(status) == 0))
            return -1; // the lock failed on its own
        return clock.elapsed();
    };

    // Kills are spread over one and a half times what a whole lock takes on this machine now,
    // so that some come before the commit and some after it. A loaded machine can make later
    // locks slower than the first: the spread widens while no lock got through, and rounds go
    // on until both ends were seen.
    const qint64 whole = lockInChild(-1);
    ASSERT_GT(whole, 0) << "the lock failed on its own";
    QRandomGenerator rng(2026);
    int plainEnds = 0, sealedEnds = 0;
    double spread = whole * 1.5;
    for (int round = 0; round < 80 && (round < 30 || !plainEnds || !sealedEnds); ++round) {
        if (round > 0 && round % 10 == 0 && !sealedEnds)
            spread *= 1.5;
        ASSERT_GE(lockInChild(int(rng.bounded(int(spread) + 1))), 0) << "round " << round;

        ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
        EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const int icon = scalar(QStringLiteral("select 图标 from 晴笺簿 where ID=?"), {folder}).toInt();
        const bool record = store::seal::isLockRecord(
            scalar(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {folder}).toString());
        const int sealedNames =
            scalar(QStringLiteral("select count(*) from 晴笺簿 where 目录ID=? and unicode(名称)=1"), {folder}).toInt();
        const int sealedContents =
            scalar(QStringLiteral("select count(*) from 晴笺簿 where 目录ID=? and unicode(内容)=1"), {folder}).toInt();
        if (icon == 0) {
            ++plainEnds;
            EXPECT_FALSE(record);
            EXPECT_EQ(sealedNames + sealedContents, 0) << "round " << round;
        } else {
            ++sealedEnds;
            EXPECT_TRUE(record);
            EXPECT_EQ(sealedNames, kCards) << "round " << round;
            EXPECT_EQ(sealedContents, kCards) << "round " << round;
        }
        DAO数据库::关闭数据库();
    }
    EXPECT_GT(plainEnds, 0) << "some kills came before the commit";
    EXPECT_GT(sealedEnds, 0) << "some locks were through";
}
