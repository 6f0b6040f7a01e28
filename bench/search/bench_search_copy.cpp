// What the search's copy costs the window: the memory it takes against the text it holds, and
// the longest the window's thread is held while it is made. The file holds 100,000 cards of
// about 500 bytes (QJB_BENCH_CARDS for another size) in 100 folders, its search index made; it
// is kept in QJB_BENCH_FILE when that is set, so that several runs share one.
//
//   bench_search_copy [aside|parts|once]
//     aside  made on a thread of its own, asked every 5 ms as the window's timer does, with a card
//            saved every 100 ms meanwhile (the default)
//     parts  made on the window's connection 10,000 rows a call, as the window did before
//     once   made in one call, as the first search makes it without either
//
// Each mode runs in a process of its own, so that memory given back by another does not count.

#include "engine/dao_database.h"
#include "engine/vfs_shim.h"
#include "search/search.h"
#include "search/search_cache.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <malloc.h>
#include <time.h>

namespace
{

const QString kPassword = QStringLiteral("bench");
constexpr int kFolders = 100;

int cardCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QJB_BENCH_CARDS", &ok);
    return ok && n > 0 ? n : 100000;
}

QString card(QRandomGenerator &rng, int i)
{
    static const QString chars = QStringLiteral("安北長城川春大德東方風剛光海和紅華黃吉家建江金錦京靜"
                                                "康蘭雷麗良林龍路綠明南寧平橋青清秋瑞山上聖詩石世書水順");
    QString s = QStringLiteral("联系人%1\r\n电话:0571-%2\r\n手机:139%3\r\n邮件:user%1@example.com\r\n"
                               "网址:http://www.example.com/p/%1\r\n地址：浙江省杭州市西湖区文三路%4号\r\n备注：")
                    .arg(i)
                    .arg(rng.bounded(10000000, 99999999))
                    .arg(rng.bounded(10000000, 99999999))
                    .arg(rng.bounded(1, 999));
    while (s.toUtf8().size() < 500) {
        s += chars[rng.bounded(chars.size())];
        s += chars[rng.bounded(chars.size())];
        s += QStringLiteral(" Word%1 ").arg(rng.bounded(3000));
    }
    return s;
}

