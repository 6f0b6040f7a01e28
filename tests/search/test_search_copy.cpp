// The search's copy made on a thread of its own is the copy made in place; taken in, it holds
// every write made while it was being made and nothing of a folder locked meanwhile.

#include "crypto/keyring.h"
#include "readable_words.h"
#include "search/search.h"
#include "search/search_cache.h"
#include "seal/seal_tree.h"
#include "store/record_ops.h"
#include "store/store_fixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using store::SearchCache;

// Everything a hit carries, so that a name made wrong shows too.
std::vector<std::string> hitsOf(const QList<store::SearchHit> &hits)
{
    std::vector<std::string> out;
    for (const store::SearchHit &h : hits)
        out.push_back(
            QStringLiteral("%1|%2|%3|%4|%5").arg(h.id).arg(h.icon).arg(h.name).arg(h.folder).arg(h.byName).toStdString());
    return out;
}

// Holds the thread making the copy after one of its parts until the test lets it go on.
class Gate
{
  public:
    explicit Gate(int at) : at_(at) {}
    void reached(int part)
    {
        std::unique_lock<std::mutex> l(m_);
        parts_ = part;
        if (part != at_)
            return;
        held_ = true;
        cv_.notify_all();
        cv_.wait_for(l, std::chrono::seconds(30), [this] { return open_; });
    }
    bool waitHeld()
    {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, std::chrono::seconds(30), [this] { return held_; });
    }
    void open()
    {
        std::lock_guard<std::mutex> l(m_);
        open_ = true;
        cv_.notify_all();
    }
    int parts()
    {
        std::lock_guard<std::mutex> l(m_);
        return parts_;
    }

  private:
    int at_;
    int parts_ = 0;
    bool held_ = false, open_ = false;
    std::mutex m_;
    std::condition_variable cv_;
};

const QString kVaultPassword = QStringLiteral("芝麻");
const QStringList kVaultWords = {QStringLiteral("火星基地"), QStringLiteral("Olympus")};

class SearchCopyAside : public StoreTest
{
  protected:
    void TearDown() override
    {
        SearchCache::setAsideParts(0, {});
        store::Keyring::instance().clear();
        StoreTest::TearDown();
    }

    // Folders and cards of every kind the copy tells apart: names with capitals, NULL texts,
    // dates as text, numbers and NULL, a real folder number, IDs with a gap.
    void fill()
    {
        folder = 新建文件夹记录(0, QStringLiteral("电话夹"));
        const QDateTime start(QDate(2021, 3, 1), QTime(8, 0));
        db().BeginTrans();
        for (int i = 0; i < 150; ++i) {
            const QVariant date = i % 11 == 0   ? QVariant(45000.5 + i % 3)
                                  : i % 13 == 0 ? QVariant()
                                  : i % 17 == 0 ? QVariant(QStringLiteral("x%1").arg(i % 2))
                                                : QVariant(start.addSecs((i * 37 % 50) * 3600));
            const QVariant parent = i % 19 == 0 ? QVariant(double(folder)) : QVariant(i % 3 ? folder : 0);
            const QVariant name = i % 23 == 0 ? QVariant() : QVariant(QStringLiteral("%1卡%2").arg(i % 4 ? "" : "Zhang").arg(i));
            const QVariant content =
                i % 29 == 0 ? QVariant() : QVariant(QStringLiteral("电话:%1 北京 Mail%2").arg(1000 + i).arg(i % 7));
            db().Execute(QStringLiteral("insert into 晴笺簿 (目录ID, 名称, 图标, 内容, 修改日期) values (?, ?, ?, ?, ?)"),
                         {parent, name, i % 10 == 0 ? 0 : 2 + i % 3, content, date});
        }
        db().Execute(QStringLiteral("update 晴笺簿 set ID=ID+500 where ID in (select ID from 晴笺簿 order by ID desc limit 5)"));
        db().CommitTrans();
        cards.clear();
        for (dao::Recordset rs = db().OpenRecordset(QStringLiteral("select ID from 晴笺簿 where 图标>=2 order by ID"));
             !rs.Eof(); rs.MoveNext())
            cards << rs.Fields(QStringLiteral("ID")).Value().toInt();
    }
    int card(int i) const { return cards[i]; }
    // A folder whose cards hold the words that must not outlast its lock.
    int makeVault()
    {
        const int v = 新建文件夹记录(0, QStringLiteral("保险箱"));
        for (const QString &w : kVaultWords)
            新建文件记录(v, QStringLiteral("密%1").arg(w), 2, QStringLiteral("地址:%1 北京").arg(w));
        return v;
    }
    // The parts of a copy made aside *part* rows at a time: the one that ends the first reads
    // (and begins the texts'), and the last.
    std::pair<int, int> parts(int part)
    {
        const int n = searched(), keysEnd = n / part + 1, rest = n - (part - n % part);
        return {keysEnd, rest < 0 ? keysEnd : keysEnd + rest / part + 1};
    }

