// Search timings on 100,000 cards of about 500 bytes, with the head-disguising file layer:
// 200 queries of 2 to 6 characters cut from the cards themselves, so that common words (held by
// most cards) and selective ones (a few cards) both occur. For each query the time to the first
// screenful (the rows the list shows first) and to the whole result; the percentiles go out as
// counters, split at 1,000 hits. Also a card moved into a locked folder, with the index merged.
// Set QJB_BENCH_CARDS for another size (1,000,000 is kept out of CI).

#include "platform/ui.h"
#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "search/search.h"
#include "seal/seal_tree.h"
#include "store/template_db.h"
#include "engine/transaction.h"
#include "engine/vfs_shim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include <time.h>

namespace
{

const QString kPassword = QStringLiteral("bench");
constexpr int kFolders = 100;
constexpr int kQueries = 200;
constexpr int kScreenful = 40;

int cardCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QJB_BENCH_CARDS", &ok);
    return ok && n > 0 ? n : 100000;
}

QString chineseWord(int n)
{
    static const QString chars = QStringLiteral("安北長城川春大德東方風剛光海和紅華黃吉家建江金錦京靜"
                                                "康蘭雷麗良林龍路綠明南寧平橋青清秋瑞山上聖詩石世書水順"
                                                "松泰天田通望文武西霞祥小新興雪陽業一怡英永玉元雲振中");
    return QString(chars[n % 80]) + chars[(n / 80) % 80];
}

QString latinWord(int n)
{
    QString w;
    for (quint64 h = quint64(n + 1) * 0x9E3779B97F4A7C15ull, k = 0; k < 6; ++k, h /= 26)
        w += QChar(char16_t((k == 0 && n % 3 == 0 ? u'A' : u'a') + h % 26));
    return w;
}

QString card(QRandomGenerator &rng, int i)
{
    QString s = QStringLiteral("联系人%1\r\n电话:0571-%2\r\n手机:139%3\r\n邮件:user%1@example.com\r\n"
                               "网址:http://www.example.com/p/%1\r\n地址：浙江省杭州市西湖区文三路%4号\r\n备注：")
                    .arg(i)
                    .arg(rng.bounded(10000000, 99999999))
                    .arg(rng.bounded(10000000, 99999999))
                    .arg(rng.bounded(1, 999));
    if (i % 2)
        s += QStringLiteral("已核对 ");
    while (s.toUtf8().size() < 500) {
        s += chineseWord(int(rng.bounded(6400)));
        s += u' ' + latinWord(int(rng.bounded(3000))) + u' ';
    }
    return s;
}

