// qjbtool export --format md|html: safe and unique file names, the tree as folders, the page's
// escaping and links, locked folders left out.

#include "recording_ui.h"
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "store/record_ops.h"
#include "store/template_db.h"
#include "transfer/page_export.h"
#include "transfer/vcard_export.h"

#include "tool_run.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The database password used for every tool run and every direct open in this file; runTool
// receives it alongside the arguments.
const QString kPw = QStringLiteral("库密码");

struct ToolOutput {
    int code;
    QString err;
};

// Runs the command-line tool and keeps only the exit code and standard error, decoded as UTF-8.
// The tests look for the summary lines and error messages there.
ToolOutput qjbtool(const QStringList &args)
{
    const ToolRun r = runTool(args, kPw);
    return {r.code, QString::fromUtf8(r.err)};
}

// Every file under dir, as paths relative to it.
QStringList filesUnder(const QString &dir)
{
    QStringList out;
    // Recurses into subfolders but yields only files, so a folder left empty by the export does
    // not appear in the list.
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // Sorting makes the comparison independent of the iterator's order. The expected list in the
    // tree test is written in this sorted order, with "_CON.md" before the "朋友/" entries.
    out.sort();
    return out;
}

QString readText(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty string, so the contains checks on it fail
    // instead of aborting.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Checks a name on its own terms, apart from safeFileName: at most 100 UTF-16 units and 200 UTF-8
// bytes, no leading dot, no trailing dot or space, no control character or reserved punctuation,
// and no device name as its stem.
bool isSafe(const QString &name)
{
    if (name.isEmpty() || name.size() > 100 || name.toUtf8().size() > 200 || name.startsWith(u'.') ||
        name.endsWith(u'.') || name.endsWith(u' '))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    // The stem is the text before the first dot, trimmed and upper-cased, so "con.txt" and "nul "
    // are both caught. The pattern needs a whole match with exactly one digit after COM or LPT, so
    // "COM10" and "console" pass.
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$"));
    return !device.match(stem).hasMatch();
}

} // namespace

TEST(PageExportNames, NastyNamesBecomeSafe)
{
    // 300 characters of 3 UTF-8 bytes each, so the 200-byte limit binds before the 100-character
    // one. 66 characters (198 bytes) remain; a 67th would make 201.
    const QString longName(300, QChar(u'长'));
    // 99 letters and an emoji that takes two UTF-16 units. A cut at 100 units would split the
    // surrogate pair, so the expected name drops the emoji whole and keeps the 99 letters.
    const QString surrogateAtCut = QString(99, u'a') + QStringLiteral("😀");
    // Each reserved or control character becomes '_'. Leading spaces and trailing dots and spaces
    // are stripped. A device stem gets a '_' in front. An input left empty, like "..." or the null
    // string, becomes "_".
    const struct {
        QString in, want;
    } cases[] = {
        {QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral("a\\b:c*d?e\"f<g>h|i"), QStringLiteral("a_b_c_d_e_f_g_h_i")},
        {QStringLiteral("tab\there\nnew"), QStringLiteral("tab_here_new")},
        {QStringLiteral("trailing. . "), QStringLiteral("trailing")},
        {QStringLiteral("  lead"), QStringLiteral("lead")},
        {QStringLiteral("CON"), QStringLiteral("_CON")},
        {QStringLiteral("con.txt"), QStringLiteral("_con.txt")},
        {QStringLiteral("Lpt1"), QStringLiteral("_Lpt1")},
        {QStringLiteral("nul "), QStringLiteral("_nul")},
        {QStringLiteral("COM10"), QStringLiteral("COM10")},
        {QStringLiteral("console"), QStringLiteral("console")},
        {QStringLiteral("..."), QStringLiteral("_")},
        {QStringLiteral(".hidden"), QStringLiteral("_hidden")},
        {QStringLiteral("../x"), QStringLiteral("___x")},
        {QStringLiteral(" .x"), QStringLiteral("_x")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral("张三 (朋友)"), QStringLiteral("张三 (朋友)")},
        {longName, longName.left(66)}, // 3 UTF-8 bytes each
        {QString(300, u'x'), QString(100, u'x')},
        {surrogateAtCut, QString(99, u'a')},
    };
    // Every result is checked twice: against the exact expected name and against isSafe. An edit
    // to the table therefore cannot accept a name that breaks the rules above.
    for (const auto &c : cases) {
        const QString got = transfer::safeFileName(c.in);
        EXPECT_EQ(got, c.want) << c.in.toStdString();
        EXPECT_TRUE(isSafe(got)) << got.toStdString();
    }
}

