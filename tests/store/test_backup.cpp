// Backups: checked copies while the file is in use, rotation, failures that leave nothing
// behind, and putting a backup back.

#include "store/backup.h"
#include "store/record_ops.h"
#include "store_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Hashes the whole file so a test can show that a failed backup or restore left the database
// unchanged byte for byte. A file that cannot be opened gives an empty array.
QByteArray sha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Gives only the permission bits, such as 0600, or -1 when stat fails. The tests compare them with
// 0700 for the folder and 0600 for a copy.
int modeOf(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// Opens the file on a connection of its own, apart from the wrapper's, so a copy can be counted
// whether or not the main database is open. The result is the first field of the first row.
long long countIn(const QString &file, const QString &sql)
{
    dao::Database d = dao::DBEngine::OpenDatabase(file, false, true, QStringLiteral(";pwd=") + kTestPassword);
    dao::Recordset rs = d.OpenRecordset(sql);
    return rs.Fields(rs.FieldName(0)).Value().toLongLong();
}

// Hidden and system entries are included so that a dot-named part file left by a copy is counted
// too.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class Backup : public StoreTest
{
  protected:
    // Adds folders × cards records. For example, fill(3, 20) gives 3 folders and 60 cards, the
    // number the 图标>=2 counts below expect.
    void fill(int folders, int cards)
    {
        for (int f = 0; f < folders; ++f) {
            const int id = 新建文件夹记录(0, QStringLiteral("文件夹%1").arg(f));
            ASSERT_GT(id, 0);
            for (int c = 0; c < cards; ++c)
                ASSERT_GT(新建文件记录(id, QStringLiteral("卡片%1").arg(c), 2,
                                       QStringLiteral("电话：1380000%1\r\n地址：某路%2号").arg(c).arg(f)),
                          0);
        }
    }
    QString folder() { return dir.filePath(backup::kFolderName); }
    // A fixed moment passed to make, so the names and times of the backups follow from it and not
    // from the clock.
    const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0));
};

TEST_F(Backup, ACheckedCopyOfTheOpenFileIsDisguisedAndOnlyItsOwnersToRead)
{
    fill(3, 20);
    const backup::Result r = backup::make(path, kTestPassword, folder(), 10, {}, t0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(QFileInfo(r.path).fileName(), QStringLiteral("通讯数据-20260301-080000.TX5"));
    // The folder is private to its owner (0700) and each copy is readable only by its owner
    // (0600).
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(r.path), 0600);
    EXPECT_TRUE(DAO数据库::文件头已伪装(r.path));
    EXPECT_EQ(backup::check(r.path, kTestPassword), QString());
    EXPECT_NE(backup::check(r.path, QStringLiteral("wrong")), QString());
    EXPECT_EQ(countIn(r.path, QStringLiteral("select count(*) from 晴笺簿 where 图标>=2")), 60);
    EXPECT_EQ(leftovers(folder()), QStringList{QFileInfo(r.path).fileName()});

    // Listed with its counts; a second one in the same second gets a name of its own.
    const backup::Result again = backup::make(path, kTestPassword, folder(), 10, {}, t0);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(QFileInfo(again.path).fileName(), QStringLiteral("通讯数据-20260301-080000-2.TX5"));
    const QList<backup::Entry> all = backup::list(folder(), path, &kTestPassword);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].path, again.path);
    EXPECT_EQ(all[0].when, t0);
    EXPECT_EQ(all[0].folders, 3);
    EXPECT_EQ(all[0].cards, 60);
    EXPECT_EQ(all[0].size, QFileInfo(again.path).size());
}

TEST_F(Backup, RotationKeepsTheNewestNAndOnlyOurOwnFiles)
{
    fill(1, 3);
    QFile other(QDir(folder()).filePath(QStringLiteral("别的文件.TX5")));
    QDir().mkpath(folder());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // There are five copies one day apart with 3 kept, so days 4, 3 and 2 stay and days 0 and 1
    // are rotated out. 别的文件.TX5 does not follow the naming pattern, so rotation leaves it alone.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(backup::make(path, kTestPassword, folder(), 3, {}, t0.addDays(i)).ok);
    const QList<backup::Entry> all = backup::list(folder(), path);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].when, t0.addDays(4));
    EXPECT_EQ(all[2].when, t0.addDays(2));
    EXPECT_TRUE(other.exists());
    EXPECT_TRUE(backup::backedUpOn(folder(), path, t0.addDays(4).date()));
    EXPECT_FALSE(backup::backedUpOn(folder(), path, t0.date()));
}

