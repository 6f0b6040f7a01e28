// The search index gives exactly the scan's rows, in the scan's order, and stays right through
// every way the cards are written.

#include "store/record_ops.h"
#include "search/search.h"
#include "search/search_cache.h"
#include "store/store_fixture.h"

#include <QRandomGenerator>

#include <functional>

namespace
{

// Reduces hits to their IDs in the order given, so comparisons check which rows came back and in
// what order, but not their names, icons or folders.
QList<int> ids(const QList<store::SearchHit> &hits)
{
    QList<int> out;
    for (const store::SearchHit &h : hits)
        out << h.id;
    return out;
}

// Every test here holds store::search, searchFirst, searchOnce or SearchInParts against
// store::searchScan, which serves as the reference for both the rows and their order.
class SearchIndex : public StoreTest
{
  protected:
    // Index and scan agree for the text in all four scopes; the number of them that used the index.
    int expectSame(const QString &text, std::optional<int> folder = std::nullopt)
    {
        // Runs four scopes: names only off and on, each over the whole file and over the folder.
        // With no folder given, both values of f are empty, so the whole file is checked twice and
        // the count can still reach 4.
        int viaIndex = 0;
        for (bool namesOnly : {false, true}) {
            for (std::optional<int> f : {std::optional<int>(), folder}) {
                // search fills this out-parameter with the path it took; only SearchPath::Index
                // adds to the count below.
                store::SearchPath used;
                const QList<int> got = ids(store::search(db(), text, namesOnly, f, &used));
                EXPECT_EQ(got, ids(store::searchScan(db(), text, namesOnly, f)))
                    << "text " << text.toStdString() << (namesOnly ? " names only" : "") << (f ? " in folder" : "");
                // The comparison yields a bool that adds 0 or 1, so the result is the number of
                // scopes, from 0 to 4, that went through the index.
                viaIndex += used == store::SearchPath::Index;
            }
        }
        return viaIndex;
    }
    // Right with the written rows only noted, and again once the index has taken them in.
    void expectConsistent(const QStringList &texts)
    {
        // The pass with catchUp false must run first: it checks searches while written rows are
        // only noted in qjb_search_stale. After catchUpSearchIndex, that table must be empty.
        for (const bool caughtUp : {false, true}) {
            SCOPED_TRACE(caughtUp ? "caught up" : "rows noted");
            if (caughtUp) {
                EXPECT_TRUE(store::catchUpSearchIndex(db()));
                EXPECT_EQ(scalar(QStringLiteral("select count(*) from qjb_search_stale")).toInt(), 0);
            }
            // Must hold in both passes. An empty string from verifySearchIndex means its check
            // found nothing wrong.
            EXPECT_TRUE(store::searchIndexReady(db()));
            EXPECT_EQ(store::verifySearchIndex(db()).toStdString(), "");
            for (const QString &t : texts)
                expectSame(t);
        }
    }
};

TEST_F(SearchIndex, FixedCasesGiveTheScansRows)
{
    // The odd-numbered cards below go into this folder. Its content is then overwritten with a
    // lock text that no search may return.
    const int folder = 新建文件夹记录(0, QStringLiteral("北京 Office"));
    ASSERT_GT(folder, 0);
    // Each text probes one awkward input: CRLF, mixed case, accented letters and ß, brackets and
    // %, both kinds of quote, a 3000-character body, and an embedded NUL.
    const QStringList cards = {
        QStringLiteral("电话:010-1234\r\n地址：北京市海淀区"),
        QStringLiteral("Email: Zhang@Example.com\r\n电 话 分开"),
        QStringLiteral("ÄÖÜ straße café"),
        QStringLiteral("a[]b and a[b and 50% off"),
        QStringLiteral("引号 \"quoted\" 'apos'"),
        QString(3000, QChar(u'长')) + QStringLiteral("尾巴"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"),
    };
    // Card i gets icon 2+i, so icons run from 2 to 8. It goes into the folder when i is odd and to
    // the top level when i is even.
    for (int i = 0; i < cards.size(); ++i)
        ASSERT_GT(新建文件记录(i % 2 ? folder : 0, QStringLiteral("卡%1 Card").arg(i), 2 + i, cards[i]), 0);
    // The lock of a folder lives in its content: never indexed, never found.
    ASSERT_EQ(更新文件(folder, QString(), 1, QStringLiteral("锁密码secret")), folder);

    // Each case states the text and whether at least one of its four scopes should go through the
    // index; when it should not, all four must take the scan.
    struct Case {
        QString text;
        bool narrows; // the index can tell candidates apart
    };
    // Texts made only of blanks, line breaks, pattern characters or a single character, and the
    // empty text, are expected never to use the index. Wider texts such as the 2000-character run
    // are expected to use it.
    const Case cases[] = {
        {QStringLiteral("电话"), true},
        {QStringLiteral("北京"), true},
        {QStringLiteral("ZHANG@"), true},
        {QStringLiteral("straSSE"), true},
        {QStringLiteral("äö"), true},
        {QStringLiteral("ca?é"), false}, // two letters that may go on make no token
        {QStringLiteral("电*区"), false},
        {QStringLiteral("0#0-"), true},
        {QStringLiteral("a[]b"), false},
        {QStringLiteral("a[b"), true},
        {QStringLiteral("[北南]京"), false},
        {QStringLiteral("\"quoted\""), true},
        {QStringLiteral("'apos'"), true},
        {QStringLiteral("长长尾巴"), true},
        {QStringLiteral("锁密"), true},
        {QStringLiteral("secret"), true},
        {QStringLiteral("xample.C"), true},
        {QStringLiteral("ple."), true},
        {QStringLiteral("10-12"), true},
        {QStringLiteral("电 话"), true}, // blanks are left out of the tokens
        {QStringLiteral("\r\n"), false},
        {QStringLiteral("\r\n地址"), true},
        {QStringLiteral("l") + QChar(0) + QStringLiteral("i"), false},
        {QStringLiteral("卡"), false},
        {QStringLiteral("*"), false},
        {QStringLiteral("??"), false},
        {QStringLiteral("[!a]"), false},
        {QString(2000, QChar(u'长')), true},
        {QStringLiteral("😀𝄞"), true},
        {QString(), false},
    };
    // The rows must match the scan in every case; only the path taken depends on narrows.
    for (const Case &c : cases) {
        const int viaIndex = expectSame(c.text, folder);
        if (c.narrows) {
            EXPECT_GT(viaIndex, 0) << c.text.toStdString();
        } else {
            EXPECT_EQ(viaIndex, 0) << c.text.toStdString();
        }
    }
    // The lock text sits in the folder's content. Even though "锁密" and "secret" use the index
    // above, neither search finds anything.
    EXPECT_TRUE(store::search(db(), QStringLiteral("锁密"), false, std::nullopt).isEmpty());
    EXPECT_TRUE(store::search(db(), QStringLiteral("secret"), false, std::nullopt).isEmpty());
}

TEST_F(SearchIndex, RandomQueriesGiveTheScansRows)
{
    // A fixed seed makes the cards and queries the same on every run, so a failing query can be
    // reproduced from its printed text.
    QRandomGenerator rng(20261213);
    const QString hanzi = QStringLiteral("电话北京上海地址邮件网址公司张王李先生女士号码手机办公室东西南北中");
    const QString latin = QStringLiteral("abcdefgxyzABCDEFGXYZ0123456789@.-_ :");
    // Each character comes, with equal odds, from the Chinese set or from the Latin set of
    // letters, digits and punctuation, so tokens of both kinds mix within one text.
    auto piece = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i) {
            const QString &from = rng.bounded(2) ? hanzi : latin;
            s += from[rng.bounded(from.size())];
        }
        return s;
    };
    // 0 stands for the top level. Every 30th card first adds a folder under a randomly picked
    // existing one, so folders nest several levels deep.
    QList<int> folders{0};
    QStringList texts;
    db().BeginTrans();
    for (int i = 0; i < 600; ++i) {
        if (i % 30 == 0)
            folders << 新建文件夹记录(folders[rng.bounded(folders.size())], piece(4));
        const QString content = piece(20 + rng.bounded(200));
        texts << content;
        const int id = 新建文件记录(folders[rng.bounded(folders.size())], piece(1 + rng.bounded(8)), 2, content);
        ASSERT_GT(id, 0);
        // Every 17th card is soft-deleted, so both paths must leave out rows with 删除 true.
        if (i % 17 == 0)
            db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {id});
    }
    db().CommitTrans();

    int viaIndex = 0;
    for (int q = 0; q < 2500; ++q) {
        const QString &t = texts[rng.bounded(texts.size())];
        const int len = 1 + rng.bounded(6);
        // Contents are at least 20 characters long and len is at most 6, so the start bound is at
        // least 14 and mid stays inside the text. For example, 20 characters with len 6 gives a
        // start in 0..13.
        QString text = t.mid(rng.bounded(t.size() - len), len);
        // About a quarter of the characters change case, which tests that matching ignores case on
        // both paths.
        for (QChar &c : text) {
            if (rng.bounded(4) == 0)
                c = rng.bounded(2) ? c.toUpper() : c.toLower();
        }
        // One query in five has one position replaced by *, ? or #, mixing pattern characters into
        // otherwise ordinary text.
        if (rng.bounded(5) == 0)
            text[rng.bounded(text.size())] = QStringLiteral("*?#")[rng.bounded(3)];
        // One query in four is names only. One in three is limited to a random folder, which may
        // be 0, the top level.
        const bool namesOnly = rng.bounded(4) == 0;
        const std::optional<int> f =
            rng.bounded(3) == 0 ? std::optional<int>(folders[rng.bounded(folders.size())]) : std::nullopt;
        store::SearchPath used;
        const QList<int> got = ids(store::search(db(), text, namesOnly, f, &used));
        // ASSERT stops at the first disagreement, so the printed text is the first query that
        // differs.
        ASSERT_EQ(got, ids(store::searchScan(db(), text, namesOnly, f))) << text.toStdString();
        viaIndex += used == store::SearchPath::Index;
    }
    // More than 1000 of the 2500 queries must take the index; this guards against the index
    // quietly being skipped.
    EXPECT_GT(viaIndex, 1000) << "the index narrows most of these queries";
}

