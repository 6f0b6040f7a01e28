// Store timings on a database of 100,000 cards of about 500 bytes in 100 folders, one of which
// holds 10,000 entries: with the head-disguising file layer, and on a plain file without it.
// Each card's note is a few words drawn from pools of Chinese and Latin words, so that a word is
// held by a few hundred cards, and every other card is marked "已核对".

#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "search/search.h"
#include "store/template_db.h"
#include "platform/ui.h"
#include "engine/vfs_shim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The same password is used for creating, opening and compacting both files.
const QString kPassword = QStringLiteral("bench");
constexpr int kCards = 100000;
constexpr int kFolders = 100;
constexpr int kBigFolderEntries = 10000;

// Built once. `files[0]` is filled with the disguising layer as default and `files[1]` without it.
// `current` records which of the two is open, with -1 meaning neither, so that `use` can skip a
// reopen.
struct Fixture {
    QTemporaryDir dir;
    QString files[2];
    int bigFolder = 0;
    int someCard = 0;
    int current = -1;

    // Words of two characters from 80 (6,400 of them), and 3,000 Latin words of six letters.
    static QString chineseWord(int n)
    {
        static const QString chars = QStringLiteral("安北長城川春大德東方風剛光海和紅華黃吉家建江金錦京靜"
                                                    "康蘭雷麗良林龍路綠明南寧平橋青清秋瑞山上聖詩石世書水順"
                                                    "松泰天田通望文武西霞祥小新興雪陽業一怡英永玉元雲振中");
        return QString(chars[n % 80]) + chars[(n / 80) % 80];
    }
    // Six base-26 digits of (n + 1) times a fixed 64-bit multiplier, taken lowest first. The
    // product wraps modulo 2^64.
    static QString latinWord(int n)
    {
        QString w;
        for (quint64 h = quint64(n + 1) * 0x9E3779B97F4A7C15ull, k = 0; k < 6; ++k, h /= 26)
            w += QChar(char16_t(u'a' + h % 26));
        return w;
    }

    // The card starts with a fixed header carrying the index and three random numbers. Odd indices
    // add the mark, and then word pairs are added until the card reaches 500 UTF-8 bytes. The
    // draws come from `rng` in a fixed order, so the same seed rebuilds the same cards.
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
        // The size is measured in UTF-8 bytes, not QChars, so each Chinese character counts as
        // three.
        while (s.toUtf8().size() < 500) {
            s += chineseWord(int(rng.bounded(6400)));
            s += u' ' + latinWord(int(rng.bounded(3000))) + u' ';
        }
        return s;
    }

    // Any failure stops the run with qFatal. All 100 folders and 100,000 cards go in under one
    // transaction, and the file is closed again at the end.
    void fill(const QString &path)
    {
        QString why;
        if (!store::createTemplate(path, kPassword, &why))
            qFatal("template: %s", qPrintable(why));
        if (DAO数据库::打开数据库(path, kPassword) != 0)
            qFatal("cannot open %s", qPrintable(path));
        dao::Database &db = DAO数据库::db();
        QRandomGenerator rng(42);
        db.BeginTrans();
        std::vector<int> folders;
        for (int f = 0; f < kFolders; ++f)
            folders.push_back(新建文件夹记录(0, QStringLiteral("文件夹%1").arg(f)));
        // `bigFolder` is the ID returned for the first folder created.
        bigFolder = folders[0];
        // Dates start five years back and advance one minute per card, so ordering by 修改日期 follows
        // i.
        QDateTime t = QDateTime::currentDateTime().addYears(-5);
        for (int i = 0; i < kCards; ++i) {
            // The first 10,000 cards go to the big folder. The rest go to folders[1 + i % 99], so
            // i = 10000 lands in folders[2], and folders[0] never gets a card this way.
            int folder = i < kBigFolderEntries ? bigFolder : folders[1 + (i % (kFolders - 1))];
            db.Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容, 修改日期) values (?, ?, ?, ?, ?)"),
                       {folder, QStringLiteral("卡片%1").arg(i), 2 + (i % 178), card(rng, i), t.addSecs(i * 60)});
        }
        db.CommitTrans();
        // Fixed at 50,000 and used as the card ID in the update and save benchmarks.
        someCard = kCards / 2;
        DAO数据库::关闭数据库();
    }

    Fixture()
    {
        // Fill order can be swapped to see that it does not decide the outcome.
        const bool plainFirst = qEnvironmentVariableIsSet("QJB_BENCH_PLAIN_FIRST");
        files[0] = dir.filePath(QStringLiteral("layer.TX5"));
        files[1] = dir.filePath(QStringLiteral("plain.TX5"));
        // makeDefault is set before each fill, so each file is created under its own layer
        // setting.
        for (int which : plainFirst ? std::vector<int>{1, 0} : std::vector<int>{0, 1}) {
            vfs_shim::makeDefault(which == 0);
            fill(files[which]);
        }
    }

    // Closes the open file, switches the default layer and reopens. It returns at once when
    // `which` is already open.
    void use(int which)
    {
        if (current == which)
            return;
        DAO数据库::关闭数据库();
        vfs_shim::makeDefault(which == 0);
        if (DAO数据库::打开数据库(files[which], kPassword) != 0)
            qFatal("cannot reopen");
        current = which;
    }
};

