// Files made to harm or to be lost: CSV cells a spreadsheet would run as formulas, Markdown
// folders with links, pipes, devices and loops, and names that start with a dot.

#include "fresh_database.h"
#include "recording_ui.h"
#include "transfer/csv_export.h"
#include "transfer/csv_import.h"
#include "engine/dao_database.h"
#include "transfer/file_import.h"
#include "store/record_ops.h"
#include "store/template_db.h"
#include "transfer/page_export.h"
#include "transfer/transfer_files.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{

using transfer_test::kPw;

// Makes missing parent folders, and fails unless every byte was written.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Makes a symbolic link at at pointing to to. The target need not exist, which the dangling link
// below relies on. Names pass through encodeName to get the file system's bytes.
void link(const QString &to, const QString &at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0) << at.toStdString();
}

struct ToolResult {
    // -1 means the tool did not finish, was killed or crashed. out holds its standard output and
    // error together.
    int code = -1;
    QString out;
};
// The tool as a user runs it; a run that does not end within the time is killed and fails.
ToolResult runTool(const QStringList &args, int waitMs = 60000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool reads the database password from QJB_DB_PASSWORD; all other variables are
    // inherited.
    env.insert(QStringLiteral("QJB_DB_PASSWORD"), kPw);
    p.setProcessEnvironment(env);
    // Merged channels put error messages into out too, where the checks look for the skip counts.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QJBTOOL_PATH), args);
    // On timeout the process is killed and then waited for, so it does not outlive the test. The
    // pipe check below relies on this with a 10 s limit.
    if (!p.waitForFinished(waitMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("did not end")};
    }
    // A crash also gives -1, so only a normal exit reports the tool's own exit code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Each test gets a new database from transfer_test::FreshDatabase, which provides db(), dir and
// path.
class HostileFiles : public transfer_test::FreshDatabase
{
  protected:
    // Every live entry under top as "folder/path/name" -> content (folders with an empty one).
    QMap<QString, QString> tree(int top = 0)
    {
        QMap<QString, QString> out;
        std::function<void(int, const QString &)> walk = [&](int parent, const QString &prefix) {
            QList<std::tuple<int, QString, int, QString>> rows;
            dao::Recordset rs = db().OpenRecordset(
                QStringLiteral("select ID,名称,图标,内容 from 晴笺簿 where 目录ID=? and 删除=False"), {parent});
            for (; !rs.Eof(); rs.MoveNext())
                rows.append({rs.Fields(QStringLiteral("ID")).Value().toInt(),
                             rs.Fields(QStringLiteral("名称")).Value().toString().trimmed(),
                             rs.Fields(QStringLiteral("图标")).Value().toInt(),
                             rs.Fields(QStringLiteral("内容")).Value().toString().trimmed()});
            rs.Close();
            for (const auto &[id, name, icon, content] : rows) {
                // Folders (图标 below 2) map to an empty string and are walked into. Names and
                // contents are trimmed.
                out.insert(prefix + name, icon < 2 ? QString() : content);
                if (icon < 2)
                    walk(id, prefix + name + u'/');
            }
        };
        walk(top, QString());
        return out;
    }

    qjb::test::RecordingUi ui;
};

} // namespace

// A value starting with =, +, -, @, tab or CR gets a leading "'". A value holding double quotes or
// CR is then wrapped in quotes, with inner quotes doubled. A "'" typed before such a character
// gets one more, so "'=1" becomes "''=1", while "'plain", later characters and the empty value are
// left alone.
TEST(CsvFormulas, CellsASpreadsheetWouldRunAreWrittenAsText)
{
    const struct {
        QString value, written;
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x.example\",\"点我\")"),
         QStringLiteral("\"'=HYPERLINK(\"\"http://x.example\"\",\"\"点我\"\")\"")},
        {QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("'=cmd|' /C calc'!A0")},
        {QStringLiteral("+86 138"), QStringLiteral("'+86 138")},
        {QStringLiteral("-5"), QStringLiteral("'-5")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("\t=1"), QStringLiteral("'\t=1")},
        {QStringLiteral("\r=1"), QStringLiteral("\"'\r=1\"")},
        // A guard typed by the user is guarded in turn, so that reading it back keeps it.
        {QStringLiteral("'=1"), QStringLiteral("''=1")},
        {QStringLiteral("'plain"), QStringLiteral("'plain")},
        {QStringLiteral("a=1"), QStringLiteral("a=1")},
        {QStringLiteral("电话 -1"), QStringLiteral("电话 -1")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(transfer::csvField(c.value), c.written) << c.value.toStdString();
}

