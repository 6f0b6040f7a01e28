/*
 * Tests the DAO数据库 wrapper on the store fixture's database, reading outcomes from return codes,
 * the file's bytes and head, and the messages and reports kept by the fixture's ui recorder.
 * Opening a plain file disguises it while open, and a wrong password leaves the file byte for byte
 * as it was. A missing or short file is answered before the engine, and text filtering is checked
 * against a table of cases. The table, field, record, password and new-database calls are checked
 * too, and tests that need their own open close the fixture's connection first.
 */
#include "store/store_fixture.h"

#include <QFileInfo>

using qjb::CRLF;

namespace {

// Creates or truncates p so that the file holds exactly b, which lets the pre-check test build
// files of a chosen size.
void writeFile(const QString &p, const QByteArray &b)
{
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

} // namespace

// Adds nothing to StoreTest; the tests use its path, dir, db(), scalar, fileBytes and ui recorder.
class Wrapper : public StoreTest {};

TEST_F(Wrapper, OpeningAPlainFileLeavesItDisguisedAndReadable)
{
    db().Execute(QStringLiteral("insert into 设置 (名称, 内容) values ('主页', '7')"));
    DAO数据库::关闭数据库();
    // The head is made plain by hand while nothing has the file open, so the open below has to
    // disguise it itself.
    ASSERT_TRUE(DAO数据库::还原文件头(path));
    ASSERT_FALSE(DAO数据库::文件头已伪装(path));

    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    // Checked right after the open and again after a write, so the head must stay disguised
    // through both.
    EXPECT_TRUE(DAO数据库::文件头已伪装(path)) << "disguised while open";
    EXPECT_EQ(scalar(QStringLiteral("select 内容 from 设置 where 名称='主页'")).toString(), QStringLiteral("7"));
    // A write while open keeps it disguised.
    db().Execute(QStringLiteral("update 设置 set 内容='8'"));
    EXPECT_TRUE(DAO数据库::文件头已伪装(path));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.reports.empty());
}

TEST_F(Wrapper, WrongPasswordIsReportedAndLeavesTheFileAsItWas)
{
    DAO数据库::关闭数据库();
    ASSERT_TRUE(DAO数据库::文件头已伪装(path));
    // The whole file is compared, not only its head.
    const QByteArray before = fileBytes();
    long rc = DAO数据库::打开数据库(path, QStringLiteral("wrong"));
    EXPECT_EQ(rc, dao::errNotValidPassword);
    // Exactly one report for the refused open, naming the module and the call.
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0].pageId, QStringLiteral("480"));
    EXPECT_EQ(ui.reports[0].module, QStringLiteral("DAO数据库"));
    EXPECT_EQ(ui.reports[0].description, QStringLiteral("打开数据库"));
    EXPECT_FALSE(DAO数据库::已打开());
    EXPECT_EQ(fileBytes(), before) << "a failed open writes nothing";

    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    EXPECT_TRUE(DAO数据库::文件头已伪装(path));
}

TEST_F(Wrapper, PreChecksBeforeTheEngine)
{
    DAO数据库::关闭数据库();
    const QString missing = dir.filePath(QStringLiteral("none.TX5"));
    // A missing file gives 1 and a critical message, and the remembered path stays the fixture's
    // own.
    EXPECT_EQ(DAO数据库::打开数据库(missing, QStringLiteral("x")), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("无法打开数据库！错误原因如下：  ") + CRLF + CRLF + QStringLiteral("文件不存在"));
    EXPECT_EQ(ui.messages[0].flags, qjb::vbCritical);
    EXPECT_EQ(DAO数据库::当前路径(), path) << "a missing file is not remembered";

    const QString small = dir.filePath(QStringLiteral("small.TX5"));
    // 5000 bytes are refused before the engine: return 1, no report, but the path is remembered.
    writeFile(small, QByteArray(5000, 'x'));
    EXPECT_EQ(DAO数据库::打开数据库(small, QStringLiteral("x")), 1);
    EXPECT_TRUE(ui.messages.back().text.endsWith(QStringLiteral("此文件不是数据库文件")));
    EXPECT_EQ(DAO数据库::当前路径(), small) << "a short file has been remembered";
    EXPECT_TRUE(ui.reports.empty());

    const QString junk = dir.filePath(QStringLiteral("junk.TX5"));
    // One byte more passes the pre-check, so the size limit lies between 5000 and 5001 bytes; the
    // engine's errNotADatabase then adds a report and a second message.
    writeFile(junk, QByteArray(5001, 'x'));
    EXPECT_EQ(DAO数据库::打开数据库(junk, QStringLiteral("x")), dao::errNotADatabase);
    EXPECT_EQ(ui.reports.size(), 1u) << "5001 bytes go on to the engine, which refuses them";
    EXPECT_EQ(ui.messages.size(), 2u);
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(5001, 'x')) << "a file that is no database is not touched";
}

// The limit counts a Chinese character as two: with max 5, 中文字符 keeps two characters (4 units),
// and with max 8 all four fit.
TEST(FilterText, Cases)
{
    struct Case {
        QString in;
        int max;
        QString out;
    } cases[] = {
        {QStringLiteral("  a.b?c  "), 20, QStringLiteral("abc")},
        {QStringLiteral("abcdefghijklmnopqrstuvwxyzABCD"), 20, QStringLiteral("abcdefghijklmnopqrst")},
        {QStringLiteral("中文字符"), 5, QStringLiteral("中文")},
        {QStringLiteral("中文字符"), 8, QStringLiteral("中文字符")},
        {QStringLiteral("it's [x] \\ `!"), 50, QStringLiteral("its x  ")},
        {QStringLiteral("全角！？ａ"), 20, QStringLiteral("全角ａ")}, // tested in narrow form, kept as typed
        {QStringLiteral("a\tb\x01" "c"), 20, QStringLiteral("abc")},
        {QStringLiteral("e😀f"), 20, QStringLiteral("ef")},
        {QStringLiteral("\u3000中 "), 20, QStringLiteral("\u3000中")}, // an ideographic space is kept
    };
    for (const auto &c : cases)
        EXPECT_EQ(DAO数据库::过滤文本(c.in, c.max), c.out) << c.in.toStdString();
}

