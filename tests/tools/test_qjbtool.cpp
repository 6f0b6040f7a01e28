/*
 * Runs the command-line tool as a separate process against temporary .TX5 databases and judges its
 * export, check, search and import-tx4 commands by exit code, standard output and standard error.
 * Most tests build their data in-process with the template creator and the record calls, close the
 * database, and only then start the tool. Read-only commands are held to that by SHA-256 sums of
 * the file taken before and after. Two tests fork a writer that commits without end while the
 * parent runs check again and again, then stop it with SIGKILL; no check may report damage while
 * it writes.
 */
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "store/record_ops.h"
#include "recording_ui.h"
#include "store/template_db.h"

#include "engine/engine.h"
#include "engine/vfs_shim.h"

#include "tool_run.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Thin wrapper over runTool so every test makes the call the same way; the database password
// travels beside the argument list, not inside it.
ToolRun tool(const QStringList &args, const QString &password)
{
    return runTool(args, password);
}

// Hex SHA-256 of the whole file, used to show a command left it byte for byte unchanged; a file
// that cannot be opened yields an empty array instead of a failure.
QByteArray sha256(const QString &p)
{
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Runs raw SQL through plain SQLite, bypassing the engine; a null vfs selects SQLite's default
// VFS, and a failing open, exec or close stops the calling test through ASSERT.
void exec(const QString &path, const char *sql, const char *vfs = nullptr)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs),
              SQLITE_OK);
    char *err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

} // namespace

TEST(Tool, ExportWithholdsLockedFoldersUnlessTheirPasswordIsGiven)
{
    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    // File name and both passwords are non-ASCII, so path and argument handling in the tool sees
    // UTF-8 text.
    const QString db = dir.filePath(QStringLiteral("通讯数据.TX5"));
    const QString pw = QStringLiteral("库密码");
    ASSERT_TRUE(store::createTemplate(db, pw));
    ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
    int open = 新建文件夹记录(0, QStringLiteral("公开"));
    新建文件记录(open, QStringLiteral("张三"), 3, QStringLiteral("电话:123"));
    int locked = 新建文件夹记录(0, QStringLiteral("私密"));
    // Storing the hash of 芝麻 on the folder is what locks it: below, its card only appears once the
    // tool is given this folder's ID with 芝麻.
    更新文件(locked, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
    新建文件记录(locked, QStringLiteral("秘密卡"), 2, QStringLiteral("不该出现"));
    // A setting written here must come back under the export's 设置 object, checked further down.
    写设置(QStringLiteral("主页"), QStringLiteral("2"));
    DAO数据库::关闭数据库();

    ToolRun r = tool({QStringLiteral("export"), db}, pw);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QJsonObject root = QJsonDocument::fromJson(r.out).object();
    QJsonArray top = root[QStringLiteral("entries")].toArray();
    // Only the two top-level folders are expected; the locked one stays in the list as an entry,
    // just without its contents.
    ASSERT_EQ(top.size(), 2);
    EXPECT_FALSE(r.out.contains("不该出现"));
    EXPECT_FALSE(r.out.contains("pbkdf2")) << "the lock itself is not exported";
    bool sawCard = false;
    for (const QJsonValue &v : top) {
        QJsonObject o = v.toObject();
        if (o[QStringLiteral("名称")] == QStringLiteral("公开")) {
            QJsonObject card = o[QStringLiteral("entries")].toArray().at(0).toObject();
            // The exported 内容 is expected to carry one trailing space that the stored text lacks:
            // "电话:123" comes out as "电话:123 ".
            EXPECT_EQ(card[QStringLiteral("内容")].toString(), QStringLiteral("电话:123 "));
            EXPECT_EQ(card[QStringLiteral("图标")].toInt(), 3);
            sawCard = true;
        } else {
            // Any top-level entry other than 公开 must be the locked folder, flagged both as locked
            // and as having its entries held back.
            EXPECT_TRUE(o[QStringLiteral("locked")].toBool());
            EXPECT_TRUE(o[QStringLiteral("entries_withheld")].toBool());
        }
    }
    EXPECT_TRUE(sawCard);
    EXPECT_EQ(root[QStringLiteral("设置")].toObject()[QStringLiteral("主页")].toString(), QStringLiteral("2"));
    // The same count of 17 rows in 项 is what check reports for a fresh template below, so the
    // export carries that table whole.
    EXPECT_EQ(root[QStringLiteral("项")].toArray().size(), 17);

    // --folder-password takes ID=password; arg(locked) builds it from the folder's real ID, so a
    // folder with ID 7 gives "7=芝麻".
    ToolRun opened = tool({QStringLiteral("export"), db, QStringLiteral("--folder-password"),
                       QStringLiteral("%1=芝麻").arg(locked)},
                      pw);
    ASSERT_EQ(opened.code, 0);
    EXPECT_TRUE(opened.out.contains("不该出现"));

    // The database password gates every command: a wrong one must end the export with a non-zero
    // code.
    ToolRun wrong = tool({QStringLiteral("export"), db}, QStringLiteral("别的"));
    EXPECT_NE(wrong.code, 0);
}

TEST(Tool, CheckReportsTheStateAndFailsOnDamage)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.TX5"));
    ASSERT_TRUE(store::createTemplate(db, QStringLiteral("p")));
    // A fresh template must pass, and the output must show integrity, the 项 row count and the head
    // state seen while the tool holds the file open.
    ToolRun ok = tool({QStringLiteral("check"), db}, QStringLiteral("p"));
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains("integrity: ok"));
    EXPECT_TRUE(ok.out.contains("rows in 项: 17"));
    EXPECT_TRUE(ok.out.contains("head while open: disguised"));

    // Damage the page headers of the tables: the check must not call it good.
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Assumes 4096-byte pages and leaves page 0 untouched, so the damage lies in the tables rather
    // than the file header; a 20480-byte file gets 12 bytes of 0xAB at 4096, 8192, 12288 and
    // 16384.
    for (qint64 page = 1; page * 4096 < f.size(); ++page) {
        f.seek(page * 4096);
        f.write(QByteArray(12, '\xAB'));
    }
    f.close();
    ToolRun bad = tool({QStringLiteral("check"), db}, QStringLiteral("p"));
    EXPECT_NE(bad.code, 0);
}

