/*
 * Checks that killing a writer process at a random moment leaves a whole, readable database
 * behind. In each of three rounds, a forked child commits transactions of ten rows plus one
 * numbered '设置' row and reports each number through a pipe. The parent kills the child after a few
 * reports and drains whatever is left in the pipe. It then reopens the file through the wrapper
 * and checks integrity, the last reported number, whole transactions and the disguised head.
 */
#include "store/store_fixture.h"

#include <QRandomGenerator>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes transactions until killed; reports each committed number through the pipe.
[[noreturn]] void writer(const QString &path, int fd)
{
    try {
        // The parent closed the wrapper's connection before forking, so no connection is open
        // across the fork and the child opens its own.
        dao::Database d = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
        const QString filler(3000, QChar(u'填'));
        for (int i = 1;; ++i) {
            d.BeginTrans();
            for (int k = 0; k < 10; ++k)
                d.Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容) values (?, 'f', 2, ?)"), {i, filler});
            d.Execute(QStringLiteral("insert into 设置 (名称, 内容) values ('committed', ?)"), {i});
            d.CommitTrans();
            // A number is sent only after CommitTrans returns. Exit codes 3 and 4 let the parent
            // tell a failure apart from the kill.
            if (write(fd, &i, sizeof i) != sizeof i)
                _exit(4);
        }
    } catch (...) {
        _exit(3);
    }
}

} // namespace

class Crash : public StoreTest {};

TEST_F(Crash, KilledWriterLeavesTheLastCommitIntactAndTheFileDisguised)
{
    DAO数据库::关闭数据库();
    QRandomGenerator rng(7);
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            writer(path, fds[1]);
        }
        close(fds[1]);
        int last = 0, got = 0;
        // Rounds wait for 5, 10 and then 15 reports, plus a random delay of up to 3 ms, so the
        // kill lands at different points inside a transaction.
        while (got < 5 + round * 5 && read(fds[0], &last, sizeof last) == sizeof last)
            ++got;
        usleep(rng.bounded(3000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << WEXITSTATUS(status);
        // Reports written between the last read and the kill are still in the pipe; the last one
        // is the newest commit the child vouched for.
        int more;
        while (read(fds[0], &more, sizeof more) == sizeof more)
            last = more;
        close(fds[0]);
        ASSERT_GT(last, 0);

        ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
        EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // At least the last reported number is stored; one more commit may have finished before
        // its report was sent.
        EXPECT_GE(scalar(QStringLiteral("select max(cast(内容 as integer)) from 设置 where 名称='committed'")).toInt(), last);
        // Every transaction is whole: ten cards for each committed number.
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(),
                  10 * scalar(QStringLiteral("select count(*) from 设置 where 名称='committed'")).toInt());
        EXPECT_TRUE(DAO数据库::文件头已伪装(path));
        DAO数据库::关闭数据库();
    }
}