TEST_F(Wrapper, GeneralOperations)
{
    // Type codes 9 and 13 give an empty name; 10 gives TEXT(200).
    EXPECT_EQ(DAO数据库::字段类型名(9), QString());
    EXPECT_EQ(DAO数据库::字段类型名(13), QString());
    EXPECT_EQ(DAO数据库::字段类型名(10), QStringLiteral("TEXT(200)"));

    QStringList tables;
    EXPECT_TRUE(DAO数据库::读取数据库表(tables));
    // Only the three records tables are listed, in this order.
    EXPECT_EQ(tables, (QStringList{"晴笺簿", "设置", "项"})) << "the engine's own tables are skipped";

    // The name goes in with spaces around it and is used afterwards as 备份; the new table comes
    // with a Temp field.
    DAO数据库::添加数据表(QStringLiteral("  备份 "));
    DAO数据库::添加字段(QStringLiteral("备份"), QStringLiteral("数量"), 4, 0);
    QStringList fields;
    EXPECT_TRUE(DAO数据库::读取数据库字段(QStringLiteral("备份"), fields));
    EXPECT_EQ(fields, (QStringList{"Temp", "数量"}));
    EXPECT_EQ(DAO数据库::读取字段类型(QStringLiteral("备份"), QStringLiteral("数量")), QStringLiteral("4"));
    DAO数据库::设置数据库字段新名(QStringLiteral("备份"), QStringLiteral("数量"), QStringLiteral("个数"));
    EXPECT_EQ(DAO数据库::读取字段类型(QStringLiteral("备份"), QStringLiteral("个数")), QStringLiteral("4"));

    // With no row matching Temp=?, the save returns false and adds a row; the quote in a'b travels
    // as a bound value.
    EXPECT_FALSE(DAO数据库::保存数据库记录(QStringLiteral("备份"), QStringLiteral("Temp=?"), QStringLiteral("个数"), 3,
                                          {QStringLiteral("a'b")}))
        << "no row: one is added";
    EXPECT_EQ(DAO数据库::读取数据库记录(QStringLiteral("备份"), QStringLiteral("个数=3"), QStringLiteral("个数")),
              QStringLiteral("3"));
    DAO数据库::增加数据库记录(QStringLiteral("备份"), QStringLiteral("Temp"), QStringLiteral("a'b"));
    EXPECT_TRUE(DAO数据库::保存数据库记录(QStringLiteral("备份"), QStringLiteral("Temp=?"), QStringLiteral("个数"), 9,
                                         {QStringLiteral("a'b")}));
    DAO数据库::删除数据库记录(QStringLiteral("备份"), QStringLiteral("个数=?"), {9});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 备份")).toInt(), 1);
    EXPECT_TRUE(ui.reports.empty());

    // Changing this field's type fails and is reported with the table name, not thrown.
    DAO数据库::设置数据库字段类型(QStringLiteral("备份"), QStringLiteral("个数"), QStringLiteral("TEXT(20)"));
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0].description, QStringLiteral("设置数据库字段类型！备份"));

    // Dropping a table that does not exist is reported as well.
    DAO数据库::删除数据库表(QStringLiteral("没有这个表"));
    EXPECT_EQ(ui.reports.back().description, QStringLiteral("删除数据库表:没有这个表"));
    DAO数据库::删除数据库表(QStringLiteral("备份"));
    DAO数据库::读取数据库表(tables);
    EXPECT_FALSE(tables.contains(QStringLiteral("备份")));
}

TEST_F(Wrapper, ChangingThePassword)
{
    // A wrong old password gives 1 and a message; the right one gives 0, keeps the head disguised,
    // and afterwards only the new password opens the file.
    EXPECT_EQ(DAO数据库::设置数据库密码(QStringLiteral("不对"), QStringLiteral("新")), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("无法设置数据库密码！ ") + CRLF + QStringLiteral("错误原因如下： ")));
    EXPECT_EQ(DAO数据库::设置数据库密码(kTestPassword, QStringLiteral("新")), 0);
    EXPECT_TRUE(DAO数据库::文件头已伪装(path));
    DAO数据库::重新打开数据库();
    EXPECT_TRUE(DAO数据库::已打开()) << "reopening uses the new password";
    DAO数据库::关闭数据库();
    EXPECT_NE(DAO数据库::打开数据库(path, kTestPassword), 0);
}

TEST_F(Wrapper, NewDatabaseBecomesTheOpenOne)
{
    const QString p = dir.filePath(QStringLiteral("new.TX5"));
    // The new file becomes the open database under its absolute path; creating it again gives 1
    // and a report.
    EXPECT_EQ(DAO数据库::建立数据库(p, QStringLiteral("pw")), 0);
    EXPECT_EQ(DAO数据库::db().Name(), QFileInfo(p).absoluteFilePath());
    EXPECT_EQ(DAO数据库::建立数据库(p, QStringLiteral("pw")), 1);
    EXPECT_EQ(ui.reports.back().description, QStringLiteral("建立数据库：") + p + QStringLiteral("！ "));
}