TEST(Tool, CheckAndExportOnlyRead)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.TX5"));
    ASSERT_TRUE(store::createTemplate(db, QStringLiteral("p")));
    // A plain head stays plain: reading never writes, not even the disguise.
    ASSERT_TRUE(DAO数据库::还原文件头(db)); // by hand: no program has the file open
    // The sum is taken after the head was restored, so any rewrite of the head by check or export
    // would change it.
    const QByteArray before = sha256(db);
    ToolRun c = tool({QStringLiteral("check"), db}, QStringLiteral("p"));
    EXPECT_EQ(c.code, 0) << c.err.toStdString();
    EXPECT_TRUE(c.out.contains("head while open: plain"));
    ToolRun e = tool({QStringLiteral("export"), db}, QStringLiteral("p"));
    EXPECT_EQ(e.code, 0) << e.err.toStdString();
    // A wrong password must fail and, like the good runs, leave the sum as it was.
    ToolRun wrong = tool({QStringLiteral("check"), db}, QStringLiteral("q"));
    EXPECT_NE(wrong.code, 0);
    EXPECT_EQ(sha256(db), before);

    // Files of other programs, also in write-ahead mode, are read at most and never changed.
    for (const char *mode : {"DELETE", "WAL"}) {
        // One file per journal mode, for example other-WAL.db, filled with 300 rows of 100-digit
        // strings so it spans several pages of real data.
        const QString other = dir.filePath(QStringLiteral("other-%1.db").arg(QLatin1String(mode)));
        exec(other,
             QStringLiteral("PRAGMA journal_mode=%1; CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                            "SELECT i+1 FROM n WHERE i<300) INSERT INTO t SELECT printf('%0100d', i) FROM n;")
                 .arg(QLatin1String(mode))
                 .toUtf8()
                 .constData(),
             vfs_shim::plainVfsName());
        // Only the main file is summed; check, export, and import-tx4 with this file as its second
        // argument must all refuse it without changing it.
        const QByteArray sum = sha256(other);
        EXPECT_NE(tool({QStringLiteral("check"), other}, QStringLiteral("p")).code, 0) << mode;
        EXPECT_NE(tool({QStringLiteral("export"), other}, QStringLiteral("p")).code, 0) << mode;
        EXPECT_NE(tool({QStringLiteral("import-tx4"), db, other}, QStringLiteral("p")).code, 0) << mode;
        EXPECT_EQ(sha256(other), sum) << mode;
    }
}

