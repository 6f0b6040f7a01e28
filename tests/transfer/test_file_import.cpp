// Reading other programs' files into the tree: CSV tables, Markdown folder trees, the format
// from the file, one transaction per import and the search index kept whole.

#include "fresh_database.h"
#include "platform/cp936.h"
#include "recording_ui.h"
#include "transfer/csv_export.h"
#include "transfer/csv_import.h"
#include "engine/dao_database.h"
#include "transfer/file_import.h"
#include "crypto/folder_lock.h"
#include "transfer/markdown_import.h"
#include "store/record_ops.h"
#include "search/search.h"
#include "store/template_db.h"
#include "transfer/text_import.h"
#include "transfer/page_export.h"

#include "tool_run.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{

using transfer_test::kPw;

// Makes any missing parent folders first, so a test can write a nested path such as "树/子/丙.md" in
// one call. A failed ASSERT here ends only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test gets a new database from transfer_test::FreshDatabase, whose db(), dir and path are
// used below. The helpers read the table 晴笺簿 with plain SQL, so their checks do not go through the
// import code being tested.
class FileImport : public transfer_test::FreshDatabase
{
  protected:
    // Counts rows of 晴笺簿 matching a raw SQL condition pasted after "where". The default "1=1"
    // counts every row, deleted ones included, so any row a failed import left behind shows up as
    // a change.
    int count(const QString &where = QStringLiteral("1=1"))
    {
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select count(*) as n from 晴笺簿 where ") + where);
        return rs.Fields(QStringLiteral("n")).Value().toInt();
    }
    // Every live entry as "folder/path/name" -> content (folders with an empty content).
    QMap<QString, QString> tree(int top = 0)
    {
        // Keys are paths joined with "/", and QMap keeps them sorted, so comparing two trees
        // compares names, nesting and contents at once. For example, folder 朋友 holding card 李四
        // gives "朋友" -> "" and "朋友/李四" -> its content.
        QMap<QString, QString> out;
        std::function<void(int, const QString &)> walk = [&](int parent, const QString &prefix) {
            QList<std::tuple<int, QString, int, QString>> rows;
            // Only direct children of parent that are not marked deleted.
            dao::Recordset rs = db().OpenRecordset(
                QStringLiteral("select ID,名称,图标,内容 from 晴笺簿 where 目录ID=? and 删除=False"), {parent});
            // All rows are copied out and the recordset is closed before recursing, so no
            // recordset of this level is still open while the next level runs its own query.
            for (; !rs.Eof(); rs.MoveNext())
                rows.append({rs.Fields(QStringLiteral("ID")).Value().toInt(),
                             rs.Fields(QStringLiteral("名称")).Value().toString().trimmed(),
                             rs.Fields(QStringLiteral("图标")).Value().toInt(),
                             rs.Fields(QStringLiteral("内容")).Value().toString().trimmed()});
            rs.Close();
            for (const auto &[id, name, icon, content] : rows) {
                // An 图标 below 2 is taken as a folder: its value is stored as empty and its
                // children are walked. Cards in these tests are made with 图标 2. Names and contents
                // are trimmed, so surrounding blanks never make two trees differ.
                out.insert(prefix + name, icon < 2 ? QString() : content);
                if (icon < 2)
                    walk(id, prefix + name + u'/');
            }
        };
        // Parent 0 is the top level, where the tests create folders with 新建文件夹记录(0, ...).
        walk(top, QString());
        return out;
    }

    qjb::test::RecordingUi ui;
};

} // namespace