// The copy finds a candidate by its ID in one step when the IDs lie close together, and by a
// lookup when they are spread far apart: the same rows either way.
TEST_F(SearchIndex, CandidatesAreFoundWhateverTheSpreadOfTheIds)
{
    // Step 1 gives IDs 10 to 309. Step 1000003 spreads them out, from 10 up to 10+299×1000003 =
    // 299000907, which still fits in an int.
    for (const qint64 step : {1ll, 1000003ll}) {
        SCOPED_TRACE(step);
        // The table is emptied on each pass so the two spreads never share rows. Every ninth card,
        // 34 in all, holds 独特.
        db().Execute(QStringLiteral("delete from 晴笺簿"));
        for (int i = 0; i < 300; ++i) {
            db().Execute(QStringLiteral("insert into 晴笺簿 (ID, 目录ID, 名称, 图标, 内容, 删除, 修改日期) "
                                        "values (?, 0, ?, 2, ?, False, ?)"),
                         {qint64(10) + qint64(i) * step, QStringLiteral("卡%1").arg(i),
                          QStringLiteral("电话:%1%2").arg(i % 7).arg(i % 9 ? "" : "独特"), 46000 - i % 13});
        }
        // Rows inserted by plain SQL are only noted until the index catches up, and a search
        // before that takes the scan. The EXPECT below requires the index.
        ASSERT_TRUE(store::catchUpSearchIndex(db()));
        // Each of the three texts must match something, give the scan's rows and go by the index.
        for (const QString &text : {QStringLiteral("独特"), QStringLiteral("话:3"), QStringLiteral("话:3独")}) {
            store::SearchPath used;
            const QList<int> got = ids(store::search(db(), text, false, std::nullopt, &used));
            EXPECT_EQ(got, ids(store::searchScan(db(), text, false, std::nullopt))) << text.toStdString();
            EXPECT_FALSE(got.isEmpty()) << text.toStdString();
            EXPECT_EQ(used, store::SearchPath::Index) << text.toStdString();
        }
    }
}