TEST(Tool, ImportRefusesADatabaseThatFailsTheQuickCheck)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.TX5"));
    ASSERT_TRUE(store::createTemplate(db, QStringLiteral("p")));
    // Three hundred 200-digit rows spread the records table over several pages, which the
    // ASSERT_GT below relies on; this write goes through SQLite's default VFS, not the engine.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
             "INSERT INTO 晴笺簿 (目录ID, 名称, 内容) SELECT 0, 'c', printf('%0200d', i) FROM n;");
    // Damage the head of the records table's last page; the gate's page stays whole.
    {
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        // dbstat numbers pages from 1, so the table's last page starts at (page - 1) * 4096; a
        // last page of 7 is hit at offset 24576.
        ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT max(pageno) FROM dbstat WHERE name='晴笺簿'", -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        const qint64 page = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(h);
        ASSERT_GT(page, 1);
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek((page - 1) * 4096);
        f.write(QByteArray(8, '\x55'));
    }
    // An empty TX4 container: since the error must name the quick check, the refusal has to come
    // from checking the target database, not merely from the empty source.
    const QString container = dir.filePath(QStringLiteral("通讯数据.TX4"));
    {
        QFile f(container);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The sum shows the refused import wrote nothing to the damaged target.
    const QByteArray before = sha256(db);
    ToolRun r = tool({QStringLiteral("import-tx4"), container, db}, QStringLiteral("p"));
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains("quick check")) << r.err.toStdString();
    EXPECT_EQ(sha256(db), before);
}

// The tool's check beside a writer in another process: every check sees a sound file.
TEST(Tool, ChecksBesideAWriter)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.TX5"));
    ASSERT_TRUE(store::createTemplate(db, QStringLiteral("p")));
    // The child never returns into the test: it commits until killed, and any exception ends it
    // through _exit(3), which skips the test framework's exit handlers and shows below as a normal
    // exit, not a signal.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        try {
            dao::Database d = dao::DBEngine::OpenDatabase(db, false, false, QStringLiteral(";pwd=p"));
            // Without waiting for the disk, so that the checks are not kept waiting past the
            // engine's busy time by a writer that never pauses long.
            d.Execute(QStringLiteral("PRAGMA synchronous=OFF"));
            // Each round commits ten rows under 目录ID i and deletes those of round i - 30, so about
            // 300 such rows exist at any time while pages are allocated and freed.
            for (int i = 1;; ++i) {
                d.BeginTrans();
                for (int k = 0; k < 10; ++k)
                    d.Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 内容) values (?, 'w', ?)"),
                              {i, QString(100, QChar(u'写'))});
                d.Execute(QStringLiteral("delete from 晴笺簿 where 目录ID=?"), {i - 30});
                d.CommitTrans();
                usleep(3000);
            }
        } catch (...) {
            _exit(3);
        }
    }
    // Fifteen checks run back to back during the writes; a 'note:' line counts as a failure even
    // when the exit code is 0.
    for (int round = 0; round < 15; ++round) {
        ToolRun r = tool({QStringLiteral("check"), db}, QStringLiteral("p"));
        EXPECT_EQ(r.code, 0) << "round " << round << ": " << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("integrity: ok"));
        EXPECT_FALSE(r.out.contains("note:")) << r.out.toStdString();
    }
    // SIGKILL is the only expected end of the child; WIFSIGNALED shows it was still writing, not
    // stopped by _exit(3).
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
}

