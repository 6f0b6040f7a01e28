// Exports in every format and the imports of other programs' files, on 100,000 cards of about
// 500 bytes in 100 folders: what a user with years of cards waits for.

#include "transfer/csv_export.h"
#include "transfer/csv_import.h"
#include "engine/dao_database.h"
#include "engine/engine.h"
#include "transfer/file_import.h"
#include "search/search.h"
#include "store/template_db.h"
#include "transfer/vcard_export.h"
#include "transfer/page_export.h"
#include "transfer/transfer_files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

// Builds, once per process, a password-protected database of 100,000 generated cards spread over
// 100 folders, then times exporting it in each listed format and importing the CSV, vCard and
// Markdown exports into an empty database. The fixture is a function-local static, so whichever
// benchmark runs first pays for the build and every later one reuses it and its temporary folder.
// Export runs reopen the source read-only on each iteration; import runs write their source file
// once, outside the loop, before anything is timed.
const QString kPassword = QStringLiteral("bench");
constexpr int kCards = 100000;
constexpr int kFolders = 100;

struct Fixture {
    QTemporaryDir dir;
    QString path;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("通讯数据.TX5"));
        store::createTemplate(path, kPassword);
        dao::Database db = open(path, false);
        // A fixed seed gives every build the same card texts, so timings from separate runs
        // compare.
        QRandomGenerator rng(7);
        // One transaction around all 100,100 inserts, committed only after the bulk index work is
        // finished.
        db.BeginTrans();
        {
            store::SearchIndexBulkAdd indexOnce(db);
            QList<int> folders;
            for (int f = 0; f < kFolders; ++f) {
                db.Execute(QStringLiteral("insert into 晴笺簿 (目录ID,名称,图标,删除,修改日期) values (0,?,0,False,?)"),
                           {QStringLiteral("文件夹%1").arg(f), dao::nowLocal()});
                // The new folder's ID is read back as the largest ID, which relies on each insert
                // getting a higher ID than every earlier row.
                dao::Recordset rs = db.OpenRecordset(QStringLiteral("select max(ID) as n from 晴笺簿"));
                folders << rs.Fields(QStringLiteral("n")).Value().toInt();
            }
            for (int i = 0; i < kCards; ++i) {
                // The note repeats one character 40 to 199 times, since the upper bound of bounded
                // is exclusive; this varies the card lengths around the intended average.
                const QString content =
                    QStringLiteral("联系人%1\r\n电话:0571-%2\r\n手机:139%3\r\n邮件:user%1@example.com\r\n"
                                   "网址:http://www.example.com/p/%1\r\n地址：浙江省杭州市西湖区文三路%4号\r\n备注：%5")
                        .arg(i)
                        .arg(rng.bounded(10000000, 99999999))
                        .arg(rng.bounded(10000000, 99999999))
                        .arg(rng.bounded(1, 999))
                        .arg(QString(rng.bounded(40, 200), QChar(u'记')));
                // Cards are dealt round-robin, so card 250 goes to folders[50] and each folder
                // gets 1,000 cards.
                db.Execute(
                    QStringLiteral("insert into 晴笺簿 (目录ID,名称,内容,图标,删除,修改日期) values (?,?,?,2,False,?)"),
                    {folders[i % kFolders], QStringLiteral("卡片%1").arg(i), content, dao::nowLocal()});
            }
            indexOnce.finish();
        }
        db.CommitTrans();
        db.Close();
    }

    static dao::Database open(const QString &file, bool readOnly)
    {
        return dao::DBEngine::OpenDatabase(file, false, readOnly, QStringLiteral(";pwd=") + kPassword);
    }

    // An empty database to import into.
    QString fresh()
    {
        const QString target = dir.filePath(QStringLiteral("import.TX5"));
        // Every call returns the same path, so the previous import's database is deleted first and
        // the template is created afresh.
        QFile::remove(target);
        store::createTemplate(target, kPassword);
        return target;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_Export(benchmark::State &state)
{
    Fixture &f = fixture();
    // The benchmark argument indexes the export format list; the registration runs arguments 0
    // through 4.
    const transfer::ExportFormatInfo &format = transfer::exportFormats()[int(state.range(0))];
    const QString target = f.dir.filePath(QStringLiteral("out") + format.suffix);
    for (auto _ : state) {
        // The previous output may be a folder or a single file, so both removals run, with the
        // clock paused.
        state.PauseTiming();
        QDir(target).removeRecursively();
        QFile::remove(target);
        state.ResumeTiming();
        // Opening the database is timed together with the export.
        dao::Database db = Fixture::open(f.path, true);
        const transfer::WrittenExport w = transfer::exportTo(db, format.format, target, {});
        if (!w.ok)
            state.SkipWithError(w.error.toUtf8().constData());
    }
    state.SetLabel(format.caption.toStdString());
}

// The import of a file the export wrote, into an empty database.
void importBench(benchmark::State &state, transfer::ExportFormat format, const QString &name)
{
    Fixture &f = fixture();
    const QString file = f.dir.filePath(name);
    {
        QDir(file).removeRecursively();
        QFile::remove(file);
        dao::Database db = Fixture::open(f.path, true);
        transfer::exportTo(db, format, file, {});
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Making and opening the empty target happens with the clock paused, so only the import
        // itself is measured.
        dao::Database db = Fixture::open(f.fresh(), false);
        state.ResumeTiming();
        const transfer::FileImportResult r = transfer::importFile(db, file, {});
        // A run that succeeds but brings in fewer than 100,000 entries still counts as an error.
        if (!r.ok || r.entries < kCards)
            state.SkipWithError(r.ok ? "not every card came in" : r.error.toUtf8().constData());
    }
}

void BM_CsvImport(benchmark::State &state)
{
    importBench(state, transfer::ExportFormat::Csv, QStringLiteral("in.csv"));
}

void BM_VcardImport(benchmark::State &state)
{
    importBench(state, transfer::ExportFormat::Vcard, QStringLiteral("in.vcf"));
}

void BM_MarkdownImport(benchmark::State &state)
{
    importBench(state, transfer::ExportFormat::Markdown, QStringLiteral("in-md"));
}

} // namespace

BENCHMARK(BM_Export)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CsvImport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VcardImport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MarkdownImport)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