TEST_F(SearchIndex, AQueryMostCardsMatchGoesToTheScan)
{
    // There are 1500 cards. 电话 is in every one, 独特 in every hundredth (15), and 话:7 matches
    // numbers that start with 7: 7, 70–79 and 700–799, which is 1+10+100 = 111.
    db().BeginTrans();
    for (int i = 0; i < 1500; ++i)
        新建文件记录(0, QStringLiteral("卡%1").arg(i), 2,
                     QStringLiteral("电话:%1%2").arg(i).arg(i % 100 ? "" : "独特"));
    db().CommitTrans();
    struct Case {
        QString text;
        store::SearchPath path;
        int rows;
    };
    // The new cards are only noted until the index takes them in: found all the same.
    for (const bool caughtUp : {false, true}) {
        // Before catch-up, every query takes the scan, yet still finds the new cards.
        if (caughtUp) {
            ASSERT_TRUE(store::catchUpSearchIndex(db()));
        }
        for (const Case &c : {Case{QStringLiteral("电话"), store::SearchPath::Scan, 1500},
                              Case{QStringLiteral("独特"), store::SearchPath::Index, 15},
                              Case{QStringLiteral("话:7"), store::SearchPath::Index, 111}}) {
            store::SearchPath used;
            const QList<int> got = ids(store::search(db(), c.text, false, std::nullopt, &used));
            EXPECT_EQ(got, ids(store::searchScan(db(), c.text, false, std::nullopt))) << c.text.toStdString();
            EXPECT_EQ(got.size(), c.rows) << c.text.toStdString();
            // After catch-up, only the rare texts switch to the index; 电话 matches every card and
            // stays on the scan.
            EXPECT_EQ(used, caughtUp ? c.path : store::SearchPath::Scan) << c.text.toStdString();
        }
    }
}

// A word most cards hold gives its first screenful along the order index; the rows are always
// the first rows of the scan, in its order, whatever way they were found.
TEST_F(SearchIndex, FirstRowsAreTheScansFirstRows)
{
    // A fixed seed again. The first three words are drawn far more often than the last three,
    // giving common and rare words.
    QRandomGenerator rng(1213);
    const QString words[] = {QStringLiteral("电话"), QStringLiteral("Mail"), QStringLiteral("地址"),
                             QStringLiteral("独特"), QStringLiteral("xyz"),  QStringLiteral("北京")};
    QList<int> folders{0};
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    db().BeginTrans();
    // Each text joins six words, each followed by a number from 0 to 99. One row in ten is a
    // folder with icon 0 or 1, one in twenty is deleted, and the change dates are random hours,
    // unrelated to ID order.
    for (int i = 0; i < 1500; ++i) {
        QString text;
        for (int w = 0; w < 6; ++w)
            text += words[rng.bounded(rng.bounded(2) ? 3 : 6)] + QString::number(rng.bounded(100)) + u' ';
        // Folders among the cards, and change dates out of ID order.
        const int icon = rng.bounded(10) == 0 ? int(rng.bounded(2)) : 2 + int(rng.bounded(5));
        db().Execute(
            QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容, 删除, 修改日期) values (?, ?, ?, ?, ?, ?)"),
            {folders[rng.bounded(folders.size())], words[rng.bounded(6)] + QString::number(i), icon, text,
             rng.bounded(20) == 0, start.addSecs(qint64(rng.bounded(1000)) * 3600)});
        // A folder's ID is read back with max(ID) right after its insert, so later rows can be
        // placed in it. folders[1] below is the first folder made.
        if (icon < 2)
            folders << int(scalar(QStringLiteral("select max(ID) from 晴笺簿")).toInt());
    }
    db().CommitTrans();

    int viaOrder = 0;
    const QStringList texts = {QStringLiteral("电话"), QStringLiteral("mail"),   QStringLiteral("地址1"),
                               QStringLiteral("独特"), QStringLiteral("XYZ"),    QStringLiteral("京2"),
                               QStringLiteral("话?"),  QStringLiteral("电话9#"), QStringLiteral("ma*l"),
                               QStringLiteral("北"),   QStringLiteral("nothing")};
    // searchFirst must return exactly the first limit rows of the scan. Limit 5000 is larger than
    // the 1500 rows, so it must return the whole list.
    for (const QString &t : texts) {
        for (bool namesOnly : {false, true}) {
            for (std::optional<int> f : {std::optional<int>(), std::optional<int>(folders[1])}) {
                const QList<int> all = ids(store::searchScan(db(), t, namesOnly, f));
                for (int limit : {1, 7, 40, 5000}) {
                    store::SearchPath used;
                    const QList<int> got = ids(store::searchFirst(db(), t, namesOnly, f, limit, &used));
                    EXPECT_EQ(got, all.mid(0, limit)) << t.toStdString() << (namesOnly ? " names only" : "")
                                                      << (f ? " in folder" : "") << " limit " << limit;
                    // Counts the calls that walked the order index instead of gathering and
                    // sorting every match.
                    viaOrder += used == store::SearchPath::Order;
                }
            }
        }
    }
    EXPECT_GT(viaOrder, 10) << "common words go along the order index";

    // The walk in order stops at the limit instead of sorting every match.
    dao::Recordset plan =
        db().OpenRecordset(QStringLiteral("explain query plan select ID from 晴笺簿 where 删除=False and 名称 like ? "
                                          "order by 图标>=2, 修改日期, ID limit 40"),
                           {QStringLiteral("*电话*")});
    // The detail column of SQLite's query plan must name qjb_search_order. That shows the engine
    // walks the index for 图标>=2, 修改日期, ID and stops at the limit, with folders first, since 图标>=2
    // is false for them.
    QString steps;
    for (; !plan.Eof(); plan.MoveNext())
        steps += plan.Fields(QStringLiteral("detail")).Value().toString() + u'\n';
    EXPECT_TRUE(steps.contains(QStringLiteral("qjb_search_order"))) << steps.toStdString();
}

