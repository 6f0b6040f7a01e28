// Upgrade speed: a container of 100,000 cards in 1,000 folders copied into a fresh database,
// against the raw insert rate of the same rows in one transaction.

#include "engine/dao_database.h"
#include "legacy/file.h"
#include "recording_ui.h"
#include "store/template_db.h"
#include "legacy/upgrade.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

// 1,000 folders of 100 cards each make the 100,000 cards that the rate counters assume.
constexpr int kFolders = 1000;
constexpr int kPerFolder = 100;
const QString kPassword = QStringLiteral("bench-password");

// Static, so the container and every fresh database share one directory, which is removed at exit.
QTemporaryDir &tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// For example f = 3 and i = 7 give 3007, then 7, then 3.
QString cardText(int f, int i)
{
    return QStringLiteral("电话:0571-%1\r\n地址：杭州市西湖区%2号\r\n网址:www.example.com/%3")
        .arg(f * 1000 + i)
        .arg(i)
        .arg(f);
}

// Built once by the writers, one folder at a time.
const QString &container()
{
    // The lambda runs once, on the first call, and each folder's 100 names and texts go in through
    // one 保存全部 call.
    static const QString path = [] {
        const QString p = tempDir().filePath(QStringLiteral("bench.TX4"));
        qjb::File f;
        f.打开文件(p);
        f.允许创建恢复(false);
        for (int k = 0; k < kFolders; ++k) {
            QStringList names, texts;
            for (int i = 0; i < kPerFolder; ++i) {
                // The number 2 + i % 50 is padded to two digits, so i = 7 gives "09" and i = 49
                // gives "51".
                names << QStringLiteral("¤%1名片%2").arg(2 + i % 50, 2, 10, QLatin1Char('0')).arg(i);
                texts << cardText(k, i);
            }
            f.保存全部(QStringLiteral("¤01文件夹%1").arg(k), names, texts);
        }
        f.关闭文件();
        return p;
    }();
    return path;
}

// Each n gets its own file name, and any leftover file with that name is removed before the
// template is created.
QString freshDatabase(int n)
{
    const QString p = tempDir().filePath(QStringLiteral("db%1.TX5").arg(n));
    QFile::remove(p);
    store::createTemplate(p, kPassword, nullptr);
    return p;
}

// Only the 升级4到5 call is timed. Creating and opening the database and opening the container happen
// before timing resumes, and the checks and closing happen while it is paused.
void BM_Upgrade(benchmark::State &state)
{
    qjb::test::RecordingUi ui;
    const QString tx4 = container();
    int n = 0, cards = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString db = freshDatabase(n++);
        DAO数据库::打开数据库(db, kPassword);
        qjb::File f;
        f.打开文件只读(tx4);
        state.ResumeTiming();
        const qjb::升级结果 r = qjb::升级4到5(f, QString(), 0);
        state.PauseTiming();
        cards = r.cards;
        // The upgrade counts as failed on any failure text or on a card count other than 100,000.
        if (!r.failure.isEmpty() || r.cards != kFolders * kPerFolder)
            state.SkipWithError("upgrade failed");
        f.关闭文件();
        DAO数据库::关闭数据库();
        state.ResumeTiming();
    }
    // The rate counter divides the cards of the last run times the iteration count by the measured
    // time.
    state.counters["cards_per_second"] =
        benchmark::Counter(double(cards) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadContainer(benchmark::State &state)
{
    qjb::test::RecordingUi ui;
    qjb::File f;
    f.打开文件只读(container());
    for (auto _ : state) {
        qjb::Tx4Folder tree;
        if (!f.读取全树(tree).isEmpty())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(tree);
    }
    state.counters["cards_per_second"] =
        benchmark::Counter(double(kFolders) * kPerFolder * double(state.iterations()), benchmark::Counter::kIsRate);
}

// File numbers start at 1000, so these databases never share names with the upgrade's.
void BM_RawInsert(benchmark::State &state)
{
    qjb::test::RecordingUi ui;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString db = freshDatabase(1000 + n++);
        DAO数据库::打开数据库(db, kPassword);
        dao::Database &d = DAO数据库::db();
        state.ResumeTiming();
        d.BeginTrans();
        const QString sql = QStringLiteral(
            "INSERT INTO 晴笺簿 (目录ID, 子目录ID, 名称, 图标, 内容, 修改日期) VALUES (?, ?, ?, ?, ?, ?)");
        // One root row, then one row per folder with 目录ID 1, then that folder's 100 cards with
        // 目录ID k + 2. All of them go in under a single transaction.
        d.Execute(sql, {0, 0, QStringLiteral("晴笺簿"), 0, QStringLiteral(" "), QDateTime::currentDateTime()});
        for (int k = 0; k < kFolders; ++k) {
            d.Execute(sql,
                      {1, 0, QStringLiteral("文件夹%1").arg(k), 0, QStringLiteral(" "), QDateTime::currentDateTime()});
            for (int i = 0; i < kPerFolder; ++i)
                d.Execute(sql, {k + 2, 0, QStringLiteral("名片%1").arg(i), 2 + i % 50, cardText(k, i) + u' ',
                                QDateTime::currentDateTime()});
        }
        d.CommitTrans();
        // Closing the database is left out of the timing.
        state.PauseTiming();
        DAO数据库::关闭数据库();
        state.ResumeTiming();
    }
    state.counters["cards_per_second"] =
        benchmark::Counter(double(kFolders) * kPerFolder * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Each benchmark runs exactly three iterations, since each one builds a full database.
BENCHMARK(BM_Upgrade)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadContainer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