// uniqueFileName records each name it hands out in the shared set and compares without case. The
// counter starts at (2) and goes past every earlier clash: "ab" gets (3) because "Ab.md" and "aB
// (2).md" are already taken. Suffixes are part of the comparison, so the folder "ab" does not
// clash with the files, but "AB" clashes with that folder.
TEST(PageExportNames, NamesInOneFolderDifferWithoutCase)
{
    QSet<QString> taken;
    const struct {
        QString name, suffix, want;
    } steps[] = {
        {QStringLiteral("卡"), QStringLiteral(".md"), QStringLiteral("卡.md")},
        {QStringLiteral("卡"), QStringLiteral(".md"), QStringLiteral("卡 (2).md")},
        {QStringLiteral("Ab"), QStringLiteral(".md"), QStringLiteral("Ab.md")},
        {QStringLiteral("aB"), QStringLiteral(".md"), QStringLiteral("aB (2).md")},
        {QStringLiteral("ab"), QStringLiteral(".md"), QStringLiteral("ab (3).md")},
        {QStringLiteral("ab"), QString(), QStringLiteral("ab")}, // a folder beside the files
        {QStringLiteral("AB"), QString(), QStringLiteral("AB (2)")},
    };
    // The steps share one set and run in order, so each expectation depends on the names handed
    // out before it.
    for (const auto &s : steps)
        EXPECT_EQ(transfer::uniqueFileName(s.name, s.suffix, &taken), s.want);
}

TEST(PageExportNames, HtmlEscapesEveryMarkupCharacter)
{
    // Both quote kinds are escaped as well as the angle brackets and the ampersand, so the result
    // can sit inside a quoted attribute as well as in element content.
    EXPECT_EQ(transfer::htmlEscaped(QStringLiteral("<a href=\"x\">'&'</a>")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"));
}

// Builds a source database with nested folders, names that clash or carry markup and device names,
// a deleted card and a password-locked folder. It then closes the database so each test's tool
// process opens the file itself.
class PageExportTool : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        source = dir.filePath(QStringLiteral("源.TX5"));
        ASSERT_TRUE(store::createTemplate(source, kPw));
        ASSERT_EQ(DAO数据库::打开数据库(source, kPw), 0);
        // A parent of 0 puts the folder at the top level.
        const int friends = 新建文件夹记录(0, QStringLiteral("朋友"));
        // The slash must become "同学_旧" rather than a nested directory.
        const int inner = 新建文件夹记录(friends, QStringLiteral("同学/旧"));
        // The content mixes contact lines with a script tag, a javascript: and a file: address, a
        // full-width colon and a line starting with '#'. The page test expects links only for the
        // telephone, web and mail values.
        新建文件记录(inner, QStringLiteral("张三"), 3,
                     QStringLiteral("电话:123\r\n网址:example.com/x?a=1&b=2\r\n邮件:a@b.c\r\n"
                                    "<script>alert(1)</script>\r\n网址:JavaScript://example.com/%0aalert(1)\r\n网址:file:///etc/passwd\r\n"
                                    "地址：某处\r\nQQ:12345\r\n# 不是标题"));
        // "a:b" and "a/b" both become "a_b" in the same folder. The card created first keeps the
        // plain name and the second gets "a_b (2)".
        新建文件记录(friends, QStringLiteral("a:b"), 2, QStringLiteral("一"));
        新建文件记录(friends, QStringLiteral("a/b"), 2, QStringLiteral("二"));
        // Markup plus a device name: the file becomes "_b_CON__b_.md", and the page has to show it
        // escaped.
        新建文件记录(friends, QStringLiteral("<b>CON</b>"), 2, QString());
        新建文件记录(0, QStringLiteral("CON"), 2, QString());
        // 120 three-byte characters, cut by the byte limit to 66.
        新建文件记录(0, QString(120, QChar(u'长')), 2, QString());
        const int gone = 新建文件记录(0, QStringLiteral("删掉的"), 5, QStringLiteral("地址:某处"));
        // Marked deleted directly in the table. The export neither counts it nor shows its name on
        // the page.
        DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {gone});
        locked = 新建文件夹记录(0, QStringLiteral("私密"));
        // The folder's content becomes the hash of its password, which is what --folder-password
        // is checked against. Without it, the folder and its card are left out and reported.
        更新文件(locked, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
        新建文件记录(locked, QStringLiteral("秘密卡"), 2, QStringLiteral("不该出现"));
        // Closing lets the separate tool process open the file.
        DAO数据库::关闭数据库();
    }

    QTemporaryDir dir;
    QString source;
    // The locked folder's ID, used to build the "ID=password" argument.
    int locked = 0;
    qjb::test::RecordingUi ui;
};

