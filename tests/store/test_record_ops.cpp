/*
 * Tests of the record operations against the store fixture's database: folder and file rows,
 * change times kept in order, updating and renaming, reading content, settings, rows of 项, failure
 * messages, clearing NULs and folder password hashes. Each test calls an operation, reads stored
 * columns back through scalar or a recordset, and checks what the recording interface ui kept in
 * ui.messages. The clock test swaps in a fake clock through setClockForTests, then restores the
 * real one before checking nextChangeTime directly.
 */
#include "crypto/folder_lock.h"
#include "store/record_ops.h"
#include "store_fixture.h"

using qjb::CRLF;

class Records : public StoreTest {
protected:
    // Reads one column of one 晴笺簿 row. The column name is pasted into the SQL text and only the ID
    // is bound, so col must be a literal column name.
    QVariant column(int id, const QString &col)
    {
        return scalar(QStringLiteral("select %1 from 晴笺簿 where ID=?").arg(col), {id});
    }
};

TEST_F(Records, CreatingFoldersAndFiles)
{
    int folder = 新建文件夹记录(0, QString());
    ASSERT_GT(folder, 0);
    EXPECT_EQ(column(folder, QStringLiteral("名称")).toString(), QStringLiteral(" "));
    // A folder's 子目录ID is its own ID, and a null name is stored as one space.
    EXPECT_EQ(column(folder, QStringLiteral("子目录ID")).toInt(), folder);
    EXPECT_EQ(column(folder, QStringLiteral("图标")).toInt(), 0);
    EXPECT_EQ(column(folder, QStringLiteral("删除")).toBool(), false);
    EXPECT_TRUE(column(folder, QStringLiteral("内容")).isNull());

    int file = 新建文件记录(folder, QStringLiteral("张三"), 2, QStringLiteral("abc"));
    // IDs come out consecutively, so the file made right after the folder gets the next one.
    EXPECT_EQ(file, folder + 1);
    // Stored file content gains a trailing space: "abc" reads back as "abc ", and a null content
    // reads back as two spaces.
    EXPECT_EQ(column(file, QStringLiteral("内容")).toString(), QStringLiteral("abc "));
    EXPECT_EQ(column(file, QStringLiteral("目录ID")).toInt(), folder);
    int empty = 新建文件记录(folder, QString(), 2, QString());
    EXPECT_EQ(column(empty, QStringLiteral("内容")).toString(), QStringLiteral("  "));
    EXPECT_EQ(读文件内容(file), QStringLiteral("abc "));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Records, ListingOrderFollowsTheOrderOfChangesEvenWithinOneMillisecond)
{
    // Thirty rows are made back to back in the root, so many share one millisecond. Where i%3 is 0
    // the row is a folder, otherwise a file, so made[5] is a file.
    std::vector<int> made;
    for (int i = 0; i < 30; ++i)
        made.push_back(i % 3 ? 新建文件记录(0, QStringLiteral("f"), 2, QString()) : 新建文件夹记录(0, QStringLiteral("d")));
    // Changing made[5] last must list it first, so each change needs a 修改日期 later than every
    // earlier one.
    更新文件(made[5], QStringLiteral("changed"), -1, QString());
    dao::Recordset rs = db().OpenRecordset(
        QStringLiteral("select 图标,名称,ID from 晴笺簿 where 删除=False and 目录ID=? order by 修改日期 desc"), {0});
    std::vector<int> listed;
    for (; !rs.Eof(); rs.MoveNext())
        listed.push_back(rs.Fields(QStringLiteral("ID")).Value().toInt());
    // Expected: newest first, which is creation order reversed, with made[5] moved to the front.
    std::vector<int> expected(made.rbegin(), made.rend());
    expected.erase(std::find(expected.begin(), expected.end(), made[5]));
    expected.insert(expected.begin(), made[5]);
    EXPECT_EQ(listed, expected);
}

namespace {
QDateTime g_fakeNow;
QDateTime fakeClock()
{
    return g_fakeNow;
}
} // namespace

