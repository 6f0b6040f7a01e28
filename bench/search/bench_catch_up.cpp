// The search index's catch-ups after an import of 100,000 cards of about 500 bytes: 3,000 saves of
// cards, each followed by the catch-up the window runs on its timer. The longest catch-up is how
// long typing can wait for the index; it goes out with the median and the 99th percentile, all in
// CPU time of this thread. Set QJB_BENCH_CARDS or QJB_BENCH_SAVES for other sizes.

#include "engine/dao_database.h"
#include "engine/search_index.h"
#include "engine/vfs_shim.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <time.h>

namespace
{

const QString kPassword = QStringLiteral("bench");
constexpr int kFolders = 100;

int fromEnv(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

QString word(QRandomGenerator &rng)
{
    static const QString chars = QStringLiteral("安北長城川春大德東方風剛光海和紅華黃吉家建江金錦京靜"
                                                "康蘭雷麗良林龍路綠明南寧平橋青清秋瑞山上聖詩石世書水順"
                                                "松泰天田通望文武西霞祥小新興雪陽業一怡英永玉元雲振中");
    QString w = QString(chars[rng.bounded(80)]) + chars[rng.bounded(80)] + u' ';
    for (int k = 0; k < 6; ++k)
        w += QChar(char16_t(u'a' + rng.bounded(26)));
    return w + u' ';
}

QString card(QRandomGenerator &rng, int i)
{
    QString s = QStringLiteral("联系人%1\r\n电话:0571-%2\r\n邮件:user%1@example.com\r\n备注：")
                    .arg(i)
                    .arg(rng.bounded(10000000, 99999999));
    while (s.toUtf8().size() < 500)
        s += word(rng);
    return s;
}

// The number of parts the index is made of, from FTS5's structure record (a 4-byte cookie, then
// the numbers of levels and of parts as varints): a search reads every part.
int indexParts(dao::Database &db)
{
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("select block from qjb_search_data where id=10"));
    const QByteArray b = rs.Fields(QStringLiteral("block")).Value().toByteArray();
    int at = 4, out = 0;
    for (int field = 0; field < 2; ++field) {
        quint64 v = 0;
        while (at < b.size()) {
            const quint8 c = quint8(b[at++]);
            v = (v << 7) | (c & 0x7F);
            if (!(c & 0x80))
                break;
        }
        out = int(v);
    }
    return out;
}

void BM_CatchUpAfterImport(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("catchup.TX5"));
    vfs_shim::makeDefault(true);
    QString why;
    if (!store::createTemplate(file, kPassword, &why) || DAO数据库::打开数据库(file, kPassword) != 0) {
        state.SkipWithError("cannot make the database");
        return;
    }
    dao::Database &db = DAO数据库::db();
    QRandomGenerator rng(42);
    const int cards = fromEnv("QJB_BENCH_CARDS", 100000);
    const int saves = fromEnv("QJB_BENCH_SAVES", 3000);
    std::vector<int> ids;
    // As an import does it: the index is filled once at the end.
    const double importStart = threadMs();
    db.BeginTrans();
    {
        store::SearchIndexBulkAdd bulk(db);
        std::vector<int> folders;
        for (int f = 0; f < kFolders; ++f)
            folders.push_back(新建文件夹记录(0, QStringLiteral("文件夹%1").arg(f)));
        for (int i = 0; i < cards; ++i)
            ids.push_back(新建文件记录(folders[i % kFolders], QStringLiteral("卡片%1").arg(i), 2, card(rng, i)));
        bulk.finish();
    }
    db.CommitTrans();
    const double importMs = threadMs() - importStart;

    std::vector<double> catchUps;
    int mostParts = 0;
    for (auto _ : state) {
        for (int s = 0; s < saves; ++s) {
            const int id = ids[rng.bounded(int(ids.size()))];
            更新文件(id, QString(), -1, card(rng, id));
            const double t0 = threadMs();
            store::catchUpSearchIndex(db);
            catchUps.push_back(threadMs() - t0);
            mostParts = std::max(mostParts, indexParts(db));
        }
    }
    if (!store::verifySearchIndex(db).isEmpty())
        state.SkipWithError("the index does not match the rows");
    DAO数据库::关闭数据库();
    std::vector<double> sorted = catchUps;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double p) { return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))]; };
    state.counters["import_cpu_ms"] = importMs;
    state.counters["catch_up_max_cpu_ms"] = sorted.back();
    state.counters["catch_up_p99_cpu_ms"] = at(0.99);
    state.counters["catch_up_p50_cpu_ms"] = at(0.5);
    state.counters["index_parts_max"] = mostParts;
    state.counters["catch_up_over_20ms"] =
        double(std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 20; }));
    if (qEnvironmentVariableIsSet("QJB_BENCH_VERBOSE")) {
        for (size_t i = 0; i < catchUps.size(); ++i) {
            if (catchUps[i] > 5)
                printf("catch-up %zu: %.1f ms\n", i + 1, catchUps[i]);
        }
    }
}

} // namespace

BENCHMARK(BM_CatchUpAfterImport)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