// Time spent by this thread, so that other programs on the machine count less.
double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Fixture {
    QTemporaryDir dir;
    QString file;
    QStringList queries;
    double fillSeconds = 0, fillCpuSeconds = 0, indexCpuSeconds = 0;

    Fixture()
    {
        file = dir.filePath(QStringLiteral("search.TX5"));
        vfs_shim::makeDefault(true);
        QString why;
        if (!store::createTemplate(file, kPassword, &why))
            qFatal("template: %s", qPrintable(why));
        if (DAO数据库::打开数据库(file, kPassword) != 0)
            qFatal("cannot open %s", qPrintable(file));
        dao::Database &db = DAO数据库::db();
        QRandomGenerator rng(42);
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadMs();
        db.BeginTrans();
        // As an import does it: the index is filled once at the end.
        std::optional<store::SearchIndexBulkAdd> bulk;
        if (!qEnvironmentVariableIsSet("QJB_BENCH_PER_ROW_INDEX"))
            bulk.emplace(db);
        std::vector<int> folders;
        for (int f = 0; f < kFolders; ++f)
            folders.push_back(新建文件夹记录(0, QStringLiteral("文件夹%1").arg(f)));
        const QDateTime start = QDateTime::currentDateTime().addYears(-5);
        const int cards = cardCount();
        QStringList sample;
        for (int i = 0; i < cards; ++i) {
            const QString text = card(rng, i);
            if (i % (cards / 1000) == 0)
                sample << text;
            // Dates not in ID order, as after edits.
            db.Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容, 修改日期) values (?, ?, ?, ?, ?)"),
                       {folders[i % kFolders], QStringLiteral("卡片%1").arg(i), 2 + (i % 178), text,
                        start.addSecs(qint64(rng.bounded(cards)) * 60)});
        }
        const double beforeIndex = threadMs();
        if (bulk)
            bulk->finish();
        indexCpuSeconds = (threadMs() - beforeIndex) / 1000;
        db.CommitTrans();
        fillSeconds = double(t.elapsed()) / 1000;
        fillCpuSeconds = (threadMs() - cpu0) / 1000;
        // Queries cut from the cards, without wildcards.
        QRandomGenerator q(7);
        while (queries.size() < kQueries) {
            const QString &s = sample[q.bounded(sample.size())];
            const int len = 2 + q.bounded(5);
            QString text = s.mid(q.bounded(s.size() - len), len);
            if (text.trimmed().size() < 2 || text.contains(QRegularExpression(QStringLiteral("[*?#\\[\\r\\n]"))))
                continue;
            queries << text;
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Resident memory of the process in kB.
qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Every query once per pass, after one pass that warms the cache. The first search also makes
// the copy of the rows in memory: its time and the memory it takes are counted apart.
void BM_SearchQueries(benchmark::State &state)
{
    auto &f = fixture();
    dao::Database &db = DAO数据库::db();
    // [common][wall, thread]
    std::vector<double> first[2][2], whole[2][2];
    const qint64 rssBefore = residentKb();
    QElapsedTimer built;
    built.start();
    // Made on a thread of its own and asked after now and then, as the window does: the longest
    // call is how long typing can wait for it.
    double longestPart = 0, lastPart = 0;
    for (bool done = false; !done;) {
        const double c0 = threadMs();
        done = store::prepareSearchAside(db);
        lastPart = threadMs() - c0;
        if (qEnvironmentVariableIsSet("QJB_BENCH_VERBOSE"))
            printf("copy part %.2f ms\n", lastPart);
        longestPart = std::max(longestPart, lastPart);
        if (!done)
            QThread::msleep(5);
    }
    state.counters["copy_build_ms"] = double(built.nsecsElapsed()) / 1e6;
    state.counters["copy_part_max_cpu_ms"] = longestPart;
    state.counters["copy_last_part_cpu_ms"] = lastPart;
    state.counters["copy_rss_mb"] = double(residentKb() - rssBefore) / 1024;
    state.counters["text_mb"] =
        db.OpenRecordset(QStringLiteral("select sum(length(cast(名称 as blob)) + length(cast(内容 as blob))) as n "
                                        "from 晴笺簿 where 删除=False"))
            .Fields(QStringLiteral("n"))
            .Value()
            .toDouble() /
        (1024 * 1024);
    for (const QString &q : f.queries)
        benchmark::DoNotOptimize(store::search(db, q, false, std::nullopt).size());
    for (auto _ : state) {
        for (const QString &q : f.queries) {
            QElapsedTimer t;
            t.start();
            double c0 = threadMs();
            const qsizetype shown = store::searchFirst(db, q, false, std::nullopt, kScreenful).size();
            const double firstMs = double(t.nsecsElapsed()) / 1e6, firstCpu = threadMs() - c0;
            benchmark::DoNotOptimize(shown);
            t.restart();
            c0 = threadMs();
            const qsizetype n = store::search(db, q, false, std::nullopt).size();
            const double wholeMs = double(t.nsecsElapsed()) / 1e6, wholeCpu = threadMs() - c0;
            const int common = n > 1000 ? 1 : 0;
            if (qEnvironmentVariableIsSet("QJB_BENCH_VERBOSE")) {
                store::SearchPath used;
                store::search(db, q, false, std::nullopt, &used);
                printf("%8.2f %8.2f %7lld %d %s\n", firstCpu, wholeCpu, (long long)n, int(used), qPrintable(q));
            }
            first[common][0].push_back(firstMs);
            first[common][1].push_back(firstCpu);
            whole[common][0].push_back(wholeMs);
            whole[common][1].push_back(wholeCpu);
        }
    }
    const char *names[2] = {"sel", "common"};
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 2; ++k) {
            const std::string p = std::string(names[c]) + (k ? "_cpu" : "");
            state.counters[p + "_first_p50"] = percentile(first[c][k], 0.5);
            state.counters[p + "_first_max"] = percentile(first[c][k], 1.0);
            state.counters[p + "_whole_p50"] = percentile(whole[c][k], 0.5);
            state.counters[p + "_whole_p90"] = percentile(whole[c][k], 0.9);
            state.counters[p + "_whole_max"] = percentile(whole[c][k], 1.0);
        }
        state.counters[std::string(names[c]) + "_n"] = double(first[c][0].size()) / double(state.iterations());
    }
    state.counters["fill_s"] = f.fillSeconds;
    state.counters["file_mb"] = double(QFileInfo(f.file).size()) / (1024 * 1024);
}