// A writer in another process commits ten cards and the count of them in one transaction, over
// and over. The copy is one of those committed states.
TEST_F(Backup, ACopyTakenWhileAnotherProcessWritesIsOneCommittedState)
{
    fill(1, 50);
    DAO数据库::关闭数据库();
    // The child writes without end until it is killed. Each transaction adds 10 cards named 批n and
    // sets the 批 setting to n, so any committed state has exactly 10 × n such cards.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        try {
            dao::Database w = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
            w.Execute(QStringLiteral("insert into 设置 (名称,内容) values ('批',  '0')"));
            for (int n = 1;; ++n) {
                w.BeginTrans();
                for (int i = 0; i < 10; ++i)
                    w.Execute(QStringLiteral("insert into 晴笺簿 (目录ID,名称,内容,图标,删除) values (0,?,?,2,False)"),
                              {QStringLiteral("批%1").arg(n), QString(200, u'字')});
                w.Execute(QStringLiteral("update 设置 set 内容=? where 名称='批'"), {QString::number(n)});
                w.CommitTrans();
                ::usleep(1000); // a reader gets its turn between commits, as with any user
            }
        } catch (...) {
            // An exception ends the writer with a normal exit. The WIFSIGNALED check below then
            // fails and shows its code.
            _exit(3);
        }
    }
    ::usleep(300 * 1000);
    QList<backup::Result> made;
    for (int i = 0; i < 5; ++i) {
        made.append(backup::make(path, kTestPassword, folder(), 10, {}, t0.addSecs(i)));
        ::usleep(50 * 1000);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << WEXITSTATUS(status);
    for (const backup::Result &r : made) {
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const long long batches =
            countIn(r.path, QStringLiteral("select coalesce(max(0+内容),0) from 设置 where 名称='批'"));
        EXPECT_GT(batches, 0);
        // A copy taken in the middle of a transaction would break the 10-to-1 ratio between cards
        // and batches.
        EXPECT_EQ(countIn(r.path, QStringLiteral("select count(*) from 晴笺簿 where 名称 like '批*'")), batches * 10);
    }
}

