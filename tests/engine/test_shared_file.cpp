// The database file is shared: the window, a second window and the tool open it at the same
// time. A file is only ever changed through an SQLite connection holding its write lock; a
// failed open, a read-only open and an open of a file that is not a records database change
// nothing.

#include "engine/engine.h"
#include "engine/head_disguise.h"
#include "engine/vfs_shim.h"
#include "search/search.h"
#include "store/store_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray sha256(const QString &p)
{
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

void copyFile(const QString &from, const QString &to, qint64 keep = -1)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (keep >= 0) {
        ASSERT_TRUE(QFile::resize(to, keep));
    }
}

void overwrite(const QString &p, qint64 at, const QByteArray &bytes)
{
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A database written by another program, through the plain file layer.
void foreignDatabase(const QString &p, const char *setup)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(p.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              vfs_shim::plainVfsName()),
              SQLITE_OK);
    char *err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, setup, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

const char *kForeignRows = "CREATE TABLE 晴笺簿(ID INTEGER PRIMARY KEY, 名称 TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200) "
                           "INSERT INTO 晴笺簿(名称) SELECT printf('%0100d', i) FROM n;";

} // namespace

class SharedFile : public StoreTest {
protected:
    void fillAndClose(int cards = 60)
    {
        db().BeginTrans();
        for (int i = 0; i < cards; ++i)
            db().Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容) values (0, ?, 2, ?)"),
                         {QStringLiteral("卡%1").arg(i), QString(200, QChar(u'填'))});
        db().CommitTrans();
        DAO数据库::关闭数据库();
        ASSERT_TRUE(DAO数据库::文件头已伪装(path));
    }
};

TEST_F(SharedFile, AFailedOpenLeavesTheFileByteForByteUnchanged)
{
    fillAndClose();
    const QByteArray healthy = sha256(path);

    EXPECT_EQ(DAO数据库::打开数据库(path, QStringLiteral("wrong")), dao::errNotValidPassword);
    EXPECT_EQ(sha256(path), healthy) << "wrong password";

    // Truncated copies, a damaged head page and a damaged schema, disguised and plain.
    struct Damage {
        const char *what;
        qint64 keep;
        qint64 at;
        QByteArray bytes;
        bool plain;
    } cases[] = {
        {"truncated to 6000 bytes", 6000, -1, {}, false},
        {"truncated to 12288 bytes", 12288, -1, {}, false},
        {"schema page header damaged", -1, 100, QByteArray(12, '\xAB'), false},
        {"schema page header damaged, plain head", -1, 100, QByteArray(12, '\xAB'), true},
        {"every page header damaged", -1, -2, QByteArray(12, '\xAB'), false},
    };
    int n = 0;
    for (const Damage &c : cases) {
        const QString copy = dir.filePath(QStringLiteral("damaged%1.TX5").arg(n++));
        copyFile(path, copy, c.keep);
        if (c.plain) {
            ASSERT_TRUE(DAO数据库::还原文件头(copy)); // by hand: no program has the copy open
        }
        if (c.at >= 0)
            overwrite(copy, c.at, c.bytes);
        if (c.at == -2) {
            for (qint64 page = 1; page * 4096 < QFileInfo(copy).size(); ++page)
                overwrite(copy, page * 4096, c.bytes);
        }
        const QByteArray before = sha256(copy);
        long rc = DAO数据库::打开数据库(copy, kTestPassword);
        DAO数据库::关闭数据库();
        EXPECT_EQ(sha256(copy), before) << c.what << " (open gave " << rc << ")";
    }
}

TEST_F(SharedFile, ALockedFileIsWaitedForAndNotTouched)
{
    fillAndClose();
    const QByteArray before = sha256(path);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(DAO数据库::打开数据库(path, kTestPassword), dao::errLocked);
    EXPECT_EQ(sha256(path), before);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(sha256(path), before);
}