// Each parsed row carries the 1-based line it starts on. Error messages and imports report this
// line rather than the row's index.
TEST(CsvParse, FieldsRowsAndTheirLines)
{
    struct Case {
        const char *what;
        QString text;
        QList<QPair<int, QStringList>> rows; // line, cells
    } cases[] = {
        {"plain", QStringLiteral("a,b\r\n1,2\r\n"), {{1, {"a", "b"}}, {2, {"1", "2"}}}},
        {"quotes, commas and doubled quotes",
         QStringLiteral("a,b\n\"x,y\",\"say \"\"hi\"\"\"\n"),
         {{1, {"a", "b"}}, {2, {"x,y", "say \"hi\""}}}},
        {"a line break inside a field moves the next row's line",
         QStringLiteral("a,b\n\"1\r\n2\",3\n4,5"),
         {{1, {"a", "b"}}, {2, {"1\n2", "3"}}, {4, {"4", "5"}}}},
        {"empty lines left out, fewer cells kept", QStringLiteral("a,b,c\n\n1\n"), {{1, {"a", "b", "c"}}, {3, {"1"}}}},
        {"tabs when the header has no comma",
         QStringLiteral("名称\t电话\n张三\t1,2\n"),
         {{1, {"名称", "电话"}}, {2, {"张三", "1,2"}}}},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE adds the case's name to every failure inside the loop, so one test reports
        // which table went wrong.
        SCOPED_TRACE(c.what);
        const transfer::CsvTable t = transfer::parseCsv(c.text);
        ASSERT_TRUE(t.ok) << t.error.toStdString();
        // The sizes must match before the loop indexes c.rows by t.rows' count.
        ASSERT_EQ(t.rows.size(), c.rows.size());
        for (int i = 0; i < t.rows.size(); ++i) {
            EXPECT_EQ(t.rows[i].line, c.rows[i].first);
            EXPECT_EQ(t.rows[i].cells, c.rows[i].second);
        }
    }
}

