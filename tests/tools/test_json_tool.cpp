// qjbtool export --format json and qjbtool import: the round trip and damaged files.

#include "platform/cp936.h"
#include "recording_ui.h"
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include "tool_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMultiMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The password of every database that this file creates and of every tool run it makes.
const QString kPw = QStringLiteral("库密码");

// Unlike the backup tests, stdout stays as raw bytes, because several tests write it back to a
// file or compare it byte for byte.
struct ToolOutput {
    int code;
    QByteArray out;
    QString err;
};

ToolOutput qjbtool(const QStringList &args)
{
    const ToolRun r = runTool(args, kPw);
    return {r.code, r.out, QString::fromUtf8(r.err)};
}

// Splits JSON-lines text into objects and skips empty lines, such as the one after the final line
// break. A line that does not parse gives an empty object, not an error.
QList<QJsonObject> lines(const QByteArray &text)
{
    QList<QJsonObject> out;
    for (const QByteArray &l : text.split('\n'))
        if (!l.isEmpty())
            out << QJsonDocument::fromJson(l).object();
    return out;
}

// The export with the entries' numbers replaced by their place in the file, so that two
// databases holding the same tree under other numbers give the same text.
QStringList canonical(const QByteArray &text, QString *home = nullptr)
{
    // place maps each entry's ID to its 1-based order of appearance. For example, entries with IDs
    // 40, 41 and 57 become 1, 2 and 3, and a 目录ID of 41 becomes 2.
    QMap<qint64, int> place;
    QStringList out;
    for (QJsonObject o : lines(text)) {
        if (o[QStringLiteral("类")] == QStringLiteral("条目")) {
            const qint64 id = o[QStringLiteral("ID")].toInteger();
            // The size is read before the insert, so the first entry gets 1.
            place.insert(id, int(place.size()) + 1);
            o[QStringLiteral("ID")] = place.value(id);
            // A parent not yet seen, and the root's 0, both map to 0. The mapping therefore holds
            // only while every folder comes before its children, as the export's tree order gives.
            o[QStringLiteral("目录ID")] = place.value(o[QStringLiteral("目录ID")].toInteger(), 0);
        }
        // The 主页 setting holds an entry ID as text in 内容. That ID is turned into its place and
        // handed back through home, and the line is dropped so that the comparison does not depend
        // on the raw number. Without home, the line stays in with its raw ID.
        if (o[QStringLiteral("名称")] == QStringLiteral("主页") && home) {
            *home = QString::number(place.value(o[QStringLiteral("内容")].toString().toLongLong()));
            continue;
        }
        out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    return out;
}

// Counts every row of 晴笺簿: folders, cards and rows marked deleted alike. It returns -1 when the
// database will not open.
int rows(const QString &db)
{
    if (DAO数据库::打开数据库(db, kPw) != 0)
        return -1;
    dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select count(*) as n from 晴笺簿"));
    const int n = rs.Fields(QStringLiteral("n")).Value().toInt();
    rs.Close();
    DAO数据库::关闭数据库();
    return n;
}

class JsonTool : public ::testing::Test
{
  protected:
    // The source gets a small tree: 朋友/同学/张三 (the home card, whose content has CR LF breaks, curly
    // quotes and a tab), 朋友/空的 with empty content, 删掉的 at the root marked deleted, and the locked
    // folder 私密 holding 秘密卡. It also gets two settings. The target stays an empty template.
    void SetUp() override
    {
        source = dir.filePath(QStringLiteral("源.TX5"));
        target = dir.filePath(QStringLiteral("目标.TX5"));
        ASSERT_TRUE(store::createTemplate(source, kPw));
        ASSERT_TRUE(store::createTemplate(target, kPw));
        ASSERT_EQ(DAO数据库::打开数据库(source, kPw), 0);
        const int friends = 新建文件夹记录(0, QStringLiteral("朋友"));
        const int inner = 新建文件夹记录(friends, QStringLiteral("同学"));
        home = 新建文件记录(inner, QStringLiteral("张三"), 3,
                            QStringLiteral("电话:123\r\n手机:13800000000\r\n“引号”\t制表"));
        新建文件记录(friends, QStringLiteral("空的"), 2, QString());
        const int gone = 新建文件记录(0, QStringLiteral("删掉的"), 5, QStringLiteral("地址:某处"));
        // The deleted flag is set by plain SQL, so the row stays in the table, and the export has
        // to carry it with the flag set.
        DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {gone});
        locked = 新建文件夹记录(0, QStringLiteral("私密"));
        // The locked folder is the only one given 图标 1 here; the round-trip test later finds its
        // copy in the target by that value.
        更新文件(locked, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
        新建文件记录(locked, QStringLiteral("秘密卡"), 2, QStringLiteral("不该出现"));
        写设置(QStringLiteral("主页"), QString::number(home));
        写自定项(QStringLiteral("微信:"), QStringLiteral("电话"), 255, 65280);
        DAO数据库::关闭数据库();
    }

    // Declared before the paths, so it already exists when SetUp builds them. All files go away
    // with it when the fixture ends.
    QTemporaryDir dir;
    QString source, target;
    // IDs in the source that tests pass as ID=password in --folder-password and compare against
    // the 主页 setting.
    int home = 0, locked = 0;
    qjb::test::RecordingUi ui;
};

} // namespace