    void reopen()
    {
        DAO数据库::关闭数据库();
        ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    }
    // Asks until the copy made aside is taken in.
    void takeIn()
    {
        QElapsedTimer t;
        t.start();
        while (!store::prepareSearchAside(db())) {
            ASSERT_LT(t.elapsed(), 30000);
            QThread::msleep(1);
        }
        ASSERT_NE(SearchCache::peek(db().handle()), nullptr);
    }
    // The copy's rows are the scan's in all four scopes.
    void expectSame(const QStringList &texts)
    {
        for (const QString &t : texts) {
            for (bool namesOnly : {false, true}) {
                for (std::optional<int> f : {std::optional<int>(), std::optional<int>(folder)}) {
                    EXPECT_EQ(hitsOf(store::search(db(), t, namesOnly, f)), hitsOf(store::searchScan(db(), t, namesOnly, f)))
                        << t.toStdString() << (namesOnly ? " names only" : "") << (f ? " in folder" : "");
                }
            }
        }
    }
    int searched()
    {
        return scalar(QStringLiteral("select count(*) from 晴笺簿 where 删除=False and unicode(名称) is not 1")).toInt();
    }

    int folder = 0, vault = 0;
    QList<int> cards;
    const QStringList probes = {QString(),          QStringLiteral("电话"), QStringLiteral("zhang"), QStringLiteral("ZHANG"),
                                QStringLiteral("卡1#"), QStringLiteral("北京"), QStringLiteral("南京"),  QStringLiteral("新来"),
                                QStringLiteral("改过"), QStringLiteral("Olymp"), QStringLiteral("[m]ail")};
};

TEST_F(SearchCopyAside, ItIsTheCopyMadeInPlace)
{
    fill();
    reopen();
    dao::Database other = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
    store::prepareSearch(other);
    SearchCache::setAsideParts(7, {});
    takeIn();
    const SearchCache *aside = SearchCache::peek(db().handle()), *inPlace = SearchCache::peek(other.handle());
    ASSERT_NE(inPlace, nullptr);
    EXPECT_EQ(aside->rows(), searched());
    EXPECT_EQ(aside->rows(), inPlace->rows());
    // The same texts, laid out the same way.
    EXPECT_EQ(aside->heldText(), inPlace->heldText());
    EXPECT_EQ(aside->fullReads(), 0);
    for (const QString &t : probes) {
        for (bool namesOnly : {false, true}) {
            for (std::optional<int> f : {std::optional<int>(), std::optional<int>(folder)}) {
                const std::vector<std::string> got = hitsOf(store::search(db(), t, namesOnly, f));
                EXPECT_EQ(got, hitsOf(store::search(other, t, namesOnly, f))) << t.toStdString();
                EXPECT_EQ(got, hitsOf(store::searchScan(db(), t, namesOnly, f))) << t.toStdString();
            }
        }
    }
    other.Close();
}