TEST_F(Backup, AFolderThatCannotBeWrittenReportsAndLeavesNothingBehind)
{
    fill(2, 10);
    DAO数据库::关闭数据库();
    const QByteArray before = sha256(path);

    // Under a regular file.
    QFile blocker(dir.filePath(QStringLiteral("普通文件")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder cannot be created because a regular file stands where its parent should be.
    const backup::Result under = backup::make(path, kTestPassword, blocker.fileName() + QStringLiteral("/备份"), 10);
    EXPECT_FALSE(under.ok);
    EXPECT_FALSE(under.error.isEmpty());

    // A folder this user may not write: the backup runs as an ordinary user.
    const QString ro = dir.filePath(QStringLiteral("只读"));
    ASSERT_TRUE(QDir().mkpath(ro));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ::chmod(QFile::encodeName(ro).constData(), 0555);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Root passes permission checks, so a root child switches to uid and gid 65534 first. Exit
        // 9 means the switch failed.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(9);
        // Exit 8 means the folder is still writable, for example on a file system that ignores
        // modes, and the test is skipped.
        if (access(QFile::encodeName(ro).constData(), W_OK) == 0)
            _exit(8);
        const backup::Result r = backup::make(path, kTestPassword, ro, 10);
        // The child exits 0 only when make failed and also gave a reason.
        _exit(!r.ok && !r.error.isEmpty() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ::chmod(QFile::encodeName(ro).constData(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 8)
        GTEST_SKIP() << "the folder cannot be made read-only here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(leftovers(ro).isEmpty()) << leftovers(ro).join(u' ').toStdString();
    EXPECT_EQ(sha256(path), before);
}

// A disk that fills up half-way through the copy: files cannot grow past 32 KB here.
TEST_F(Backup, ACopyCutShortByAFullDiskIsRemoved)
{
    fill(4, 40);
    // The source must be over 64 KB so that the 32 KB limit cuts the copy partway through.
    ASSERT_GT(QFileInfo(path).size(), 64 * 1024);
    const QByteArray before = sha256(path);
    backup::Result r;
    {
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // test process.
        auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 32 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        r = backup::make(path, kTestPassword, folder(), 10);
        // The old limit and handler come back right after the copy, so later writes in the test
        // are not cut short.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(leftovers(folder()).isEmpty()) << leftovers(folder()).join(u' ').toStdString();
    EXPECT_EQ(sha256(path), before);
    // The open database still holds all 4 × 40 cards.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿 where 图标>=2")).toInt(), 160);
}

// A backup killed part way leaves its hidden part file; the next backup of the same database
// removes it, and nothing of anyone else's: another database's part files, the user's own
// files, a part file a running backup still holds.
TEST_F(Backup, WhatAKilledBackupLeftIsRemovedByTheNextOne)
{
    fill(1, 20);
    // The copy waits for this lock (an open transaction of another program) until it is killed.
    ASSERT_EQ(sqlite3_exec(db().handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        backup::make(path, kTestPassword, folder(), 10, {}, t0);
        _exit(0);
    }
    QElapsedTimer waited;
    waited.start();
    // Waits up to 10 s for the part file to appear, so the kill lands while a copy is under way.
    while (leftovers(folder()).isEmpty() && waited.elapsed() < 10000)
        ::usleep(10 * 1000);
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // The lock is released only after the child is dead, so the child never finishes its copy.
    ASSERT_EQ(sqlite3_exec(db().handle(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList killed = leftovers(folder());
    // The part file's name is a dot, then the backup's own name, then ".part".
    ASSERT_EQ(killed.join(u' ').toStdString(), ".通讯数据-20260301-080000.TX5.part");

    // Each of these differs in one respect from this database's part files: another base name, no
    // time, not hidden, or not a part file. Each must survive.
    const QStringList others{QStringLiteral(".别的-20260301-080000.TX5.part"), QStringLiteral(".通讯数据.part"),
                             QStringLiteral("通讯数据-20260301-080000.TX5.part"), QStringLiteral("笔记.txt")};
    for (const QString &name : others) {
        QFile f(QDir(folder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A backup in another process that is writing its part file now holds it.
    const QString running = QDir(folder()).filePath(QStringLiteral(".通讯数据-20260301-090000.TX5.part"));
    // A part file under flock counts as in use by a running backup and must be left in place.
    const int held = ::open(QFile::encodeName(running).constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const backup::Result r = backup::make(path, kTestPassword, folder(), 10, {}, t0.addDays(1));
    ::close(held);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QStringList want = others + QStringList{QFileInfo(running).fileName(), QFileInfo(r.path).fileName()};
    want.sort();
    QStringList left = leftovers(folder());
    left.sort();
    EXPECT_EQ(left.join(u' ').toStdString(), want.join(u' ').toStdString());
}

// Damage is done to a good copy: 4096 bytes at offset 8192 are overwritten, and check must then
// return a non-empty reason.
TEST_F(Backup, TheCheckTurnsDownADamagedCopy)
{
    fill(2, 30);
    const backup::Result r = backup::make(path, kTestPassword, folder(), 10);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(backup::check(r.path, kTestPassword), QString());
    QFile f(r.path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray garbage(4096, '\xA5');
    f.seek(4096 * 2);
    f.write(garbage);
    f.close();
    EXPECT_NE(backup::check(r.path, kTestPassword), QString());
}

TEST_F(Backup, RestorePutsTheBackupBackAfterBackingUpTheCurrentFile)
{
    fill(1, 5);
    // At most 2 are kept. The first copy holds 5 cards.
    const backup::Result first = backup::make(path, kTestPassword, folder(), 2, {}, t0);
    ASSERT_TRUE(first.ok);
    // Adds 7 more cards, so the current file has 12 when it is restored.
    fill(1, 7);
    DAO数据库::关闭数据库();
    ::chmod(QFile::encodeName(path).constData(), 0640);
    // Two more make the chosen one the oldest beyond the number kept.
    ASSERT_TRUE(backup::make(path, kTestPassword, folder(), 2, {}, t0.addSecs(1)).ok);

    // With keep at 2, the first copy, the later one and the safety copy make three, yet restore
    // still puts back the chosen first copy.
    const backup::RestoreResult r = backup::restore(first.path, path, kTestPassword, folder(), 2);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The database is back to 5 cards, the safety copy holds the 12 it replaced, and no
    // .restore.part is left behind.
    EXPECT_EQ(countIn(path, QStringLiteral("select count(*) from 晴笺簿 where 图标>=2")), 5);
    EXPECT_EQ(countIn(r.safetyBackup, QStringLiteral("select count(*) from 晴笺簿 where 图标>=2")), 12);
    EXPECT_EQ(modeOf(path), 0640);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".restore.part")));
    // The database is reopened so TearDown has an open database to close.
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
}

TEST_F(Backup, AFailedRestoreLeavesTheDatabaseAsItWas)
{
    fill(1, 5);
    const backup::Result good = backup::make(path, kTestPassword, folder(), 10, {}, t0);
    ASSERT_TRUE(good.ok);
    DAO数据库::关闭数据库();
    const QByteArray before = sha256(path);

    QFile bad(dir.filePath(QStringLiteral("坏的.TX5")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(8192, 'x'));
    bad.close();
    struct Case {
        const char *what;
        QString backupFile, password;
        bool journal;
    } cases[] = {
        {"not a database", bad.fileName(), kTestPassword, false},
        {"wrong password", good.path, QStringLiteral("别的"), false},
        {"missing", dir.filePath(QStringLiteral("无.TX5")), kTestPassword, false},
        {"unfinished write of the current file", good.path, kTestPassword, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A non-empty -journal file beside the database marks an unfinished write, and restore
        // must refuse to replace the file then.
        QFile journal(path + QStringLiteral("-journal"));
        if (c.journal) {
            ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
            journal.write(QByteArray(512, '\1'));
            journal.close();
        }
        const int backupsBefore = int(backup::list(folder(), path).size());
        const backup::RestoreResult r = backup::restore(c.backupFile, path, c.password, folder(), 10);
        // The journal is removed before the checks, so the next case starts without one and the
        // hash compares only the database.
        journal.remove();
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(sha256(path), before);
        // A failed restore adds no safety backup.
        EXPECT_EQ(backup::list(folder(), path).size(), backupsBefore);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".restore.part")));
    }
}

TEST_F(Backup, SettingsAreKeptWithTheDatabase)
{
    // With nothing stored, the folder is kFolderName inside the data folder passed in, including
    // its trailing slash.
    EXPECT_EQ(backup::configuredFolder(dir.path() + u'/'), folder());
    EXPECT_EQ(backup::configuredKeep(), backup::kDefaultKeep);
    ASSERT_TRUE(backup::storeSettings(QStringLiteral("/别处/同步"), 4));
    EXPECT_EQ(backup::configuredFolder(dir.path() + u'/'), QStringLiteral("/别处/同步"));
    EXPECT_EQ(backup::configuredKeep(), 4);
    // Storing an empty folder and 0 returns both settings to their defaults.
    ASSERT_TRUE(backup::storeSettings(QString(), 0));
    EXPECT_EQ(backup::configuredFolder(dir.path() + u'/'), folder());
    EXPECT_EQ(backup::configuredKeep(), backup::kDefaultKeep);
}

TEST(BackupDaily, OneTryAfterTheFirstWriteOfADay)
{
    const QDate d1(2026, 3, 1), d2(2026, 3, 2), d3(2026, 3, 3);
    struct Step {
        long long changes;
        QDate today;
        bool backedUp;
        bool due;
    } steps[] = {
        {0, d1, false, false},  // nothing written yet
        {4, d1, true, false},   // written, but today has one already (made at an earlier close)
        {9, d2, false, true},   // the first write of a new day
        {9, d2, false, false},  // tried today: a failure is not tried (and told) again
        {12, d2, false, false}, // more writes the same day
        {12, d3, false, false}, // a new day without a write
        {0, d3, false, true},   // the file reopened: counting starts again, and that was a change
    };
    // due is true once per day, on the first call of that day whose change count differs from the
    // previous call's, unless a backup already exists that day. A count of 0 after higher counts
    // also counts as a change, as when the file is reopened.
    backup::DailyWatch w;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.changes);
        EXPECT_EQ(w.due(s.changes, s.today, [&] { return s.backedUp; }), s.due);
    }
}