// Rows added in bulk are indexed once at the end, and the index stays whole however the
// transaction ends.
TEST_F(SearchIndex, ABulkAddIndexesTheRowsOnceAtTheEnd)
{
    // This card exists before any bulk add, so its 电话 must stay findable through every way a
    // transaction ends.
    const int old = 新建文件记录(0, QStringLiteral("旧卡"), 2, QStringLiteral("早有的电话"));
    ASSERT_GT(old, 0);
    // The four ends are: finish, then commit; no finish, then rollback; no finish, then commit;
    // and a bulk add outside any transaction.
    enum End { Finish, FailThenRollback, FailThenCommit, NoTransaction };
    // Counts the passes whose 51 rows, one folder and 50 cards, remained afterwards.
    int kept = 0;
    for (End end : {Finish, FailThenRollback, FailThenCommit, NoTransaction}) {
        SCOPED_TRACE(int(end));
        const int before = scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt();
        if (end != NoTransaction)
            db().BeginTrans();
        {
            // The bulk add covers only this block. Inside a transaction, the index reports not
            // ready while it lasts; without one, it stays ready.
            store::SearchIndexBulkAdd bulk(db());
            const int folder = 新建文件夹记录(0, QStringLiteral("批量电话夹"));
            for (int i = 0; i < 50; ++i)
                新建文件记录(folder, QStringLiteral("批量%1").arg(i), 2, QStringLiteral("电话 %1 号").arg(i));
            db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where 名称=?"), {QStringLiteral("批量7")});
            // Held off meanwhile, so that a search in between takes the scan.
            EXPECT_EQ(store::searchIndexReady(db()), end == NoTransaction);
            if (end == Finish)
                bulk.finish();
        }
        if (end == FailThenRollback)
            db().Rollback();
        else if (end != NoTransaction)
            db().CommitTrans();
        // Only a rollback removes the 51 rows; committing without finish still keeps them.
        const int added = end == FailThenRollback ? 0 : 51;
        kept += added ? 1 : 0;
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), before + added);
        expectConsistent({QStringLiteral("电话"), QStringLiteral("批量7"), QStringLiteral("批量电话")});
        store::SearchPath used;
        // 电话 4 matches 电话 4 号 and 电话 40 号 to 电话 49 号: 11 cards per batch that was kept. Across the
        // passes that gives 11, 11, 22 and then 33.
        EXPECT_EQ(store::search(db(), QStringLiteral("电话 4"), false, std::nullopt, &used).size(), 11 * kept);
        EXPECT_EQ(used, store::SearchPath::Index);
    }
    // The triggers are back: a later write is noted as it happens.
    ASSERT_EQ(更新文件(old, QString(), -1, QStringLiteral("改过")), old);
    expectConsistent({QStringLiteral("电话"), QStringLiteral("改过")});
    // The last row removed for good is still in the index under its ID until the index catches
    // up, and a row added may take that ID again.
    const int last = scalar(QStringLiteral("select max(ID) from 晴笺簿")).toInt();
    // The row with the highest ID is removed for good. It is then inserted again with the same ID
    // inside a bulk add, and the index must not keep the old row's text under that ID.
    db().Execute(QStringLiteral("delete from 晴笺簿 where ID=?"), {last});
    db().BeginTrans();
    {
        store::SearchIndexBulkAdd bulk(db());
        db().Execute(QStringLiteral("insert into 晴笺簿 (ID, 目录ID, 名称, 图标, 内容, 删除, 修改日期) "
                                    "values (?, 0, '再来', 2, '新的电话', False, 46000)"),
                     {last});
        for (int i = 0; i < 3; ++i)
            新建文件记录(0, QStringLiteral("再来%1").arg(i), 2, QStringLiteral("新的电话"));
        bulk.finish();
    }
    db().CommitTrans();
    expectConsistent({QStringLiteral("电话"), QStringLiteral("再来"), QStringLiteral("批量49")});
}

TEST_F(SearchIndex, EveryWritePathKeepsItRight)
{
    // 锁住 only ever appears in a transaction that is rolled back, so it must never be found.
    const QStringList probes = {QStringLiteral("旧名"), QStringLiteral("新名"), QStringLiteral("内容甲"),
                                QStringLiteral("内容乙"), QStringLiteral("锁住")};
    const int folder = 新建文件夹记录(0, QStringLiteral("旧名夹"));
    // The card starts with icon 5, name 旧名卡 and content 内容甲. Each stage below rewrites it and
    // checks every probe again.
    const int card = 新建文件记录(folder, QStringLiteral("旧名卡"), 5, QStringLiteral("内容甲"));
    ASSERT_GT(card, 0);
    expectConsistent(probes);

    // Both calls must report success: 更新文件 returns the card's ID, and 记录更名 returns 0.
    ASSERT_EQ(更新文件(card, QStringLiteral("新名卡"), -1, QStringLiteral("内容乙")), card);
    ASSERT_EQ(记录更名(folder, QStringLiteral("新名夹")), 0);
    expectConsistent(probes);

    // A card turned folder loses its content from the index, and back.
    db().Execute(QStringLiteral("update 晴笺簿 set 图标=0 where ID=?"), {card});
    // With icon 0 the row counts as a folder, so its content no longer matches.
    EXPECT_TRUE(store::search(db(), QStringLiteral("内容乙"), false, std::nullopt).isEmpty());
    db().Execute(QStringLiteral("update 晴笺簿 set 图标=3 where ID=?"), {card});
    expectConsistent(probes);

    // Soft delete, restore, a copy of the tree, removal for good.
    db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where 目录ID=?"), {folder});
    expectConsistent(probes);
    db().Execute(QStringLiteral("update 晴笺簿 set 删除=False where 目录ID=?"), {folder});
    // Copies every row, which doubles the table. The two statements after it soft-delete every row
    // newer than the card and then delete all deleted rows for good.
    db().Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 子目录ID, 名称, 图标, 内容, 删除, 修改日期) "
                                "select 目录ID, 子目录ID, 名称, 图标, 内容, 删除, 修改日期 from 晴笺簿"));
    expectConsistent(probes);
    db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID>?"), {card});
    db().Execute(QStringLiteral("delete from 晴笺簿 where 删除=True"));
    expectConsistent(probes);

    // A rolled-back transaction leaves the index as the rows.
    db().BeginTrans();
    新建文件记录(0, QStringLiteral("锁住的"), 2, QStringLiteral("锁住"));
    更新文件(card, QStringLiteral("旧名"), -1, QStringLiteral("旧名"));
    db().Rollback();
    expectConsistent(probes);
    EXPECT_TRUE(store::search(db(), QStringLiteral("锁住"), false, std::nullopt).isEmpty());
}

