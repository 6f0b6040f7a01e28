// Sealed folders on a database with one folder of 10,000 cards of about 500 bytes: locking it
// (KDF and sealing every row), unlocking it for good (KDF and opening every row), opening it with
// its password and reading its list as the window lists it, and opening one card under it.
// Lock and unlock also report their CPU time against anchor_seal.py, the same KDF and
// cryptography with one prepared UPDATE per row in Python (anchor_ratio; run with
// --benchmark_counters_tabular=true).

#include "mainwin/folder_listing.h"
#include "platform/ui.h"
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "store/record_ops.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"
#include "store/template_db.h"
#include "engine/search_index.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <time.h>

#include <benchmark/benchmark.h>

namespace
{

const QString kPassword = QStringLiteral("bench");
const QString kFolderPassword = QStringLiteral("芝麻开门");
constexpr int kCards = 10000;

struct Fixture {
    QTemporaryDir dir;
    int folder = 0, someCard = 0;

    Fixture()
    {
        const QString path = dir.filePath(QStringLiteral("通讯数据.TX5"));
        QString why;
        if (!store::createTemplate(path, kPassword, &why) || DAO数据库::打开数据库(path, kPassword) != 0)
            qFatal("cannot make the database: %s", qPrintable(why));
        dao::Database &db = DAO数据库::db();
        QRandomGenerator rng(7);
        db.BeginTrans();
        folder = 新建文件夹记录(0, QStringLiteral("保险箱"));
        for (int i = 0; i < kCards; ++i) {
            QString text =
                QStringLiteral("联系人%1\r\n电话:0571-%2\r\n手机:139%3\r\n地址：浙江省杭州市西湖区文三路%4号\r\n备注：")
                    .arg(i)
                    .arg(rng.bounded(10000000, 99999999))
                    .arg(rng.bounded(10000000, 99999999))
                    .arg(rng.bounded(1, 999));
            while (text.toUtf8().size() < 500)
                text += QStringLiteral("已核对 abcdef ");
            const int id = 新建文件记录(folder, QStringLiteral("名片%1").arg(i), 2, text);
            if (i == kCards / 2)
                someCard = id;
        }
        db.CommitTrans();
        store::catchUpSearchIndex(db);
    }
};

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The anchor's CPU seconds for locking and unlocking, run once; 0 when it cannot run (Debian's
// python3 with python3-nacl).
struct Anchor {
    double lock = 0, unlock = 0;
};
const Anchor &anchor()
{
    static const Anchor a = [] {
        Anchor out;
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QJB_SEAL_ANCHOR)});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return out;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() == 2 && w[0] == "lock")
                out.lock = w[1].toDouble();
            else if (w.size() == 2 && w[0] == "unlock")
                out.unlock = w[1].toDouble();
        }
        return out;
    }();
    return a;
}

void reportAgainstAnchor(benchmark::State &state, double cpuSeconds, double anchorSeconds)
{
    const double perRun = cpuSeconds / double(state.iterations());
    state.counters["cpu_ms"] = perRun * 1e3;
    state.counters["anchor_ms"] = anchorSeconds * 1e3;
    if (anchorSeconds > 0)
        state.counters["anchor_ratio"] = perRun / anchorSeconds;
    else
        state.SkipWithError("the anchor did not run (python3-nacl missing?)");
}

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void lockFolder()
{
    store::sealFolder(DAO数据库::db(), fixture().folder, kFolderPassword);
    store::Keyring::instance().forget(fixture().folder);
}

QString storedLock()
{
    return DAO数据库::读取数据库记录(QStringLiteral("晴笺簿"), QStringLiteral("ID=?"), QStringLiteral("内容"),
                                     {fixture().folder});
}

void ensureLocked()
{
    if (!store::seal::isLockRecord(storedLock()))
        lockFolder();
}

void BM_LockTenThousandCards(benchmark::State &state)
{
    Fixture &f = fixture();
    const double anchorLock = anchor().lock;
    double cpu = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        lockFolder();
        cpu += processCpuSeconds() - start;
        state.PauseTiming();
        文件夹密码核对(storedLock(), kFolderPassword);
        store::unsealFolder(DAO数据库::db(), f.folder);
        // As the window's timer would have before the next lock.
        store::catchUpSearchIndex(DAO数据库::db());
        state.ResumeTiming();
    }
    reportAgainstAnchor(state, cpu, anchorLock);
}
BENCHMARK(BM_LockTenThousandCards)->Unit(benchmark::kMillisecond)->Iterations(5);

// The lock removed for good: the password checked by unwrapping, then every row opened.
void BM_UnlockTenThousandCards(benchmark::State &state)
{
    Fixture &f = fixture();
    const double anchorUnlock = anchor().unlock;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ensureLocked();
        const QString stored = storedLock();
        state.ResumeTiming();
        const double start = processCpuSeconds();
        if (!文件夹密码核对(stored, kFolderPassword))
            state.SkipWithError("the password does not open the lock");
        store::unsealFolder(DAO数据库::db(), f.folder);
        cpu += processCpuSeconds() - start;
    }
    reportAgainstAnchor(state, cpu, anchorUnlock);
}
BENCHMARK(BM_UnlockTenThousandCards)->Unit(benchmark::kMillisecond)->Iterations(5);

// The password checked by unwrapping (the KDF included) and the 10,000 names read for the list.
void BM_UnlockAndListTenThousand(benchmark::State &state)
{
    Fixture &f = fixture();
    ensureLocked();
    const QString stored = storedLock();
    for (auto _ : state) {
        if (!文件夹密码核对(stored, kFolderPassword))
            state.SkipWithError("the password does not open the lock");
        const QList<ListEntry> rows = 加载文件表条目(f.folder);
        if (rows.size() != kCards || rows.last().name.startsWith(u'\x01'))
            state.SkipWithError("the list is not in the clear");
        state.PauseTiming();
        store::Keyring::instance().forget(f.folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnlockAndListTenThousand)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenOneCardUnderAnOpenLock(benchmark::State &state)
{
    Fixture &f = fixture();
    ensureLocked();
    const QString stored = storedLock();
    文件夹密码核对(stored, kFolderPassword);
    for (auto _ : state) {
        dao::Recordset rs =
            DAO数据库::db().OpenRecordset(QStringLiteral("select * from 晴笺簿 where ID=?"), {f.someCard});
        const QString text = rs.Fields(QStringLiteral("内容")).Value().toString();
        if (!text.startsWith(QStringLiteral("联系人")))
            state.SkipWithError("the card is not in the clear");
        benchmark::DoNotOptimize(text);
    }
    store::Keyring::instance().forget(f.folder);
}
BENCHMARK(BM_OpenOneCardUnderAnOpenLock)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
