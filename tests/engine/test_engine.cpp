/*
 * Tests the DAO-style engine over SQLite through the StoreTest fixture, which supplies db(),
 * scalar(), path, dir, ui and fileBytes(). The tests cover Jet LIKE patterns and how Recordsets
 * move and count. They cover how AddNew hands out IDs across connections, transactions and pending
 * rows, and how SQLite failures become Chinese texts with engine numbers and SQLite's text as
 * detail. They also cover Edit, Delete and CancelUpdate, Jet SQL as callers write it, statements
 * that are refused, table definitions, the password gate, compaction and the date text.
 */
#include "engine/engine.h"
#include "engine/head_disguise.h"
#include "store/store_fixture.h"

#include <sqlite3.h>

using dao::EngineError;

namespace {

// Returns the number of a thrown EngineError, or 0 when f returns normally; any other exception
// passes through to the test.
int errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EngineError &e) {
        return e.number;
    }
    return 0;
}

} // namespace

// * is any run, ? one character, # one digit, [..] a set and [!..] its negation. Matching ignores
// case beyond ASCII, as the ÉCOLE case shows, and an unclosed "[x" matches as plain text. The last
// two cases need backtracking across several stars.
TEST(JetLike, Patterns)
{
    struct Case {
        const char16_t *text, *pattern;
        bool match;
    } cases[] = {
        {u"xaby", u"*ab*", true},     {u"AB", u"*ab*", true},        {u"a", u"*ab*", false},
        {u"电话:123", u"*话:1*", true}, {u"abc", u"a?c", true},         {u"ac", u"a?c", false},
        {u"a1c", u"a#c", true},        {u"abc", u"a#c", false},       {u"b", u"[abc]", true},
        {u"d", u"[!abc]", true},       {u"b", u"[!abc]", false},      {u"m", u"[a-z]", true},
        {u"", u"*", true},             {u"", u"", true},              {u"x", u"", false},
        {u"a*b", u"a*b", true},        {u"aXXb", u"a*b", true},       {u"[x", u"[x", true},
        {u"ÉCOLE", u"*école*", true},  {u"aaaaaaaaaaaaaaaaab", u"*a*a*a*a*b", true},
        {u"aaaaaaaaaaaaaaaaaa", u"*a*a*a*a*b", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dao::jetLike(QString::fromUtf16(c.text), QString::fromUtf16(c.pattern)), c.match)
            << QString::fromUtf16(c.text).toStdString() << " like " << QString::fromUtf16(c.pattern).toStdString();
}

class Engine : public StoreTest {};

TEST_F(Engine, RecordCountGrowsAsRowsAreReachedAndIsFullAfterMoveLast)
{
    for (int i = 0; i < 5; ++i)
        db().Execute(QStringLiteral("insert into 设置 (名称, 内容) values (?, ?)"), {QStringLiteral("k%1").arg(i), i});
    dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 设置"));
    // Before MoveLast the count only covers rows reached so far, so only "more than zero" is
    // certain here.
    EXPECT_GT(rs.RecordCount(), 0);
    rs.MoveLast();
    EXPECT_EQ(rs.RecordCount(), 5);
    rs.MoveFirst();
    QStringList keys;
    for (; !rs.Eof(); rs.MoveNext())
        keys << rs.Fields(QStringLiteral("名称")).Value().toString();
    EXPECT_EQ(keys, (QStringList{"k0", "k1", "k2", "k3", "k4"})); // the engine's order, stable
    // MoveNext past the end throws, not a silent no-op.
    EXPECT_EQ(errorOf([&] { rs.MoveNext(); }), dao::errNoCurrentRecord);

    dao::Recordset none = db().OpenRecordset(QStringLiteral("select * from 设置 where 名称=?"), {QStringLiteral("zz")});
    EXPECT_EQ(none.RecordCount(), 0);
    EXPECT_TRUE(none.Eof());
    EXPECT_EQ(errorOf([&] { none.Fields(QStringLiteral("内容")).Value(); }), dao::errNoCurrentRecord);
    // An unknown field name is a collection error, even when there is no current row.
    EXPECT_EQ(errorOf([&] { none.Fields(QStringLiteral("nope")); }), dao::errNotFoundInCollection);
}

TEST_F(Engine, AddNewGivesTheIdBeforeUpdateDefaultsAndNeverReusesIt)
{
    dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿"));
    rs.AddNew();
    // The ID is readable right after AddNew, before Update stores the row.
    int first = rs.Fields(QStringLiteral("ID")).Value().toInt();
    rs.Fields(QStringLiteral("目录ID")).setValue(0);
    rs.Fields(QStringLiteral("名称")).setValue(QStringLiteral("甲"));
    rs.Update();
    rs.AddNew();
    int second = rs.Fields(QStringLiteral("ID")).Value().toInt();
    rs.Fields(QStringLiteral("名称")).setValue(QStringLiteral("乙"));
    rs.Update();
    rs.Close();
    EXPECT_EQ(second, first + 1);

    dao::Recordset row = db().OpenRecordset(QStringLiteral("select * from 晴笺簿 where ID=?"), {first});
    ASSERT_EQ(row.RecordCount(), 1);
    EXPECT_EQ(row.Fields(QStringLiteral("名称")).Value().toString(), QStringLiteral("甲"));
    // Unset fields take their defaults: 图标 0 and 删除 false, while 内容 stays Null.
    EXPECT_EQ(row.Fields(QStringLiteral("图标")).Value().toInt(), 0);
    EXPECT_EQ(row.Fields(QStringLiteral("删除")).Value(), QVariant(false));
    EXPECT_TRUE(row.Fields(QStringLiteral("内容")).Value().isNull()) << "Null stays Null";
    row.Close();

    // The highest number deleted is still not given out again.
    db().Execute(QStringLiteral("delete from 晴笺簿 where ID=?"), {second});
    dao::Recordset again = db().OpenRecordset(QStringLiteral("select * from 晴笺簿"));
    again.AddNew();
    EXPECT_EQ(again.Fields(QStringLiteral("ID")).Value().toInt(), second + 1);
    again.Fields(QStringLiteral("名称")).setValue(QStringLiteral("丙"));
    again.Update();
    EXPECT_EQ(scalar(QStringLiteral("select max(ID) from 晴笺簿")).toInt(), second + 1);
}

TEST_F(Engine, NewIdsStayRightWhenOthersWriteOrAChangeIsRolledBack)
{
    auto add = [&](dao::Database &d, const QString &name) {
        dao::Recordset rs = d.OpenRecordset(QStringLiteral("select * from 晴笺簿"));
        rs.AddNew();
        int id = rs.Fields(QStringLiteral("ID")).Value().toInt();
        rs.Fields(QStringLiteral("名称")).setValue(name);
        rs.Update();
        return id;
    };
    int a = add(db(), QStringLiteral("a"));
    // Another connection adds rows behind this one's back.
    dao::Database other = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
    int b = add(other, QStringLiteral("b"));
    other.Execute(QStringLiteral("insert into 晴笺簿 (ID, 名称) values (?, 'c')"), {b + 10});
    int c = add(db(), QStringLiteral("d"));
    // The other connection stored b+10 directly, so this connection's next ID must follow that
    // row, giving b+11, not continue from its own last ID.
    EXPECT_EQ(c, b + 11);

    db().BeginTrans();
    int rolled = add(db(), QStringLiteral("gone"));
    EXPECT_EQ(add(db(), QStringLiteral("gone too")), rolled + 1);
    db().Rollback();
    // rolled and rolled+1 were handed out inside the rolled-back transaction, so the next ID
    // outside it is rolled again.
    EXPECT_EQ(add(db(), QStringLiteral("e")), rolled) << "a number that was never committed is given out again";
    // A transaction that follows other writers' changes.
    other.Execute(QStringLiteral("insert into 晴笺簿 (ID, 名称) values (?, 'f')"), {rolled + 5});
    db().BeginTrans();
    // The transaction starts after the other connection stored rolled+5, so its IDs continue at
    // rolled+6 and rolled+7.
    EXPECT_EQ(add(db(), QStringLiteral("g")), rolled + 6);
    EXPECT_EQ(add(db(), QStringLiteral("h")), rolled + 7);
    db().CommitTrans();
    // Eight rows remain: a, b, c, d, e, f, g and h; the two rolled-back rows are gone.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), 8);
    EXPECT_GT(b, a);
}

TEST_F(Engine, TwoPendingAddNewsGetDifferentIds)
{
    // The returned Recordset keeps its AddNew pending, so its ID stays held while the caller holds
    // it.
    auto pending = [&] {
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿"));
        rs.AddNew();
        return rs;
    };
    auto idOf = [](dao::Recordset &rs) { return rs.Fields(QStringLiteral("ID")).Value().toInt(); };
    for (bool inTransaction : {false, true}) {
        if (inTransaction)
            db().BeginTrans();
        dao::Recordset a = pending(), b = pending();
        const int first = idOf(a), second = idOf(b);
        EXPECT_NE(first, second);
        // Stored in the other order; both are kept under the numbers they were given.
        b.Fields(QStringLiteral("名称")).setValue(QStringLiteral("乙"));
        b.Update();
        a.Fields(QStringLiteral("名称")).setValue(QStringLiteral("甲"));
        // Storing the lower ID after the higher one must not clash with the row already stored.
        EXPECT_NO_THROW(a.Update());
        EXPECT_EQ(scalar(QStringLiteral("select 名称 from 晴笺簿 where ID=?"), {first}).toString(), QStringLiteral("甲"));
        EXPECT_EQ(scalar(QStringLiteral("select 名称 from 晴笺簿 where ID=?"), {second}).toString(), QStringLiteral("乙"));
        // The next one goes past both, also when the lower one was stored last.
        dao::Recordset c = pending();
        EXPECT_GT(idOf(c), std::max(first, second));
        c.Fields(QStringLiteral("名称")).setValue(QStringLiteral("丙"));
        EXPECT_NO_THROW(c.Update());
        // A number given up by CancelUpdate or Close is no longer held.
        dao::Recordset d = pending();
        const int given = idOf(d);
        // CancelUpdate gives the ID back, so the next pending AddNew gets the same number; e.Close
        // then releases it again before the next loop pass.
        d.CancelUpdate();
        dao::Recordset e = pending();
        EXPECT_EQ(idOf(e), given);
        e.Close();
        if (inTransaction)
            db().CommitTrans();
    }
}

TEST_F(Engine, ErrorsAreToldInChineseWithTheEngineNumberAndSqliteTextAsDetail)
{
    // Drops every "Null" and then rejects any ASCII letter left over.
    auto latinFree = [](QString t) {
        t.remove(QStringLiteral("Null")); // the one word the engine's own texts keep
        for (QChar c : t) {
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
                return false;
        }
        return true;
    };
    // Returns the caught EngineError, or one with number 0 and empty text when nothing was thrown.
    auto caught = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const EngineError &e) {
            return e;
        }
        return EngineError(0, QString());
    };

    db().Execute(QStringLiteral("insert into 晴笺簿 (ID, 名称) values (7, 'a')"));
    EngineError dup = caught([&] { db().Execute(QStringLiteral("insert into 晴笺簿 (ID, 名称) values (7, 'b')")); });
    EXPECT_EQ(dup.number, dao::errDuplicateKey);
    EXPECT_TRUE(latinFree(dup.text)) << dup.text.toStdString();
    EXPECT_TRUE(dup.detail.contains(QLatin1String("UNIQUE constraint failed"))) << dup.detail.toStdString();

    db().Execute(QStringLiteral("create table 规则 (x LONG NOT NULL, y LONG CHECK (y > 0))"));
    EngineError null = caught([&] { db().Execute(QStringLiteral("insert into 规则 (x, y) values (NULL, 1)")); });
    EXPECT_EQ(null.number, dao::errRequiredNull);
    EXPECT_TRUE(latinFree(null.text)) << null.text.toStdString();
    EngineError check = caught([&] { db().Execute(QStringLiteral("insert into 规则 (x, y) values (1, 0)")); });
    EXPECT_EQ(check.number, dao::errValidationRule);
    EXPECT_TRUE(check.detail.contains(QLatin1String("CHECK constraint failed")));

    // Locked by another connection.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A 50 ms busy timeout makes the blocked insert fail quickly instead of waiting on the
    // exclusive lock.
    db().Execute(QStringLiteral("PRAGMA busy_timeout=50"));
    EngineError busy = caught([&] { db().Execute(QStringLiteral("insert into 设置 (名称) values ('x')")); });
    // The lock is released before the checks, so the connection is freed even if they fail.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(busy.number, dao::errLocked);
    EXPECT_TRUE(latinFree(busy.text)) << busy.text.toStdString();
    EXPECT_EQ(busy.detail, QStringLiteral("database is locked"));

    // Read-only.
    dao::Database ro = dao::DBEngine::OpenDatabase(path, false, true, QStringLiteral(";pwd=") + kTestPassword);
    EngineError readOnly = caught([&] { ro.Execute(QStringLiteral("insert into 设置 (名称) values ('x')")); });
    EXPECT_EQ(readOnly.number, dao::errReadOnly);
    EXPECT_TRUE(latinFree(readOnly.text)) << readOnly.text.toStdString();
    EXPECT_FALSE(readOnly.detail.isEmpty());
    ro.Close();

    // Not a database.
    DAO数据库::关闭数据库();
    const QString junk = dir.filePath(QStringLiteral("junk.TX5"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 8192 'x' bytes: large enough to be a file, but without a database header.
        f.write(QByteArray(8192, 'x'));
    }
    EngineError notDb = caught([&] { dao::DBEngine::OpenDatabase(junk, false, true, QString()); });
    EXPECT_EQ(notDb.number, dao::errNotADatabase);
    EXPECT_TRUE(latinFree(notDb.text)) << notDb.text.toStdString();
    EXPECT_EQ(notDb.detail, QStringLiteral("file is not a database"));

    // The wrapper's error report carries both, and the number.
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    // Cleared so the single expected report comes only from the next call.
    ui.clear();
    // The wrapper reports a failure through ui instead of throwing. Its text holds the Chinese
    // message, the engine number 3078 and SQLite's detail.
    DAO数据库::删除数据库记录(QStringLiteral("没有这个表"), QStringLiteral("1=1"));
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_TRUE(ui.reports[0].errorText.contains(QStringLiteral("找不到输入表或查询。")));
    EXPECT_TRUE(ui.reports[0].errorText.contains(QStringLiteral("3078")));
    EXPECT_TRUE(ui.reports[0].errorText.contains(QStringLiteral("no such table"))) << "SQLite's text as the detail";
}

