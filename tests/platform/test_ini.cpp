/*
 * Exercises the INI helpers from 操作INI文件的函数 on real files in a temporary folder: reads of missing
 * or blank entries, writes that keep the rest of a file byte for byte, refused writes, key
 * listing, section removal, code-page-936 files, and exchange with Python's configparser. Each
 * test gets a fresh fixture, so its file starts absent and no test sees another's files. readAll
 * and writeAll work on the bytes directly, so each test can set up and check exactly what is on
 * disk without going through the helpers.
 */
#include "platform/cp936.h"
#include "platform/ini.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace 操作INI文件的函数;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE inside a void helper returns only from this helper on failure; the calling test
// keeps running.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs a script under Python's configparser; its standard output, or nullopt without Python.
std::optional<QByteArray> python(const QString &script, const QStringList &args)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (exe.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(exe, QStringList{QStringLiteral("-c"), script} + args);
    // A timeout or nonzero exit records a failure with Python's error output but returns an empty
    // array rather than nullopt, so a broken script is reported instead of being taken for a
    // missing interpreter and skipped.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

class Ini : public ::testing::Test {
protected:
    // dir must be declared before file: members are initialised in declaration order, and file's
    // initialiser asks dir for a path.
    QTemporaryDir dir;
    // The name is not ASCII, so every read and write in these tests also goes through a non-ASCII
    // path.
    QString file = dir.filePath(QStringLiteral("数据.ini"));
};

} // namespace