// The check compares the search index with the rows; a writer that changes both between the
// check's statements must not make it see a mismatch: everything is read from one moment.
TEST(Tool, CheckBesideAWriterChangingIndexedText)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.TX5"));
    ASSERT_TRUE(store::createTemplate(db, QStringLiteral("p")));
    // The pipe lets the parent wait for the first commit, so every check runs against a file the
    // writer has already changed.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        try {
            dao::Database d = dao::DBEngine::OpenDatabase(db, false, false, QStringLiteral(";pwd=p"));
            d.Execute(QStringLiteral("PRAGMA synchronous=OFF"));
            for (int i = 1;; ++i) {
                // Cards come, change their words and go, as saves and deletions in the window do.
                d.BeginTrans();
                // Per round, card i is inserted, the card of round i - 5 gets new text and that of
                // round i - 40 is deleted, so rows and their index entries change in all three
                // ways within one commit.
                d.Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 内容) values (?, ?, ?)"),
                          {i, QStringLiteral("卡%1").arg(i), QStringLiteral("电话:%1 地址：第%1街").arg(i)});
                d.Execute(QStringLiteral("update 晴笺簿 set 内容=? where 目录ID=?"),
                          {QStringLiteral("网址:w%1.example 备注%1").arg(i), i - 5});
                d.Execute(QStringLiteral("delete from 晴笺簿 where 目录ID=?"), {i - 40});
                d.CommitTrans();
                // Only after the first commit does the child send one byte; if the send fails it
                // ends with _exit(4).
                if (i == 1 && ::write(fds[1], "r", 1) != 1)
                    _exit(4);
                usleep(2000);
            }
        } catch (...) {
            _exit(3);
        }
    }
    // Closing the parent's copy of the write end lets read return 0 if the child dies before
    // writing, so the ASSERT fails instead of blocking forever.
    close(fds[1]);
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1) << "the writer did not start";
    close(fds[0]);
    int alarms = 0;
    for (int round = 0; round < 40; ++round) {
        ToolRun r = tool({QStringLiteral("check"), db}, QStringLiteral("p"));
        // alarms totals the failed rounds so the final EXPECT reports one count beside the
        // per-round messages.
        alarms += r.code != 0;
        EXPECT_EQ(r.code, 0) << "round " << round << ": " << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("search index: ok")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("all good")) << r.out.toStdString();
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
    EXPECT_EQ(alarms, 0);
}