TEST_F(Engine, EditDeleteAndCancel)
{
    db().Execute(QStringLiteral("insert into 项 (名称, 软件, 色彩, 提示色) values ('a:', 'x', 1, 2)"));
    dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 项 where 名称=?"), {QStringLiteral("A:")});
    // Stored as 'a:', the row is found by 'A:'.
    ASSERT_EQ(rs.RecordCount(), 1) << "= on text ignores Latin case";
    EXPECT_EQ(errorOf([&] { rs.Update(); }), dao::errUpdateWithoutEdit);
    rs.Edit();
    rs.Fields(QStringLiteral("色彩")).setValue(99);
    // CancelUpdate discards the 99; the check at 490 finds 色彩 still 1.
    rs.CancelUpdate();
    rs.Edit();
    rs.Fields(QStringLiteral("软件")).setValue(QStringLiteral("y"));
    rs.Update();
    EXPECT_EQ(rs.Fields(QStringLiteral("软件")).Value().toString(), QStringLiteral("y"));
    rs.Close();
    EXPECT_EQ(scalar(QStringLiteral("select 色彩 from 项 where 名称='a:'")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select 软件 from 项 where 名称='a:'")).toString(), QStringLiteral("y"));

    dao::Recordset del = db().OpenRecordset(QStringLiteral("select * from 项 where 名称=?"), {QStringLiteral("a:")});
    del.Delete();
    // After Delete the row is gone, so reading a field throws errRecordDeleted instead of
    // returning stale values.
    EXPECT_EQ(errorOf([&] { del.Fields(QStringLiteral("名称")).Value(); }), dao::errRecordDeleted);
    del.Close();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 项 where 名称='a:'")).toInt(), 0);

    // A recordset over an aggregate has no table row behind it, so AddNew is refused as read-only.
    dao::Recordset ro = db().OpenRecordset(QStringLiteral("select count(*) as n from 项"));
    EXPECT_EQ(errorOf([&] { ro.AddNew(); }), dao::errReadOnly);
}

TEST_F(Engine, JetSqlAsTheCallersWriteIt)
{
    for (int i = 0; i < 3; ++i) {
        db().Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容, 修改日期) values (0, ?, 2, ?, ?)"),
                     {QStringLiteral("名%1").arg(i), QStringLiteral("电话:12%1").arg(i),
                      QDateTime(QDate(2020, 1, 1 + i), QTime(12, 0))});
    }
    dao::Recordset rs = db().OpenRecordset(
        QStringLiteral("select 图标,名称,ID from 晴笺簿 where 删除=False and 目录ID=? order by 修改日期 desc"), {0});
    QStringList names;
    for (; !rs.Eof(); rs.MoveNext())
        names << rs.Fields(QStringLiteral("名称")).Value().toString();
    EXPECT_EQ(names, (QStringList{"名2", "名1", "名0"}));
    rs.Close();

    // "*1" matches only the name that ends in 1; Execute returns the number of rows changed.
    EXPECT_EQ(db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where 名称 like ?"), {QStringLiteral("*1")}), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿 where 删除=True")).toInt(), 1);
    // # stands for one digit, so all of 电话:120, 121 and 122 match.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿 where 内容 like ?"), {QStringLiteral("*话:12#*")}).toInt(), 3);
    // An apostrophe in a bound value is just a character.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿 where 名称 like ?"), {QStringLiteral("*'*")}).toInt(), 0);
    EXPECT_EQ(db().Execute(QStringLiteral("Delete from 晴笺簿 where 删除=True")), 1);

    QDateTime stored = scalar(QStringLiteral("select 修改日期 from 晴笺簿 where 名称='名0'")).toDateTime();
    // A QDateTime stored through a bound parameter comes back equal.
    EXPECT_EQ(stored, QDateTime(QDate(2020, 1, 1), QTime(12, 0)));
}