// The search reads a copy of the rows held in memory: whatever writes them, and however their
// transaction ends, the next search outside a transaction sees them as they are.
TEST_F(SearchIndex, TheCopyInMemoryFollowsEveryWrite)
{
    // A folder and 60 cards make 61 rows, the count the copy must report once it has been made.
    const QDateTime start(QDate(2021, 3, 1), QTime(8, 0));
    const int folder = 新建文件夹记录(0, QStringLiteral("电话夹"));
    QList<int> cards;
    db().BeginTrans();
    for (int i = 0; i < 60; ++i) {
        db().Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容, 修改日期) values (?, ?, ?, ?, ?)"),
                     {i % 2 ? folder : 0, QStringLiteral("卡%1").arg(i), 2 + i % 3,
                      QStringLiteral("电话:%1 北京 Mail%2").arg(1000 + i).arg(i % 7), start.addSecs(i * 3600)});
        cards << scalar(QStringLiteral("select max(ID) from 晴笺簿")).toInt();
    }
    db().CommitTrans();
    // Made before the first search when asked for.
    EXPECT_EQ(store::SearchCache::peek(db().handle()), nullptr);
    store::prepareSearch(db());
    ASSERT_NE(store::SearchCache::peek(db().handle()), nullptr);
    EXPECT_EQ(store::SearchCache::peek(db().handle())->rows(), 61);
    const QString connect = QStringLiteral(";pwd=") + kTestPassword;
    // The label goes into SCOPED_TRACE, so a failure names the kind of write that broke the copy.
    struct Write {
        const char *what;
        std::function<void()> run;
    };
    // Each write touches different cards, so the writes do not undo one another, and the copy must
    // follow all of them in turn.
    const Write writes[] = {
        {"a new card", [&] { 新建文件记录(folder, QStringLiteral("新卡"), 2, QStringLiteral("电话:9999 上海")); }},
        {"a new name and content",
         [&] { 更新文件(cards[3], QStringLiteral("改名"), -1, QStringLiteral("上海 mail")); }},
        {"a card turned folder",
         [&] { db().Execute(QStringLiteral("update 晴笺簿 set 图标=0 where ID=?"), {cards[4]}); }},
        {"an older date",
         [&] {
             db().Execute(QStringLiteral("update 晴笺簿 set 修改日期=? where ID=?"), {start.addYears(-1), cards[50]});
         }},
        {"a date as text",
         [&] { db().Execute(QStringLiteral("update 晴笺簿 set 修改日期='x' where ID=?"), {cards[51]}); }},
        {"a date as a number",
         [&] {
             db().Execute(QStringLiteral("update 晴笺簿 set 修改日期=45000.5 where ID in (?, ?)"),
                          {cards[53], cards[54]});
         }},
        {"a long date text",
         [&] {
             db().Execute(QStringLiteral("update 晴笺簿 set 修改日期=? where ID=?"),
                          {start.toString(Qt::ISODate) + QStringLiteral(".123456 long"), cards[55]});
         }},
        {"no date", [&] { db().Execute(QStringLiteral("update 晴笺簿 set 修改日期=NULL where ID=?"), {cards[52]}); }},
        {"deleted and restored",
         [&] {
             db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID in (?, ?)"), {cards[5], cards[6]});
             db().Execute(QStringLiteral("update 晴笺簿 set 删除=False where ID=?"), {cards[6]});
         }},
        {"removed for good", [&] { db().Execute(QStringLiteral("delete from 晴笺簿 where ID=?"), {cards[7]}); }},
        {"a new ID",
         [&] {
             db().Execute(QStringLiteral("update 晴笺簿 set ID=? where ID=?"), {cards.last() + 1000, cards[8]});
         }},
        {"a NULL name and content",
         [&] { db().Execute(QStringLiteral("update 晴笺簿 set 名称=NULL, 内容=NULL where ID=?"), {cards[9]}); }},
        // A sealed row is searched apart, never as the text it holds.
        {"a sealed name",
         [&] {
             // A name that begins with char(1) is a sealed row. The count at the end leaves out
             // rows whose name starts with code point 1, so this row drops out of rows().
             db().Execute(QStringLiteral("update 晴笺簿 set 名称=char(1) || 'sealed', 内容='sealed 上海' where ID=?"),
                          {cards[14]});
         }},
        {"moved to the top level",
         [&] { db().Execute(QStringLiteral("update 晴笺簿 set 目录ID=0 where ID=?"), {cards[11]}); }},
        {"a transaction rolled back",
         [&] {
             db().BeginTrans();
             更新文件(cards[10], QStringLiteral("回滚"), -1, QStringLiteral("上海"));
             新建文件记录(0, QStringLiteral("回滚卡"), 2, QStringLiteral("上海"));
             db().Rollback();
         }},
        {"a nested transaction rolled back",
         [&] {
             // The inner rollback comes before the outer commit. Whatever the engine keeps, the
             // copy must match the scan afterwards.
             db().BeginTrans();
             更新文件(cards[12], QStringLiteral("外层"), -1, QStringLiteral("上海 外层"));
             db().BeginTrans();
             更新文件(cards[13], QStringLiteral("内层"), -1, QStringLiteral("上海 内层"));
             db().Rollback();
             db().CommitTrans();
         }},
        {"every row at once", [&] { db().Execute(QStringLiteral("update 晴笺簿 set 内容=内容 || ' 上海'")); }},
        {"rows added in bulk",
         [&] {
             db().BeginTrans();
             // The bulk add is destroyed only when the lambda returns, after the commit.
             store::SearchIndexBulkAdd bulk(db());
             for (int i = 0; i < 5; ++i)
                 新建文件记录(folder, QStringLiteral("批量%1").arg(i), 2, QStringLiteral("上海 电话"));
             bulk.finish();
             db().CommitTrans();
         }},
        {"another connection's write",
         [&] {
             // The copy must see changes made through another connection that it took no part in.
             dao::Database other = dao::DBEngine::OpenDatabase(path, false, false, connect);
             other.Execute(QStringLiteral("update 晴笺簿 set 名称='别处' , 内容='上海 北京' where ID=?"), {cards[20]});
             other.Execute(QStringLiteral("delete from 晴笺簿 where ID=?"), {cards[21]});
             other.Close();
         }},
    };
    const QStringList probes = {QStringLiteral("电话"),   QStringLiteral("上海"), QStringLiteral("MAIL"),
                                QStringLiteral("卡"),     QStringLiteral("北京"), QStringLiteral("别处"),
                                QStringLiteral("sealed"), QStringLiteral("d 上")};
    for (const Write &w : writes) {
        SCOPED_TRACE(w.what);
        // The copy is made before the write, so that the write has to reach it.
        store::search(db(), probes[0], false, std::nullopt);
        w.run();
        for (const QString &p : probes)
            expectSame(p, folder);
        // The first 1 and 5 rows for 上海 must be the scan's first rows after every write, not just
        // the full lists.
        for (int limit : {1, 5})
            EXPECT_EQ(ids(store::searchFirst(db(), probes[1], false, std::nullopt, limit)),
                      ids(store::searchScan(db(), probes[1], false, std::nullopt)).mid(0, limit));
        const store::SearchCache *held = store::SearchCache::peek(db().handle());
        ASSERT_NE(held, nullptr);
        // The copy holds exactly the rows that are neither deleted nor sealed.
        EXPECT_EQ(
            held->rows(),
            scalar(QStringLiteral("select count(*) from 晴笺簿 where 删除=False and unicode(名称) is not 1")).toInt());
    }
    // Inside a transaction the copy is not used: rows may still be rolled back.
    db().BeginTrans();
    更新文件(cards[30], QStringLiteral("事务中"), -1, QStringLiteral("事务中"));
    // Inside the transaction, the uncommitted update is found once. After the rollback it is found
    // no more.
    EXPECT_EQ(store::search(db(), QStringLiteral("事务中"), false, std::nullopt).size(), 1);
    db().Rollback();
    EXPECT_EQ(store::search(db(), QStringLiteral("事务中"), false, std::nullopt).size(), 0);
}