// The window's search from outside: the scan's rows in the window's order.
TEST(Tool, SearchPrintsTheMatchingIdsInTheWindowsOrder)
{
    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.TX5"));
    ASSERT_TRUE(store::createTemplate(db, QStringLiteral("p")));
    ASSERT_EQ(DAO数据库::打开数据库(db, QStringLiteral("p")), 0);
    // card1 and later card2 hold 电话 in their text, and the folder holds it in its name, which is
    // why the folder leads the expected lists.
    const int card1 = 新建文件记录(0, QStringLiteral("张三"), 3, QStringLiteral("电话:010-1234 北京"));
    const int folder = 新建文件夹记录(0, QStringLiteral("北京电话簿"));
    const int card2 = 新建文件记录(folder, QStringLiteral("李四"), 3, QStringLiteral("Tel 电话:021 上海"));
    const int gone = 新建文件记录(folder, QStringLiteral("王五"), 3, QStringLiteral("电话:0"));
    // Marked deleted by a direct update; gone's ID appears in no expected output although its text
    // holds 电话.
    DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {gone});
    const int locked = 新建文件夹记录(0, QStringLiteral("私密"));
    更新文件(locked, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
    const QString lockText = DAO数据库::db()
                                 .OpenRecordset(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {locked})
                                 .Fields(QStringLiteral("内容"))
                                 .Value()
                                 .toString();
    DAO数据库::关闭数据库();
    const QByteArray before = sha256(db);

    // ids returns the tool's stdout, one ID per line; lines builds the same shape, so {4, 2}
    // becomes "4\n2\n".
    auto ids = [&](const QStringList &extra) {
        ToolRun r = tool(QStringList{QStringLiteral("search"), db} + extra, QStringLiteral("p"));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out);
    };
    auto lines = [](std::initializer_list<int> l) {
        QString s;
        for (int id : l)
            s += QString::number(id) + u'\n';
        return s;
    };
    EXPECT_EQ(ids({QStringLiteral("电话")}), lines({folder, card1, card2})) << "folders first, then by change";
    EXPECT_EQ(ids({QStringLiteral("电话"), QStringLiteral("--names-only")}), lines({folder}));
    // --folder limits hits to that folder's own entries: card2 only, since gone is deleted.
    EXPECT_EQ(ids({QStringLiteral("电话"), QStringLiteral("--folder"), QString::number(folder)}), lines({card2}));
    // Under LIKE rules * spans any run and ? one character, so "tEL*上?" matches "Tel 电话:021 上海"
    // despite the case of the letters.
    EXPECT_EQ(ids({QStringLiteral("tEL*上?"), QStringLiteral("--scan")}), lines({card2})) << "LIKE rules, Latin case ignored";
    // [12] is one of 1 or 2 and # one digit: card1's "010-" matches, while card2's "021" is
    // followed by a space, not '-'.
    EXPECT_EQ(ids({QStringLiteral("0[12]#-")}), lines({card1}));
    // Twelve characters from the locked folder's stored 内容 must find nothing, not even the folder
    // itself.
    EXPECT_EQ(ids({lockText.mid(3, 12)}), QString()) << "a folder's lock is never searched";
    // An unclosed [ must give an empty result with exit code 0, which ids checks.
    EXPECT_EQ(ids({QStringLiteral("[")}), QString());

    // Many queries in one process, each result followed by an empty line.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_DB_PASSWORD"), QStringLiteral("p"));
    p.setProcessEnvironment(env);
    // The argument - makes the tool read one query per line from standard input; the password
    // comes from QJB_DB_PASSWORD in the child's environment here.
    p.start(QStringLiteral(QJBTOOL_PATH), {QStringLiteral("search"), db, QStringLiteral("-")});
    // The \r\n ending must not become part of the first query; 没有 matches nothing and so yields
    // only its separating empty line.
    p.write(QStringLiteral("上海\r\n没有\n北京\n").toUtf8());
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    // Expected: card2 and a blank line; a blank line alone for 没有; then folder, card1 and a blank
    // line.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              lines({card2}) + u'\n' + u'\n' + lines({folder, card1}) + u'\n');

    EXPECT_NE(tool({QStringLiteral("search"), db, QStringLiteral("x")}, QStringLiteral("q")).code, 0);
    // A search without a query is a usage error with code 64, the same code the malformed
    // --folder-password specs get in the next test.
    EXPECT_EQ(tool({QStringLiteral("search"), db}, QStringLiteral("p")).code, 64);
    EXPECT_EQ(sha256(db), before) << "searching only reads";
}