TEST_F(HostileFiles, CsvFormulasRoundTripAndOnlyTheGuardIsTakenOff)
{
    const int box = 新建文件夹记录(0, QStringLiteral("=公式夹"));
    // Folder and card names start with = and ', so names are guarded just as contents are.
    新建文件记录(box, QStringLiteral("=1+1"), 2,
                 QStringLiteral("电话:+86 138\r\n=HYPERLINK(\"http://x.example\",\"点我\")\r\n-减号\r\n@某人\r\n'=引号"));
    新建文件记录(box, QStringLiteral("'-已有引号"), 2, QStringLiteral("'普通"));
    const QMap<QString, QString> before = tree(box);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(transfer::exportCsv(db(), out, {}).ok);
    const transfer::CsvTable table = transfer::parseCsv(QString::fromUtf8(out.data()).mid(1));
    ASSERT_TRUE(table.ok);
    // No exported cell, header included, may start with a character that a spreadsheet would run.
    for (const transfer::CsvRow &row : table.rows)
        for (const QString &cell : row.cells)
            EXPECT_FALSE(!cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front())) << cell.toStdString();

    const int back = 新建文件夹记录(0, QStringLiteral("回来"));
    // The import takes one guard off each guarded cell. "''=引号" comes back as "'=引号", so the
    // card's text matches what was saved.
    const transfer::ImportResult r = transfer::importCsv(db(), out.data(), back);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QMap<QString, QString> expected;
    for (auto it = before.begin(); it != before.end(); ++it)
        expected.insert(QStringLiteral("=公式夹/") + it.key(), it.value());
    expected.insert(QStringLiteral("=公式夹"), QString());
    QMap<QString, QString> got = tree(back);
    // The card's text comes back as it was, guards and all.
    EXPECT_EQ(got.keys(), expected.keys());
    EXPECT_EQ(got.value(QStringLiteral("=公式夹/=1+1")),
              QStringLiteral("电话:+86 138\r\n=HYPERLINK(\"http://x.example\",\"点我\")\r\n-减号\r\n@某人\r\n'=引号"));
    EXPECT_EQ(got.value(QStringLiteral("=公式夹/'-已有引号")), QStringLiteral("'普通"));

    // A table from elsewhere: only a guard before what a spreadsheet would run is taken off.
    const QByteArray other = "名称,附言\r\n'=甲,'+1\r\n乙,'说明\r\n丙,'\r\n丁,''=2\r\n";
    const int elsewhere = 新建文件夹记录(0, QStringLiteral("别处"));
    ASSERT_TRUE(transfer::importCsv(db(), other, elsewhere).ok);
    EXPECT_EQ(tree(elsewhere), (QMap<QString, QString>{{QStringLiteral("=甲"), QStringLiteral("附言:+1")},
                                                       {QStringLiteral("乙"), QStringLiteral("附言:'说明")},
                                                       {QStringLiteral("丙"), QStringLiteral("附言:'")},
                                                       {QStringLiteral("丁"), QStringLiteral("附言:'=2")}}));
}

