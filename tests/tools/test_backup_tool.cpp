// qjbtool backup and restore.

#include "instance/data_folder_lock.h"
#include "recording_ui.h"
#include "store/backup.h"
#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include "tool_run.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Exit code and both output streams of one tool run, with stdout and stderr already decoded as
// UTF-8 so tests can search them as text.
struct ToolResult {
    int code;
    QString out, err;
};

// Runs the tool through runTool, passing the database password. It keeps the exit code as it is
// and turns the two byte streams into strings.
ToolResult qjbtool(const QStringList &args, const QString &password)
{
    const ToolRun r = runTool(args, password);
    return {r.code, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

// SHA-256 of a file's whole content. A file that cannot be opened gives an empty array, so two
// unreadable files compare equal.
QByteArray sha256(const QString &p)
{
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Counts the rows of 晴笺簿 whose 图标 is 2 or more, which in these tests are the rows added by 新建文件记录.
// It returns -1 when the database will not open, and it opens and closes the database itself, so
// no caller may be holding it open.
int cards(const QString &db, const QString &pw)
{
    if (DAO数据库::打开数据库(db, pw) != 0)
        return -1;
    dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select count(*) as n from 晴笺簿 where 图标>=2"));
    const int n = rs.Fields(QStringLiteral("n")).Value().toInt();
    rs.Close();
    DAO数据库::关闭数据库();
    return n;
}

} // namespace

TEST(BackupTool, BackupThenRestoreGivesBackTheEarlierState)
{
    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("通讯数据.TX5")), pw = QStringLiteral("库密码");
    // The test never creates this folder, so the backup command has to make it before backup::list
    // can find exactly one entry there.
    const QString folder = dir.filePath(QStringLiteral("外面"));
    ASSERT_TRUE(store::createTemplate(db, pw));
    ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
    // The folder's ID is the parent for the three cards now and for the fourth card added after
    // the backup.
    const int f = 新建文件夹记录(0, QStringLiteral("朋友"));
    for (int i = 0; i < 3; ++i)
        新建文件记录(f, QStringLiteral("卡%1").arg(i), 2, QStringLiteral("电话:%1").arg(i));
    DAO数据库::关闭数据库();

    const ToolResult b = qjbtool({QStringLiteral("backup"), db, folder}, pw);
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    const QList<backup::Entry> made = backup::list(folder, db);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(b.out.contains(made[0].path));

    // A fourth card added after the backup makes the two states countable: 3 cards in the backup
    // and 4 in the live file.
    ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
    新建文件记录(f, QStringLiteral("后来的"), 2, QStringLiteral("地址:某处"));
    DAO数据库::关闭数据库();
    ASSERT_EQ(cards(db, pw), 4);

    // A wrong password must fail with code 1 and leave the live database at 4 cards.
    const ToolResult wrongPassword = qjbtool({QStringLiteral("restore"), made[0].path, db}, QStringLiteral("别的"));
    EXPECT_EQ(wrongPassword.code, 1);
    EXPECT_EQ(cards(db, pw), 4);

    const ToolResult r = qjbtool({QStringLiteral("restore"), made[0].path, db}, pw);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(cards(db, pw), 3);
    // The replaced file went to the folder beside the database first.
    const QList<backup::Entry> safety = backup::list(dir.filePath(backup::kFolderName), db);
    ASSERT_EQ(safety.size(), 1);
    EXPECT_EQ(cards(safety[0].path, pw), 4);

    // With no destination folder the tool is expected to exit with 64.
    EXPECT_EQ(qjbtool({QStringLiteral("backup"), db}, pw).code, 64);
    // The destination lies under the database file itself, so no folder can be made there; the
    // tool must fail with 1.
    EXPECT_EQ(qjbtool({QStringLiteral("backup"), db, dir.filePath(QStringLiteral("通讯数据.TX5/x"))}, pw).code, 1);
}

TEST(BackupTool, RestoreRefusesWhileAProgramHoldsTheDatabase)
{
    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("通讯数据.TX5")), pw = QStringLiteral("库密码");
    ASSERT_TRUE(store::createTemplate(db, pw));
    const ToolResult b = qjbtool({QStringLiteral("backup"), db, dir.filePath(QStringLiteral("b"))}, pw);
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    const QString from = backup::list(dir.filePath(QStringLiteral("b")), db).value(0).path;

    // The child writes one byte into this pipe only after its open succeeded, so the restore never
    // runs before the database is actually held.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // This branch runs only in the child. Exit codes 2 and 3 mark its own failures; the parent
    // never looks at them and only waits on the pipe.
    if (pid == 0) {
        // Holds the database open as the window does.
        if (DAO数据库::打开数据库(db, pw) != 0)
            _exit(2);
        if (write(ready[1], "x", 1) != 1)
            _exit(3);
        pause();
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has the database open. If the child exits without writing, read
    // returns 0 and the assertion stops the test.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // The hash taken before the refused restore proves that the file is left byte for byte as it
    // was.
    const QByteArray before = sha256(db);
    const ToolResult r = qjbtool({QStringLiteral("restore"), from, db}, pw);
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    // The refusal has to name the process that holds the database, here the child's pid.
    EXPECT_TRUE(r.err.contains(QString::number(pid))) << r.err.toStdString();
    EXPECT_EQ(sha256(db), before);
    // A refused restore must not even create the safety folder beside the database.
    EXPECT_FALSE(QDir(dir.filePath(backup::kFolderName)).exists());
    // With the child gone, the same restore succeeds, which shows that the earlier code 3 came
    // only from the held database.
    EXPECT_EQ(qjbtool({QStringLiteral("restore"), from, db}, pw).code, 0);

    // The window's lock on the data folder refuses it too, and the JSON import with it.
    {
        // This process now holds the data folder's lock, so the tool is expected to name this
        // process's own pid.
        qjb::DataFolderLock window(dir.path());
        ASSERT_EQ(window.take(), qjb::DataFolderLock::Taken);
        const QByteArray held = sha256(db);
        const ToolResult locked = qjbtool({QStringLiteral("restore"), from, db}, pw);
        EXPECT_EQ(locked.code, 3) << locked.err.toStdString();
        EXPECT_TRUE(locked.err.contains(QString::number(QCoreApplication::applicationPid())))
            << locked.err.toStdString();
        // The JSON file is never written. The test still expects code 3 rather than a failure over
        // the missing file, so the lock has to be met before the input is read.
        const ToolResult import =
            qjbtool({QStringLiteral("import"), dir.filePath(QStringLiteral("无所谓.jsonl")), db}, pw);
        EXPECT_EQ(import.code, 3) << import.err.toStdString();
        EXPECT_EQ(sha256(db), held);
    }
}
