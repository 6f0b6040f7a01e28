#include "settings/compaction.h"
#include "settings_fixture.h"
#include "engine/head_disguise.h"
#include "store/record_ops.h"

#include "engine/engine.h"

#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Row {
    int id;
    QString name, content;
    bool operator==(const Row &) const = default;
};

std::vector<Row> allRows()
{
    std::vector<Row> out;
    dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select ID, 名称, 内容 from 晴笺簿 order by ID"));
    for (; !rs.Eof(); rs.MoveNext())
        out.push_back({rs.Fields(QStringLiteral("ID")).Value().toInt(), rs.Fields(QStringLiteral("名称")).Value().toString(),
                       rs.Fields(QStringLiteral("内容")).Value().toString()});
    return out;
}

// The file with its head plain and without the engine's change counters (a reopen may count
// one more change without changing any data): what stays the same when nothing was written.
QByteArray plainBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = f.readAll();
    if (b.size() >= head::kSize && head::isDisguised(reinterpret_cast<std::uint8_t *>(b.data())))
        head::restore(reinterpret_cast<std::uint8_t *>(b.data()));
    if (b.size() >= 100) {
        b.replace(24, 4, QByteArray(4, '\0'));
        b.replace(92, 4, QByteArray(4, '\0'));
    }
    return b;
}

} // namespace

class Compaction : public SettingsTest {
protected:
    // Cards with some bulk, then half of them removed for good, leaving free pages.
    void fill()
    {
        const int folder = 新建文件夹记录(0, QStringLiteral("文件夹"));
        ASSERT_GT(folder, 0);
        for (int i = 0; i < 60; ++i)
            ASSERT_GT(新建文件记录(folder, QStringLiteral("卡片%1").arg(i), 2 + i % 100,
                                   QStringLiteral("电话:%1\r\n").arg(i).repeated(200)),
                      0);
        DAO数据库::db().Execute(QStringLiteral("DELETE FROM 晴笺簿 WHERE ID % 2 = 0"));
    }
    QString temp() const { return dir.filePath(settings::kCompactTempFile); }
};

TEST_F(Compaction, KeepsEveryEntryAndIdStaysDisguisedAndReopens)
{
    fill();
    const auto before = allRows();
    const qint64 sizeBefore = QFileInfo(path).size();
    // A leftover of an interrupted run is removed first.
    writeFile(settings::kCompactTempFile, "left over");

    std::vector<double> seen;
    const auto r = settings::优化数据库(path, kTestPassword, [&](double d) { seen.push_back(d); });
    EXPECT_EQ(r.outcome, settings::CompactionResult::Done);
    EXPECT_TRUE(ui.reports.empty());
    ASSERT_TRUE(DAO数据库::已打开());
    EXPECT_EQ(allRows(), before);
    EXPECT_LT(QFileInfo(path).size(), sizeBefore);
    EXPECT_FALSE(QFile::exists(temp()));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    DAO数据库::关闭数据库();
    EXPECT_TRUE(DAO数据库::文件头已伪装(path));
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    EXPECT_EQ(allRows(), before);
    // New entries go on from the old numbers.
    EXPECT_GT(新建文件夹记录(0, QStringLiteral("新")), before.back().id);
}

TEST_F(Compaction, AFullDiskLeavesTheOldFileWholeAndSaysSo)
{
    fill();
    const auto before = allRows();
    DAO数据库::关闭数据库();
    const QByteArray old = plainBytes(path);
    ASSERT_GT(old.size(), 128 * 1024);
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);

    settings::CompactionResult r;
    {
        FileSizeLimit full(64 * 1024);
        r = settings::优化数据库(path, kTestPassword);
    }
    EXPECT_EQ(r.outcome, settings::CompactionResult::Failed);
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0].description, QStringLiteral("压缩或备份数据库:") + path);
    EXPECT_EQ(ui.reports[0].module, QStringLiteral("DAO数据库"));
    EXPECT_FALSE(QFile::exists(temp()));
    ASSERT_TRUE(DAO数据库::已打开());
    EXPECT_EQ(allRows(), before);
    DAO数据库::关闭数据库();
    EXPECT_EQ(plainBytes(path), old);
}

TEST_F(Compaction, NoDatabaseToReopenTellsWhereTheDataIs)
{
    fill();
    DAO数据库::关闭数据库();
    const QByteArray old = plainBytes(path);
    const auto r = settings::优化数据库(path, QStringLiteral("wrong"));
    EXPECT_EQ(r.outcome, settings::CompactionResult::ReopenFailed);
    EXPECT_EQ(r.dataPath, path);
    EXPECT_FALSE(DAO数据库::已打开());
    EXPECT_FALSE(QFile::exists(temp()));
    EXPECT_EQ(plainBytes(path), old);
}

namespace {

// Another program writing the same file: a card a commit, each named by its number, so that a
// lost commit shows as a gap. It runs until it is killed.
[[noreturn]] void writeCards(const QString &path, int readyFd)
{
    int code = 0;
    try {
        dao::Database d = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
        bool told = false;
        for (int n = 1;;) {
            try {
                d.BeginTrans();
                d.Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容) values (0, ?, 2, ?)"),
                          {QStringLiteral("w%1").arg(n), QString(300, QChar(u'写'))});
                // Some deletions too, so that every compaction has pages to give back.
                if (n % 4 == 0)
                    d.Execute(QStringLiteral("delete from 晴笺簿 where 名称 like 'f*' and ID % 7 = ?"), {n % 7});
                d.CommitTrans();
                ++n;
                // A pause as between the tool's runs: SQLite's locks give no turn to a waiter
                // beside a writer that never lets go.
                usleep(3000);
            } catch (const dao::EngineError &) {
                // Busy past the time-out: the same card again.
                try {
                    d.Rollback();
                } catch (const dao::EngineError &) {
                }
            }
            if (!told) {
                told = true;
                const char ready = 1;
                if (::write(readyFd, &ready, 1) != 1)
                    _exit(3);
            }
        }
    } catch (...) {
        code = 2;
    }
    _exit(code);
}

struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun runCheck(const QString &path)
{
    QProcess p;
    p.start(QString::fromUtf8(QJBTOOL_PATH), {QStringLiteral("check"), path});
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

} // namespace

// Compaction beside another program that writes the file all the time: no round may damage the
// file or lose a commit of the other program, the file keeps its inode and its mode, and the
// tool's check stays clean after every round.
TEST_F(Compaction, BesideAnotherProgramWritingTheFile)
{
    DAO数据库::db().BeginTrans();
    for (int i = 0; i < 400; ++i)
        DAO数据库::db().Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容) values (0, ?, 2, ?)"),
                                {QStringLiteral("f%1").arg(i), QString(500, QChar(u'填'))});
    DAO数据库::db().CommitTrans();
    DAO数据库::关闭数据库();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(fds[0]);
        writeCards(path, fds[1]);
    }
    close(fds[1]);
    // However the test ends, the writer goes with it.
    struct KillAtEnd {
        pid_t pid;
        ~KillAtEnd()
        {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } killAtEnd{writer};
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    close(fds[0]);
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);

    const int rounds = 50;
    int done = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto r = settings::优化数据库(path, kTestPassword);
        done += r.outcome == settings::CompactionResult::Done;
        if (qEnvironmentVariableIsSet("QJB_TRACE"))
            std::fprintf(stderr, "round %d: %d\n", round, int(r.outcome));
        ASSERT_TRUE(DAO数据库::已打开()) << "round " << round;
        // Nothing of the compaction keeps a lock on the file afterwards.
        sqlite3 *h = DAO数据库::db().handle();
        ASSERT_EQ(sqlite3_txn_state(h, nullptr), SQLITE_TXN_NONE) << "round " << round;
        for (sqlite3_stmt *st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st))
            ASSERT_FALSE(sqlite3_stmt_busy(st)) << "round " << round << ": " << sqlite3_sql(st);
        const ToolRun check = runCheck(path);
        ASSERT_EQ(check.exitCode, 0) << "round " << round << "\n" << check.output.toStdString();
        ASSERT_TRUE(check.output.contains(QStringLiteral("all good"))) << check.output.toStdString();
    }
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    killAtEnd.pid = 0;
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << WEXITSTATUS(status);
    EXPECT_EQ(done, rounds) << "a compaction was refused or failed";
    EXPECT_TRUE(ui.reports.empty());
    EXPECT_TRUE(ui.messages.empty());

    // Every commit of the writer is there: its cards are numbered without a gap.
    DAO数据库::关闭数据库();
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    dao::Recordset rs = DAO数据库::db().OpenRecordset(
        QStringLiteral("select count(*) as n, max(cast(substr(名称, 2) as integer)) as top from 晴笺簿 where 名称 like 'w*'"));
    const int cards = rs.Fields(QStringLiteral("n")).Value().toInt();
    const int top = rs.Fields(QStringLiteral("top")).Value().toInt();
    rs.Close();
    EXPECT_EQ(cards, top) << "a commit of the other program was lost";
    EXPECT_GT(cards, rounds) << "the writer went on writing while the compactions ran";
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_FALSE(QFile::exists(temp()));
}

// Another program keeps the write lock past the busy time-out: the compaction is refused with a
// message saying so, nothing is reported as a fault and the other program's commit is kept.
TEST_F(Compaction, ABusyDatabaseIsRefusedWithAMessage)
{
    fill();
    const auto before = allRows();
    DAO数据库::关闭数据库();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        close(fds[0]);
        try {
            dao::Database d = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
            d.Execute(QStringLiteral("BEGIN IMMEDIATE"));
            d.Execute(QStringLiteral("insert into 设置 (名称, 内容) values ('其他程序', 'x')"));
            const char ready = 1;
            if (::write(fds[1], &ready, 1) != 1)
                _exit(3);
            usleep(4500 * 1000);
            d.Execute(QStringLiteral("COMMIT"));
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    close(fds[1]);
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    close(fds[0]);
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    const auto r = settings::优化数据库(path, kTestPassword);
    int status = 0;
    waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(r.outcome, settings::CompactionResult::Failed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, settings::kCompactBusy);
    EXPECT_TRUE(ui.reports.empty());
    EXPECT_FALSE(QFile::exists(temp()));
    ASSERT_TRUE(DAO数据库::已打开());
    EXPECT_EQ(allRows(), before);
    EXPECT_EQ(读设置(QStringLiteral("其他程序")), QStringLiteral("x"));
}

// What an interrupted compaction left beside the file goes when the program starts; a file that
// is not there is no failure.
TEST_F(Compaction, ALeftoverCopyIsRemovedAtStart)
{
    writeFile(settings::kCompactTempFile, QByteArray(70000, 'x'));
    EXPECT_TRUE(settings::清除压缩残留(path));
    EXPECT_FALSE(QFile::exists(temp()));
    EXPECT_TRUE(settings::清除压缩残留(path));
    EXPECT_TRUE(QFile::exists(path));
}