TEST_F(SharedFile, AFileInAFolderThatCannotBeWrittenIsNotTouched)
{
    fillAndClose();
    // The folder is readable by everyone and writable by no one; the file itself may be written.
    QDir(dir.path()).mkdir(QStringLiteral("ro"));
    const QString ro = dir.filePath(QStringLiteral("ro"));
    const QString disguised = ro + QStringLiteral("/a.TX5"), plain = ro + QStringLiteral("/b.TX5");
    copyFile(path, disguised);
    copyFile(path, plain);
    ASSERT_TRUE(DAO数据库::还原文件头(plain)); // by hand: no program has the copy open
    ::chmod(dir.path().toUtf8().constData(), 0755);
    ::chmod(disguised.toUtf8().constData(), 0666);
    ::chmod(plain.toUtf8().constData(), 0666);
    ::chmod(ro.toUtf8().constData(), 0555);
    const QByteArray sumDisguised = sha256(disguised), sumPlain = sha256(plain);
    struct Writable {
        QString folder;
        ~Writable() { ::chmod(folder.toUtf8().constData(), 0755); }
    } writableAgain{ro};

    // As the superuser nothing is refused: the open runs in a child as an ordinary user then.
    for (const QString &file : {disguised, plain}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(9);
            if (access(ro.toUtf8().constData(), W_OK) == 0)
                _exit(8); // the folder can be written after all
            DAO数据库::打开数据库(file, kTestPassword);
            DAO数据库::关闭数据库();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 8)
            GTEST_SKIP() << "the folder cannot be made read-only here";
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(sha256(disguised), sumDisguised);
    EXPECT_EQ(sha256(plain), sumPlain);
}

TEST_F(SharedFile, OpeningAHealthyFileWritesNothingAndReadingNeverWrites)
{
    fillAndClose();
    const QByteArray before = sha256(path);
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), 60);
    DAO数据库::关闭数据库();
    EXPECT_EQ(sha256(path), before) << "a disguised records database is not rewritten by opening it";

    // A plain one is disguised through the connection; read-only opens leave it plain.
    ASSERT_TRUE(DAO数据库::还原文件头(path)); // by hand: no program has it open
    const QByteArray plain = sha256(path);
    {
        dao::Database d = dao::DBEngine::OpenDatabase(path, false, true, QStringLiteral(";pwd=") + kTestPassword);
        EXPECT_FALSE(d.HeadOnDisk().disguised);
        d.Close();
    }
    EXPECT_EQ(sha256(path), plain);
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    EXPECT_TRUE(DAO数据库::文件头已伪装(path));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST_F(SharedFile, AFileThatIsNotARecordsDatabaseIsNeverWritten)
{
    DAO数据库::关闭数据库();
    struct Foreign {
        const char *what;
        QString setup;
        long expected;
    } cases[] = {
        {"no password gate", QStringLiteral("PRAGMA page_size=4096;") + QString::fromUtf8(kForeignRows),
         dao::errNotADatabase},
        {"write-ahead log", QStringLiteral("PRAGMA page_size=4096; PRAGMA journal_mode=WAL;") +
                                QString::fromUtf8(kForeignRows) +
                                QStringLiteral("CREATE TABLE MSysAccess(Salt BLOB, Hash BLOB, Iterations INTEGER);"),
         dao::errNotADatabase},
        {"another page size", QStringLiteral("PRAGMA page_size=1024;") + QString::fromUtf8(kForeignRows) +
                                  QStringLiteral("CREATE TABLE MSysAccess(Salt BLOB, Hash BLOB, Iterations INTEGER);"),
         dao::errNotADatabase},
        {"gate without the records table",
         QStringLiteral("PRAGMA page_size=4096; CREATE TABLE MSysAccess(Salt BLOB, Hash BLOB, Iterations INTEGER);"
                        "CREATE TABLE 其它(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                        "i<200) INSERT INTO 其它 SELECT printf('%0100d', i) FROM n;"),
         0},
    };
    int n = 0;
    for (const Foreign &c : cases) {
        const QString p = dir.filePath(QStringLiteral("foreign%1.db").arg(n++));
        foreignDatabase(p, c.setup.toUtf8().constData());
        ASSERT_GT(QFileInfo(p).size(), head::kMaxPlainSize) << c.what;
        const QByteArray before = sha256(p);
        EXPECT_EQ(DAO数据库::打开数据库(p, kTestPassword), c.expected) << c.what;
        DAO数据库::关闭数据库();
        EXPECT_EQ(sha256(p), before) << c.what;
        try {
            dao::Database d = dao::DBEngine::OpenDatabase(p, false, true, QStringLiteral(";pwd=") + kTestPassword);
            d.Close();
        } catch (const dao::EngineError &) {
        }
        EXPECT_EQ(sha256(p), before) << c.what << ", read-only";
    }
}

