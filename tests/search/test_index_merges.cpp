// The search index merges its parts a few pages at a time: after an import no catch-up merges the
// imported part at once, and the index stays right all along.

#include "engine/search_index.h"
#include "search/search.h"
#include "store/record_ops.h"
#include "store/store_fixture.h"

#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace
{

// Pages (leaves) of the index written by one statement or call, read from the update hook.
struct PageWrites {
    int count = 0;
    static void hook(void *self, int op, const char *, const char *table, sqlite3_int64)
    {
        if (op == SQLITE_INSERT && std::string(table) == "qjb_search_data")
            ++static_cast<PageWrites *>(self)->count;
    }
};

QString cardText(QRandomGenerator &rng, int i)
{
    static const QString chars = QStringLiteral("安北長城川春大德東方風剛光海和紅華黃吉家建江金錦京靜康蘭雷麗良林龍路綠明南寧");
    QString s = QStringLiteral("联系人%1 电话:0571-%2 ").arg(i).arg(rng.bounded(10000000, 99999999));
    while (s.size() < 160) {
        s += chars[rng.bounded(chars.size())];
        s += chars[rng.bounded(chars.size())];
        s += QStringLiteral(" w%1 ").arg(rng.bounded(5000));
    }
    return s;
}

QList<int> ids(const QList<store::SearchHit> &hits)
{
    QList<int> out;
    for (const store::SearchHit &h : hits)
        out << h.id;
    return out;
}

class IndexMerges : public StoreTest
{
};

// After an import of some thousands of cards, saves and catch-ups as the window makes them: the
// most pages one catch-up writes stays a small bound, while FTS5 left alone merges the imported
// part with the small ones in one step once enough of them pile up.
TEST_F(IndexMerges, NoCatchUpAfterAnImportMergesInOneLargeStep)
{
    QRandomGenerator rng(11);
    std::vector<int> cards;
    db().BeginTrans();
    {
        store::SearchIndexBulkAdd bulk(db());
        const int folder = 新建文件夹记录(0, QStringLiteral("导入"));
        for (int i = 0; i < 6000; ++i)
            cards.push_back(新建文件记录(folder, QStringLiteral("卡片%1").arg(i), 2, cardText(rng, i)));
        bulk.finish();
    }
    db().CommitTrans();

    sqlite3 *h = db().handle();
    PageWrites writes;
    sqlite3_update_hook(h, &PageWrites::hook, &writes);
    int most = 0, total = 0;
    for (int s = 0; s < 150; ++s) {
        const int id = cards[rng.bounded(int(cards.size()))];
        ASSERT_EQ(更新文件(id, QString(), -1, cardText(rng, id) + QStringLiteral("改%1").arg(s)), id);
        writes.count = 0;
        ASSERT_TRUE(store::catchUpSearchIndex(db()));
        most = std::max(most, writes.count);
        total += writes.count;
    }
    sqlite3_update_hook(h, nullptr, nullptr);
    EXPECT_LE(most, 100) << "pages written by all catch-ups: " << total;
    EXPECT_EQ(store::verifySearchIndex(db()).toStdString(), "");
    for (const QString &q : {QStringLiteral("改149"), QStringLiteral("電話"), QStringLiteral("长城 w12")})
        EXPECT_EQ(ids(store::search(db(), q, false, std::nullopt)), ids(store::searchScan(db(), q, false, std::nullopt)))
            << q.toStdString();
}

} // namespace