TEST(CsvParse, DamagedTablesNameTheLine)
{
    struct Case {
        const char *what;
        QString text;
        int line;
    } cases[] = {
        {"a quote left open", QStringLiteral("a,b\n1,2\n\"3,4\n5,6\n"), 3},
        {"more cells than the header", QStringLiteral("a,b\n1,2\n3,4,5\n"), 3},
        {"nothing at all", QString(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const transfer::CsvTable t = transfer::parseCsv(c.text);
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.line, c.line);
        EXPECT_TRUE(t.error.startsWith(QStringLiteral("第 %1 行").arg(c.line))) << t.error.toStdString();
    }
}

TEST_F(FileImport, CsvColumnsBecomeLabelledLinesInTheCurrentFolder)
{
    // Given a folder id and an empty name, the import goes straight into that folder, so
    // r.folderId comes back as into itself.
    const int into = 新建文件夹记录(0, QStringLiteral("客户"));
    // GBK, as a spreadsheet on a Chinese system saves it; 电话 names the field type "电话:".
    writeFile(dir.filePath(QStringLiteral("客户.csv")),
              cp936::encode(QStringLiteral("姓名,名称,电话,备注：,\r\n上海,张三,\"1\n2\",,无题\r\n,李四,,老客户\r\n")));
    // The header is 姓名,名称,电话,备注： plus an empty last column. 名称 gives each entry's name; other
    // columns become "label:value" lines. For 张三, 上海 goes under 姓名, the two-line 电话 cell becomes
    // two 电话 lines, the empty 备注 gives nothing and the headless column gives a bare 无题. For 李四,
    // the full-width colon of 备注： is kept instead of adding ":".
    const transfer::FileImportResult r =
        transfer::importFile(db(), dir.filePath(QStringLiteral("客户.csv")), {into, QString(), false});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Two entries, one for each data row; the header row makes none.
    EXPECT_EQ(r.entries, 2);
    EXPECT_EQ(r.folderId, into);
    const QMap<QString, QString> t = tree(into);
    EXPECT_EQ(t.value(QStringLiteral("张三")), QStringLiteral("姓名:上海\r\n电话:1\r\n电话:2\r\n无题"));
    EXPECT_EQ(t.value(QStringLiteral("李四")), QStringLiteral("备注：老客户"));
    // verifySearchIndex returns an empty string when the index agrees with the table. The search
    // must then find exactly one row containing 老客户, the card 李四.
    EXPECT_EQ(store::verifySearchIndex(db()), QString());
    EXPECT_EQ(store::search(db(), QStringLiteral("*老客户*"), false, std::nullopt).size(), 1);
}

TEST_F(FileImport, CsvExportReadsBackIntoTheSameTree)
{
    const int friends = 新建文件夹记录(0, QStringLiteral("朋友"));
    const int inner = 新建文件夹记录(friends, QStringLiteral("同学"));
    // zhang mixes what the export must not lose: an empty line, full-width colons, an unlabelled
    // line with a comma, two labelled values on one line, and a label such as 公司电话 that contains
    // another label.
    const QString zhang = QStringLiteral("电话:123\r\n手机:+86 139 0000 1111\r\n\r\n电话：010-6234 5678\r\n随便, 一行\r\n"
                                         "电话:1 手机:2\r\n公司电话:010-1 总机\r\n地址：北京 邮编：100000");
    新建文件记录(inner, QStringLiteral("张三"), 2, zhang);
    新建文件记录(friends, QStringLiteral("李四"), 2, QStringLiteral("邮件:li@example.com"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // An empty scope exports the whole database. Here that is only 朋友 and what it holds.
    ASSERT_TRUE(transfer::exportCsv(db(), out, {}).ok);
    // 回来 is made after the export, so it is not in the table, and the tree under it is only what
    // the CSV brought back.
    const int back = 新建文件夹记录(0, QStringLiteral("回来"));
    // importCsv takes the raw bytes and a target folder. The folder paths in the table rebuild
    // 朋友/同学 under 回来.
    const transfer::ImportResult r = transfer::importCsv(db(), out.data(), back);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QMap<QString, QString> t = tree(back);
    EXPECT_EQ(t.keys(), (QStringList{QStringLiteral("朋友"), QStringLiteral("朋友/同学"),
                                     QStringLiteral("朋友/同学/张三"), QStringLiteral("朋友/李四")}));
    // The same lines in the same order, phones whole and as written.
    EXPECT_EQ(t.value(QStringLiteral("朋友/同学/张三")).toStdString(), zhang.toStdString());
    EXPECT_EQ(t.value(QStringLiteral("朋友/李四")), QStringLiteral("邮件:li@example.com"));
}

TEST_F(FileImport, CsvGivesEveryLabelledValueOfALineItsOwnColumn)
{
    新建文件记录(0, QStringLiteral("张三"), 2,
                 QStringLiteral("电话:123 手机:+86 139 0000 1111\r\n地址：北京 邮编：100000\r\n电话：456\r\n地址：上海 浦东\r\n无标签"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The export writes a header row and one row for each card, so this single card gives 2 rows.
    ASSERT_TRUE(transfer::exportCsv(db(), out, {}).ok);
    // The export's first character is dropped before parsing. The header is then rows[0] and the
    // card's cells are rows[1].
    const transfer::CsvTable table = transfer::parseCsv(QString::fromUtf8(out.data()).mid(1));
    ASSERT_TRUE(table.ok);
    ASSERT_EQ(table.rows.size(), 2);
    QMap<QString, QString> cell;
    // Maps each header cell to the card's cell under it. value(c) gives an empty string where the
    // card's row is shorter.
    for (int c = 0; c < table.rows[0].cells.size(); ++c)
        cell.insert(table.rows[0].cells[c], table.rows[1].cells.value(c));
    // Both 电话 values of the card share one column, joined by "\n" in their order. 手机's value
    // starts with "+", so it is written behind a "'". 地址： with its full-width colon is a column of
    // its own, and the unlabelled line goes under 其它.
    EXPECT_EQ(cell.value(QStringLiteral("电话:")), QStringLiteral("123\n456"));
    EXPECT_EQ(cell.value(QStringLiteral("手机:")), QStringLiteral("'+86 139 0000 1111"));
    EXPECT_EQ(cell.value(QStringLiteral("地址：")), QStringLiteral("北京\n上海 浦东"));
    EXPECT_EQ(cell.value(QStringLiteral("邮编：")), QStringLiteral("100000"));
    EXPECT_EQ(cell.value(QStringLiteral("其它")), QStringLiteral("无标签"));

    // A table changed in a spreadsheet gives its cells, not the text the card had.
    QString edited = QString::fromUtf8(out.data()).mid(1);
    ASSERT_TRUE(edited.contains(QStringLiteral("\"123\n456\"")));
    // Changing 456 to 789 inside the quoted 电话 cell must change the imported card. This shows that
    // the import builds the content from the columns.
    edited.replace(QStringLiteral("\"123\n456\""), QStringLiteral("\"123\n789\""));
    const int back = 新建文件夹记录(0, QStringLiteral("改过"));
    ASSERT_TRUE(transfer::importCsv(db(), edited.toUtf8(), back).ok);
    const QString got = tree(back).value(QStringLiteral("张三"));
    EXPECT_TRUE(got.contains(QStringLiteral("电话:789")) && !got.contains(QStringLiteral("456"))) << got.toStdString();
}

TEST(MarkdownCard, HeadingDateBreaksAndEscapes)
{
    // In the first case the heading gives the name with its escape removed. The date line after
    // the heading is dropped, the "  " hard-break endings and a line of only blanks come out bare
    // or empty, and "\#" loses its backslash. A date written in another form stays as content.
    struct Case {
        const char *what;
        QString text;
        QString name;
        QStringList lines;
    } cases[] = {
        {"our own export",
         QStringLiteral("# 张\\*三\n\n2026/12/13 08:01:02\n\n电话:123  \n  \n\\# 不是标题  \n"),
         QStringLiteral("张*三"),
         {"电话:123", "", "# 不是标题"}},
        {"no heading: the file's name; an empty line parts paragraphs and stays",
         QStringLiteral("第一段\n\n第二段\\\n第三行\n"),
         QStringLiteral("文件"),
         {"第一段", "", "第二段", "第三行"}},
        {"headings and lists as written, empty lines before and after the text left out",
         QStringLiteral("# 甲\n\n\n## 乙\n\n- 一\n  - 二\n\n\n1. 三\n\n\n"),
         QStringLiteral("甲"),
         {"## 乙", "", "- 一", "  - 二", "", "", "1. 三"}},
        {"code keeps its backslashes and blanks",
         QStringLiteral("```\na \\* b  \nc\\\n\n~~~\n```\nd\\*\n"),
         QStringLiteral("文件"),
         {"```", "a \\* b  ", "c\\", "", "~~~", "```", "d*"}},
        {"a date that is content stays",
         QStringLiteral("# 日记\n\n2026-01-01\n"),
         QStringLiteral("日记"),
         {"2026-01-01"}},
        {"CR LF lines", QStringLiteral("# 甲\r\n\r\n乙\r\n"), QStringLiteral("甲"), {"乙"}},
    };
    // In the fourth case, lines inside the ``` fence keep their backslashes and trailing blanks,
    // and "~~~" does not close the fence. After the fence, "d\*" becomes "d*".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // "文件" is the name a card gets when its text has no heading, as in the second and fourth
        // cases.
        const transfer::MarkdownCard card = transfer::markdownCard(c.text, QStringLiteral("文件"));
        EXPECT_EQ(card.name, c.name);
        EXPECT_EQ(card.lines, c.lines);
    }
}

TEST_F(FileImport, AForeignMarkdownNoteKeepsItsParagraphsListsAndCode)
{
    // The note comes from the test data folder. Its lines are joined with CR LF on import, so
    // splitting on "\r\n" gives them back one by one.
    const transfer::FileImportResult r = transfer::importFile(
        db(), QStringLiteral(QJB_TEST_DATA "/markdown/foreign.md"), {0, QString(), false});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The expected lines show several things. Single line breaks inside a paragraph are kept.
    // "*强调*" outside code stays as written. The code block's "\\*" and trailing blanks are left
    // untouched.
    EXPECT_EQ(tree(r.folderId).value(QStringLiteral("读书笔记")).split(QStringLiteral("\r\n")),
              (QStringList{"这是第一段，", "接着第一段的第二行。", "", "## 第一章", "", "- 甲", "- 乙", "  - 乙下", "",
                           "1. 一", "2. 二", "", "```cpp", "int a = b \\* c;  ", "```", "", "最后一段*强调*。"}));
}

TEST_F(FileImport, MarkdownExportReadsBackIntoTheSameTree)
{
    const int friends = 新建文件夹记录(0, QStringLiteral("朋友"));
    const int inner = 新建文件夹记录(friends, QStringLiteral("同学"));
    // The name and content hold what Markdown would read as markup: ":", "*", a "#" heading and a
    // numbered item with [x]. The round trip shows that the export escapes them and the import
    // undoes the escapes.
    新建文件记录(inner, QStringLiteral("张三: 老*同学"), 2,
                 QStringLiteral("电话:123\r\n\r\n# 井号\r\n1. 不是列表 [x]"));
    新建文件记录(friends, QStringLiteral("李四"), 2, QStringLiteral("邮件:li@example.com"));
    const QString folder = dir.filePath(QStringLiteral("笔记"));
    ASSERT_TRUE(transfer::exportMarkdown(db(), folder, {}).ok);
    // A file from elsewhere in GBK, and a file that is no note.
    writeFile(folder + QStringLiteral("/朋友/别处.md"), cp936::encode(QStringLiteral("# 王五\n\n手机:139\n")));
    // A file that is not .md is skipped, not treated as an error.
    writeFile(folder + QStringLiteral("/朋友/图片.png"), "\x89PNG");
    // before is the whole tree at this point. The imported copy sits under a new folder 笔记, so
    // only its own subtree is compared with before.
    const QMap<QString, QString> before = tree();

    const transfer::FileImportResult r = transfer::importFile(db(), folder, {0, QStringLiteral("笔记"), false});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The count is 5: folders 朋友 and 同学, cards 张三 and 李四, and the GBK card 王五. The new top folder
    // 笔记 is not counted.
    EXPECT_EQ(r.entries, 5);
    QMap<QString, QString> back = tree(r.folderId);
    // take removes 王五, so the rest must equal the exported tree exactly.
    EXPECT_EQ(back.take(QStringLiteral("朋友/王五")), QStringLiteral("手机:139"));
    EXPECT_EQ(back, before);
    EXPECT_EQ(store::verifySearchIndex(db()), QString());
}

TEST_F(FileImport, ADamagedFileImportsNothingNotEvenItsFolder)
{
    struct Case {
        const char *what;
        const char *file;
        QByteArray text;
        int line;
    } cases[] = {
        {"a CSV quote left open", "坏.csv", "名称,电话\n张三,1\n李四,\"2\n", 3},
        {"a CSV row too long", "坏.csv", "名称,电话\n张三,1,2\n", 2},
        {"a vCard without END", "坏.vcf", "BEGIN:VCARD\nFN:a\n", 1},
        {"a JSON line broken", "坏.jsonl", "{\"类\":\"格式\",\"格式\":\"晴笺簿\",\"版本\":1}\n{\"类\":\n", 2},
    };
    const int before = count();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QString::fromUtf8(c.file));
        // Cases with the same file name overwrite each other's file.
        writeFile(file, c.text);
        const transfer::FileImportResult r = transfer::importFile(db(), file, {0, QStringLiteral("新"), false});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.line, c.line);
        EXPECT_TRUE(r.error.contains(QStringLiteral("第 %1 行").arg(c.line))) << r.error.toStdString();
        EXPECT_EQ(count(), before);
    }
    EXPECT_EQ(store::verifySearchIndex(db()), QString());
    // Neither into a locked folder.
    const int locked = 新建文件夹记录(0, QStringLiteral("锁"));
    // Gives 锁 a folder password hash. A valid CSV is then refused, and the count rises by one only
    // for 锁 itself.
    更新文件(locked, QString(), 1, 文件夹密码散列(QStringLiteral("x")));
    writeFile(dir.filePath(QStringLiteral("好.csv")), "名称\n甲\n");
    EXPECT_FALSE(transfer::importFile(db(), dir.filePath(QStringLiteral("好.csv")), {locked, QString(), false}).ok);
    EXPECT_EQ(count(), before + 1);
}

TEST_F(FileImport, FormatFromTheNameOrTheFirstBytes)
{
    writeFile(dir.filePath(QStringLiteral("a.txt")), "\xEF\xBB\xBF BEGIN:VCARD\r\n");
    writeFile(dir.filePath(QStringLiteral("b.dat")), "{\"类\":1}\n");
    writeFile(dir.filePath(QStringLiteral("c.dat")), "名称,电话\n");
    QDir().mkpath(dir.filePath(QStringLiteral("d")));
    // Known extensions decide by name, with case ignored, even for paths that do not exist (the
    // x.* files). Otherwise the first bytes decide. a.txt, after a byte-order mark and a blank,
    // starts with BEGIN:VCARD, and b.dat starts with "{". The comma text c.dat is not taken for
    // CSV, and a folder is Markdown.
    const QList<QPair<QString, transfer::ImportFormat>> cases{
        {QStringLiteral("a.txt"), transfer::ImportFormat::Vcard},
        {QStringLiteral("b.dat"), transfer::ImportFormat::Json},
        {QStringLiteral("c.dat"), transfer::ImportFormat::Unknown},
        {QStringLiteral("d"), transfer::ImportFormat::Markdown},
        {QStringLiteral("x.CSV"), transfer::ImportFormat::Csv},
        {QStringLiteral("x.md"), transfer::ImportFormat::Markdown},
        {QStringLiteral("x.vcf"), transfer::ImportFormat::Vcard},
        {QStringLiteral("x.jsonl"), transfer::ImportFormat::Json},
    };
    for (const auto &[name, format] : cases)
        EXPECT_EQ(transfer::importFormatOf(dir.filePath(name)), format) << name.toStdString();
}

TEST_F(FileImport, TheToolImportsCsvAndMarkdownIntoAFolder)
{
    const int into = 新建文件夹记录(0, QStringLiteral("这里"));
    // Closes this process's handle so the separate tool can open the same file at path with kPw.
    // The test reopens it afterwards.
    DAO数据库::关闭数据库();
    writeFile(dir.filePath(QStringLiteral("表.csv")), "名称,电话\n甲,1\n乙,2\n");
    writeFile(dir.filePath(QStringLiteral("树/子/丙.md")), "# 丙\n\n内容\n");
    for (const QString &file : {dir.filePath(QStringLiteral("表.csv")), dir.filePath(QStringLiteral("树"))}) {
        const ToolRun r =
            runTool({QStringLiteral("import"), file, path, QStringLiteral("--folder"), QString::number(into)}, kPw);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
    }
    // 打开数据库 returns 0 on success.
    ASSERT_EQ(DAO数据库::打开数据库(path, kPw), 0);
    const QMap<QString, QString> t = tree(into);
    EXPECT_EQ(t.size(), 4) << "甲, 乙, and the folder 子 with 丙: the tree's own folder is the target";
    EXPECT_EQ(t.value(QStringLiteral("乙")), QStringLiteral("电话:2"));
    EXPECT_EQ(t.value(QStringLiteral("甲")), QStringLiteral("电话:1"));
    EXPECT_EQ(t.value(QStringLiteral("子/丙")), QStringLiteral("内容"));
}

TEST_F(FileImport, EveryFormatReachesTheSearchIndex)
{
    const int source = 新建文件夹记录(0, QStringLiteral("源"));
    新建文件记录(source, QStringLiteral("甲"), 2, QStringLiteral("电话:1\r\n独一无二的词"));
    QBuffer json;
    json.open(QIODevice::WriteOnly);
    transfer::ExportScope scope;
    // The JSON export is limited to 源, so the jsonl case brings back a second 甲 with the same
    // words.
    scope.top = source;
    ASSERT_TRUE(transfer::exportJson(db(), json, scope).ok);
    struct Case {
        const char *file;
        QByteArray text;
        const char *word;
    } cases[] = {
        {"a.jsonl", json.data(), "独一无二的词"},
        {"b.vcf", "BEGIN:VCARD\r\nFN:乙\r\nNOTE:联系人里的词\r\nEND:VCARD\r\n", "联系人里的词"},
        {"c.csv", "名称,备注\n丙,表格里的词\n", "表格里的词"},
        {"d/e.md", "# 丁\n\n笔记里的词\n", "笔记里的词"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(dir.filePath(QString::fromUtf8(c.file)), c.text);
        // section(u'/', 0, 0) keeps the first part of the path, so "d/e.md" is imported as the
        // folder d and the others as single files.
        const QString file = dir.filePath(QString::fromUtf8(c.file).section(u'/', 0, 0));
        // before counts matches already present, for example 1 for the jsonl word, since 甲 stays
        // in 源. Each import must add exactly one.
        const int before =
            int(store::search(db(), QStringLiteral("*%1*").arg(QString::fromUtf8(c.word)), false, std::nullopt).size());
        const transfer::FileImportResult r = transfer::importFile(db(), file, {0, QStringLiteral("新"), false});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // how starts as Scan, so reading Index afterwards shows that the search really went
        // through the index.
        store::SearchPath how = store::SearchPath::Scan;
        EXPECT_EQ(store::search(db(), QStringLiteral("*%1*").arg(QString::fromUtf8(c.word)), false, std::nullopt, &how)
                      .size(),
                  before + 1);
        EXPECT_EQ(how, store::SearchPath::Index);
        EXPECT_EQ(store::verifySearchIndex(db()), QString());
    }
}

// decodeText tries UTF-8 first and drops a leading byte-order mark. Text that is not valid UTF-8
// is read as GB18030, which covers GBK's two-byte codes and four-byte codes beyond them. The last
// case's character lies outside the BMP, so it is a surrogate pair in QString.
TEST(DecodeText, Utf8ElseGb18030)
{
    const struct {
        const char *what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", "\xE4\xB8\xAD\xE6\x96\x87", QStringLiteral("中文")},
        {"UTF-8 after a byte-order mark", "\xEF\xBB\xBF\xE4\xB8\xAD", QStringLiteral("中")},
        {"GBK", "\xD6\xD0\xCE\xC4,a", QStringLiteral("中文,a")},
        {"GB18030 beyond GBK", "\x95\x32\x82\x36", QString::fromUcs4(U"\U00020000", 1)},
    };
    for (const auto &c : cases) {
        const transfer::DecodedText d = transfer::decodeText(c.bytes);
        EXPECT_TRUE(d.ok) << c.what;
        EXPECT_EQ(d.text, c.text) << c.what;
    }
}

// What an importer cannot keep as it is, it names with the line and imports nothing: control
// characters in names (in contents all but tab, CR and LF), bytes that are not text in the
// encoding the file is read in, a CHARSET it does not know.
TEST_F(FileImport, WhatCannotBeKeptIsNamedWithItsLineNotChanged)
{
    const QByteArray jsonHead = "{\"类\":\"格式\",\"格式\":\"晴笺簿\",\"版本\":1}\n";
    const QByteArray jsonEnd = "{\"类\":\"结束\",\"条目\":1}\n";
    auto jsonCard = [&](const QByteArray &name, const QByteArray &content) {
        return jsonHead + "{\"类\":\"条目\",\"ID\":1,\"目录ID\":0,\"名称\":\"" + name + "\",\"图标\":2,\"内容\":\"" +
               content + "\"}\n" + jsonEnd;
    };
    // Each case must fail with says somewhere in the error. The expectations show that a tab is
    // allowed in content but not in names: ESC in a Markdown heading is named as content, a tab
    // there as a name. A UTF-8 byte-order mark fixes the encoding as UTF-8, so GBK bytes after it
    // are errors. Folder names are checked as names, and a bad folder or file name carries no
    // line.
    struct Case {
        const char *what;
        const char *file;
        QByteArray bytes;
        QString says; // with the line
    } cases[] = {
        {"NUL in a CSV name", "a.csv", QByteArray("名称,电话\n张三,1\n李") + '\0' + "四,2\n",
         QStringLiteral("第 3 行：名称里有控制字符 U+0000")},
        {"a tab inside a CSV name", "a.csv", "名称,电话\n\"张\t三\",1\n",
         QStringLiteral("第 2 行：名称里有控制字符 U+0009")},
        {"a control character in a CSV folder", "a.csv", "文件夹,名称\n朋友\x1b/同学,张三\n",
         QStringLiteral("第 2 行：名称里有控制字符 U+001B")},
        {"a control character in CSV content", "a.csv",
         "名称,备注\n张三,a\x01"
         "b\n",
         QStringLiteral("第 2 行：内容里有控制字符 U+0001")},
        {"a byte that is not UTF-8 in a UTF-8 CSV", "a.csv", "名称,电话\n张三,1\n李\xff四,2\n",
         QStringLiteral("第 3 行：有不是 UTF-8 的字节（0xFF）")},
        {"a byte that is neither UTF-8 nor GBK", "a.csv", "\xc3\xfb\xb3\xc6\n\xd5\xc5\n\xd5\xc5\xff\n",
         QStringLiteral("第 3 行：有既不是 UTF-8 也不是 GB18030")},
        {"a UTF-8 byte-order mark before GBK", "a.csv", "\xef\xbb\xbf名称\n\xd5\xc5\n",
         QStringLiteral("第 2 行：有不是 UTF-8 的字节")},
        {"a bell in a vCard name", "a.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张\a三\r\nEND:VCARD\r\n",
         QStringLiteral("第 3 行：名称里有控制字符 U+0007")},
        {"a vCard note cut inside a character", "a.vcf", "BEGIN:VCARD\r\nFN:张三\r\nNOTE:好\xe5\xbd\r\nEND:VCARD\r\n",
         QStringLiteral("第 3 行：有不是 UTF-8 的字节（0xE5）")},
        {"a tab in the folder a vCard's CATEGORIES names", "a.vcf",
         "BEGIN:VCARD\r\nFN:a\r\nCATEGORIES:朋\t友\r\nEND:VCARD\r\n", QStringLiteral("第 3 行：名称里有控制字符 U+0009")},
        {"an unknown CHARSET", "a.vcf", "BEGIN:VCARD\r\nFN;CHARSET=KOI8-R:abc\r\nEND:VCARD\r\n",
         QStringLiteral("第 2 行：不认识字符集 CHARSET=KOI8-R")},
        {"a NUL in a JSON name", "a.jsonl", jsonCard("a\\u0000b", "x"),
         QStringLiteral("第 2 行：名称里有控制字符 U+0000")},
        {"an escape in JSON content", "a.jsonl", jsonCard("a", "x\\u001by"),
         QStringLiteral("第 2 行：内容里有控制字符 U+001B")},
        {"half a surrogate pair in JSON", "a.jsonl", jsonCard("a\\ud800", "x"),
         QStringLiteral("第 2 行：名称里有半个代理对")},
        {"a control character in a Markdown heading", "d/a.md", "# 标\x1b题\n\n正文\n",
         QStringLiteral("第 1 行：内容里有控制字符 U+001B")},
        {"a tab in a Markdown heading", "d/a.md", "\n# 标\t题\n\n正文\n",
         QStringLiteral("第 2 行：名称里有控制字符 U+0009")},
        {"a Markdown file of bytes that are not text", "d/a.md", "# \xd5\xc5\n\n\x81\x20\n",
         QStringLiteral("第 3 行：有既不是 UTF-8 也不是 GB18030")},
        {"a control character in a Markdown folder's name", "d/子\x01夹/a.md", "# 甲\n",
         QStringLiteral("的名字：名称里有控制字符 U+0001")},
        {"a Markdown file's name that is not UTF-8", "d/\xd5\xc5.md", "# 甲\n",
         QStringLiteral("的名字有不是 UTF-8 的字节")},
    };
    const int before = count();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // d is removed before each case, so only the current case's Markdown files are in it. A
        // bad file left from an earlier case would otherwise make later cases fail for the wrong
        // reason.
        QDir(dir.filePath(QStringLiteral("d"))).removeRecursively();
        const QString file = dir.filePath(QString::fromUtf8(c.file));
        // Made by its bytes: a name that is not UTF-8 has no QString of its own.
        QDir().mkpath(QFileInfo(file).absolutePath());
        const QByteArray raw = QFile::encodeName(dir.path()) + '/' + c.file;
        // POSIX open takes the name's bytes as given, so "d/\xd5\xc5.md" is created with exactly
        // those bytes. O_TRUNC empties a file left by an earlier case of the same name, such as
        // a.csv.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << raw.toStdString();
        ASSERT_EQ(::write(fd, c.bytes.constData(), size_t(c.bytes.size())), c.bytes.size());
        ::close(fd);
        // Cases under d are imported as the folder d, the rest as single files.
        const QString path = QString::fromUtf8(c.file).startsWith(u'd') ? dir.filePath(QStringLiteral("d")) : file;
        const transfer::FileImportResult r = transfer::importFile(db(), path, {0, QStringLiteral("新"), false});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(c.says)) << r.error.toStdString();
        // After any failure, no entry and no folder 新 may remain.
        EXPECT_EQ(count(), before);
    }
}