TEST_F(Records, ChangeTimesFollowAClockSetBackByMoreThanASecond)
{
    const QDateTime t(QDate(2026, 3, 1), QTime(12, 0, 0));
    // The fake clock stays in effect until it is set back to nullptr below, so later tests get the
    // real clock.
    record_ops::setClockForTests(fakeClock);
    // Sets the fake time, makes a file and returns the 修改日期 it was given.
    auto stamp = [&](const QDateTime &clock) {
        g_fakeNow = clock;
        int id = 新建文件记录(0, QStringLiteral("f"), 2, QString());
        return scalar(QStringLiteral("select 修改日期 from 晴笺簿 where ID=?"), {id}).toDateTime();
    };
    EXPECT_EQ(stamp(t), t);
    EXPECT_EQ(stamp(t), t.addMSecs(1)) << "within one millisecond: kept in order";
    // Trace: the last stamp was t+1ms and the clock reads t-800ms, 801ms behind, which is under a
    // second, so the stamp becomes last+1ms = t+2ms.
    EXPECT_EQ(stamp(t.addMSecs(-800)), t.addMSecs(2)) << "back by less than a second: kept in order";
    EXPECT_EQ(stamp(t.addSecs(-3600)), t.addSecs(-3600)) << "set back an hour: the clock is followed";
    EXPECT_EQ(stamp(t.addSecs(-3600)), t.addSecs(-3600).addMSecs(1));
    // The previous stamp was t-3600s+1ms, and the clock at t-3599s is ahead of it, so the clock
    // value is used.
    EXPECT_EQ(stamp(t.addSecs(-3599)), t.addSecs(-3599));
    record_ops::setClockForTests(nullptr);

    // With a null previous time, the current time is returned unchanged.
    EXPECT_EQ(record_ops::nextChangeTime(QDateTime(), t), t);
    EXPECT_EQ(record_ops::nextChangeTime(t, t.addMSecs(-1000)), t.addMSecs(1)) << "a second exactly is kept in order";
    EXPECT_EQ(record_ops::nextChangeTime(t, t.addMSecs(-1001)), t.addMSecs(-1001));
}

TEST_F(Records, UpdatingAndRenaming)
{
    int file = 新建文件记录(0, QStringLiteral("甲"), 5, QStringLiteral("内容"));
    // Pushes the change time far back so the year check below can tell that an update touched it.
    db().Execute(QStringLiteral("update 晴笺簿 set 修改日期=? where ID=?"), {QDateTime(QDate(2001, 1, 1), QTime(0, 0)), file});

    // A null name, a -1 icon and a null content each keep the stored value. Only 修改日期 moves, and
    // the row's ID is returned.
    EXPECT_EQ(更新文件(file, QString(), -1, QString()), file);
    EXPECT_EQ(column(file, QStringLiteral("名称")).toString(), QStringLiteral("甲"));
    EXPECT_EQ(column(file, QStringLiteral("图标")).toInt(), 5);
    EXPECT_EQ(column(file, QStringLiteral("内容")).toString(), QStringLiteral("内容 "));
    EXPECT_GT(column(file, QStringLiteral("修改日期")).toDateTime().date().year(), 2001) << "only the time changes";

    // A content of one space is stored exactly as given.
    EXPECT_EQ(更新文件(file, QStringLiteral("乙"), 0, QStringLiteral(" ")), file);
    EXPECT_EQ(column(file, QStringLiteral("内容")).toString(), QStringLiteral(" ")) << "a blank clears a folder's lock";
    EXPECT_EQ(column(file, QStringLiteral("图标")).toInt(), 0);

    // An ID with no row is a failure: it returns 0 and shows one vbCritical message.
    EXPECT_EQ(更新文件(9999, QStringLiteral("x"), 2, QStringLiteral("y")), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("无法新建文件！") + CRLF + QStringLiteral("错误原因如下： ") + CRLF + CRLF));
    EXPECT_EQ(ui.messages[0].flags, qjb::vbCritical);

    ui.clear();
    // 记录更名 returns 0 both for a missing row and on success; only its failure case returns nonzero.
    EXPECT_EQ(记录更名(9999, QStringLiteral("x")), 0);
    EXPECT_TRUE(ui.messages.empty()) << "renaming a missing row shows nothing";
    EXPECT_EQ(记录更名(file, QString()), 0);
    // A null new name is stored as one space.
    EXPECT_EQ(column(file, QStringLiteral("名称")).toString(), QStringLiteral(" "));
    EXPECT_EQ(记录更名(file, QStringLiteral("O'Brien")), 0) << "an apostrophe is just a character";
    EXPECT_EQ(column(file, QStringLiteral("名称")).toString(), QStringLiteral("O'Brien"));
}