// Entries under a locked folder are found only with the password of every lock over them, so
// that repeated queries cannot spell out a locked card.
TEST(Tool, SearchLeavesOutEntriesUnderLocksWhosePasswordsAreNotGiven)
{
    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.TX5"));
    ASSERT_TRUE(store::createTemplate(db, QStringLiteral("p")));
    ASSERT_EQ(DAO数据库::打开数据库(db, QStringLiteral("p")), 0);
    const int open = 新建文件记录(0, QStringLiteral("公开"), 3, QStringLiteral("暗号 1"));
    const int vault = 新建文件夹记录(0, QStringLiteral("保险箱 暗号"));
    const int card = 新建文件记录(vault, QStringLiteral("秘卡"), 3, QStringLiteral("暗号 2"));
    const int inner = 新建文件夹记录(vault, QStringLiteral("内层"));
    const int deep = 新建文件记录(inner, QStringLiteral("深卡"), 3, QStringLiteral("暗号 3"));
    // A damaged tree where a card stands as a folder: what lies under it is still under the lock.
    const int underCard = 新建文件记录(card, QStringLiteral("卡下"), 3, QStringLiteral("暗号 4"));
    // The locks are set only after all children exist; inner gets its own lock, so deep lies under
    // two.
    更新文件(vault, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
    更新文件(inner, QString(), 1, 文件夹密码散列(QStringLiteral("开门")));
    DAO数据库::关闭数据库();

    auto lines = [](std::initializer_list<int> l) {
        QString s;
        for (int id : l)
            s += QString::number(id) + u'\n';
        return s;
    };
    const QString vaultPw = QStringLiteral("--folder-password"), vaultSpec = QStringLiteral("%1=芝麻").arg(vault);
    const QString innerSpec = QStringLiteral("%1=开门").arg(inner);
    struct Case {
        QStringList extra;
        QString expected;
    } cases[] = {
        {{}, lines({vault, open})},
        {{QStringLiteral("--scan")}, lines({vault, open})},
        {{vaultPw, vaultSpec}, lines({vault, open, card, underCard})},
        {{vaultPw, innerSpec}, lines({vault, open})},
        {{vaultPw, vaultSpec, vaultPw, innerSpec}, lines({vault, open, card, deep, underCard})},
        {{QStringLiteral("--names-only"), vaultPw, vaultSpec}, lines({vault})},
    };
    // Traced: with no password only vault, found by its own name, and open appear; vault's
    // password adds card and underCard; deep also needs inner's; inner's alone adds nothing while
    // vault stays shut; --names-only keeps just vault.
    for (const Case &c : cases) {
        ToolRun r = tool(QStringList{QStringLiteral("search"), db, QStringLiteral("暗号")} + c.extra, QStringLiteral("p"));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out), c.expected) << c.extra.join(u' ').toStdString();
    }
    // A wrong password, or one for an entry that is no locked folder, is said, not taken as none.
    for (const QString &wrong : {QStringLiteral("%1=芝").arg(vault), QStringLiteral("%1=芝麻").arg(open)}) {
        // A wrong password for vault, or one given for the card open, must fail with code 1, print
        // nothing on stdout and say 密码不对 on stderr.
        ToolRun r = tool({QStringLiteral("search"), db, QStringLiteral("暗号"), vaultPw, wrong}, QStringLiteral("p"));
        EXPECT_EQ(r.code, 1) << wrong.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << wrong.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("密码不对"))) << r.err.toStdString();
    }
    // A non-numeric ID, an empty ID, or no '=' at all are usage errors with code 64.
    for (const QString &bad : {QStringLiteral("x=芝麻"), QStringLiteral("=芝麻"), QStringLiteral("12")})
        EXPECT_EQ(tool({QStringLiteral("search"), db, QStringLiteral("暗号"), vaultPw, bad}, QStringLiteral("p")).code, 64);
}