TEST_F(Engine, RefusesWhatWouldChangeTheFileHead)
{
    // Changing the journal mode or page size, or altering a column, is refused. The checks after
    // the loop show the mode and page size unchanged, and setting the current DELETE mode again is
    // accepted.
    const char *refused[] = {"PRAGMA journal_mode=WAL", "pragma page_size=8192", "PRAGMA journal_mode = memory",
                             "alter table 设置 alter column 内容 TEXT(10)"};
    for (const char *sql : refused)
        EXPECT_NE(errorOf([&] { db().Execute(QString::fromUtf8(sql)); }), 0) << sql;
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA page_size")).toInt(), 4096);
    EXPECT_EQ(errorOf([&] { db().Execute(QStringLiteral("PRAGMA journal_mode=DELETE")); }), 0);
}

TEST_F(Engine, TableDefinitionsWithJetTypeNumbers)
{
    dao::TableDef t = db().CreateTableDef(QStringLiteral("联系人"));
    t.AppendField(t.CreateField(QStringLiteral("姓名"), dao::dbText, 50));
    t.AppendField(t.CreateField(QStringLiteral("生日"), dao::dbDate));
    db().AppendTableDef(t);
    // A field appended after AppendTableDef reaches the stored table, as the listed types show.
    t.AppendField(t.CreateField(QStringLiteral("备注"), dao::dbMemo));
    std::vector<int> types;
    for (const dao::Field &f : db().TableDefByName(QStringLiteral("联系人")).Fields())
        types.push_back(f.Type);
    EXPECT_EQ(types, (std::vector<int>{dao::dbText, dao::dbDate, dao::dbMemo}));

    QStringList names;
    for (const dao::TableDef &d : db().TableDefs())
        names << d.Name();
    // The gate's table MSysAccess comes first, followed by the fixture's tables and then the new
    // one.
    EXPECT_EQ(names, (QStringList{"MSysAccess", "晴笺簿", "设置", "项", "联系人"}));
    EXPECT_EQ(db().TableDefByName(QStringLiteral("晴笺簿")).Fields().front().Type, dao::dbLong);
    db().DeleteTableDef(QStringLiteral("联系人"));
    EXPECT_EQ(errorOf([&] { db().TableDefByName(QStringLiteral("联系人")); }), dao::errNotFoundInCollection);
}