// Writes of this connection at every stage of the making are read again once it is taken in,
// and only they; a commit of another connection has it made again, aside.
TEST_F(SearchCopyAside, WritesMadeMeanwhileAreSeenOnceTakenIn)
{
    fill();
    // Held at the first part, amid the first reads, where they end, amid the texts', at the last.
    enum Stage { First, AmidKeys, KeysEnd, AmidTexts, Last };
    struct Case {
        Stage stage;
        bool otherConnection;
    };
    const Case cases[] = {{First, false},    {AmidKeys, false}, {KeysEnd, false},  {AmidTexts, false},
                          {Last, false},     {AmidKeys, true},  {AmidTexts, true}, {Last, true}};
    int serial = 0;
    for (const Case &c : cases) {
        const auto [keysEnd, last] = parts(20);
        const int at[] = {1, keysEnd / 2, keysEnd, (keysEnd + last) / 2, last};
        SCOPED_TRACE(QStringLiteral("part %1 of %2%3")
                         .arg(at[c.stage])
                         .arg(last)
                         .arg(c.otherConnection ? ", other connection" : "")
                         .toStdString());
        reopen();
        auto gate = std::make_shared<Gate>(at[c.stage]);
        SearchCache::setAsideParts(20, [gate](int part) { gate->reached(part); });
        ASSERT_FALSE(store::prepareSearchAside(db()));
        ASSERT_TRUE(gate->waitHeld());
        // Meanwhile searches go through SQL, with the scan's rows.
        EXPECT_EQ(hitsOf(store::search(db(), QStringLiteral("电话"), false, std::nullopt)),
                  hitsOf(store::searchScan(db(), QStringLiteral("电话"), false, std::nullopt)));
        ++serial;
        if (c.otherConnection) {
            dao::Database other = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + kTestPassword);
            other.Execute(QStringLiteral("update 晴笺簿 set 内容='电话:改过 别处' where ID=?"), {card(2 + serial)});
            other.Close();
        } else {
            新建文件记录(folder, QStringLiteral("新来%1").arg(serial), 2, QStringLiteral("电话:新来"));
            // Longer, of the same length, and a new change date: the order and the texts' places move.
            db().Execute(QStringLiteral("update 晴笺簿 set 内容='电话:改过了 ' || ID where ID=?"), {card(serial)});
            db().Execute(QStringLiteral("update 晴笺簿 set 内容=replace(内容, '北京', '南京') where ID in (?, ?)"),
                         {card(100 + serial), card(120)});
            db().Execute(QStringLiteral("update 晴笺簿 set 修改日期='0' , 名称='ZhangNew' where ID=?"), {card(60 + serial)});
            db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {card(40 + serial)});
            db().Execute(QStringLiteral("delete from 晴笺簿 where ID=?"), {card(80 + serial)});
        }
        gate->open();
        takeIn();
        const SearchCache *held = SearchCache::peek(db().handle());
        EXPECT_EQ(held->rows(), searched());
        expectSame(probes);
        EXPECT_EQ(held->fullReads(), 0) << "taken in without reading every row here";
        SearchCache::setAsideParts(0, {});
    }
}

// A folder locked while the copy is being made: its cards' texts are in the copy neither when
// the sealing came before their texts were read nor after.
TEST_F(SearchCopyAside, AFolderLockedMeanwhileLeavesNoPlainText)
{
    fill();
    for (int stage = 0; stage < 4; ++stage) {
        vault = makeVault();
        const auto [keysEnd, last] = parts(20);
        const int part = std::array<int, 4>{1, keysEnd, (keysEnd + last) / 2, last}[size_t(stage)];
        SCOPED_TRACE(part);
        reopen();
        auto gate = std::make_shared<Gate>(part);
        SearchCache::setAsideParts(20, [gate](int n) { gate->reached(n); });
        ASSERT_FALSE(store::prepareSearchAside(db()));
        ASSERT_TRUE(gate->waitHeld());
        store::sealFolder(db(), vault, kVaultPassword);
        store::Keyring::instance().clear();
        gate->open();
        takeIn();
        const SearchCache *held = SearchCache::peek(db().handle());
        EXPECT_EQ(qjb::test::readableWords(held->heldText(), kVaultWords).join(u',').toStdString(), "");
        EXPECT_TRUE(store::search(db(), QStringLiteral("火星"), false, std::nullopt).isEmpty());
        expectSame({QStringLiteral("北京"), QStringLiteral("olymp")});
        SearchCache::setAsideParts(0, {});
    }
}

// Closing the file while the copy is being made stops its thread there and then.
TEST_F(SearchCopyAside, ClosingMeanwhileStopsIt)
{
    fill();
    reopen();
    std::atomic<int> parts{0};
    SearchCache::setAsideParts(2, [&parts](int n) {
        parts = n;
        QThread::msleep(5);
    });
    ASSERT_FALSE(store::prepareSearchAside(db()));
    QElapsedTimer t;
    t.start();
    while (parts < 3 && t.elapsed() < 30000)
        QThread::msleep(1);
    DAO数据库::关闭数据库();
    const int atClose = parts;
    QThread::msleep(50);
    EXPECT_EQ(parts, atClose) << "nothing runs after the close";
    EXPECT_LT(atClose, 150) << "stopped long before the end";
    SearchCache::setAsideParts(0, {});
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    takeIn();
    EXPECT_EQ(SearchCache::peek(db().handle())->rows(), searched());
}

} // namespace