// Every query's rows, found the fast way, against the scan through SQL (same rows, same order),
// also with cards just saved and only noted for the index; the count of queries that differ.
void BM_SameAsScan(benchmark::State &state)
{
    auto &f = fixture();
    dao::Database &db = DAO数据库::db();
    int differ = 0, compared = 0;
    const int first = db.OpenRecordset(QStringLiteral("select min(ID) as n from 晴笺簿 where 图标>=2"))
                          .Fields(QStringLiteral("n"))
                          .Value()
                          .toInt();
    for (auto _ : state) {
        QRandomGenerator rng(11);
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                // Cards saved with the queries' own words, not yet taken into the index.
                for (int i = 0; i < 50; ++i) {
                    const int id = first + int(rng.bounded(cardCount()));
                    更新文件(id, QString(), -1, f.queries[i % f.queries.size()] + card(rng, id));
                }
            }
            for (const QString &q : f.queries) {
                auto ids = [](const QList<store::SearchHit> &hits) {
                    QList<int> out;
                    for (const store::SearchHit &h : hits)
                        out << h.id;
                    return out;
                };
                for (const bool namesOnly : {false, true}) {
                    differ += ids(store::search(db, q, namesOnly, std::nullopt)) !=
                              ids(store::searchScan(db, q, namesOnly, std::nullopt));
                    ++compared;
                }
            }
        }
    }
    state.counters["queries_compared"] = compared;
    state.counters["queries_differing"] = differ;
}

// The first screenful of a search started right after a card was saved: the copy in memory
// takes the saved card in first.
void BM_SearchAfterSave(benchmark::State &state)
{
    auto &f = fixture();
    dao::Database &db = DAO数据库::db();
    const int first = db.OpenRecordset(QStringLiteral("select min(ID) as n from 晴笺簿 where 图标>=2"))
                          .Fields(QStringLiteral("n"))
                          .Value()
                          .toInt();
    store::search(db, QStringLiteral("电话"), false, std::nullopt);
    QRandomGenerator rng(5);
    std::vector<double> cpu;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            const int id = first + int(rng.bounded(cardCount()));
            更新文件(id, QString(), -1, card(rng, id));
            const double c0 = threadMs();
            benchmark::DoNotOptimize(
                store::searchFirst(db, f.queries[i % f.queries.size()], false, std::nullopt, kScreenful).size());
            cpu.push_back(threadMs() - c0);
            if (qEnvironmentVariableIsSet("QJB_BENCH_VERBOSE"))
                printf("after save %d: %.2f ms %s\n", i, cpu.back(), qPrintable(f.queries[i % f.queries.size()]));
        }
    }
    state.counters["first_after_save_cpu_p50"] = percentile(cpu, 0.5);
    state.counters["first_after_save_cpu_p90"] = percentile(cpu, 0.9);
    state.counters["first_after_save_cpu_max"] = percentile(cpu, 1.0);
}

// A card moved into a locked folder, as a paste does it: sealed, taken out of the index, and the
// index merged before the commit so that none of its words stay in the file.
void BM_MoveIntoLock(benchmark::State &state)
{
    fixture();
    dao::Database &db = DAO数据库::db();
    store::catchUpSearchIndex(db);
    const int vault = 新建文件夹记录(0, QStringLiteral("保险箱"));
    store::sealFolder(db, vault, QStringLiteral("芝麻"));
    const int first = db.OpenRecordset(QStringLiteral("select min(ID) as n from 晴笺簿 where 图标>=2"))
                          .Fields(QStringLiteral("n"))
                          .Value()
                          .toInt();
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            const int id = first + i * (cardCount() / 10) + 1;
            QElapsedTimer t;
            t.start();
            const double c0 = threadMs();
            dao::Transaction tx(db);
            store::moveEntry(db, id, vault);
            tx.commit();
            cpu.push_back(threadMs() - c0);
            wall.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["move_p50"] = percentile(wall, 0.5);
    state.counters["move_max"] = percentile(wall, 1.0);
    state.counters["move_cpu_p50"] = percentile(cpu, 0.5);
}