TEST_F(JsonTool, ExportThenImportGivesTheSameTree)
{
    // The folder's password is given, so the locked card's text is in the export. Entries marked
    // deleted are in it as well.
    const ToolOutput first =
        qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("json"),
                 QStringLiteral("--folder-password"), QStringLiteral("%1=芝麻").arg(locked)});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("不该出现"));
    EXPECT_TRUE(first.out.contains("删掉的")) << "entries marked deleted are kept too";
    // Import takes a path, so the export's bytes go to a file first.
    const QString file = dir.filePath(QStringLiteral("树.jsonl"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(first.out);
    f.close();

    // --with-settings brings the 主页 setting across, so the home card's new ID can be checked at
    // the end.
    const ToolOutput in = qjbtool({QStringLiteral("import"), file, target, QStringLiteral("--with-settings")});
    ASSERT_EQ(in.code, 0) << in.err.toStdString();
    // The lock came along: without its password the folder is left out of the new database's export.
    const ToolOutput again =
        qjbtool({QStringLiteral("export"), target, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(again.code, 0);
    // A plain export of the target leaves the imported locked folder out and counts it on stderr.
    // This shows the lock itself was imported.
    EXPECT_TRUE(again.err.contains(QStringLiteral("1 locked folders left out"))) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains("不该出现"));

    // With it, under the folder's new number, everything is as it was.
    qint64 newLocked = 0;
    // The imported folder has a new ID in the target. It is read as the first row with 图标=1.
    ASSERT_EQ(DAO数据库::打开数据库(target, kPw), 0);
    {
        // The braces destroy the recordset before 关闭数据库 runs.
        dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select ID from 晴笺簿 where 图标=1"));
        newLocked = rs.Fields(QStringLiteral("ID")).Value().toLongLong();
    }
    DAO数据库::关闭数据库();
    const ToolOutput full =
        qjbtool({QStringLiteral("export"), target, QStringLiteral("--format"), QStringLiteral("json"),
                 QStringLiteral("--folder-password"), QStringLiteral("%1=芝麻").arg(newLocked)});
    ASSERT_EQ(full.code, 0);
    QString homeBefore, homeAfter;
    // The IDs differ between the two databases, so only the canonical forms, numbered by place,
    // can be equal.
    EXPECT_EQ(canonical(full.out, &homeAfter), canonical(first.out, &homeBefore));
    EXPECT_EQ(homeAfter, homeBefore) << "the home card follows its new number";
    // "0" would mean the 主页 ID matched no entry seen before it. Both sides would then agree
    // without the home card having been carried.
    EXPECT_NE(homeBefore, QStringLiteral("0"));
}

TEST_F(JsonTool, TheTreeThePlainExportPrintsImportsBackButNeverALockedFolder)
{
    // With and without the locked folder's password: a tree has no lock to put back, so its
    // folder never comes in, and its cards never in the clear.
    for (const bool withPassword : {false, true}) {
        SCOPED_TRACE(withPassword ? "with the password" : "without it");
        // No --format is given, so this is the plain tree print.
        QStringList args{QStringLiteral("export"), source};
        if (withPassword)
            args << QStringLiteral("--folder-password") << QStringLiteral("%1=芝麻").arg(locked);
        const ToolOutput tree = qjbtool(args);
        ASSERT_EQ(tree.code, 0) << tree.err.toStdString();
        // The locked card's text appears exactly when the password is given.
        ASSERT_EQ(tree.out.contains("不该出现"), withPassword);
        const QString file = dir.filePath(QStringLiteral("树.json"));
        QFile f(file);
        // Truncate matters on the second pass, which overwrites the first pass's file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(tree.out);
        f.close();
        const int before = rows(target);
        const ToolOutput in = qjbtool({QStringLiteral("import"), file, target});
        ASSERT_EQ(in.code, 0) << in.err.toStdString();
        // Import still succeeds with code 0. On stdout it reports that the locked folder could not
        // be imported.
        EXPECT_TRUE(QString::fromUtf8(in.out).contains(QStringLiteral("1 项未能导入：加锁的文件夹“私密”")))
            << in.out.toStdString();
        EXPECT_EQ(rows(target), before + 5) << "朋友, 同学, 张三, 空的 and 删掉的";
        ASSERT_EQ(DAO数据库::打开数据库(target, kPw), 0);
        // Joining on the parent 同学 and ordering by ID descending picks the 张三 made by this pass,
        // because the first pass already made one.
        dao::Recordset rs = DAO数据库::db().OpenRecordset(
            QStringLiteral("select c.内容 as 内容, c.删除 as 删除 from 晴笺簿 c join 晴笺簿 p on c.目录ID=p.ID "
                           "where c.名称='张三' and p.名称='同学' order by c.ID desc"));
        const QString got = rs.Fields(QStringLiteral("内容")).Value().toString();
        rs.Close();
        dao::Recordset gone = DAO数据库::db().OpenRecordset(
            QStringLiteral("select count(*) as n from 晴笺簿 where 名称='删掉的' and 删除<>0"));
        // At least 1, because each pass adds its own copy of 删掉的, and the flag must survive each
        // import.
        EXPECT_GE(gone.Fields(QStringLiteral("n")).Value().toInt(), 1) << "marked deleted as it was";
        gone.Close();
        dao::Recordset secret = DAO数据库::db().OpenRecordset(
            QStringLiteral("select count(*) as n from 晴笺簿 where 名称 in ('私密','秘密卡') or 内容 like '%不该出现%'"));
        // No row may carry the locked folder or its card, even on the pass that had the password.
        EXPECT_EQ(secret.Fields(QStringLiteral("n")).Value().toInt(), 0);
        secret.Close();
        DAO数据库::关闭数据库();
        ASSERT_EQ(DAO数据库::打开数据库(source, kPw), 0);
        // Compared with the source's stored value, so the CR LF breaks, the quotes and the tab
        // must all come back unchanged.
        dao::Recordset was =
            DAO数据库::db().OpenRecordset(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {home});
        EXPECT_EQ(got, was.Fields(QStringLiteral("内容")).Value().toString());
        EXPECT_TRUE(got.startsWith(QStringLiteral("电话:123\r\n手机:13800000000\r\n")));
        was.Close();
        DAO数据库::关闭数据库();
    }
}

TEST_F(JsonTool, TheLosslessExportIsJsonLinesNamedJsonl)
{
    const QString file = dir.filePath(QStringLiteral("全部"));
    // The lossless export is written with --output to a .jsonl name, not to stdout.
    const ToolOutput r = qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"),
                                  QStringLiteral("jsonl"), QStringLiteral("--output"), file + QStringLiteral(".jsonl")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QProcess py;
    // Python's json module parses each line as its own document. The run fails if any line is not
    // complete JSON, and python3 must be on PATH.
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import json,sys; print(len([json.loads(l) for l in open(sys.argv[1], encoding='utf-8')]))"),
              file + QStringLiteral(".jsonl")});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_GT(py.readAllStandardOutput().trimmed().toInt(), 5);
    // The same file must import back without error.
    const ToolOutput in = qjbtool({QStringLiteral("import"), file + QStringLiteral(".jsonl"), target});
    EXPECT_EQ(in.code, 0) << in.err.toStdString();
}