TEST_F(Records, ReadingContent)
{
    // A missing ID reads as empty with no message, while a folder's Null 内容 is reported as a
    // failure.
    EXPECT_EQ(读文件内容(12345), QString());
    EXPECT_TRUE(ui.messages.empty());
    int folder = 新建文件夹记录(0, QStringLiteral("夹"));
    EXPECT_EQ(读文件内容(folder), QString());
    ASSERT_EQ(ui.messages.size(), 1u) << "a Null content is a failure";
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("无法读文件内容！")));
}

TEST_F(Records, Settings)
{
    // An absent key reads as empty text and as 0.
    EXPECT_EQ(读设置(QStringLiteral("主页")), QString());
    EXPECT_EQ(读数值设置(QStringLiteral("主页")), 0);
    // A null value is stored as one space, which reads as 0 when read as a number.
    EXPECT_EQ(写设置(QStringLiteral("样式"), QString()), 1);
    EXPECT_EQ(读设置(QStringLiteral("样式")), QStringLiteral(" "));
    EXPECT_EQ(读数值设置(QStringLiteral("样式")), 0);
    EXPECT_EQ(写设置(QStringLiteral("窗口w"), QStringLiteral("9000.5")), 1);
    // A key differing only in Latin case updates the same row, so only two rows exist and the
    // later value wins.
    EXPECT_EQ(写设置(QStringLiteral("窗口W"), QStringLiteral("9600")), 1) << "keys ignore Latin case";
    EXPECT_EQ(读数值设置(QStringLiteral("窗口w")), 9600);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 设置")).toInt(), 2);
    // A row whose value is Null reads back as empty, not as an error.
    db().Execute(QStringLiteral("insert into 设置 (名称) values ('空')"));
    EXPECT_EQ(读设置(QStringLiteral("空")), QString());
    EXPECT_EQ(写设置(QStringLiteral("it's"), QStringLiteral("v")), 1);
    EXPECT_EQ(读设置(QStringLiteral("it's")), QStringLiteral("v"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Records, FieldTypes)
{
    // Counting first lets the end show that the delete removed the one new row and that the write
    // to 电话: added none.
    const int before = scalar(QStringLiteral("select count(*) from 项")).toInt();
    // New row: a null 软件 is stored as one space.
    EXPECT_EQ(写自定项(QStringLiteral("生日："), QString(), -1, -1), 1);
    dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 项 where 名称=?"), {QStringLiteral("生日：")});
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Fields(QStringLiteral("软件")).Value().toString(), QStringLiteral(" "));
    EXPECT_EQ(rs.Fields(QStringLiteral("色彩")).Value().toInt(), -1) << "negative colours of a new row are stored";
    rs.Close();

    // 电话: already exists. Its -1 colour leaves the stored 色彩, 255 replaces 提示色, and the null 软件
    // keeps the stored value.
    EXPECT_EQ(写自定项(QStringLiteral("电话:"), QString(), -1, 255), 1);
    EXPECT_EQ(scalar(QStringLiteral("select 色彩 from 项 where 名称='电话:'")).toInt(), store::RGB(0, 143, 158));
    EXPECT_EQ(scalar(QStringLiteral("select 提示色 from 项 where 名称='电话:'")).toInt(), 255);
    EXPECT_EQ(scalar(QStringLiteral("select 软件 from 项 where 名称='电话:'")).toString(), QStringLiteral("电话"));

    EXPECT_EQ(项更名(QStringLiteral("没有："), QStringLiteral("x")), 0);
    EXPECT_EQ(项更名(QStringLiteral("生日："), QStringLiteral("Birth'day:")), 1);
    // The label matches ignoring Latin case. The second delete finds nothing and returns 0.
    EXPECT_EQ(删除项(QStringLiteral("birth'DAY:")), 1);
    EXPECT_EQ(删除项(QStringLiteral("birth'DAY:")), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 项")).toInt(), before);

    // The table keeps its order; a new row comes last.
    写自定项(QStringLiteral("末："), QStringLiteral(" "), 1, 1);
    // There is no order by: the checks rely on the table's own row order, with the fixture's rows
    // first and the new row last.
    dao::Recordset all = db().OpenRecordset(QStringLiteral("select * from 项 "));
    QStringList labels;
    for (; !all.Eof(); all.MoveNext())
        labels << all.Fields(QStringLiteral("名称")).Value().toString();
    EXPECT_EQ(labels.first(), QStringLiteral("电话:"));
    EXPECT_EQ(labels.at(3), QStringLiteral("http://"));
    EXPECT_EQ(labels.last(), QStringLiteral("末："));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Records, FailuresShowTheirOwnText)
{
    // With the database closed, every operation fails. Each case's lambda returns true when the
    // return value signals that failure.
    DAO数据库::关闭数据库();
    struct Case {
        std::function<bool()> call;
        const char16_t *text;
    } cases[] = {
        {[] { return 新建文件夹记录(0, QStringLiteral("a")) == 0; }, u"无法新建目录！"},
        {[] { return 新建文件记录(0, QStringLiteral("a"), 2, QStringLiteral("b")) == 0; }, u"无法新建文件！"},
        {[] { return 记录更名(1, QStringLiteral("a")) != 0; }, u"无法更名！"},
        {[] { return 读文件内容(1).isEmpty(); }, u"无法读文件内容！"},
        {[] { return 读设置(QStringLiteral("a")).isEmpty(); }, u"无法读设置！"},
        {[] { return 写设置(QStringLiteral("a"), QStringLiteral("b")) == 0; }, u"无法修改设置！"},
        {[] { return 写自定项(QStringLiteral("a"), QStringLiteral("b"), 1, 1) == 0; }, u"无法写自定项！"},
        {[] { return 项更名(QStringLiteral("a"), QStringLiteral("b")) == 0; }, u"项无法更名！"},
        {[] { return 删除项(QStringLiteral("a")) == 0; }, u"项无法删除！"},
    };
    for (const auto &c : cases) {
        // Clearing per case ties exactly one message to each call; the ASSERT stops at the first
        // case that shows any other count.
        ui.clear();
        EXPECT_TRUE(c.call()) << QString::fromUtf16(c.text).toStdString();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.startsWith(QString::fromUtf16(c.text) + CRLF + QStringLiteral("错误原因如下： ")));
    }
}

TEST(ClearNul, Cases)
{
    // Trace: the surrounding spaces and the trailing NUL are dropped and the inner NUL becomes a
    // space, giving "ab c". A string of only NULs becomes empty.
    EXPECT_EQ(清除空字符(QString::fromUtf16(u"  ab\0c\0  ", 9)), QStringLiteral("ab c"));
    EXPECT_EQ(清除空字符(QString(3, QChar(0))), QString());
}

TEST(FolderLock, HashAndCheck)
{
    // Spaces around the password are ignored: this hash checks against "口令", yet hashing "口令"
    // again gives different text.
    const QString stored = 文件夹密码散列(QStringLiteral(" 口令 "));
    EXPECT_FALSE(stored.contains(QStringLiteral("口令")));
    EXPECT_NE(stored, 文件夹密码散列(QStringLiteral("口令"))) << "salted";
    EXPECT_TRUE(文件夹密码核对(stored, QStringLiteral("口令")));
    EXPECT_FALSE(文件夹密码核对(stored, QStringLiteral("口今")));
    EXPECT_TRUE(文件夹密码核对(QStringLiteral(" old "), QStringLiteral("old"))) << "contents from before hashing";
    // Text shaped like a stored hash does not check against itself as a plain password.
    EXPECT_FALSE(文件夹密码核对(QStringLiteral("pbkdf2-sha256$x$y"), QStringLiteral("pbkdf2-sha256$x$y")));
}