TEST_F(HostileFiles, MarkdownImportReadsOnlyFilesAndFoldersInsideAndCountsTheRest)
{
    // The outside folder holds SECRET files that must never be read through links. 树 gets four
    // links (to a file, to the outside folder, ".." from 子, and one to nothing), a FIFO, two dot
    // names and a PNG.
    const QString outside = dir.filePath(QStringLiteral("别处"));
    writeFile(outside + QStringLiteral("/secret.md"), "# 机密\n\nSECRET-SHADOW\n");
    writeFile(outside + QStringLiteral("/sub/x.md"), "# 外面\n\nSECRET-OUTSIDE\n");
    const QString top = dir.filePath(QStringLiteral("树"));
    writeFile(top + QStringLiteral("/a.md"), "# 甲\n\n内容\n");
    writeFile(top + QStringLiteral("/子/b.md"), "# 乙\n\n内容\n");
    writeFile(top + QStringLiteral("/.hidden.md"), "# 藏\n");
    writeFile(top + QStringLiteral("/.git/c.md"), "# 藏二\n");
    writeFile(top + QStringLiteral("/pic.png"), "\x89PNG");
    link(outside + QStringLiteral("/secret.md"), top + QStringLiteral("/link.md"));
    link(outside, top + QStringLiteral("/linkdir"));
    link(QStringLiteral(".."), top + QStringLiteral("/子/up"));
    link(top + QStringLiteral("/nowhere.md"), top + QStringLiteral("/dangling.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(top + QStringLiteral("/pipe.md")).constData(), 0600), 0);
    // A device only where this may make one.
    const bool device =
        ::mknod(QFile::encodeName(top + QStringLiteral("/null.md")).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    const transfer::FileImportResult r = transfer::importFile(db(), top, {0, QStringLiteral("树"), false});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(tree(r.folderId), (QMap<QString, QString>{{QStringLiteral("甲"), QStringLiteral("内容")},
                                                        {QStringLiteral("子"), QString()},
                                                        {QStringLiteral("子/乙"), QStringLiteral("内容")}}));
    // The count is 3: cards 甲 and 乙 and folder 子. importedMessage counts what was skipped, by
    // kind.
    EXPECT_EQ(r.entries, 3);
    const QString told = transfer::importedMessage(r, QStringLiteral("树"));
    for (const QString &part : {QStringLiteral("4 个链接"), QStringLiteral("%1 个管道或设备").arg(device ? 2 : 1),
                                QStringLiteral("2 个隐藏的文件或文件夹"), QStringLiteral("1 个不是 Markdown 的文件")})
        EXPECT_TRUE(told.contains(part)) << told.toStdString();

    // The tool tells the same; a pipe chosen as the file to read is refused, not waited on.
    DAO数据库::关闭数据库();
    const ToolResult t = runTool({QStringLiteral("import"), top, path});
    EXPECT_EQ(t.code, 0) << t.out.toStdString();
    EXPECT_TRUE(t.out.contains(QStringLiteral("4 links"))) << t.out.toStdString();
    // Opening a FIFO to read would wait for a writer. The 10 s limit turns a hang into -1 instead
    // of stalling the test, and exit code 1 is expected.
    const ToolResult pipe = runTool({QStringLiteral("import"), top + QStringLiteral("/pipe.md"), path}, 10000);
    EXPECT_EQ(pipe.code, 1) << pipe.out.toStdString();
    ASSERT_EQ(DAO数据库::打开数据库(path, kPw), 0);
    // Reading the whole database checks both imports at once: no content anywhere may hold SECRET
    // text from outside.
    const QMap<QString, QString> all = tree();
    for (const QString &content : all)
        EXPECT_FALSE(content.contains(QStringLiteral("SECRET"))) << content.toStdString();
    EXPECT_EQ(all.size(), 7) << "树 with its three entries, and the tool's three at the top";
}

TEST_F(HostileFiles, AFolderThatLoopsBackIsSkippedAndCounted)
{
    const QString top = dir.filePath(QStringLiteral("树"));
    writeFile(top + QStringLiteral("/a.md"), "# 甲\n");
    const QString again = top + QStringLiteral("/子/again");
    ASSERT_TRUE(QDir().mkpath(again));
    // A bind mount of 树 onto its own 子/again makes the folder contain itself. Without the right to
    // mount, the test is skipped.
    if (::mount(QFile::encodeName(top).constData(), QFile::encodeName(again).constData(), nullptr, MS_BIND,
                nullptr) != 0)
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    // The destructor detaches the mount however the test ends, an ASSERT's early return included,
    // so no mount outlives the test.
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(again)};

    const transfer::FileImportResult r = transfer::importFile(db(), top, {0, QStringLiteral("树"), false});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // QMap sorts keys by UTF-16 code, so 子 (U+5B50) comes before 甲 (U+7532). again adds nothing to
    // the tree and is only counted in the message.
    EXPECT_EQ(tree(r.folderId).keys(), (QStringList{QStringLiteral("子"), QStringLiteral("甲")}));
    EXPECT_TRUE(transfer::importedMessage(r, QStringLiteral("树")).contains(QStringLiteral("1 个套回上层的文件夹")));
}

TEST_F(HostileFiles, NamesStartingWithADotSurviveMarkdown)
{
    // As file names, these card names would be hidden, point upward or lie in another folder. The
    // export must write no name starting with "." at any depth.
    新建文件记录(0, QStringLiteral(".hidden"), 2, QStringLiteral("甲"));
    新建文件记录(0, QStringLiteral("../x"), 2, QStringLiteral("乙"));
    新建文件记录(0, QStringLiteral(".."), 2, QStringLiteral("丙"));
    const int folder = 新建文件夹记录(0, QStringLiteral(".配置"));
    新建文件记录(folder, QStringLiteral("卡"), 2, QStringLiteral("丁"));
    const QString out = dir.filePath(QStringLiteral("笔记"));
    ASSERT_TRUE(transfer::exportMarkdown(db(), out, {}).ok);
    // The Hidden and System flags make the iterator list dot entries too, so any such entry would
    // be seen.
    QDirIterator it(out, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
    }
    const transfer::FileImportResult r = transfer::importFile(db(), out, {0, QStringLiteral("笔记"), false});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Cards keep their names through their headings; a folder has only its file name.
    EXPECT_EQ(tree(r.folderId), (QMap<QString, QString>{{QStringLiteral(".hidden"), QStringLiteral("甲")},
                                                        {QStringLiteral("../x"), QStringLiteral("乙")},
                                                        {QStringLiteral(".."), QStringLiteral("丙")},
                                                        {QStringLiteral("_配置"), QString()},
                                                        {QStringLiteral("_配置/卡"), QStringLiteral("丁")}}));
    // Nothing was skipped as hidden, so the message has no hidden count.
    EXPECT_FALSE(transfer::importedMessage(r, QStringLiteral("笔记")).contains(QStringLiteral("隐藏")));
}