// Letters typed for a Chinese name find it by pinyin after the literal matches, and nothing under
// a lock whose password is not given.
TEST(Tool, SearchAddsPinyinHitsAfterTheLiteralOnesUnderTheSameLockRule)
{
    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.TX5"));
    ASSERT_TRUE(store::createTemplate(db, QStringLiteral("p")));
    ASSERT_EQ(DAO数据库::打开数据库(db, QStringLiteral("p")), 0);
    // literal matches "zs" as written; the other hits rest on pinyin initials: 张三 by its name, 中山
    // inside contact's 内容, and 周顺 and 曾顺 under the locked vault.
    const int literal = 新建文件记录(0, QStringLiteral("zs 笔记"), 3, QStringLiteral("随手"));
    const int name = 新建文件记录(0, QStringLiteral("张三"), 3, QStringLiteral("电话:1"));
    const int vault = 新建文件夹记录(0, QStringLiteral("保险箱"));
    const int hidden = 新建文件记录(vault, QStringLiteral("周顺"), 3, QStringLiteral("电话:2"));
    const int contact = 新建文件记录(0, QStringLiteral("名片"), 3, QStringLiteral("公司：中山\r\n"));
    const int hiddenLine = 新建文件记录(vault, QStringLiteral("名片"), 3, QStringLiteral("姓名：曾顺"));
    更新文件(vault, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
    DAO数据库::关闭数据库();

    auto lines = [](std::initializer_list<int> l) {
        QString s;
        for (int id : l)
            s += QString::number(id) + u'\n';
        return s;
    };
    const QString open = QStringLiteral("%1=芝麻").arg(vault);
    struct Case {
        QStringList args;
        QString expected;
    } cases[] = {
        {{QStringLiteral("zs")}, lines({literal, name, contact})},
        {{QStringLiteral("zs"), QStringLiteral("--no-pinyin")}, lines({literal})},
        {{QStringLiteral("zs"), QStringLiteral("--names-only")}, lines({literal, name})},
        {{QStringLiteral("zs"), QStringLiteral("--folder-password"), open}, lines({literal, name, hidden, contact, hiddenLine})},
        {{QStringLiteral("张s")}, lines({name})},
    };
    // --no-pinyin leaves only the literal hit; --names-only drops contact, whose hit lies in 内容;
    // the vault's password adds hidden and hiddenLine in creation order; "张s" mixes a character
    // and a letter and finds only 张三.
    for (const Case &c : cases) {
        ToolRun r = tool(QStringList{QStringLiteral("search"), db} + c.args, QStringLiteral("p"));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out), c.expected) << c.args.join(u' ').toStdString();
    }
    // A search with no query must mention --no-pinyin on stderr, so the usage text lists that
    // option.
    EXPECT_TRUE(tool({QStringLiteral("search"), db}, QStringLiteral("p")).err.contains("--no-pinyin"));
}

TEST(Tool, SearchThroughTheIndexAndTheScanAgreeAndCheckJudgesTheIndex)
{
    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.TX5"));
    ASSERT_TRUE(store::createTemplate(db, QStringLiteral("p")));
    ASSERT_EQ(DAO数据库::打开数据库(db, QStringLiteral("p")), 0);
    // Forty cards share seven names, 名0 to 名6, and hold 电话:i*37, so i = 3 gives 电话:111, matched by
    // both "电话:1" and "1?1".
    for (int i = 0; i < 40; ++i)
        新建文件记录(0, QStringLiteral("名%1").arg(i % 7), 3, QStringLiteral("电话:%1 Beijing 北京").arg(i * 37));
    DAO数据库::关闭数据库();

    ToolRun ok = tool({QStringLiteral("check"), db}, QStringLiteral("p"));
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains("search index: ok")) << ok.out.toStdString();
    for (const QString &text : {QStringLiteral("电话:1"), QStringLiteral("BEIJ"), QStringLiteral("名3"),
                                QStringLiteral("1?1"), QStringLiteral("北")}) {
        ToolRun viaIndex = tool({QStringLiteral("search"), db, text}, QStringLiteral("p"));
        ToolRun scan = tool({QStringLiteral("search"), db, text, QStringLiteral("--scan")}, QStringLiteral("p"));
        EXPECT_EQ(viaIndex.code, 0);
        // A non-empty scan keeps the comparison from passing on two empty outputs.
        EXPECT_FALSE(scan.out.isEmpty()) << text.toStdString();
        EXPECT_EQ(viaIndex.out, scan.out) << text.toStdString();
    }

    // One row left out of the index: a fault the check reports.
    {
        // Sends the full-text table's 'delete' command for row 5 with the text from
        // qjb_search_rows, so the row stays but its index entry goes; the block ends d before the
        // check runs.
        dao::Database d = dao::DBEngine::OpenDatabase(db, false, false, QStringLiteral(";pwd=p"));
        d.Execute(QStringLiteral("insert into qjb_search(qjb_search, rowid, 名称, 内容) "
                                 "select 'delete', ID, 名称, 内容 from qjb_search_rows where ID=5"));
    }
    ToolRun bad = tool({QStringLiteral("check"), db}, QStringLiteral("p"));
    EXPECT_NE(bad.code, 0);
    // The check must name the mismatch, not merely fail.
    EXPECT_TRUE(bad.out.contains("search index: the search index does not match")) << bad.out.toStdString();
}
