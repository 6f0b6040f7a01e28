// Compacting a database of 100,000 cards of about 500 bytes, a tenth of them deleted: the
// whole task (close, copy, flush, check, rename, reopen) against a plain VACUUM INTO of the
// same file, measured in the same run. The task should stay within 1.5 times the plain copy.

#include "platform/ui.h"
#include "settings/compaction.h"
#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kPassword = QStringLiteral("bench");
constexpr int kCards = 100000;

struct Fixture {
    QTemporaryDir dir;
    QString original = dir.filePath(QStringLiteral("original.TX5"));
    QString work = dir.filePath(QStringLiteral("通讯数据.TX5"));

    Fixture()
    {
        QString why;
        if (!store::createTemplate(original, kPassword, &why))
            qFatal("template: %s", qPrintable(why));
        if (DAO数据库::打开数据库(original, kPassword) != 0)
            qFatal("cannot open %s", qPrintable(original));
        dao::Database &db = DAO数据库::db();
        QString body = QStringLiteral("电话:0571-88888888\r\n地址：浙江省杭州市西湖区文三路1号\r\n");
        while (body.toUtf8().size() < 500)
            body += QStringLiteral("备注：这是一条用来测试的记录。");
        db.BeginTrans();
        const int folder = 新建文件夹记录(0, QStringLiteral("文件夹"));
        for (int i = 0; i < kCards; ++i)
            db.Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容) values (?, ?, ?, ?)"),
                       {folder, QStringLiteral("卡片%1").arg(i), 2, body + QString::number(i)});
        db.Execute(QStringLiteral("delete from 晴笺簿 where ID % 10 = 0"));
        db.CommitTrans();
        DAO数据库::关闭数据库();
    }

    // A fresh copy to work on, so that every round compacts the same file.
    void reset()
    {
        DAO数据库::关闭数据库();
        QFile::remove(work);
        QFile::remove(QFileInfo(work).absoluteDir().filePath(settings::kCompactTempFile));
        if (!QFile::copy(original, work))
            qFatal("cannot copy");
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_CompactionTask(benchmark::State &state)
{
    auto &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        if (DAO数据库::打开数据库(f.work, kPassword) != 0)
            qFatal("cannot open");
        state.ResumeTiming();
        if (settings::优化数据库(f.work, kPassword).outcome != settings::CompactionResult::Done)
            state.SkipWithError("compaction failed");
    }
    DAO数据库::关闭数据库();
    state.counters["MB"] = double(QFileInfo(f.original).size()) / (1 << 20);
}

void BM_PlainVacuumInto(benchmark::State &state)
{
    auto &f = fixture();
    const QString into = f.dir.filePath(QStringLiteral("into.TX5"));
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        QFile::remove(into);
        state.ResumeTiming();
        dao::Database db = dao::DBEngine::OpenDatabase(f.work, false, true, QStringLiteral(";pwd=") + kPassword);
        db.Execute(QStringLiteral("VACUUM INTO ?"), {into});
        db.Close();
    }
}

BENCHMARK(BM_PlainVacuumInto)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CompactionTask)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
