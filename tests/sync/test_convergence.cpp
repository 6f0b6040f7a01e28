// Three machines make random changes and exchange segments that arrive late, out of order, twice
// or half-written. Once everything has arrived they hold the same tree, without a cycle, and
// every text any of them wrote is there: as the winner or as a conflict copy.
#include "sync_fixture.h"

#include <QRegularExpression>

#include <random>
#include <sstream>

using namespace synctest;

namespace
{

// Three machines driven by one seeded generator, so a seed always replays the same rounds;
// contentTokens and nameTokens collect every token written into a content or a name, and the test
// later looks for each one in the settled tree.
class Simulation
{
  public:
    explicit Simulation(unsigned seed) : dir_(fastTempDir()), rng_(seed)
    {
        for (int i = 0; i < 3; ++i) {
            devices_.push_back(std::make_unique<Device>(dir_.path(), QStringLiteral("d%1").arg(i)));
            // Compaction often, so that late segments meet snapshots.
            devices_.back()->options.compactAfter = 3;
        }
    }

    void round()
    {
        // Chooses the round's kind from 0..99: below 60 a local change, 60 to 84 one delivery, 85
        // and up a sync of d.
        const int what = pick(100);
        Device &d = *devices_[size_t(pick(3))];
        if (what < 60) {
            change(d);
        } else if (what < 85) {
            // The sender is picked apart from d; when it is d itself or has no files yet, the
            // round does nothing. One delivery in ten copies half the file, and since deliver
            // skips only identical copies, a later whole copy overwrites it.
            Device &from = *devices_[size_t(pick(3))];
            const QStringList files = segmentFiles(from.folder);
            if (!files.isEmpty() && &from != &d)
                deliver(from, d, files[pick(int(files.size()))], pick(10) == 0 ? 0.5 : 1.0);
        } else {
            d.sync();
        }
    }

    // Everything reaches everyone, and every machine exchanges until nothing moves.
    void settle()
    {
        // At most ten passes: each sends every file along every ordered pair, then syncs every
        // machine. A pass whose reports count nothing sent or received ends it, and ten passes
        // without one fail the test.
        for (int pass = 0; pass < 10; ++pass) {
            int moved = 0;
            for (auto &a : devices_)
                for (auto &b : devices_)
                    if (a != b)
                        deliverAll(*a, *b);
            for (auto &d : devices_) {
                const qjbsync::Report r = d->sync();
                moved += r.sent + r.received;
            }
            if (moved == 0)
                return;
        }
        ADD_FAILURE() << "the machines never settled";
    }

    std::vector<std::unique_ptr<Device>> devices_;
    QStringList contentTokens, nameTokens;

  private:
    int pick(int n) { return int(rng_() % unsigned(n)); }