// A writer that died mid-transaction leaves a hot journal: reading alone cannot use the file
// and leaves it as it is; the program's open lets SQLite roll it back under its own lock.
TEST_F(SharedFile, AHotJournalIsRolledBackByTheProgramsOpenOnly)
{
    fillAndClose(200);
    const QByteArray healthy = sha256(path), healthyBytes = fileBytes();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Through the engine: a write to the cards also keeps the search index, whose tokenizer
        // only the engine's connections know.
        sqlite3 *db = nullptr;
        try {
            static dao::Database writer =
                dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
            db = writer.handle();
        } catch (...) {
            _exit(3);
        }
        // A small cache spills changed pages into the file before the commit.
        if (sqlite3_exec(db, "PRAGMA cache_size=5; BEGIN; UPDATE 晴笺簿 SET 内容 = 内容 || 内容", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            _exit(4);
        _exit(0); // dies with the transaction open
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-journal")));
    const QByteArray interrupted = sha256(path);
    ASSERT_NE(interrupted, healthy) << "the writer's pages reached the file";

    try {
        dao::DBEngine::OpenDatabase(path, false, true, QStringLiteral(";pwd=") + kTestPassword);
        ADD_FAILURE() << "a read-only open used a file with a hot journal";
    } catch (const dao::EngineError &e) {
        EXPECT_EQ(e.number, dao::errReadOnly);
        EXPECT_EQ(e.engineCode, SQLITE_READONLY_ROLLBACK);
    }
    EXPECT_EQ(sha256(path), interrupted);

    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(scalar(QStringLiteral("select max(length(内容)) from 晴笺簿")).toInt(), 200);
    EXPECT_EQ(store::verifySearchIndex(db()).toStdString(), "") << "the index came back with the rows";
    DAO数据库::关闭数据库();
    // Byte for byte but for the random bytes of the disguise: page 1 came back through the layer.
    auto withoutRandomHead = [](QByteArray b) { return b.replace(14, 7, QByteArray(7, '\0')); };
    EXPECT_EQ(withoutRandomHead(fileBytes()), withoutRandomHead(healthyBytes)) << "rolled back to the last commit";
}

namespace {

// Commits whole transactions until killed: ten cards and one numbered setting each, and the
// cards and setting of the fortieth commit before go, so that the file stays small.
[[noreturn]] void writeForever(const QString &path, int fd)
{
    try {
        dao::Database d = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
        // Without waiting for the disk: the head is then put in line when the write lock goes.
        d.Execute(QStringLiteral("PRAGMA synchronous=OFF"));
        QRandomGenerator rng(11);
        for (int i = 1;; ++i) {
            d.BeginTrans();
            for (int k = 0; k < 10; ++k)
                d.Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容) values (?, 'w', 2, ?)"),
                          {i, QString(20 + int(rng.bounded(400)), QChar(u'写'))});
            d.Execute(QStringLiteral("insert into 设置 (名称, 内容) values ('committed', ?)"), {i});
            d.Execute(QStringLiteral("delete from 晴笺簿 where 目录ID=?"), {i - 40});
            d.Execute(QStringLiteral("delete from 设置 where 名称='committed' and 内容=?"), {QString::number(i - 40)});
            d.CommitTrans();
            if (i == 1 && write(fd, &i, sizeof i) != sizeof i)
                _exit(4);
            usleep(1000 + rng.bounded(4000));
        }
    } catch (...) {
        _exit(3);
    }
}

// Bytes this process has handed to write calls so far, or -1 where the system does not tell.
long long bytesWrittenByThisProcess()
{
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

// Readers open, check and close the file in a loop beside a writer in another process, both
// read-only (as the tool does) and read-write (as the window does). QJB_STRESS_ROUNDS gives more
// rounds for a longer run.
TEST_F(SharedFile, ReadersBesideAWriterInAnotherProcess)
{
    DAO数据库::关闭数据库();
    const int rounds = qEnvironmentVariableIntValue("QJB_STRESS_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("QJB_STRESS_ROUNDS")
                           : 200;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        writeForever(path, fds[1]);
    }
    close(fds[1]);
    int first = 0;
    ASSERT_EQ(read(fds[0], &first, sizeof first), ssize_t(sizeof first));
    close(fds[0]);

    QElapsedTimer timer;
    timer.start();
    const long long writtenBefore = bytesWrittenByThisProcess();
    int failures = 0, lastCommitted = 0, sawGrowth = 0;
    for (int round = 0; round < rounds && failures < 5; ++round) {
        const bool readOnly = round % 2 == 0;
        dao::Database own;
        dao::Database *d = &own;
        try {
            if (readOnly) {
                own = dao::DBEngine::OpenDatabase(path, false, true, QStringLiteral(";pwd=") + kTestPassword);
            } else {
                ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0) << "round " << round;
                d = &DAO数据库::db();
            }
            d->BeginTrans();
            auto value = [&](const QString &sql) {
                dao::Recordset rs = d->OpenRecordset(sql);
                return rs.Fields(rs.FieldName(0)).Value();
            };
            const QString integrity = value(QStringLiteral("PRAGMA quick_check")).toString();
            const int cards = value(QStringLiteral("select count(*) from 晴笺簿")).toInt();
            const int committed = value(QStringLiteral("select count(*) from 设置 where 名称='committed'")).toInt();
            const int last =
                value(QStringLiteral("select max(cast(内容 as integer)) from 设置 where 名称='committed'")).toInt();
            d->CommitTrans();
            const dao::Database::HeadState h = d->HeadOnDisk();
            EXPECT_EQ(integrity, QStringLiteral("ok")) << "round " << round;
            EXPECT_EQ(cards, 10 * committed) << "round " << round;
            EXPECT_GE(last, lastCommitted) << "round " << round;
            EXPECT_EQ(committed, std::min(last, 40)) << "round " << round;
            EXPECT_TRUE(h.known);
            EXPECT_EQ(h.disguised, head::shouldBeDisguised(h.size)) << "round " << round << ": a false alarm";
            failures += integrity != QStringLiteral("ok") || cards != 10 * committed;
            sawGrowth += last > lastCommitted;
            lastCommitted = last;
        } catch (const dao::EngineError &e) {
            ADD_FAILURE() << "round " << round << ": " << e.number << " " << e.text.toStdString() << " / "
                          << e.detail.toStdString();
            ++failures;
        }
        if (readOnly)
            own.Close();
        else
            DAO数据库::关闭数据库();
    }
    const long long writtenAfter = bytesWrittenByThisProcess();
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << WEXITSTATUS(status);
    // The file is kept disguised by the writer, so no reader had anything to write: not the
    // head, not a journal.
    if (writtenBefore >= 0 && failures == 0) {
        EXPECT_EQ(writtenAfter - writtenBefore, 0) << "the readers wrote";
    }
    EXPECT_GT(sawGrowth, rounds / 10) << "the writer went on committing while the readers ran";
    EXPECT_EQ(ui.reports.size(), 0u);

    // Whatever the kill interrupted, the program's open finds whole commits and a sound file.
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(),
              10 * scalar(QStringLiteral("select count(*) from 设置 where 名称='committed'")).toInt());
    EXPECT_TRUE(DAO数据库::文件头已伪装(path));
    std::printf("%d rounds beside the writer in %lld ms, %d commits seen\n", rounds,
                static_cast<long long>(timer.elapsed()), lastCommitted);
}