// A search gathered in parts ends with the scan's rows, however small the parts, and rows
// written between two parts are seen as they are at the end.
TEST_F(SearchIndex, ASearchInPartsEndsWithTheScansRows)
{
    // More rows than the index narrows to, so that the common words go in parts.
    db().BeginTrans();
    // There are 1200 cards. 电话 is in all of them and 独特 in every fiftieth, which makes 24.
    for (int i = 0; i < 1200; ++i)
        新建文件记录(0, QStringLiteral("卡%1").arg(i), 2 + i % 2,
                     QStringLiteral("电话:%1%2").arg(i).arg(i % 50 ? "" : " 独特"));
    db().CommitTrans();
    struct Case {
        QString text;
        bool namesOnly;
        qsizetype part;
        bool writeBetween;
    };
    const Case cases[] = {
        {QStringLiteral("电话"), false, 3, false},    {QStringLiteral("电话"), false, 7, false},
        {QStringLiteral("电话"), false, 1000, false}, {QStringLiteral("卡1"), true, 13, false},
        {QStringLiteral("独特"), false, 5, false},    {QStringLiteral("话:"), false, 20, true},
        {QStringLiteral("电话"), false, 50, true},    {QStringLiteral("nothing"), false, 64, false},
    };
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in parts of " + std::to_string(c.part));
        // next(part) returns false while more parts remain and true once done. hits() is read only
        // after that, and another next must still return true.
        store::SearchInParts run(db(), c.text, c.namesOnly, std::nullopt);
        int parts = 0;
        while (!run.next(c.part)) {
            ++parts;
            // After the second part, a card matching 电话 and 话: is added and 卡10 is soft-deleted.
            // The final rows must reflect both writes.
            if (c.writeBetween && parts == 2) {
                新建文件记录(0, QStringLiteral("新%1").arg(++serial), 2, QStringLiteral("电话:1 新"));
                db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where 名称=?"), {QStringLiteral("卡10")});
            }
            // Guards against a run that never ends.
            ASSERT_LT(parts, 1000);
        }
        EXPECT_EQ(ids(run.hits()), ids(store::searchScan(db(), c.text, c.namesOnly, std::nullopt)));
        EXPECT_EQ(run.next(c.part), true);
        // 1200 matches in parts of fewer than 100 must take more than five parts.
        if (c.text == QStringLiteral("电话") && c.part < 100 && !c.writeBetween) {
            EXPECT_GT(parts, 5) << "a common word goes in parts";
        }
    }
}