// The floor an import is held to: the same rows inserted into one plain table with a parent
// index, then one FTS5 build over names and contents.
void BM_ImportFloor(benchmark::State &state)
{
    auto &f = fixture();
    const QByteArray path = f.dir.filePath(QStringLiteral("floor.db")).toUtf8();
    double seconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        QFile::remove(QString::fromUtf8(path));
        sqlite3 *h = nullptr;
        sqlite3_open(path.constData(), &h);
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadMs();
        sqlite3_exec(h,
                     "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN; "
                     "CREATE TABLE t(id INTEGER PRIMARY KEY, parent INT, name TEXT, icon INT, content TEXT, d REAL); "
                     "CREATE INDEX t_parent ON t(parent);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO t(parent, name, icon, content, d) VALUES (?, ?, ?, ?, ?)", -1, &st, nullptr);
        QRandomGenerator rng(42);
        const int cards = cardCount();
        for (int i = 0; i < cards; ++i) {
            const QByteArray name = QStringLiteral("卡片%1").arg(i).toUtf8(), text = card(rng, i).toUtf8();
            sqlite3_bind_int(st, 1, 1 + i % kFolders);
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 3, 2 + i % 178);
            sqlite3_bind_text(st, 4, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 5, double(i));
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(h,
                     "CREATE VIRTUAL TABLE f USING fts5(name, content, content='t', content_rowid='id', "
                     "tokenize='unicode61', detail=none); INSERT INTO f(f) VALUES('rebuild'); COMMIT;",
                     nullptr, nullptr, nullptr);
        seconds = double(t.elapsed()) / 1000;
        cpuSeconds = (threadMs() - cpu0) / 1000;
        sqlite3_close(h);
    }
    state.counters["floor_s"] = seconds;
    state.counters["import_s"] = f.fillSeconds;
    state.counters["ratio"] = f.fillSeconds / seconds;
    state.counters["floor_cpu_s"] = cpuSeconds;
    state.counters["import_cpu_s"] = f.fillCpuSeconds;
    state.counters["import_index_cpu_s"] = f.indexCpuSeconds;
    state.counters["cpu_ratio"] = f.fillCpuSeconds / cpuSeconds;
}

// A save of one card (its content rewritten), with the search index kept in step (argument 1:
// the card noted for the index, taken in afterwards and timed apart) and without it (0: its
// triggers dropped; runs last). The copy in memory follows the saves either way.
void BM_Save(benchmark::State &state)
{
    fixture();
    dao::Database &db = DAO数据库::db();
    store::search(db, QStringLiteral("电话"), false, std::nullopt);
    if (state.range(0) == 0) {
        for (const char *t : {"qjb_search_ai", "qjb_search_ad", "qjb_search_au"})
            db.Execute(QStringLiteral("drop trigger %1").arg(QLatin1String(t)));
    }
    const int first = db.OpenRecordset(QStringLiteral("select min(ID) as n from 晴笺簿 where 图标>=2"))
                          .Fields(QStringLiteral("n"))
                          .Value()
                          .toInt();
    QRandomGenerator rng(3);
    std::vector<double> wall, cpu;
    double catchUp = 0, longestCatchUp = 0;
    // What the saves left for the index is taken in every 20 saves, as the window does every
    // few seconds, and timed apart.
    const auto takeIn = [&] {
        const double c0 = threadMs();
        store::catchUpSearchIndex(db);
        catchUp += threadMs() - c0;
        longestCatchUp = std::max(longestCatchUp, threadMs() - c0);
    };
    takeIn();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const int id = first + int(rng.bounded(cardCount()));
            const QString text = card(rng, id);
            QElapsedTimer t;
            t.start();
            const double c0 = threadMs();
            更新文件(id, QString(), -1, text);
            cpu.push_back(threadMs() - c0);
            wall.push_back(double(t.nsecsElapsed()) / 1e6);
            if (i % 20 == 19)
                takeIn();
        }
    }
    if (state.range(0) == 1) {
        state.counters["catch_up_cpu_per_card"] = catchUp / double(wall.size());
        // Includes the one merge that moves an import's segment off the lowest level.
        state.counters["catch_up_cpu_max"] = longestCatchUp;
    }
    state.counters["save_p50"] = percentile(wall, 0.5);
    state.counters["save_p90"] = percentile(wall, 0.9);
    state.counters["save_cpu_p50"] = percentile(cpu, 0.5);
    state.counters["save_cpu_p90"] = percentile(cpu, 0.9);
}

} // namespace

BENCHMARK(BM_ImportFloor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchQueries)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameAsScan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAfterSave)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveIntoLock)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qjb::ConsoleUserInterface console;
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    DAO数据库::关闭数据库();
    benchmark::Shutdown();
    return 0;
}
