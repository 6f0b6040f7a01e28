// A folder locked while a backup is under way: the sealing of the backups that the lock starts
// waits for that backup to be in place and seals it too, so that no backup keeps the folder in
// the clear.

#include "readable_words.h"
#include "seal_fixture.h"
#include "store/backup.h"
#include "store/backup_rewrite.h"

#include <QDir>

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

} // namespace