Fixture &fixture()
{
    // Static, so the two 100,000-card files are built on the first call only.
    static Fixture f;
    return f;
}

const char *label(int which)
{
    return which == 0 ? "disguised" : "plain";
}

// Each iteration adds a new card, so cards pile up across iterations and repetitions.
void BM_CreateCard(benchmark::State &state)
{
    auto &f = fixture();
    f.use(int(state.range(0)));
    state.SetLabel(label(int(state.range(0))));
    const QString content(250, QChar(u'文'));
    for (auto _ : state)
        benchmark::DoNotOptimize(新建文件记录(f.bigFolder + 1, QStringLiteral("新卡片"), 2, content));
}

// Writes the same 250-character content to the same card on every iteration.
void BM_UpdateCard(benchmark::State &state)
{
    auto &f = fixture();
    f.use(int(state.range(0)));
    state.SetLabel(label(int(state.range(0))));
    const QString content(250, QChar(u'改'));
    for (auto _ : state)
        benchmark::DoNotOptimize(更新文件(f.someCard, QString(), -1, content));
}

// The folder listing as the resource area runs it: count, then walk name, icon and ID.
void BM_ListFolder10k(benchmark::State &state)
{
    auto &f = fixture();
    f.use(int(state.range(0)));
    state.SetLabel(label(int(state.range(0))));
    long rows = 0;
    for (auto _ : state) {
        dao::Recordset rs = DAO数据库::db().OpenRecordset(
            QStringLiteral("select 图标,名称,ID from 晴笺簿 where 删除=False and 目录ID=? order by 修改日期 desc"),
            {f.bigFolder});
        // The count is read after MoveLast, and MoveFirst rewinds the recordset before the walk.
        rs.MoveLast();
        rows = rs.RecordCount();
        rs.MoveFirst();
        for (; !rs.Eof(); rs.MoveNext()) {
            benchmark::DoNotOptimize(rs.Fields(QStringLiteral("图标")).Value());
            benchmark::DoNotOptimize(rs.Fields(QStringLiteral("名称")).Value());
            benchmark::DoNotOptimize(rs.Fields(QStringLiteral("ID")).Value());
        }
        rs.Close();
    }
    // Only the last iteration's count is checked, against the 10,000 entries put in the big
    // folder.
    if (rows < kBigFolderEntries)
        state.SkipWithError("the folder lost entries");
    state.counters["rows"] = double(rows);
}

// Search of names and contents over everything.
void BM_SearchAll(benchmark::State &state)
{
    auto &f = fixture();
    f.use(int(state.range(0)));
    state.SetLabel(label(int(state.range(0))));
    // Cards 4242 and 42420 to 42429 each contain this header text, so at least 11 rows match when
    // `*` is the wildcard.
    const QString pattern = QStringLiteral("*") + QStringLiteral("联系人4242") + QStringLiteral("*");
    long rows = 0;
    for (auto _ : state) {
        dao::Recordset rs = DAO数据库::db().OpenRecordset(
            QStringLiteral("select 图标,名称,ID from 晴笺簿 where 删除=False and (内容 like ? or 名称 like ?) order by 修改日期"),
            {pattern, pattern});
        rows = 0;
        for (; !rs.Eof(); rs.MoveNext())
            ++rows;
        rs.Close();
    }
    if (rows == 0)
        state.SkipWithError("the search found nothing");
    state.counters["rows"] = double(rows);
}

// The window's search, names and contents over everything: 0 the scan, 1 through the index.
// Queries: 0 a Chinese word, 1 a Latin word (a few hundred cards each), 2 a mark half the cards hold.
void BM_SearchWord(benchmark::State &state)
{
    auto &f = fixture();
    // Word search always runs on the file with the layer.
    f.use(0);
    const bool viaIndex = state.range(0) == 1;
    const QString texts[] = {Fixture::chineseWord(1234), Fixture::latinWord(321), QStringLiteral("已核对")};
    const QString text = texts[state.range(1)];
    state.SetLabel(viaIndex ? "index" : "scan");
    long rows = 0;
    // Starts at Scan so that index_used reports 0 whenever the scan path is taken.
    store::SearchPath used = store::SearchPath::Scan;
    for (auto _ : state) {
        rows = viaIndex ? store::search(DAO数据库::db(), text, false, std::nullopt, &used).size()
                        : store::searchScan(DAO数据库::db(), text, false, std::nullopt).size();
    }
    state.counters["rows"] = double(rows);
    state.counters["index_used"] = used == store::SearchPath::Index ? 1 : 0;
}