    void change(Device &d)
    {
        // Rows with an icon of 2 or more count as cards, the rest as folders; folders starts with
        // 0, the top level, so there is always a place to add under.
        const auto rows = d.rows(QStringLiteral("SELECT ID, 图标 FROM 晴笺簿 ORDER BY ID"));
        std::vector<qint64> folders{0}, cards, all;
        for (const QStringList &r : rows) {
            all.push_back(r[0].toLongLong());
            (r[1].toInt() >= 2 ? cards : folders).push_back(r[0].toLongLong());
        }
        // Needs a non-empty vector: an empty all sends the change to adding a folder, and an empty
        // cards sends it to adding a card, before any branch that picks from them.
        auto any = [&](const std::vector<qint64> &v) { return v[size_t(pick(int(v.size())))]; };
        // A fresh token per change, such as t3x for the third, so each can be traced in the tree
        // later.
        const QString token = QStringLiteral("t%1x").arg(++next_);
        const int what = pick(100);
        // Bands of what: below 15 a folder, 15 to 29 a card whose token goes in both name and
        // content, then an append to content, an append to name, a move, a toggle of 删除, and above
        // 91 a setting.
        if (what < 15 || all.empty()) {
            d.add(any(folders), QStringLiteral("夹") + token, QStringLiteral(" "), 0);
        } else if (what < 30 || cards.empty()) {
            d.add(any(folders), QStringLiteral("卡") + token, QStringLiteral("内容 ") + token);
            contentTokens << token;
            nameTokens << token;
        } else if (what < 55) {
            d.exec(QStringLiteral("UPDATE 晴笺簿 SET 内容=内容||? WHERE ID=?"), {u' ' + token, any(cards)});
            contentTokens << token;
        } else if (what < 62) {
            d.exec(QStringLiteral("UPDATE 晴笺簿 SET 名称=名称||? WHERE ID=?"), {u' ' + token, any(cards)});
            nameTokens << token;
        } else if (what < 82) {
            // A move the window allows: never under the entry itself.
            const qint64 id = any(all), to = any(folders);
            // Walks up from the target; reaching id means the target is the entry or lies under
            // it. Example: moving 5 into 9, whose parent is 5, visits 9, then 5, and stops, so the
            // move is skipped.
            qint64 at = to;
            while (at != 0 && at != id)
                at = d.value(QStringLiteral("SELECT 目录ID FROM 晴笺簿 WHERE ID=?"), {at}).toLongLong();
            if (at != id)
                d.exec(QStringLiteral("UPDATE 晴笺簿 SET 目录ID=? WHERE ID=?"), {to, id});
        } else if (what < 92) {
            d.exec(QStringLiteral("UPDATE 晴笺簿 SET 删除=1-删除 WHERE ID=?"), {any(all)});
        } else {
            // Only three keys, so machines overwrite the same settings; delete then insert
            // replaces the value.
            const QString key = QStringLiteral("键%1").arg(pick(3));
            d.exec(QStringLiteral("DELETE FROM 设置 WHERE 名称=?"), {key});
            d.exec(QStringLiteral("INSERT INTO 设置 (名称, 内容) VALUES (?, ?)"), {key, token});
        }
    }

    QTemporaryDir dir_;
    std::mt19937 rng_;
    int next_ = 0;
};

// The rows only one of two trees holds, for a readable failure.
std::string difference(const std::vector<Row> &a, const std::vector<Row> &b)
{
    std::string out;
    // Rows of a that are missing from b are marked "- ", and rows of b that are missing from a are
    // marked "+ ".
    for (const auto &[from, to, mark] : {std::tuple{&a, &b, "- "}, std::tuple{&b, &a, "+ "}})
        for (const Row &r : *from)
            if (std::find(to->begin(), to->end(), r) == to->end()) {
                std::ostringstream os;
                PrintTo(r, &os);
                out += mark + os.str() + '\n';
            }
    return out;
}

bool containsToken(const std::vector<Row> &tree, const QString &token, bool inName)
{
    // Matches the token only as a whole word in the chosen column; tokens such as t3x hold no
    // regex characters.
    const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(token));
    for (const Row &r : tree)
        if ((inName ? r.name : r.content).contains(word))
            return true;
    return false;
}

} // namespace

TEST(SyncConvergence, ThreeMachinesEndWithTheSameTreeNoCycleAndNoTextLost)
{
    int conflicts = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        Simulation sim(seed);
        for (int i = 0; i < 700; ++i)
            sim.round();
        sim.settle();
        const std::vector<Row> first = sim.devices_[0]->tree();
        // More than 20 rows shows the 700 rounds built a real tree before it is compared.
        ASSERT_GT(first.size(), 20u);
        EXPECT_FALSE(hasCycle(first));
        for (size_t i = 1; i < sim.devices_.size(); ++i) {
            const std::vector<Row> other = sim.devices_[i]->tree();
            EXPECT_TRUE(other == first) << "machine " << i << " differs:\n" << difference(first, other);
            EXPECT_TRUE(sim.devices_[i]->settings() == sim.devices_[0]->settings());
            EXPECT_TRUE(sim.devices_[i]->fieldTypes() == sim.devices_[0]->fieldTypes());
        }
        for (const QString &t : std::as_const(sim.contentTokens))
            EXPECT_TRUE(containsToken(first, t, false)) << "content lost: " << t.toStdString();
        for (const QString &t : std::as_const(sim.nameTokens))
            EXPECT_TRUE(containsToken(first, t, true)) << "name lost: " << t.toStdString();
        // Conflict copies are counted by the marker in their names, summed over all six seeds.
        for (const Row &r : first)
            conflicts += r.name.contains(QStringLiteral("(冲突 "));
    }
    // The runs are meant to meet concurrent edits; a run without any would test little.
    EXPECT_GT(conflicts, 0);
}