TEST_F(JsonTool, ALockedFolderWithoutItsPasswordIsLeftOutAndCounted)
{
    const ToolOutput r =
        qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.code, 0);
    EXPECT_FALSE(r.out.contains("不该出现"));
    // Without the password, neither the card's text nor the folder's own name may appear.
    EXPECT_FALSE(r.out.contains("私密"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 locked folders left out"))) << r.err.toStdString();
    const ToolOutput wrong =
        qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("json"),
                 QStringLiteral("--folder-password"), QStringLiteral("%1=不对").arg(locked)});
    // A wrong password hides the card's text just as no password does.
    EXPECT_FALSE(wrong.out.contains("不该出现"));
    // An unknown format is expected to exit with 64.
    EXPECT_EQ(qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("xml")}).code, 64);
}

TEST_F(JsonTool, OneEntryAloneAndNeverFromUnderAClosedLock)
{
    ASSERT_EQ(DAO数据库::打开数据库(source, kPw), 0);
    // A card inside the locked folder. --folder with its ID asks for this one entry only.
    const int hidden = 新建文件记录(locked, QStringLiteral("锁里的卡"), 2, QStringLiteral("电话:4321"));
    DAO数据库::关闭数据库();
    struct Case {
        const char *format;
        const char *password; // of the locked folder; none when empty
        bool shown;
    } cases[] = {{"json", "", false}, {"csv", "", false}, {"html", "", false}, {"json", "芝麻", true},
                 {"vcf", "芝麻", true}, {"csv", "不对", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.password);
        QStringList args{QStringLiteral("export"), source, QStringLiteral("--format"), QString::fromUtf8(c.format),
                         QStringLiteral("--folder"), QString::number(hidden)};
        // An empty password string adds no --folder-password option at all.
        if (*c.password)
            args << QStringLiteral("--folder-password") << QStringLiteral("%1=%2").arg(locked).arg(QString::fromUtf8(c.password));
        const ToolOutput r = qjbtool(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // "4321" is the hidden card's phone number, so its presence tells whether the card came
        // out.
        EXPECT_EQ(r.out.contains("4321"), c.shown);
        EXPECT_FALSE(r.out.contains("张三")) << "only the entry named";
        // The left-out count is printed exactly when the card is hidden.
        EXPECT_EQ(r.err.contains(QStringLiteral("1 locked folders left out")), !c.shown) << r.err.toStdString();
    }
}

TEST_F(JsonTool, ADamagedFileImportsNothingAndNamesTheLine)
{
    const ToolOutput good =
        qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(good.code, 0);
    // The export ends with a line break, so the split's last element is empty; line N of the file
    // is original[N-1].
    const QList<QByteArray> original = good.out.split('\n');
    // Entries are lines 2.. in tree order: 朋友, 同学, 张三, 空的, 删掉的.
    auto with = [&](int lineNo, const QByteArray &text) {
        QList<QByteArray> l = original;
        l[lineNo - 1] = text;
        return l.join('\n');
    };
    auto without = [&](int lineNo) {
        QList<QByteArray> l = original;
        l.removeAt(lineNo - 1);
        return l.join('\n');
    };
    // For example, the text "a\nb\nc\n" splits into four parts, and endLine is 3, the last line
    // that has text.
    const int endLine = int(original.size()) - 1; // the text ends with a line break
    struct Case {
        const char *what;
        QByteArray text;
        int line;
    } cases[] = {
        {"broken JSON", with(3, "{\"类\":\"条目\",\"ID\":"), 3},
        {"cut short", original.mid(0, 4).join('\n'), 4},
        {"an entry lost", without(4), endLine - 1},
        {"a field the table lacks", with(2, original[1].left(original[1].size() - 1) + ",\"颜色\":1}"), 2},
        {"a folder that comes later", without(2), 2},
        {"not our file", with(1, "{\"hello\":1}"), 1},
        {"a list for a value", with(5, original[4].left(original[4].size() - 1) + ",\"内容\":[1]}"), 5},
    };
    // Counted once. Every case must leave the count unchanged, so a damaged file adds no rows at
    // all, not even the lines before the fault.
    const int before = rows(target);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("坏.jsonl"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        const ToolOutput r = qjbtool({QStringLiteral("import"), file, target});
        EXPECT_EQ(r.code, 1);
        // The error names the line in the form 第 N 行.
        EXPECT_TRUE(r.err.contains(QStringLiteral("第 %1 行").arg(c.line))) << r.err.toStdString();
        EXPECT_EQ(rows(target), before);
    }
}

TEST_F(JsonTool, ImportIntoAFolderAndOnlyIntoAnOpenOne)
{
    const QString file = dir.filePath(QStringLiteral("树.jsonl"));
    ASSERT_EQ(qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("json"),
                       QStringLiteral("--output"), file})
                  .code,
              0);
    ASSERT_EQ(DAO数据库::打开数据库(target, kPw), 0);
    // An open folder to import into, and a locked one that the import must refuse.
    const int into = 新建文件夹记录(0, QStringLiteral("导入"));
    const int closed = 新建文件夹记录(0, QStringLiteral("锁着"));
    更新文件(closed, QString(), 1, 文件夹密码散列(QStringLiteral("x")));
    DAO数据库::关闭数据库();
    const int before = rows(target);

    // Importing under a locked folder fails with code 1 and adds no row.
    EXPECT_EQ(
        qjbtool({QStringLiteral("import"), file, target, QStringLiteral("--folder"), QString::number(closed)}).code, 1);
    EXPECT_EQ(rows(target), before);
    const ToolOutput r =
        qjbtool({QStringLiteral("import"), file, target, QStringLiteral("--folder"), QString::number(into)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Five rows: 朋友, 同学, 张三, 空的 and 删掉的, with the locked folder left out.
    EXPECT_EQ(rows(target), before + 5);
    ASSERT_EQ(DAO数据库::打开数据库(target, kPw), 0);
    // The tree's top-level entries, 朋友 and 删掉的, now hang under the chosen folder instead of the
    // root.
    dao::Recordset rs = DAO数据库::db().OpenRecordset(
        QStringLiteral("select count(*) as n from 晴笺簿 where 目录ID=? and 名称 in ('朋友','删掉的')"), {into});
    EXPECT_EQ(rs.Fields(QStringLiteral("n")).Value().toInt(), 2);
    rs.Close();
    // Without --with-settings the target's own settings stay.
    EXPECT_NE(读设置(QStringLiteral("主页")).trimmed(), QString::number(home));
    DAO数据库::关闭数据库();
}

TEST_F(JsonTool, CsvOpensInPythonsReaderWithAColumnPerLabel)
{
    ASSERT_EQ(DAO数据库::打开数据库(source, kPw), 0);
    // This card tests CSV quoting and label handling: its name has a comma and quotes, 电话 appears
    // twice, a URL holds a comma, and a note has quotes.
    新建文件记录(0, QStringLiteral("李四, \"小李\""), 2,
                 QStringLiteral("电话:1\r\n电话:2\r\nhttp://例子.com/a,b\r\n多行\"备注\""));
    DAO数据库::关闭数据库();
    const QString file = dir.filePath(QStringLiteral("卡片.csv"));
    const ToolOutput r = qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("csv"),
                                  QStringLiteral("--output"), file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 locked folders left out"))) << r.err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file has to start with the UTF-8 byte-order mark; Python's utf-8-sig codec removes it
    // before parsing.
    EXPECT_TRUE(f.read(3) == QByteArray("\xEF\xBB\xBF")) << "a byte-order mark first";
    f.close();

    QProcess py;
    py.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', "
                        "newline=''))), ensure_ascii=False))"),
         file});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonArray table = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    ASSERT_EQ(table.size(), 4) << "the head and three cards: not the deleted one, nor the locked one";
    QStringList head;
    for (const QJsonValue &v : table[0].toArray())
        head << v.toString();
    // The label columns come from the labels the cards use, each written with its colon. Anything
    // else goes to 其它, followed by the date and the full original text.
    EXPECT_EQ(head, (QStringList{QStringLiteral("文件夹"), QStringLiteral("名称"), QStringLiteral("电话:"),
                                 QStringLiteral("手机:"), QStringLiteral("http://"), QStringLiteral("其它"),
                                 QStringLiteral("修改日期"), QStringLiteral("原文")}));
    QMap<QString, QJsonArray> byName;
    for (int i = 1; i < table.size(); ++i)
        byName.insert(table[i].toArray()[1].toString(), table[i].toArray());
    const QJsonArray zhang = byName.value(QStringLiteral("张三"));
    ASSERT_EQ(zhang.size(), head.size());
    EXPECT_EQ(zhang[0].toString(), QStringLiteral("朋友/同学"));
    // The label is stripped from the value: "电话:123" fills the 电话: column with "123".
    EXPECT_EQ(zhang[2].toString(), QStringLiteral("123"));
    EXPECT_EQ(zhang[3].toString(), QStringLiteral("13800000000"));
    // A line that matches no label goes to 其它 unchanged, with its quotes and tab.
    EXPECT_EQ(zhang[5].toString(), QStringLiteral("“引号”\t制表"));
    const QJsonArray li = byName.value(QStringLiteral("李四, \"小李\""));
    ASSERT_EQ(li.size(), head.size());
    // The two 电话 lines share one cell, joined by a line break: "1\n2".
    EXPECT_EQ(li[2].toString(), QStringLiteral("1\n2"));
    EXPECT_EQ(li[4].toString(), QStringLiteral("例子.com/a,b")) << "the longest label wins over http:";
    EXPECT_EQ(li[5].toString(), QStringLiteral("多行\"备注\""));
}