// The copy made a part at a time, with writes of this and of another connection between the
// parts, gives the scan's rows once made.
TEST_F(SearchIndex, ACopyMadeInPartsCatchesUpWithWritesBetween)
{
    // 200 cards. No row here is sealed, so the check at the end only needs 删除=False.
    db().BeginTrans();
    for (int i = 0; i < 200; ++i)
        新建文件记录(0, QStringLiteral("卡%1").arg(i), 2, QStringLiteral("电话:%1").arg(i));
    db().CommitTrans();
    const QString connect = QStringLiteral(";pwd=") + kTestPassword;
    enum Between { Nothing, OwnWrites, OtherConnection, SearchMeanwhile };
    for (Between between : {Nothing, OwnWrites, OtherConnection, SearchMeanwhile}) {
        SCOPED_TRACE(int(between));
        // A fresh connection has no copy yet.
        DAO数据库::关闭数据库();
        ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
        ASSERT_EQ(store::SearchCache::peek(db().handle()), nullptr);
        int parts = 0;
        // prepareSearch with 30 returns false until the copy is complete. Writes or a search
        // happen only after the third part.
        while (!store::prepareSearch(db(), 30)) {
            ++parts;
            ASSERT_LT(parts, 100);
            if (parts != 3)
                continue;
            if (between == OwnWrites) {
                新建文件记录(0, QStringLiteral("新卡"), 2, QStringLiteral("电话:新"));
                db().Execute(QStringLiteral("update 晴笺簿 set 内容='电话:改' where 名称=?"), {QStringLiteral("卡1")});
                db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where 名称=?"), {QStringLiteral("卡150")});
            } else if (between == OtherConnection) {
                dao::Database other = dao::DBEngine::OpenDatabase(path, false, false, connect);
                other.Execute(QStringLiteral("update 晴笺簿 set 内容='电话:别处' where 名称=?"),
                              {QStringLiteral("卡2")});
                other.Close();
            } else if (between == SearchMeanwhile) {
                expectSame(QStringLiteral("电话"));
            }
        }
        // At least six parts are expected, but only three when a search runs meanwhile.
        EXPECT_GE(parts, between == SearchMeanwhile ? 3 : 6);
        // Putting the rows in order goes in parts too: the texts' layout as many as the read.
        if (between == Nothing) {
            // 2×(201/30) = 2×6 = 12 parts: as many for laying out the texts as for reading the
            // rows.
            EXPECT_GE(parts, 2 * (201 / 30));
        }
        const store::SearchCache *held = store::SearchCache::peek(db().handle());
        ASSERT_NE(held, nullptr);
        for (const QString &t : {QStringLiteral("电话"), QStringLiteral("改"), QStringLiteral("别处"),
                                 QStringLiteral("新"), QStringLiteral("卡15")})
            expectSame(t);
        EXPECT_EQ(held->rows(), scalar(QStringLiteral("select count(*) from 晴笺簿 where 删除=False")).toInt());
    }
    // Inside a transaction it ends at once (the first search makes it then).
    DAO数据库::关闭数据库();
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    db().BeginTrans();
    // Inside a transaction it returns true at once, and after the rollback no copy exists.
    EXPECT_TRUE(store::prepareSearch(db(), 30));
    db().Rollback();
    EXPECT_EQ(store::SearchCache::peek(db().handle()), nullptr);
}

// searchOnce must give the scan's rows in all four scopes without leaving a copy behind on the
// connection.
TEST_F(SearchIndex, OneSearchAloneMakesNoCopyAndGivesTheScansRows)
{
    const int folder = 新建文件夹记录(0, QStringLiteral("电话簿"));
    db().BeginTrans();
    for (int i = 0; i < 300; ++i)
        新建文件记录(i % 2 ? folder : 0, QStringLiteral("卡%1").arg(i), 2, QStringLiteral("电话:%1 Zhang").arg(i * 7));
    db().CommitTrans();
    DAO数据库::关闭数据库();
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    for (const QString &t : {QStringLiteral("电话"), QStringLiteral("zhANG"), QStringLiteral("卡1#"),
                             QStringLiteral("21"), QStringLiteral("无此")}) {
        for (bool namesOnly : {false, true}) {
            for (std::optional<int> f : {std::optional<int>(), std::optional<int>(folder)}) {
                EXPECT_EQ(ids(store::searchOnce(db(), t, namesOnly, f)), ids(store::searchScan(db(), t, namesOnly, f)))
                    << t.toStdString() << namesOnly << f.has_value();
            }
        }
    }
    EXPECT_EQ(store::SearchCache::peek(db().handle()), nullptr);
    // Once the connection holds the copy, it is used and kept in step.
    store::prepareSearch(db());
    ASSERT_NE(store::SearchCache::peek(db().handle()), nullptr);
    // Once the copy exists, a card written afterwards must show up in the next searchOnce.
    新建文件记录(0, QStringLiteral("新卡"), 2, QStringLiteral("电话:新"));
    EXPECT_EQ(ids(store::searchOnce(db(), QStringLiteral("电话"), false, std::nullopt)),
              ids(store::searchScan(db(), QStringLiteral("电话"), false, std::nullopt)));
}

// The copy's order, made in one go, is the engine's for change dates of every kind, texts alike
// in their first bytes included.
TEST_F(SearchIndex, TheCopyOrdersEveryKindOfDateAsTheEngine)
{
    // Dates as text of several lengths and fractions, empty text, reals, integers, negative
    // numbers, NULL and blobs. Some texts are the same in their first bytes and differ only
    // further on.
    const QVariantList dates = {
        QStringLiteral("2021-03-01 08:00:00"),
        QStringLiteral("2021-03-01 08:00:01"),
        QStringLiteral("2021-03-01T08:00:00.123"),
        QStringLiteral("2021-03-01T08:00:00.124"),
        QStringLiteral("2021-03-01T08:00:00.12"),
        QStringLiteral("2021-03-01T08:00:00.1234567"),
        QStringLiteral("2021-03-01T08:00:00.1234568"),
        QStringLiteral("2021-03-01T08:00:00.12345678 z"),
        QStringLiteral("2021-03-01T08:00:00.12345678 a"),
        QStringLiteral("2021-03-01T08:00:00.123456"),
        QStringLiteral("2021"),
        QStringLiteral(""),
        45000.5,
        qint64(45000),
        qint64(-3),
        -1.5,
        QVariant(),
        QByteArray("2021-03-01T08:00:00.123\0", 24),
        QByteArray("2021-03-01T08:00:00.123", 23),
        QByteArray("\xff", 1),
    };
    // A whole number past 2^53 has the rows put in order by themselves, without their keys.
    for (const bool huge : {false, true}) {
        db().Execute(QStringLiteral("delete from 晴笺簿"));
        db().BeginTrans();
        // Three rounds over 20 dates. Since 7 and 20 share no factor, (i*7+round)%20 uses every
        // date once per round; for example, i=3 in round 1 picks date 2. Round 1 rows are folders.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < dates.size(); ++i)
                db().Execute(
                    QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容, 修改日期) values (0, ?, ?, ?, ?)"),
                    {QStringLiteral("卡%1").arg(i), round == 1 ? 0 : 2, QStringLiteral("电话"),
                     huge && i == 5 ? QVariant((qint64(1) << 60) + round) : dates[(i * 7 + round) % dates.size()]});
        }
        db().CommitTrans();
        // Made at once, and a few rows at a time (sorted in short runs, merged pass by pass).
        for (const qsizetype part : {qsizetype(0), qsizetype(4)}) {
            SCOPED_TRACE(QStringLiteral("huge %1, part %2").arg(huge).arg(part).toStdString());
            DAO数据库::关闭数据库();
            ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
            int parts = 0;
            // Capped at 1000 parts; the ASSERT below then requires the copy to exist.
            while (!store::prepareSearch(db(), part) && parts < 1000)
                ++parts;
            ASSERT_NE(store::SearchCache::peek(db().handle()), nullptr);
            for (const QString &t : {QStringLiteral("卡"), QStringLiteral("电话")})
                EXPECT_EQ(ids(store::search(db(), t, false, std::nullopt)),
                          ids(store::searchScan(db(), t, false, std::nullopt)));
        }
    }
}