TEST_F(PageExportTool, MarkdownIsTheTreeAsFoldersAndFiles)
{
    const QString out = dir.filePath(QStringLiteral("md"));
    const ToolOutput r = qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("md"),
                                  QStringLiteral("--output"), out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Six cards: two at the top level, three in 朋友, and 张三. The deleted card and the card in the
    // locked folder are not counted.
    EXPECT_TRUE(r.err.contains(QStringLiteral("6 entries exported"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 locked folders left out"))) << r.err.toStdString();
    // Folders become directories named through the same sanitising as files. The long name keeps
    // 66 characters before ".md".
    EXPECT_EQ(filesUnder(out), (QStringList{QStringLiteral("_CON.md"), QStringLiteral("朋友/_b_CON__b_.md"),
                                            QStringLiteral("朋友/a_b (2).md"), QStringLiteral("朋友/a_b.md"),
                                            QStringLiteral("朋友/同学_旧/张三.md"),
                                            QString(66, QChar(u'长')) + QStringLiteral(".md")}));
    const QString card = readText(out + QStringLiteral("/朋友/同学_旧/张三.md"));
    EXPECT_TRUE(card.startsWith(QStringLiteral("# 张三\n\n"))) << card.toStdString();
    // Each content line ends with two spaces, so Markdown keeps the line break.
    EXPECT_TRUE(card.contains(QStringLiteral("电话:123  \n"))) << card.toStdString();
    // The '#' is backslash-escaped.
    EXPECT_TRUE(card.contains(QStringLiteral("\\# 不是标题"))) << "a line is not made a heading";
    // The angle brackets are backslash-escaped too, so the markup stays as text.
    EXPECT_TRUE(card.contains(QStringLiteral("\\<script\\>"))) << card.toStdString();
    // The card written first keeps the plain name.
    EXPECT_TRUE(readText(out + QStringLiteral("/朋友/a_b.md")).contains(QStringLiteral("一")));

    // A second run into a fresh folder gives the locked folder's ID and password. The folder and
    // its card then come out, and nothing is reported as left out.
    const QString opened = dir.filePath(QStringLiteral("md2"));
    const ToolOutput withPw =
        qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("md"),
                 QStringLiteral("--output"), opened, QStringLiteral("--folder-password"),
                 QStringLiteral("%1=芝麻").arg(locked)});
    ASSERT_EQ(withPw.code, 0) << withPw.err.toStdString();
    EXPECT_FALSE(withPw.err.contains(QStringLiteral("locked folders left out")));
    EXPECT_TRUE(filesUnder(opened).contains(QStringLiteral("私密/秘密卡.md")));
}

TEST_F(PageExportTool, MarkdownNeedsAFolder)
{
    const ToolOutput r = qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"), QStringLiteral("md")});
    // With no --output, the md format has no folder to write into, and the run ends with exit code
    // 64.
    EXPECT_EQ(r.code, 64);
}

TEST_F(PageExportTool, HtmlPageEscapesTextAndLinksOnlyContactValues)
{
    const QString file = dir.filePath(QStringLiteral("页.html"));
    const ToolOutput r = qjbtool({QStringLiteral("export"), source, QStringLiteral("--format"),
                                  QStringLiteral("html"), QStringLiteral("--output"), file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The HTML page leaves out the locked folder in the same way as the Markdown tree.
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 locked folders left out"))) << r.err.toStdString();
    const QString page = readText(file);
    // Checked case-insensitively, so no form of the script tag survives.
    EXPECT_FALSE(page.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;b&gt;CON&lt;/b&gt;")));
    EXPECT_FALSE(page.contains(QStringLiteral("不该出现")));
    EXPECT_FALSE(page.contains(QStringLiteral("删掉的")));

    // Parsed as a browser would: tags balanced, nothing fetched from outside, the links' targets.
    QProcess py;
    // Python's standard html.parser reads the page. The script records tags left open, any end tag
    // out of order, and any tag that loads or runs something (script, link, img, iframe, object,
    // or anything with src). It also records each anchor's href and text, and prints it all as
    // JSON.
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral(
                  "import html.parser,json,sys\n"
                  "VOID={'meta','br','hr','img','link','input'}\n"
                  "class P(html.parser.HTMLParser):\n"
                  "  def __init__(s):\n"
                  "    super().__init__(); s.stack=[]; s.links=[]; s.bad=[]\n"
                  "  def handle_starttag(s,t,a):\n"
                  "    d=dict(a)\n"
                  "    if t in ('script','link','img','iframe','object') or 'src' in d: s.bad.append(t)\n"
                  "    if t=='a': s.links.append([d.get('href'),None])\n"
                  "    if t not in VOID: s.stack.append(t)\n"
                  "  def handle_endtag(s,t):\n"
                  "    if not s.stack or s.stack.pop()!=t: s.bad.append('/'+t)\n"
                  "  def handle_data(s,d):\n"
                  "    if s.stack and s.stack[-1]=='a': s.links[-1][1]=d\n"
                  "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read()); p.close()\n"
                  "print(json.dumps({'open':p.stack,'bad':p.bad,'links':p.links}))\n"),
              file});
    // If python3 cannot start, the wait returns false and the test fails here.
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    EXPECT_TRUE(o[QStringLiteral("open")].toArray().isEmpty()) << "unclosed tags";
    EXPECT_TRUE(o[QStringLiteral("bad")].toArray().isEmpty())
        << QJsonDocument(o[QStringLiteral("bad")].toArray()).toJson().toStdString();
    QStringList links;
    for (const QJsonValue &l : o[QStringLiteral("links")].toArray())
        links << l.toArray()[0].toString() + u' ' + l.toArray()[1].toString();
    EXPECT_EQ(links, (QStringList{QStringLiteral("tel:123 123"),
                                  QStringLiteral("http://example.com/x?a=1&b=2 example.com/x?a=1&b=2"),
                                  QStringLiteral("mailto:a@b.c a@b.c")}));
}

// 替换成默认配置 puts the browser's command line into the web labels' software: their values stay
// links on the page and URL: in the contacts, whatever browser that is. A label of the user's
// that starts a program is no link.
TEST(ExportKinds, WebLabelsStayLinksAfterTheDefaultConfiguration)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("库.TX5"));
    ASSERT_TRUE(store::createTemplate(file, kPw));
    ASSERT_EQ(DAO数据库::打开数据库(file, kPw), 0);
    // A user label whose software is a program path. Its value stays plain text on the page and
    // goes to the vCard NOTE.
    写自定项(QStringLiteral("编辑:"), QStringLiteral("/usr/bin/gedit"), 0, 0);
    新建文件记录(0, QStringLiteral("张三"), 2,
                 QStringLiteral("网址:example.org/x\r\nhttp://example.com/y\r\n编辑:/tmp/a.txt"));
    // A plain path with a trailing space, a quoted path with spaces and an option, a bare scheme,
    // and a word that is no path. Each one's default field types are written over the custom items
    // in turn.
    for (const QString &browser : {QStringLiteral("/usr/bin/firefox-esr "), QStringLiteral("\"/opt/my browser/b\" --new "),
                                   QStringLiteral("http://"), QStringLiteral("网页")}) {
        for (const store::DefaultFieldType &t : store::defaultFieldTypes(browser))
            写自定项(t.label, t.software, t.colour, t.hintColour);
        QBuffer page, cards;
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        ASSERT_TRUE(cards.open(QIODevice::WriteOnly));
        // Both exports run in memory with empty options against the open database.
        ASSERT_TRUE(transfer::exportHtml(DAO数据库::db(), page, {}).ok);
        ASSERT_TRUE(transfer::exportVcard(DAO数据库::db(), cards, {}).ok);
        const QString html = QString::fromUtf8(page.data()), vcf = QString::fromUtf8(cards.data());
        const std::string with = browser.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"http://example.org/x\">"))) << with;
        EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"http://example.com/y\">"))) << with;
        // The user label's value is not wrapped in a link.
        EXPECT_FALSE(html.contains(QStringLiteral("a.txt</a>"))) << with;
        EXPECT_TRUE(vcf.contains(QStringLiteral("URL:http://example.org/x\r\n"))) << with; // a URI
        EXPECT_TRUE(vcf.contains(QStringLiteral("URL:http://example.com/y\r\n"))) << with;
        EXPECT_TRUE(vcf.contains(QStringLiteral("NOTE:编辑:/tmp/a.txt"))) << with;
    }
    DAO数据库::关闭数据库();
}