namespace
{

// A small reference reading of vCard text: cards of (property with its parameters, value).
QList<QMultiMap<QString, QString>> readVcards(QByteArray text)
{
    // Only CR LF followed by a single space counts as a fold and is removed.
    text.replace("\r\n ", ""); // unfolded
    QList<QMultiMap<QString, QString>> cards;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(u'\r');
        if (line.isEmpty())
            continue;
        // Each BEGIN line starts a new card. Lines before the first one are read but dropped,
        // because there is no card yet to hold them.
        if (line == QStringLiteral("BEGIN:VCARD")) {
            cards.append(QMultiMap<QString, QString>());
            continue;
        }
        // The key is everything before the first colon, parameters included, such as
        // "TEL;VALUE=text;TYPE=voice". The value is everything after it.
        const int colon = int(line.indexOf(u':'));
        QString value = line.mid(colon + 1), plain;
        for (int i = 0; i < value.size(); ++i) {
            // A backslash before n or N becomes a line break. Before any other character it is
            // dropped and that character kept, so "\," reads as ",".
            if (value[i] == u'\\' && i + 1 < value.size()) {
                const QChar n = value[++i];
                plain += n == u'n' || n == u'N' ? QChar(u'\n') : n;
            } else {
                plain += value[i];
            }
        }
        if (!cards.isEmpty())
            cards.back().insert(line.left(colon), plain);
    }
    return cards;
}

} // namespace