// Kept as they are: tabs in contents, and a property in the encoding its CHARSET names beside
// lines in UTF-8.
TEST_F(FileImport, TabsInContentAndKnownCharsetsAreKept)
{
    writeFile(dir.filePath(QStringLiteral("a.csv")), "名称,备注\n张三,甲\t乙\n");
    writeFile(dir.filePath(QStringLiteral("b.vcf")), "BEGIN:VCARD\r\nFN;CHARSET=GBK:\xc0\xee\xcb\xc4\r\n"
                                                     "NOTE:老朋友\r\nEND:VCARD\r\n");
    for (const char *file : {"a.csv", "b.vcf"}) {
        // An empty options value leaves the target at its default. The checks find both cards at
        // the top level of tree(), with no new folder made.
        const transfer::FileImportResult r = transfer::importFile(db(), dir.filePath(QString::fromUtf8(file)), {});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }
    const QMap<QString, QString> t = tree();
    // The tab stays inside 备注's content. The FN value marked CHARSET=GBK is read as GBK while the
    // NOTE line is read as UTF-8, and NOTE becomes the content with no label.
    EXPECT_EQ(t.value(QStringLiteral("张三")), QStringLiteral("备注:甲\t乙"));
    EXPECT_EQ(t.value(QStringLiteral("李四")), QStringLiteral("老朋友"));
}
