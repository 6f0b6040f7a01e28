// Backups and the JSON export on a database of 100,000 cards of about 500 bytes in 100 folders:
// a checked backup (on the calling thread, and through the window's worker) against a plain
// VACUUM INTO of the same file, here and by Python's sqlite3 on an undisguised copy as an anchor,
// and the export of every card. CPU times are the process's.

#include "store/backup.h"
#include "store/backup_worker.h"
#include "engine/head_disguise.h"
#include "engine/dao_database.h"
#include "engine/engine.h"
#include "transfer/json_transfer.h"
#include "store/template_db.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace
{

// Every open, template and backup call here uses this password; a call with another value would
// not open the fixture's file.
const QString kPassword = QStringLiteral("bench");
constexpr int kCards = 100000;
// BM_JsonExport checks its entry count against kCards + kFolders, so a run expects 100,100
// entries.
constexpr int kFolders = 100;

// One database in a temporary folder, shared by every benchmark below; the folder and everything
// written into it go when the static instance is destroyed at exit.
struct Fixture {
    QTemporaryDir dir;
    QString path;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("通讯数据.TX5"));
        store::createTemplate(path, kPassword);
        DAO数据库::打开数据库(path, kPassword);
        dao::Database &db = DAO数据库::db();
        // A fixed seed, so every run builds the same phone numbers and note lengths.
        QRandomGenerator rng(7);
        db.BeginTrans();
        QList<int> folders;
        for (int f = 0; f < kFolders; ++f) {
            // Folders are rows with 目录ID 0 and 图标 0, at the top level.
            db.Execute(QStringLiteral("insert into 晴笺簿 (目录ID,名称,图标,删除,修改日期) values (0,?,0,False,?)"),
                       {QStringLiteral("文件夹%1").arg(f), dao::nowLocal()});
            // The new folder's ID is read back as the largest ID in the table, which takes the row
            // just inserted to hold it.
            dao::Recordset rs = db.OpenRecordset(QStringLiteral("select max(ID) as n from 晴笺簿"));
            folders << rs.Fields(QStringLiteral("n")).Value().toInt();
        }
        // Card i goes into folders[i % 100], so each folder gets 1,000 cards.
        for (int i = 0; i < kCards; ++i) {
            // The note is 40 to 199 copies of 记, since bounded excludes its upper end. At 3 bytes
            // each in UTF-8 that is 120 to 597 bytes, on top of the fixed lines.
            const QString content =
                QStringLiteral("联系人%1\r\n电话:0571-%2\r\n手机:139%3\r\n邮件:user%1@example.com\r\n"
                               "网址:http://www.example.com/p/%1\r\n地址：浙江省杭州市西湖区文三路%4号\r\n备注：%5")
                    .arg(i)
                    .arg(rng.bounded(10000000, 99999999))
                    .arg(rng.bounded(10000000, 99999999))
                    .arg(rng.bounded(1, 999))
                    .arg(QString(rng.bounded(40, 200), QChar(u'记')));
            db.Execute(
                QStringLiteral("insert into 晴笺簿 (目录ID,名称,内容,图标,删除,修改日期) values (?,?,?,2,False,?)"),
                {folders[i % kFolders], QStringLiteral("卡片%1").arg(i), content, dao::nowLocal()});
        }
        // All 100,100 inserts land in one transaction.
        db.CommitTrans();
        // Closed so that each benchmark opens its own connection, or lets the code under test open
        // one.
        DAO数据库::关闭数据库();
    }
};

Fixture &fixture()
{
    // Built on the first call. Every benchmark calls this before its loop, so the build never
    // falls inside a timed round.
    static Fixture f;
    return f;
}

void BM_PlainVacuumInto(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString target = f.dir.filePath(QStringLiteral("plain.TX5"));
    for (auto _ : state) {
        // VACUUM INTO fails when its target exists and is not empty, so the last round's copy is
        // removed first.
        QFile::remove(target);
        dao::Database db = dao::DBEngine::OpenDatabase(f.path, false, true, QStringLiteral(";pwd=") + kPassword);
        db.Execute(QStringLiteral("VACUUM INTO ?"), {target});
        db.Close();
    }
    // In decimal megabytes of the source file, not of the copy.
    state.counters["MB"] = double(QFileInfo(f.path).size()) / 1e6;
}

// The same, made as durable as a backup: flushed to the disk before it counts.
void BM_PlainVacuumIntoSynced(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString target = f.dir.filePath(QStringLiteral("plain.TX5"));
    for (auto _ : state) {
        QFile::remove(target);
        dao::Database db = dao::DBEngine::OpenDatabase(f.path, false, true, QStringLiteral(";pwd=") + kPassword);
        db.Execute(QStringLiteral("VACUUM INTO ?"), {target});
        db.Close();
        // The copy is reopened read-only only to get a descriptor; fsync on it flushes the file's
        // data whatever descriptor wrote it.
        QFile out(target);
        out.open(QIODevice::ReadOnly);
        ::fsync(out.handle());
    }
}