// Shared by successive BM_SaveCard runs: it is true after a run that dropped the triggers.
bool current_has_no_index = false;

// One card saved: 0 with the index's triggers dropped for the run, 1 with the index kept.
void BM_SaveCard(benchmark::State &state)
{
    auto &f = fixture();
    const bool kept = state.range(0) == 1;
    // When a kept-index run follows a run that dropped the triggers, clearing `current` forces
    // `use` to close and reopen the file.
    if (kept && current_has_no_index)
        f.current = -1; // the next open makes the index anew
    current_has_no_index = !kept;
    f.use(0);
    state.SetLabel(kept ? "index kept" : "no index");
    // The three triggers are dropped only when the index is reported ready.
    if (!kept && store::searchIndexReady(DAO数据库::db())) {
        for (const char *t : {"qjb_search_ai", "qjb_search_ad", "qjb_search_au"})
            DAO数据库::db().Execute(QStringLiteral("drop trigger %1").arg(QLatin1String(t)));
    }
    QRandomGenerator rng(7);
    // Two cards from seed 7 are alternated, so each save differs from the one before.
    const QString contents[] = {f.card(rng, f.someCard), f.card(rng, f.someCard + 1)};
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(更新文件(f.someCard, QString(), -1, contents[n++ % 2]));
}

// The file's growth from the index against the bytes of text it covers (one pass).
void BM_IndexSize(benchmark::State &state)
{
    auto &f = fixture();
    f.use(0);
    // The shared connection is closed and `current` reset so that the files can be compacted. The
    // benchmarks that follow will reopen through `use`.
    DAO数据库::关闭数据库();
    f.current = -1;
    const QString with = f.dir.filePath(QStringLiteral("with.TX5")), without = f.dir.filePath(QStringLiteral("without.TX5"));
    QFile::remove(with);
    QFile::remove(without);
    const QString connect = QStringLiteral(";pwd=") + kPassword;
    double text = 0;
    for (auto _ : state) {
        // Compacts the layered file into `with` and sums the UTF-8 bytes of names and contents
        // from the index's row view. It then drops the three triggers, the table and the view, and
        // compacts the result into `without`.
        dao::DBEngine::CompactDatabase(f.files[0], with, QString(), 0, connect);
        {
            // Each open sits in its own block, so the database is closed before the next open or
            // compact.
            dao::Database d = dao::DBEngine::OpenDatabase(with, false, true, connect);
            dao::Recordset rs = d.OpenRecordset(QStringLiteral(
                "select sum(length(cast(名称 as blob)) + coalesce(length(cast(内容 as blob)), 0)) as n from qjb_search_rows"));
            text = rs.Fields(QStringLiteral("n")).Value().toDouble();
        }
        {
            dao::Database d = dao::DBEngine::OpenDatabase(with, false, false, connect);
            for (const char *o : {"trigger qjb_search_ai", "trigger qjb_search_ad", "trigger qjb_search_au",
                                  "table qjb_search", "view qjb_search_rows"})
                d.Execute(QStringLiteral("drop %1").arg(QLatin1String(o)));
        }
        dao::DBEngine::CompactDatabase(with, without, QString(), 0, connect);
    }
    // Computed from the files left by the last iteration, which is the only one since the run is
    // limited to one iteration.
    const double growth = double(QFileInfo(with).size() - QFileInfo(without).size());
    // The first writing open of a file without the index makes it.
    QElapsedTimer build;
    build.start();
    // Timed outside the benchmark loop with its own clock and reported as build_s.
    dao::DBEngine::OpenDatabase(without, false, false, connect).Close();
    state.counters["build_s"] = double(build.elapsed()) / 1000;
    state.counters["index_MB"] = growth / 1e6;
    state.counters["text_MB"] = text / 1e6;
    // Index bytes per byte of text; for example 30 MB of growth over 20 MB of text would give 1.5.
    state.counters["ratio"] = growth / text;
}

} // namespace

// Two paths times three queries make six runs.
BENCHMARK(BM_SearchWord)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCard)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexSize)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateCard)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateCard)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListFolder10k)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAll)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The console interface is created before any benchmark runs.
    qjb::ConsoleUserInterface console;
    benchmark::Initialize(&argc, argv);
    // Building the fixture here keeps the filling of both files out of every benchmark's timing.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    // Closes whichever file the last benchmark left open.
    DAO数据库::关闭数据库();
    benchmark::Shutdown();
    return 0;
}