double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A line of /proc/self/status or smaps_rollup, in kB.
qint64 procKb(const char *file, const QByteArray &key)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}
qint64 rssKb() { return procKb("/proc/self/status", "VmRSS:"); }
qint64 peakKb() { return procKb("/proc/self/status", "VmHWM:"); }
qint64 pssKb() { return procKb("/proc/self/smaps_rollup", "Pss:"); }
// Lets VmHWM start again from what is resident now.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void makeFile(const QString &file)
{
    QString why;
    if (!store::createTemplate(file, kPassword, &why))
        qFatal("template: %s", qPrintable(why));
    if (DAO数据库::打开数据库(file, kPassword) != 0)
        qFatal("cannot open %s", qPrintable(file));
    dao::Database &db = DAO数据库::db();
    QRandomGenerator rng(42);
    db.BeginTrans();
    std::optional<store::SearchIndexBulkAdd> bulk;
    bulk.emplace(db);
    std::vector<int> folders;
    for (int f = 0; f < kFolders; ++f)
        folders.push_back(新建文件夹记录(0, QStringLiteral("文件夹%1").arg(f)));
    const QDateTime start = QDateTime::currentDateTime().addYears(-5);
    const int cards = cardCount();
    for (int i = 0; i < cards; ++i) {
        db.Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容, 修改日期) values (?, ?, ?, ?, ?)"),
                   {folders[i % kFolders], QStringLiteral("卡片%1").arg(i), 2 + (i % 178), card(rng, i),
                    start.addSecs(qint64(rng.bounded(cards)) * 60)});
    }
    bulk->finish();
    db.CommitTrans();
    DAO数据库::关闭数据库();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("aside");
    vfs_shim::makeDefault(true);
    QTemporaryDir dir;
    QString file = qEnvironmentVariable("QJB_BENCH_FILE");
    if (file.isEmpty())
        file = dir.filePath(QStringLiteral("copy.TX5"));
    if (!QFileInfo::exists(file)) {
        QElapsedTimer t;
        t.start();
        makeFile(file);
        std::printf("file made: %d cards, %.1f s\n", cardCount(), double(t.elapsed()) / 1000);
    }
    if (DAO数据库::打开数据库(file, kPassword) != 0)
        qFatal("cannot open %s", qPrintable(file));
    dao::Database &db = DAO数据库::db();
    const int cards = db.OpenRecordset(QStringLiteral("select count(*) as n from 晴笺簿 where 图标>=2"))
                          .Fields(QStringLiteral("n"))
                          .Value()
                          .toInt();
    const int first = db.OpenRecordset(QStringLiteral("select min(ID) as n from 晴笺簿 where 图标>=2"))
                          .Fields(QStringLiteral("n"))
                          .Value()
                          .toInt();
    malloc_trim(0);
    const qint64 rss0 = rssKb(), pss0 = pssKb();
    resetPeak();
    const qint64 peak0 = peakKb();

    QElapsedTimer built;
    built.start();
    double longestCpu = 0, longestWall = 0, longestSave = 0;
    int calls = 0, saves = 0;
    QElapsedTimer sinceSave;
    sinceSave.start();
    for (bool done = false; !done;) {
        QElapsedTimer t;
        t.start();
        const double c0 = threadMs();
        if (mode == QLatin1String("once")) {
            store::prepareSearch(db);
            done = true;
        } else if (mode == QLatin1String("parts")) {
            done = store::prepareSearch(db, 10000);
        } else {
            done = store::prepareSearchAside(db);
        }
        longestCpu = std::max(longestCpu, threadMs() - c0);
        longestWall = std::max(longestWall, double(t.nsecsElapsed()) / 1e6);
        ++calls;
        if (mode == QLatin1String("aside") && !done) {
            QThread::msleep(5);
            // A card saved now and then, as the user goes on working: it waits for no more than
            // one short read of the thread, and is caught up when the copy is taken in.
            if (sinceSave.elapsed() >= 100) {
                sinceSave.restart();
                QElapsedTimer s;
                s.start();
                更新文件(first + saves * 7 % cards, QStringLiteral("卡片保存%1").arg(saves), -1,
                         QStringLiteral("电话:%1 保存于制作中").arg(saves));
                longestSave = std::max(longestSave, double(s.nsecsElapsed()) / 1e6);
                ++saves;
            }
        }
    }
    const double buildMs = double(built.nsecsElapsed()) / 1e6;
    const qint64 peak = peakKb();
    malloc_trim(0);
    const store::SearchCache *copy = store::SearchCache::peek(db.handle());
    if (!copy)
        qFatal("no copy made");
    const double textMb = double(copy->textBytes()) / (1024 * 1024);
    const double rssMb = double(rssKb() - rss0) / 1024, pssMb = double(pssKb() - pss0) / 1024;
    const double peakMb = double(peak - peak0) / 1024;
    std::printf("mode %s, %d cards, %lld rows held\n", qPrintable(mode), cards, (long long)copy->rows());
    std::printf("made in %.0f ms over %d calls; longest call %.1f ms cpu, %.1f ms wall\n", buildMs, calls, longestCpu,
                longestWall);
    if (saves) {
        // The same saves with nothing being made: what a save costs on this machine anyway.
        double alone = 0;
        for (int i = 0; i < saves; ++i) {
            QElapsedTimer s;
            s.start();
            更新文件(first + i * 7 % cards, QStringLiteral("卡片又存%1").arg(i), -1, QStringLiteral("电话:%1 又存").arg(i));
            alone = std::max(alone, double(s.nsecsElapsed()) / 1e6);
            QThread::msleep(5);
        }
        std::printf("%d cards saved meanwhile, longest save %.1f ms (%.1f ms with nothing being made)\n", saves,
                    longestSave, alone);
    }
    std::printf("text held %.1f MB; copy rss +%.1f MB (%.2fx), pss +%.1f MB (%.2fx); peak rss while made +%.1f MB\n",
                textMb, rssMb, rssMb / textMb, pssMb, pssMb / textMb, peakMb);
    std::printf("full reads on the window's connection: %d\n", copy->fullReads());
    // The copy serves: a search through it against the scan.
    const bool same = store::search(db, QStringLiteral("保存于制作中"), false, std::nullopt).size() ==
                      store::searchScan(db, QStringLiteral("保存于制作中"), false, std::nullopt).size();
    std::printf("a search through it gives the scan's rows: %s\n", same ? "yes" : "NO");
    DAO数据库::关闭数据库();
    return same ? 0 : 1;
}