TEST_F(SearchIndex, CompactionCarriesIt)
{
    for (int i = 0; i < 50; ++i)
        新建文件记录(0, QStringLiteral("名%1").arg(i), 2, QStringLiteral("电话%1号").arg(i));
    // The compacted copy goes into the fixture's directory. The original is closed first and
    // reopened at the end.
    const QString copy = dir.filePath(QStringLiteral("compact.TX5"));
    DAO数据库::关闭数据库();
    ASSERT_EQ(DAO数据库::压缩或备份数据库(path, copy, kTestPassword), 0);
    // Opened read-only, since the last flag is true; the index must already be whole, with nothing
    // rebuilt.
    dao::Database c = dao::DBEngine::OpenDatabase(copy, false, true, QStringLiteral(";pwd=") + kTestPassword);
    EXPECT_TRUE(store::searchIndexReady(c));
    EXPECT_EQ(store::verifySearchIndex(c).toStdString(), "");
    store::SearchPath used;
    // 话7 is in 电话7号 only. 电话17号 and the other teens hold 话17 and the like, so exactly one row
    // matches.
    EXPECT_EQ(store::search(c, QStringLiteral("话7"), false, std::nullopt, &used).size(), 1);
    EXPECT_EQ(used, store::SearchPath::Index);
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
}

TEST_F(SearchIndex, AMissingOrDamagedIndexIsNeverTrustedAndIsRebuilt)
{
    for (int i = 0; i < 20; ++i)
        新建文件记录(0, QStringLiteral("名%1").arg(i), 2, QStringLiteral("北京%1").arg(i));
    const QString connect = QStringLiteral(";pwd=") + kTestPassword;
    struct Damage {
        const char *what;
        QString sql;
        bool openRebuilds; // its form or count shows it; otherwise only the check finds it
    };
    // Dropping the table or a trigger changes the form of the index. Leaving a row out or adding
    // one twice changes its count. A changed pair is found only by verifySearchIndex.
    const Damage damages[] = {
        {"no index", QStringLiteral("drop table qjb_search"), true},
        {"a trigger gone", QStringLiteral("drop trigger qjb_search_au"), true},
        {"a row left out",
         QStringLiteral("insert into qjb_search(qjb_search, rowid, 名称, 内容) "
                        "select 'delete', ID, 名称, 内容 from qjb_search_rows where ID=3"),
         true},
        {"a row in it twice", QStringLiteral("insert into qjb_search(rowid, 名称, 内容) values (3, 'x', 'y')"), true},
        {"a pair missing",
         QStringLiteral("insert into qjb_search(qjb_search, rowid, 名称, 内容) "
                        "values ('delete', 3, '', '北京'); "
                        "insert into qjb_search(rowid, 名称, 内容) values (3, '', '')"),
         false},
    };
    EXPECT_EQ(store::searchIndexReady(db()), true);
    int formBrokenCases = 0;
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        // Each damage is applied on top of the repaired state left by the previous case.
        db().Execute(d.sql);
        EXPECT_NE(store::verifySearchIndex(db()), QString());
        if (d.openRebuilds) {
            // Only a broken form makes searchIndexReady false. In that case the search must fall
            // back to the scan and still give its rows.
            const bool formBroken = !store::searchIndexReady(db());
            formBrokenCases += formBroken;
            if (formBroken) {
                store::SearchPath used;
                EXPECT_EQ(ids(store::search(db(), QStringLiteral("北京"), false, std::nullopt, &used)),
                          ids(store::searchScan(db(), QStringLiteral("北京"), false, std::nullopt)));
                EXPECT_EQ(used, store::SearchPath::Scan);
            }
            DAO数据库::关闭数据库();
            if (formBroken) {
                // A read-only open leaves it so; the next writing open rebuilds it.
                dao::Database ro = dao::DBEngine::OpenDatabase(path, false, true, connect);
                EXPECT_FALSE(store::searchIndexReady(ro));
            }
            ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
        } else {
            // Damage that neither the form nor the count shows is repaired only by an explicit
            // rebuild.
            store::rebuildSearchIndex(db());
        }
        EXPECT_TRUE(store::searchIndexReady(db()));
        EXPECT_EQ(store::verifySearchIndex(db()).toStdString(), "");
        // All 20 cards hold 北京, so every one must be found once the index is repaired.
        EXPECT_EQ(store::search(db(), QStringLiteral("北京"), false, std::nullopt).size(), 20);
    }
    EXPECT_EQ(formBrokenCases, 2) << "a missing table and a missing trigger show in the form";
}

} // namespace