TEST_F(Ini, MissingFileSectionKeyAndEmptyValueAllReadAsNoRecord)
{
    // A file that does not exist yet reads as the marker, not as an error.
    EXPECT_EQ(读INI值(file, QStringLiteral("版本"), QStringLiteral("号")), QStringLiteral("INI无记录"));
    writeAll(file, "[a]\r\nk=v\r\nempty=\r\nblank=   \r\n");
    // Section and key lookups ignore case, so A/K finds a/k; an empty value and one of only spaces
    // both read as the INI无记录 marker, just like an absent section or key.
    struct Case {
        const char16_t *section, *key, *expected;
    } cases[] = {
        {u"a", u"k", u"v"},       {u"A", u"K", u"v"},         {u"b", u"k", u"INI无记录"},
        {u"a", u"x", u"INI无记录"}, {u"a", u"empty", u"INI无记录"}, {u"a", u"blank", u"INI无记录"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(读INI值(file, QString::fromUtf16(c.section), QString::fromUtf16(c.key)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.section).toStdString() << "/" << QString::fromUtf16(c.key).toStdString();
}

TEST_F(Ini, WriteCreatesReplacesAndKeepsTheRest)
{
    // A nonzero return means success; the value comes back without its surrounding spaces.
    ASSERT_NE(写INI值(file, QStringLiteral("版本"), QStringLiteral("号"), QStringLiteral("  5.0.387  ")), 0);
    EXPECT_EQ(读INI值(file, QStringLiteral("版本"), QStringLiteral("号")), QStringLiteral("5.0.387"));

    writeAll(file, "; comment\r\n[one]\r\na=1\r\n\r\n[two]\r\nb=2\r\n");
    // ONE/A finds [one]'s a=1 regardless of case and replaces the whole line, so the key takes the
    // spelling of this call: A=x.
    ASSERT_NE(写INI值(file, QStringLiteral("ONE"), QStringLiteral("A"), QStringLiteral("x")), 0);
    ASSERT_NE(写INI值(file, QStringLiteral("one"), QStringLiteral("c"), QStringLiteral("3")), 0);
    // An unknown section is appended at the end of the file, using the file's CRLF line ends.
    ASSERT_NE(写INI值(file, QStringLiteral("three"), QStringLiteral("d"), QStringLiteral("4")), 0);
    // The file keeps its comment, its line ends and the blank line between sections; a new key
    // goes to the end of its section.
    EXPECT_EQ(readAll(file), QByteArray("; comment\r\n[one]\r\nA=x\r\nc=3\r\n\r\n[two]\r\nb=2\r\n[three]\r\nd=4\r\n"));
}

// A write never rewrites the file in place: a new file is renamed over it, and nothing else
// is left in the folder.
TEST_F(Ini, WriteReplacesTheFileInOneStep)
{
    writeAll(file, "[s]\nk=v\n");
    struct stat before {};
    // The inode is compared before and after: a rename gives the path a new inode, while writing
    // into the same file would keep it.
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    ASSERT_NE(写INI值(file, QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("w")), 0);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    // Hidden files are listed too, so a leftover dot-named temporary file would also fail this
    // check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("数据.ini")});
    EXPECT_EQ(readAll(file), QByteArray("[s]\nk=w\n"));
}

TEST_F(Ini, WritesThatWouldBreakTheFileAreRefused)
{
    writeAll(file, "[s]\nk=v\n");
    const QString s = QStringLiteral("s"), k = QStringLiteral("k");
    // Each refused case would add or split a line: a newline in the value, '=' in a key, ']' in a
    // section name, or an empty key or section; each returns 0 and the file stays byte for byte as
    // it was.
    EXPECT_EQ(写INI值(file, s, k, QStringLiteral("v\n[evil]\nx=1")), 0);
    EXPECT_EQ(写INI值(file, s, QStringLiteral("a=b"), QStringLiteral("1")), 0);
    EXPECT_EQ(写INI值(file, QStringLiteral("s]x"), k, QStringLiteral("1")), 0);
    EXPECT_EQ(写INI值(file, s, QString(), QStringLiteral("1")), 0);
    EXPECT_EQ(写INI值(file, QString(), k, QStringLiteral("1")), 0);
    EXPECT_EQ(readAll(file), QByteArray("[s]\nk=v\n"));
    // A path that cannot be written fails and says so.
    EXPECT_EQ(写INI值(dir.filePath(QStringLiteral("no/such/folder.ini")), s, k, QStringLiteral("1")), 0);
}

TEST_F(Ini, DeleteSectionAndKeyNames)
{
    // In [keys] a comment line and a blank line sit between the keys; neither counts as a key
    // name.
    writeAll(file, "[x]\na=1\n[keys]\na=1\n; note\nbb=2\n\nccc=3\n[y]\nz=9\n");
    // The stale entry shows that the list is replaced, not appended to.
    QStringList names{QStringLiteral("stale")};
    EXPECT_EQ(读INI键名(file, QStringLiteral("keys"), names), 3);
    // The list starts with one empty entry before the names, so names[1] is the first key and the
    // count (3) is one less than the list size.
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("ccc")}));
    EXPECT_EQ(读INI键名(file, QStringLiteral("none"), names), 0);
    // For a missing section the list is still reset to that single empty entry.
    EXPECT_EQ(names, QStringList{QString()});
    EXPECT_EQ(读INI键名(dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("x"), names), 0);

    // Section names match without regard to case; the whole section goes, its comment and blank
    // line included, up to the next header.
    删除INI节(file, QStringLiteral("KEYS"));
    EXPECT_EQ(readAll(file), QByteArray("[x]\na=1\n[y]\nz=9\n"));
    // Removing a section that does not exist leaves the file unchanged.
    删除INI节(file, QStringLiteral("none"));
    EXPECT_EQ(readAll(file), QByteArray("[x]\na=1\n[y]\nz=9\n"));
}

TEST_F(Ini, Cp936FileStaysCp936)
{
    // The file holds code-page-936 bytes with no mark of its encoding; the new line is written
    // back in the same code page, not as UTF-8.
    writeAll(file, cp936::encode(QStringLiteral("[更新]\r\n版本=5.0.300\r\n")));
    EXPECT_EQ(读INI值(file, QStringLiteral("更新"), QStringLiteral("版本")), QStringLiteral("5.0.300"));
    ASSERT_NE(写INI值(file, QStringLiteral("更新"), QStringLiteral("地址"), QStringLiteral("晴笺簿")), 0);
    EXPECT_EQ(readAll(file), cp936::encode(QStringLiteral("[更新]\r\n版本=5.0.300\r\n地址=晴笺簿\r\n")));
}

