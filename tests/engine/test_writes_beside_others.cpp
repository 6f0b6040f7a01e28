// Saves beside other programs that have the same file open: a save waits for another writer's
// lock instead of failing at once, and a save that cannot be committed says so instead of being
// dropped when the program closes. A file deleted, replaced or filled up while open is named as
// what it is.

#include "store/record_ops.h"
#include "store/store_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child process that holds a lock on path: it signals through the pipe once the
// lock is held and keeps it for holdMs. The child opens the file itself, as another program would.
pid_t holdLock(const QString &path, bool write, int holdMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int code = 0;
        try {
            dao::Database d = dao::DBEngine::OpenDatabase(path, false, !write, QStringLiteral(";pwd=") + kTestPassword);
            d.Execute(write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
            if (write)
                d.Execute(QStringLiteral("insert into 设置 (名称, 内容) values ('其他程序', 'x')"));
            else
                d.OpenRecordset(QStringLiteral("select count(*) from 晴笺簿")).Close();
            const char ready = 1;
            if (::write(fds[1], &ready, 1) != 1)
                _exit(3);
            usleep(useconds_t(holdMs) * 1000);
            d.Execute(QStringLiteral("COMMIT"));
            d.Close();
        } catch (...) {
            code = 2;
        }
        _exit(code);
    }
    close(fds[1]);
    char ready = 0;
    if (pid < 0 || read(fds[0], &ready, 1) != 1)
        ready = 0;
    close(fds[0]);
    return ready ? pid : -1;
}

int waitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class WritesBesideOthers : public StoreTest {
protected:
    QString stored(int id)
    {
        return scalar(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {id}).toString();
    }
};

// Every write of the record operations takes the write lock before it reads, so another
// writer's lock is waited for (the busy time-out) rather than refused at once.
TEST_F(WritesBesideOthers, ASaveWaitsForAnotherWritersLock)
{
    const int id = 新建文件记录(0, QStringLiteral("卡"), 2, QStringLiteral("旧"));
    ASSERT_GT(id, 0);
    struct Case {
        const char *what;
        std::function<bool()> save;
        std::function<bool()> stored;
    } cases[] = {
        {"更新文件", [&] { return 更新文件(id, QString(), -1, QStringLiteral("新")) == id; },
         [&] { return stored(id) == QStringLiteral("新"); }},
        {"记录更名", [&] { return 记录更名(id, QStringLiteral("新名")) == 0; },
         [&] { return scalar(QStringLiteral("select 名称 from 晴笺簿 where ID=?"), {id}).toString() == "新名"; }},
        {"写设置", [&] { return 写设置(QStringLiteral("窗口w"), QStringLiteral("7000")) == 1; },
         [&] { return 读设置(QStringLiteral("窗口w")) == QStringLiteral("7000"); }},
        {"写自定项", [&] { return 写自定项(QStringLiteral("电话:"), QString(), 255, -1) == 1; },
         [&] { return scalar(QStringLiteral("select 色彩 from 项 where 名称='电话:'")).toInt() == 255; }},
    };
    for (const Case &c : cases) {
        ui.clear();
        // The reader of the row in this process must not hold a read lock when it asks for the
        // write lock: the other writer holds its lock for a second.
        const pid_t other = holdLock(path, true, 1000);
        ASSERT_GT(other, 0) << c.what;
        EXPECT_TRUE(c.save()) << c.what;
        EXPECT_TRUE(ui.messages.empty()) << c.what << ": " << (ui.messages.empty() ? "" : ui.messages[0].text.toStdString());
        EXPECT_EQ(waitFor(other), 0) << c.what;
        EXPECT_TRUE(c.stored()) << c.what;
    }
}

// A reader in another process that keeps its lock past the busy time-out stops the commit. The
// save then fails and says so; it never reports success for a change that is rolled back when
// the program closes.
TEST_F(WritesBesideOthers, ASaveThatCannotBeCommittedIsNeverReportedAsDone)
{
    const int id = 新建文件记录(0, QStringLiteral("卡"), 2, QStringLiteral("旧"));
    ASSERT_GT(id, 0);
    const pid_t reader = holdLock(path, false, 4500);
    ASSERT_GT(reader, 0);
    const int got = 更新文件(id, QString(), -1, QStringLiteral("新"));
    EXPECT_EQ(waitFor(reader), 0);
    DAO数据库::关闭数据库();
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    if (got == id) {
        EXPECT_EQ(stored(id), QStringLiteral("新")) << "reported as saved, and lost at close";
    } else {
        EXPECT_EQ(got, 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("锁定"))) << ui.messages[0].text.toStdString();
        EXPECT_EQ(stored(id), QStringLiteral("旧 "));
    }
}

// The file under the open database goes away, is replaced or the disk fills: the message names
// that cause, not a read-only file.
TEST_F(WritesBesideOthers, AFailedWriteNamesItsCause)
{
    const int id = 新建文件记录(0, QStringLiteral("卡"), 2, QStringLiteral("旧"));
    ASSERT_GT(id, 0);
    struct Case {
        const char *what;
        std::function<void()> damage;
        const char *said;
    } cases[] = {
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(path)); }, "已被删除"},
        {"replaced", [&] {
             const QString other = dir.filePath(QStringLiteral("other.TX5"));
             ASSERT_TRUE(QFile::copy(path, other));
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(other, path));
         }, "已被其他程序替换"},
    };
    DAO数据库::关闭数据库();
    const QString good = dir.filePath(QStringLiteral("good.TX5"));
    ASSERT_TRUE(QFile::copy(path, good));
    for (const Case &c : cases) {
        DAO数据库::关闭数据库();
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(good, path));
        ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0) << c.what;
        c.damage();
        ui.clear();
        EXPECT_EQ(更新文件(id, QString(), -1, QStringLiteral("新")), 0) << c.what;
        ASSERT_EQ(ui.messages.size(), 1u) << c.what;
        EXPECT_TRUE(ui.messages[0].text.contains(QString::fromUtf8(c.said))) << ui.messages[0].text.toStdString();
        EXPECT_FALSE(ui.messages[0].text.contains(QStringLiteral("只读"))) << ui.messages[0].text.toStdString();
    }
}

// A real full disk: a small file system of its own, filled up while the database is open.
TEST_F(WritesBesideOthers, AFullDiskIsNamed)
{
    const int id = 新建文件记录(0, QStringLiteral("卡"), 2, QStringLiteral("旧"));
    ASSERT_GT(id, 0);
    DAO数据库::关闭数据库();
    const QString small = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "no small file system can be mounted here (needs the right to mount)";
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(small)};
    const QString onSmall = small + QStringLiteral("/通讯数据.TX5");
    ASSERT_TRUE(QFile::copy(path, onSmall));
    ASSERT_EQ(DAO数据库::打开数据库(onSmall, kTestPassword), 0);
    {
        QFile filler(small + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    ui.clear();
    EXPECT_EQ(更新文件(id, QString(), -1, QString(20000, QChar(u'满'))), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("磁盘空间不足"))) << ui.messages[0].text.toStdString();
    QFile::remove(small + QStringLiteral("/filler"));
    EXPECT_EQ(stored(id), QStringLiteral("旧 "));
    DAO数据库::关闭数据库();
}