void BM_CheckedBackup(benchmark::State &state)
{
    Fixture &f = fixture();
    // Backups are written into a subfolder of the fixture's temporary folder.
    const QString folder = f.dir.filePath(backup::kFolderName);
    for (auto _ : state) {
        const backup::Result r = backup::make(f.path, kPassword, folder, 1);
        if (!r.ok)
            state.SkipWithError(r.error.toUtf8().constData());
    }
}

void BM_BackupOnItsThread(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString folder = f.dir.filePath(backup::kFolderName);
    // One worker for all rounds. Each round starts it and waits for its result, so no two backups
    // run at once.
    backup::Worker worker;
    for (auto _ : state) {
        worker.start(f.path, kPassword, folder, 1);
        // An empty result is counted as a failure, the same as one that is not ok.
        const std::optional<backup::Result> r = worker.wait();
        if (!r || !r->ok)
            state.SkipWithError("the backup failed");
    }
}

// Python's sqlite3 VACUUM INTO of an undisguised copy of the same file: its own CPU time around
// the statement, read from its output, goes out as a counter.
void BM_PythonVacuumInto(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString plain = f.dir.filePath(QStringLiteral("undisguised.db"));
    const QString target = f.dir.filePath(QStringLiteral("python.db"));
    QFile::remove(plain);
    // Works on a copy, so the fixture's file keeps its disguised head for the other benchmarks.
    if (!QFile::copy(f.path, plain) || !DAO数据库::还原文件头(plain)) {
        state.SkipWithError("no undisguised copy");
        return;
    }
    // The script takes the source as argv[1] and the target as argv[2]. Only the VACUUM INTO is
    // inside the CPU reading, so Python's start-up and the connect stay out of the counter, though
    // the round's wall time includes them.
    const QString script = QStringLiteral(
        "import os, resource, sqlite3, sys\n"
        "def cpu():\n"
        "    r = resource.getrusage(resource.RUSAGE_SELF)\n"
        "    return (r.ru_utime + r.ru_stime) * 1000\n"
        "if os.path.exists(sys.argv[2]): os.remove(sys.argv[2])\n"
        "c = sqlite3.connect(sys.argv[1])\n"
        "t = cpu()\n"
        "c.execute('VACUUM INTO ?', (sys.argv[2],))\n"
        "print(cpu() - t)\n");
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, plain, target});
        // Two minutes at most. A timeout or a nonzero exit ends the benchmark with no counter.
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            state.SkipWithError("python3 did not run");
            return;
        }
        total += p.readAllStandardOutput().trimmed().toDouble();
        ++runs;
    }
    // The mean of the CPU times Python printed, or 0 when no round ran.
    state.counters["python_cpu_ms"] = runs ? total / runs : 0;
}

void BM_JsonExport(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString target = f.dir.filePath(QStringLiteral("all.jsonl"));
    for (auto _ : state) {
        dao::Database db = dao::DBEngine::OpenDatabase(f.path, false, true, QStringLiteral(";pwd=") + kPassword);
        QFile out(target);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Default options, with every card and folder exported.
        const transfer::ExportResult r = transfer::exportJson(db, out, {});
        out.close();
        // The count covers both cards and folders: 100,000 + 100.
        if (!r.ok || r.entries != kCards + kFolders)
            state.SkipWithError("the export did not hold every entry");
    }
    // The size of the last round's export.
    state.counters["MB"] = double(QFileInfo(target).size()) / 1e6;
}

void BM_JsonImport(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString file = f.dir.filePath(QStringLiteral("all.jsonl"));
    {
        dao::Database db = dao::DBEngine::OpenDatabase(f.path, false, true, QStringLiteral(";pwd=") + kPassword);
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        transfer::exportJson(db, out, {});
    }
    for (auto _ : state) {
        // Each round imports into a new empty template, so only the import itself is timed.
        state.PauseTiming();
        const QString target = f.dir.filePath(QStringLiteral("import.TX5"));
        QFile::remove(target);
        store::createTemplate(target, kPassword);
        dao::Database db = dao::DBEngine::OpenDatabase(target, false, false, QStringLiteral(";pwd=") + kPassword);
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        state.ResumeTiming();
        const transfer::ImportResult r = transfer::importJson(db, in, {});
        if (!r.ok)
            state.SkipWithError(r.error.toUtf8().constData());
    }
}

} // namespace

// The runs with process CPU count every thread's time, which matters for the worker. The synced
// and Python runs report the calling thread's.
BENCHMARK(BM_PlainVacuumInto)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_PlainVacuumIntoSynced)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CheckedBackup)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_BackupOnItsThread)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_PythonVacuumInto)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JsonExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JsonImport)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