// Files written here read the same through configparser, and the other way round.
TEST_F(Ini, AgreesWithPythonConfigparser)
{
    ASSERT_NE(写INI值(file, QStringLiteral("更新"), QStringLiteral("版本"), QStringLiteral("5.0.387")), 0);
    ASSERT_NE(写INI值(file, QStringLiteral("更新"), QStringLiteral("Path"), QStringLiteral(" /opt/晴 笺 ")), 0);
    ASSERT_NE(写INI值(file, QStringLiteral("b"), QStringLiteral("k"), QStringLiteral("a=b;c")), 0);
    ASSERT_NE(写INI值(file, QStringLiteral("更新"), QStringLiteral("版本"), QStringLiteral("5.0.388")), 0);
    // RawConfigParser with inline comments off, only ';' as a comment prefix, and optionxform=str
    // so key case is kept; the script prints one section|key|value line per entry.
    const QString dump = QStringLiteral(
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(inline_comment_prefixes=None,comment_prefixes=(';',))\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "for s in c.sections():\n"
        "  for k,v in c.items(s): print(s+'|'+k+'|'+v)\n");
    auto out = python(dump, {file});
    if (!out)
        GTEST_SKIP() << "python3 is not installed";
    // 版本 keeps its first position after being written twice, the spaces around the Path value are
    // gone, and a=b;c survives because only the first '=' splits and a mid-line ';' is not a
    // comment here.
    EXPECT_EQ(QString::fromUtf8(*out), QStringLiteral("更新|版本|5.0.388\n更新|Path|/opt/晴 笺\nb|k|a=b;c\n"));

    const QString other = dir.filePath(QStringLiteral("py.ini"));
    // configparser writes key = value with spaces around '=' and an empty value as Empty = ; the
    // reads below show those spaces end up in neither keys nor values.
    const QString write = QStringLiteral(
        "import configparser,sys\n"
        "c=configparser.RawConfigParser()\n"
        "c.optionxform=str\n"
        "c['数据库']={'密码':'q]舟7','Empty':''}\n"
        "c['Second']={'a':'1','bb':'2','ccc':'3'}\n"
        "f=open(sys.argv[1],'w',encoding='utf-8'); c.write(f); f.close()\n");
    // python3 was found above, so this assert passes; a failing script has already been reported
    // inside python().
    ASSERT_TRUE(python(write, {other}));
    EXPECT_EQ(读INI值(other, QStringLiteral("数据库"), QStringLiteral("密码")), QStringLiteral("q]舟7"));
    // An empty configparser value reads as the marker, the same as the empty= line in the first
    // test.
    EXPECT_EQ(读INI值(other, QStringLiteral("数据库"), QStringLiteral("Empty")), QStringLiteral("INI无记录"));
    QStringList names;
    // The lower-case section name still finds [Second].
    EXPECT_EQ(读INI键名(other, QStringLiteral("second"), names), 3);
    EXPECT_EQ(names.mid(1), (QStringList{QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("ccc")}));
    // A write into configparser's file is read back by configparser.
    ASSERT_NE(写INI值(other, QStringLiteral("Second"), QStringLiteral("dd"), QStringLiteral("4")), 0);
    // Removing the first section leaves [Second] alone, with dd appended after ccc.
    删除INI节(other, QStringLiteral("数据库"));
    out = python(dump, {other});
    EXPECT_EQ(QString::fromUtf8(*out), QStringLiteral("Second|a|1\nSecond|bb|2\nSecond|ccc|3\nSecond|dd|4\n"));
}
