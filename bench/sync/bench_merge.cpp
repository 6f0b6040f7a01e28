// Sync: a machine merging another's 10,000 changes (1,667 new entries of six fields each) in
// one exchange, CPU time of the process; and the sync folder's size against the database's
// after the first exchange and after every card was edited forty times on one machine and read
// by another.

#include "engine/engine.h"
#include "store/template_db.h"
#include "sync/sync.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

namespace
{

const QString kPassword = QStringLiteral("bench");
// 1,667 × 6 = 10,002 changes, the ten thousand the merge benchmark is named for.
constexpr int kEntries = 1667; // six changes each

// Sums the sizes of every file under the folder and its subfolders; a folder that does not exist
// gives 0.
qint64 folderBytes(const QString &folder)
{
    qint64 n = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        n += QFileInfo(it.next()).size();
    return n;
}

void fill(const QString &path)
{
    store::createTemplate(path, kPassword);
    dao::Database db = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kPassword);
    db.BeginTrans();
    qint64 folder = 0;
    for (int i = 0; i < kEntries; ++i) {
        // Every 50th entry, from i = 0, is a folder: 34 folders and 1,633 cards. Since entry 0 is
        // a folder, folder is set before any card uses it.
        const bool isFolder = i % 50 == 0;
        db.Execute(QStringLiteral("INSERT INTO 晴笺簿 (目录ID, 名称, 内容, 图标, 删除, 修改日期) VALUES (?, ?, ?, ?, 0, ?)"),
                   {isFolder ? 0 : folder, QStringLiteral("名片%1").arg(i),
                    QStringLiteral("电话: 010-%1\r\n地址：北京市海淀区某路%1号\r\n备注: 一些文字").arg(i), isFolder ? 0 : 2,
                    dao::dateToStorage(dao::nowLocal())});
        if (isFolder)
            folder = sqlite3_last_insert_rowid(db.handle());
    }
    db.CommitTrans();
    db.Close();
}

// Database a after one exchange, which has written a's changes into the shared folder that every
// merge round reads.
struct Source {
    QTemporaryDir dir;
    QString db, folder;
    Source()
    {
        db = dir.filePath(QStringLiteral("a.TX5"));
        folder = dir.filePath(QStringLiteral("shared"));
        fill(db);
        qjbsync::Options o;
        o.password = kPassword;
        qjbsync::Report r;
        qjbsync::exchange(db, folder, &r, o);
    }
};

Source &source()
{
    // Built once, outside any timed round.
    static Source s;
    return s;
}

void BM_MergeTenThousandChanges(benchmark::State &state)
{
    Source &s = source();
    qjbsync::Options o;
    o.password = kPassword;
    int received = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new empty b in its own temporary folder each round, made outside the timing.
        QTemporaryDir dir;
        const QString b = dir.filePath(QStringLiteral("b.TX5"));
        store::createTemplate(b, kPassword);
        state.ResumeTiming();
        qjbsync::Report r;
        // One exchange takes in a's segment and also writes b's own segment into the folder under
        // its device name.
        qjbsync::exchange(b, s.folder, &r, o);
        received = r.received;
        state.PauseTiming();
        // b's own segment goes, so the next round merges the same.
        QDir(s.folder + QStringLiteral("/qjbsync/") + r.device).removeRecursively();
        state.ResumeTiming();
    }
    // The count from the last round; every round should receive the same.
    state.counters["changes"] = received;
}
BENCHMARK(BM_MergeTenThousandChanges)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FolderSizeAgainstDatabase(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.TX5")), b = dir.filePath(QStringLiteral("b.TX5"));
        const QString folder = dir.filePath(QStringLiteral("shared"));
        fill(a);
        store::createTemplate(b, kPassword);
        qjbsync::Options o;
        o.password = kPassword;
        qjbsync::Report r;
        qjbsync::exchange(a, folder, &r, o);
        qjbsync::exchange(b, folder, &r, o);
        // The folder after a wrote and b read, against a's database file.
        state.counters["first_ratio"] = double(folderBytes(folder)) / double(QFileInfo(a).size());
        // Forty rounds of an edit to every card on a, each read by b.
        dao::Database conn = dao::DBEngine::OpenDatabase(a, false, false, QStringLiteral(";pwd=") + kPassword);
        for (int round = 0; round < 40; ++round) {
            conn.Execute(QStringLiteral("UPDATE 晴笺簿 SET 内容=内容||? WHERE 图标>=2"), {QStringLiteral("。")});
            qjbsync::exchange(a, folder, &r, o);
            qjbsync::exchange(b, folder, &r, o);
        }
        conn.Close();
        // These counters are taken once, since the benchmark runs a single iteration.
        state.counters["db_bytes"] = double(QFileInfo(a).size());
        state.counters["folder_bytes"] = double(folderBytes(folder));
        state.counters["edited_ratio"] = double(folderBytes(folder)) / double(QFileInfo(a).size());
    }
}
// One iteration, because a round builds its own files and runs 82 exchanges.
BENCHMARK(BM_FolderSizeAgainstDatabase)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