TEST_F(JsonTool, VcardHoldsEveryContactKindAndNotesTheRest)
{
    ASSERT_EQ(DAO数据库::打开数据库(source, kPw), 0);
    // The first card has one line of each contact kind. Its note is padded with 60 CJK characters
    // (180 bytes in UTF-8), so its line has to be folded.
    新建文件记录(0, QStringLiteral("王五; 经理"), 2,
                 QStringLiteral("电话:010-1\r\n手机:139\r\n传真:010-2\r\n邮件:w@example.com\r\n网址:http://例子.cn\r\n"
                                "QQ:12345\r\n地址：北京市, 某路1号\r\n邮编：100000\r\n一行很长的备注") +
                     QString(60, u'长'));
    // A card with no contact line, which the export must leave out of the vCard file.
    新建文件记录(0, QStringLiteral("只是笔记"), 2, QStringLiteral("没有联系方式"));
    DAO数据库::关闭数据库();
    const ToolOutput r = qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("vcf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (const QByteArray &l : r.out.split('\n'))
        EXPECT_LE(l.size(), 76) << "folded at 75 bytes and the CR";
    const QList<QMultiMap<QString, QString>> cards = readVcards(r.out);
    ASSERT_EQ(cards.size(), 2) << "张三 and 王五; the note without a contact field is no contact";
    // The test does not fix the order of the two cards, so 王五 is picked by its FN.
    const auto wang = cards[1].value(QStringLiteral("FN")) == QStringLiteral("王五; 经理") ? cards[1] : cards[0];
    EXPECT_EQ(wang.value(QStringLiteral("FN")), QStringLiteral("王五; 经理"));
    EXPECT_EQ(wang.value(QStringLiteral("VERSION")), QStringLiteral("4.0"));
    EXPECT_EQ(wang.value(QStringLiteral("TEL;VALUE=text;TYPE=voice")), QStringLiteral("010-1"));
    EXPECT_EQ(wang.value(QStringLiteral("TEL;VALUE=text;TYPE=cell")), QStringLiteral("139"));
    EXPECT_EQ(wang.value(QStringLiteral("TEL;VALUE=text;TYPE=fax")), QStringLiteral("010-2"));
    EXPECT_EQ(wang.value(QStringLiteral("EMAIL")), QStringLiteral("w@example.com"));
    EXPECT_EQ(wang.value(QStringLiteral("URL")), QStringLiteral("http://例子.cn"));
    // A QQ line becomes an IMPP property with the x-qq: scheme.
    EXPECT_EQ(wang.value(QStringLiteral("IMPP;X-SERVICE-TYPE=QQ")), QStringLiteral("x-qq:12345"));
    // The full-width colon after 地址 marks an address. It fills the street part of ADR, and the
    // comma survives because the reader unescapes "\,".
    EXPECT_EQ(wang.value(QStringLiteral("ADR")), QStringLiteral(";;北京市, 某路1号;;;;"));
    // Lines of no contact kind go to NOTE, joined by line breaks.
    EXPECT_EQ(wang.value(QStringLiteral("NOTE")), QStringLiteral("邮编：100000\n一行很长的备注") + QString(60, u'长'));
}

namespace
{

// Maps each row with 图标 of 2 or more from its trimmed name to its trimmed content. For a name that
// appears twice, the row read last wins; the map is empty if the database will not open.
QMap<QString, QString> cardsIn(const QString &db)
{
    QMap<QString, QString> out;
    if (DAO数据库::打开数据库(db, kPw) != 0)
        return out;
    dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select 名称,内容 from 晴笺簿 where 图标>=2"));
    for (; !rs.Eof(); rs.MoveNext())
        out.insert(rs.Fields(QStringLiteral("名称")).Value().toString().trimmed(),
                   rs.Fields(QStringLiteral("内容")).Value().toString().trimmed());
    rs.Close();
    DAO数据库::关闭数据库();
    return out;
}

} // namespace

TEST_F(JsonTool, AGbkVcardBecomesCardsWithTheLabelsOfItsKinds)
{
    // Two vCard 3.0 cards. The first has one line of each kind, an escaped \n and a folded NOTE.
    // The second has no FN, so its name must come from N.
    const QString text = QStringLiteral(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:赵六\r\nN:赵;六;;;\r\nTEL;TYPE=CELL:13900000000\r\n"
        "TEL;TYPE=WORK,VOICE:010-12345678\r\nTEL;TYPE=FAX:010-87654321\r\nEMAIL;TYPE=INTERNET:zhao@example.com\r\n"
        "URL:http://example.com/zhao\r\nX-QQ:888888\r\nADR;TYPE=HOME:;;某路1号;北京;;100000;中国\r\n"
        "NOTE:第一行\\n第二行很长，折叠\r\n 在这里\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:钱;七;;;\r\nTEL:123\r\nEND:VCARD\r\n");
    const QString file = dir.filePath(QStringLiteral("通讯录.vcf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Encoded with cp936 rather than UTF-8, so the import has to read that encoding.
    f.write(cp936::encode(text));
    f.close();
    const ToolOutput r = qjbtool({QStringLiteral("import"), file, target});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QMap<QString, QString> cards = cardsIn(target);
    ASSERT_TRUE(cards.contains(QStringLiteral("赵六"))) << cards.keys().join(u' ').toStdString();
    // Each TYPE becomes its label: CELL gives 手机:, WORK,VOICE gives 办公电话: and FAX gives 传真:. ADR
    // ";;某路1号;北京;;100000;中国" becomes country, locality, street as 中国北京某路1号, with the postal code
    // on its own 邮编 line. The NOTE's \n becomes CR LF, and its fold is joined back together.
    EXPECT_EQ(cards.value(QStringLiteral("赵六")),
              QStringLiteral("手机:13900000000\r\n办公电话:010-12345678\r\n传真:010-87654321\r\n邮件:zhao@example.com\r\n"
                             "网址:http://example.com/zhao\r\nQQ:888888\r\n地址：中国北京某路1号\r\n邮编：100000\r\n"
                             "第一行\r\n第二行很长，折叠在这里"));
    // With no FN, the name is the N parts 钱 and 七 run together. A TEL without TYPE becomes 电话:.
    EXPECT_EQ(cards.value(QStringLiteral("钱七")), QStringLiteral("电话:123"));

    // Our own vCard 4.0 export reads back into the same kinds.
    const ToolOutput v = qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("vcf"),
                                  QStringLiteral("--output"), dir.filePath(QStringLiteral("回.vcf"))});
    ASSERT_EQ(v.code, 0);
    ASSERT_EQ(qjbtool({QStringLiteral("import"), dir.filePath(QStringLiteral("回.vcf")), target}).code, 0);
    // Only the first 30 of the content's 31 characters are compared. cardsIn trims the stored
    // value.
    EXPECT_EQ(cardsIn(target).value(QStringLiteral("张三")).left(30),
              QStringLiteral("电话:123\r\n手机:13800000000\r\n“引号”\t制表").left(30));
}

TEST_F(JsonTool, ADamagedVcardImportsNothing)
{
    const int before = rows(target);
    struct Case {
        const char *what;
        QByteArray text;
        int line;
    } cases[] = {
        {"no END", "BEGIN:VCARD\r\nFN:a\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:b\r\n", 4},
        {"a line without a colon", "BEGIN:VCARD\r\nFN:a\r\nTEL 123\r\nEND:VCARD\r\n", 3},
        {"a card inside a card", "BEGIN:VCARD\r\nFN:a\r\nBEGIN:VCARD\r\nEND:VCARD\r\n", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("坏.vcf"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        const ToolOutput r = qjbtool({QStringLiteral("import"), file, target});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("第 %1 行").arg(c.line))) << r.err.toStdString();
        // A damaged file must add no rows, even though its earlier cards are whole.
        EXPECT_EQ(rows(target), before);
    }
}