TEST_F(Engine, PasswordGate)
{
    // The wrapper's connection is closed so that each check below opens the file itself.
    DAO数据库::关闭数据库();
    EXPECT_EQ(errorOf([&] { dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=wrong")); }),
              dao::errNotValidPassword);
    {
        dao::Database d = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
        EXPECT_EQ(errorOf([&] { d.NewPassword(QStringLiteral("bad"), QStringLiteral("新")); }),
                  dao::errNotValidPassword);
        // The new password itself contains ";pwd=x". The open at 575 shows that everything after
        // the first ";pwd=" is taken as the password.
        d.NewPassword(kTestPassword, QStringLiteral("新;pwd=x"));
        d.Close();
    }
    EXPECT_EQ(errorOf([&] { dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword); }),
              dao::errNotValidPassword);
    dao::Database d = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=新;pwd=x"));
    EXPECT_TRUE(d.isOpen());
    // The gate's own table holds no clear text.
    EXPECT_FALSE(fileBytes().contains(QByteArray("新;pwd=x")));
}

TEST_F(Engine, CompactionKeepsIdsAndTheCounter)
{
    for (int i = 0; i < 4; ++i)
        db().Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称) values (0, ?)"), {QString::number(i)});
    // The four inserts take IDs 1 to 4; deleting '0' and '3' leaves 2 and 3.
    db().Execute(QStringLiteral("delete from 晴笺簿 where 名称 in ('0','3')"));
    DAO数据库::关闭数据库();
    const QString copy = dir.filePath(QStringLiteral("copy.TX5"));
    const QByteArray source = fileBytes();
    // Returns 0 when the copy is made and 1 when the destination already exists; the refusal also
    // leaves one report in ui.
    EXPECT_EQ(DAO数据库::压缩或备份数据库(path, copy, kTestPassword), 0);
    EXPECT_FALSE(DAO数据库::文件头已伪装(copy)) << "the copy is left plain";
    EXPECT_EQ(fileBytes(), source) << "the source is only read";
    EXPECT_EQ(DAO数据库::压缩或备份数据库(path, copy, kTestPassword), 1) << "an existing destination is refused";
    EXPECT_EQ(ui.reports.size(), 1u);

    ASSERT_EQ(DAO数据库::打开数据库(copy, kTestPassword), 0);
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(ID) from 晴笺簿")).toString(), QStringLiteral("2,3"));
    dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿"));
    rs.AddNew();
    // The copy keeps the counter: the highest ID given out was 4, so the next one is 5 even though
    // only 2 and 3 remain.
    EXPECT_EQ(rs.Fields(QStringLiteral("ID")).Value().toInt(), 5);
    rs.CancelUpdate();
    rs.Close();
    // The copy was plain after compaction, but once opened through the wrapper it carries the
    // disguised head.
    EXPECT_TRUE(DAO数据库::文件头已伪装(copy));
}

// The status line shows the Chinese general form whatever locale the desktop runs in.
TEST(Dates, GeneralTextIsTheChineseForm)
{
    const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 2, 450));
    // Milliseconds are dropped; minutes and seconds take two digits, while month, day and hour
    // take no leading zero.
    EXPECT_EQ(dao::generalDateText(t), QStringLiteral("2026/3/7 9:05:02"));
    const QDateTime u(QDate(1999, 12, 31), QTime(23, 59, 59));
    EXPECT_EQ(dao::generalDateText(u), QStringLiteral("1999/12/31 23:59:59"));
}
