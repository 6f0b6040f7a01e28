// Pinyin search timings on 100,000 cards of about 400 bytes, each with a person's name as its
// title or in a "姓名：" line: for each query the time to the first screenful (the literal rows
// the list shows first, then pinyin hits up to a screenful) and to the whole result (every
// literal row, then every pinyin hit), as the window gathers them. Medians and maxima go out,
// in this thread's CPU time, with the search copy's memory. Set QJB_BENCH_CARDS for
// another size.

#include "engine/dao_database.h"
#include "engine/vfs_shim.h"
#include "search/search.h"
#include "search/search_cache.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <time.h>

namespace
{

const QString kPassword = QStringLiteral("bench");
constexpr int kScreenful = 100;

int cardCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QJB_BENCH_CARDS", &ok);
    return ok && n > 0 ? n : 100000;
}

QString personName(QRandomGenerator &rng)
{
    static const QString surnames =
        QStringLiteral("张王李赵刘陈杨黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧曾单长");
    static const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华建国志红"
                                                "文辉玉兰春梅海燕宇浩晨曦思雨欣怡子涵俊杰少华三四五");
    QString s(surnames[rng.bounded(surnames.size())]);
    for (int i = 0, n = 1 + rng.bounded(2); i < n; ++i)
        s += given[rng.bounded(given.size())];
    return s;
}

QString cardText(QRandomGenerator &rng, const QString &name, int i)
{
    QString s = QStringLiteral("电话:0571-%1\r\n手机:139%2\r\n邮件:user%3@example.com\r\n")
                    .arg(rng.bounded(10000000, 99999999))
                    .arg(rng.bounded(10000000, 99999999))
                    .arg(i);
    if (!name.isEmpty())
        s += QStringLiteral("姓名：") + name + QStringLiteral("\r\n");
    s += QStringLiteral("公司：杭州%1科技有限公司\r\n地址：浙江省杭州市西湖区文三路%2号\r\n备注：")
             .arg(personName(rng).mid(1))
             .arg(rng.bounded(1, 999));
    while (s.toUtf8().size() < 400)
        s += QStringLiteral("会议纪要 project notes 已核对 ");
    return s;
}

// Time spent by this thread, so that other programs on the shared machine count less.
double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pinyin.TX5"));
    vfs_shim::makeDefault(true);
    QString why;
    if (!store::createTemplate(file, kPassword, &why) || DAO数据库::打开数据库(file, kPassword) != 0)
        qFatal("cannot make %s: %s", qPrintable(file), qPrintable(why));
    dao::Database &db = DAO数据库::db();
    QRandomGenerator rng(31);
    const int cards = cardCount();
    db.BeginTrans();
    {
        store::SearchIndexBulkAdd bulk(db);
        for (int i = 0; i < cards; ++i) {
            const QString name = personName(rng);
            // Half the names are titles, half in a name line under another title.
            if (i % 2)
                新建文件记录(0, name, 2, cardText(rng, QString(), i));
            else
                新建文件记录(0, QStringLiteral("客户%1").arg(i), 2, cardText(rng, name, i));
        }
    }
    db.CommitTrans();
    store::prepareSearch(db);
    const store::SearchCache *cache = store::SearchCache::peek(db.handle());
    // Pinyin keeps no text of its own: each row's slot carries where its name lines are and the
    // letters a match can start with.
    std::printf("cards: %d, search copy: %.1f MB of text, %.1f MB of slots (%zu bytes each)\n", cards,
                cache ? double(cache->textBytes()) / 1e6 : 0.0,
                cache ? double(cache->rows()) * double(sizeof(store::SearchCache::Slot)) / 1e6 : 0.0,
                sizeof(store::SearchCache::Slot));

    const QStringList queries = {QStringLiteral("zs"),          QStringLiteral("zhangsan"), QStringLiteral("wxm"),
                                 QStringLiteral("lyh"),         QStringLiteral("zhangs"),   QStringLiteral("chenj"),
                                 QStringLiteral("zsan"),        QStringLiteral("gaol"),     QStringLiteral("hxy"),
                                 QStringLiteral("zengshaohua"), QStringLiteral("张s"),      QStringLiteral("dl"),
                                 QStringLiteral("notes"),       QStringLiteral("x")};
    std::vector<double> first, whole;
    std::printf("%-12s %8s %8s %10s %10s\n", "query", "literal", "pinyin", "first ms", "whole ms");
    for (const QString &q : queries) {
        double bestFirst = 1e9, bestWhole = 1e9;
        qsizetype literal = 0, pinyin = 0;
        for (int round = 0; round < 3; ++round) {
            double t = threadMs();
            QList<store::SearchHit> screen = store::searchFirst(db, q, false, std::nullopt, kScreenful);
            if (screen.size() < kScreenful)
                screen += store::searchPinyin(db, q, false, std::nullopt, int(kScreenful - screen.size()));
            bestFirst = std::min(bestFirst, threadMs() - t);
            t = threadMs();
            const QList<store::SearchHit> lit = store::search(db, q, false, std::nullopt);
            const QList<store::SearchHit> py = store::searchPinyin(db, q, false, std::nullopt);
            bestWhole = std::min(bestWhole, threadMs() - t);
            literal = lit.size();
            pinyin = py.size();
        }
        first.push_back(bestFirst);
        whole.push_back(bestWhole);
        std::printf("%-12s %8lld %8lld %10.2f %10.2f\n", qPrintable(q), qint64(literal), qint64(pinyin), bestFirst,
                    bestWhole);
    }
    std::printf("first screenful: median %.2f ms, max %.2f ms (goal 10)\n", median(first),
                *std::max_element(first.begin(), first.end()));
    std::printf("whole result:    median %.2f ms, max %.2f ms (goal 50)\n", median(whole),
                *std::max_element(whole.begin(), whole.end()));
    DAO数据库::关闭数据库();
    return 0;
}
