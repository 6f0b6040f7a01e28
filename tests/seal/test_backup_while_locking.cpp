// A folder locked while a backup is under way: the sealing of the backups that the lock starts
// waits for that backup to be in place and seals it too, so that no backup keeps the folder in
// the clear.

#include "readable_words.h"
#include "seal_fixture.h"
#include "store/backup.h"
#include "store/backup_rewrite.h"

#include <QDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace
{

const QStringList kWords{QStringLiteral("秘密账户"), QStringLiteral("内层夹"), QStringLiteral("卡号"),
                         QStringLiteral("TopSecret123")};

class BackupWhileLocking : public SealTest
{
};

// The backup's copy is read before the lock; the lock commits and its sealing of the backups
// starts while the copy is still being checked. The new backup ends up sealed all the same.
TEST_F(BackupWhileLocking, TheBackupUnderWayIsSealedToo)
{
    const QString folder = dir.filePath(backup::kFolderName);
    std::mutex m;
    std::condition_variable cv;
    bool copied = false, locked = false;
    // Held right after the copy was read, until the lock below is committed and its sealing
    // has started: the moment a lock in the window can come while the backup runs.
    auto hold = [&](double done) {
        if (done < backup::kCopied || done >= 1.0)
            return;
        std::unique_lock<std::mutex> l(m);
        copied = true;
        cv.notify_all();
        cv.wait_for(l, std::chrono::seconds(10), [&] { return locked; });
    };
    auto made = std::async(std::launch::async, [&] { return backup::make(path, kTestPassword, folder, 10, hold); });
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return copied; })) << "no copy was reported";
    }
    store::sealFolder(db(), vault, QStringLiteral("芝麻"));
    const QString record = raw(vault, "内容");
    const auto keys = store::Keyring::instance().copyOf(vault);
    ASSERT_TRUE(keys);
    // As the window does it: on a thread of its own, over the backups of the database.
    auto sealed = std::async(std::launch::async, [&] {
        return backup::rewriteEach(folder, path, kTestPassword, [&](dao::Database &copy) {
            return store::sealFolderInCopy(copy, vault, record, *keys);
        });
    });
    // Let the sealing go as far as it would before the backup is let go.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> l(m);
        locked = true;
    }
    cv.notify_all();
    const backup::Result r = made.get();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const backup::RewriteReport report = sealed.get();
    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_EQ(report.rewritten.join(u' ').toStdString(), r.path.toStdString());
    EXPECT_EQ(qjb::test::readableWords(qjb::test::wholeFile(r.path), kWords).join(u',').toStdString(), "");
    EXPECT_EQ(backup::check(r.path, kTestPassword), QString());
}

// The same with the backup made by another program (qjbtool backup, or a window of another data
// folder sharing the backup folder): the sealing waits for it across the programs as well.
TEST_F(BackupWhileLocking, ABackupUnderWayInAnotherProgramIsSealedToo)
{
    const QString folder = dir.filePath(backup::kFolderName);
    ASSERT_TRUE(QDir().mkpath(folder));
    int copied[2];
    ASSERT_EQ(::pipe(copied), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The other program: its copy is read before the lock, then it lingers before placing it.
        ::close(copied[0]);
        const backup::Result r = backup::make(path, kTestPassword, folder, 10, [&](double done) {
            if (done >= backup::kCopied && done < 1.0 && copied[1] >= 0) {
                (void)!::write(copied[1], "c", 1);
                ::close(copied[1]);
                copied[1] = -1;
                ::usleep(1500 * 1000);
            }
        });
        ::_exit(r.ok ? 0 : 1);
    }
    ::close(copied[1]);
    char c = 0;
    const bool wasCopied = ::read(copied[0], &c, 1) == 1;
    ::close(copied[0]);
    if (!wasCopied) {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        FAIL() << "the other program reported no copy";
    }
    store::sealFolder(db(), vault, QStringLiteral("芝麻"));
    const QString record = raw(vault, "内容");
    const auto keys = store::Keyring::instance().copyOf(vault);
    ASSERT_TRUE(keys);
    const backup::RewriteReport report = backup::rewriteEach(folder, path, kTestPassword, [&](dao::Database &copy) {
        return store::sealFolderInCopy(copy, vault, record, *keys);
    });
    int status = -1;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program's backup failed";
    const QList<backup::Entry> made = backup::list(folder, path);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_EQ(report.rewritten.join(u' ').toStdString(), made[0].path.toStdString());
    EXPECT_EQ(qjb::test::readableWords(qjb::test::wholeFile(made[0].path), kWords).join(u',').toStdString(), "");
}

} // namespace
