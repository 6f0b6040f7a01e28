/*
 * Applies received segments to the local replica. Each device's segments are accepted only in
 * sequence, and its seen vector and newest stamp are stored. Parent moves are gathered for
 * applyMoves, removals wait until after the moves, and every other field goes to Merger::field.
 * field compares stamps with qjb_sync_fields, where the later stamp wins, and writes the winner
 * into 晴笺簿, 设置 or 项. A card's 名称 or 内容 that one side wrote without seeing the other becomes a new
 * card through copy. Finally place re-points 目录ID for moved, arrived and re-parented entries.
 */
#include "sync/merge.h"

#include "crypto/seal.h"
#include "sync/moves.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace qjbsync
{

namespace
{

const QString kName = QStringLiteral("名称");
const QString kContent = QStringLiteral("内容");

// The recorded state of one field; known stays false when the field was never recorded.
struct Head {
    bool known = false;
    bool null = false;
    QString v, t;
    qint64 seq = 0;
};

Head headOf(Replica &r, const QString &gid, const QString &f)
{
    Head h;
    sqlite3_stmt *st = r.sql.run("SELECT v, t, seq FROM qjb_sync_fields WHERE gid=? AND f=?", {gid, f});
    if (r.sql.step(st)) {
        h.known = true;
        h.null = Sql::isNull(st, 0);
        h.v = Sql::text(st, 0);
        h.t = Sql::text(st, 1);
        h.seq = sqlite3_column_int64(st, 2);
    }
    sqlite3_reset(st);
    return h;
}

// f is matched against kEntryFields to pick the column, and an unmatched f writes nothing. 图标 and
// 删除 are written as numbers when v parses ('3' becomes 3), otherwise as text. 名称 and 内容 go through
// toLocal, and 修改日期 goes in as text.
void writeColumn(Replica &r, qint64 id, const QString &f, const QString &v)
{
    static const char *const kUpdates[5] = {
        "UPDATE 晴笺簿 SET 名称=? WHERE ID=?", "UPDATE 晴笺簿 SET 内容=? WHERE ID=?",
        "UPDATE 晴笺簿 SET 图标=? WHERE ID=?", "UPDATE 晴笺簿 SET 删除=? WHERE ID=?",
        "UPDATE 晴笺簿 SET 修改日期=? WHERE ID=?"};
    for (int i = 0; i < 5; ++i) {
        if (f != QString::fromUtf8(kEntryFields[i]))
            continue;
        QVariant value = v;
        bool number = false;
        const qlonglong n = v.toLongLong(&number);
        if (i == 2 || i == 3)
            value = number ? QVariant(n) : QVariant(v);
        else if (i < 2)
            value = r.toLocal(v, id);
        r.sql.exec(kUpdates[i], {value, id});
    }
}

// op.g is a two-character tag plus the name, so mid(2) strips 's:' or 'i:'. Rows are updated in
// place and inserted only when the update changed nothing; a null value deletes the row.
void writeKeyed(Replica &r, const Op &op)
{
    const QString name = op.g.mid(2);
    if (op.g.startsWith(QLatin1String("s:"))) {
        if (machineSetting(name))
            return; // another machine's, sent by a program that did not keep it home
        if (op.null) {
            r.sql.exec("DELETE FROM 设置 WHERE 名称=?", {name});
            return;
        }
        r.sql.exec("UPDATE 设置 SET 内容=? WHERE 名称=?", {op.v, name});
        if (sqlite3_changes(r.sql.handle()) == 0)
            r.sql.exec("INSERT INTO 设置 (名称, 内容) VALUES (?, ?)", {name, op.v});
        return;
    }
    if (op.null) {
        r.sql.exec("DELETE FROM 项 WHERE 名称=?", {name});
        return;
    }
    const QStringList p = op.v.split(u'\x1f');
    auto num = [&](int i) { return p.value(i).isEmpty() ? QVariant() : QVariant(p.value(i).toLongLong()); };
    r.sql.exec("UPDATE 项 SET 软件=?, 色彩=?, 提示色=? WHERE 名称=?", {p.value(0), num(1), num(2), name});
    if (sqlite3_changes(r.sql.handle()) == 0)
        r.sql.exec("INSERT INTO 项 (名称, 软件, 色彩, 提示色) VALUES (?, ?, ?, ?)", {name, p.value(0), num(1), num(2)});
}

class Merger
{
  public:
    Merger(Replica &r, MergeCounts *c, QSet<qint64> *copies) : r_(r), c_(c), copies_(copies) {}

    void field(const Op &op, qint64 seq)
    {
        // Any gid without the 's:' or 'i:' prefix names an entry.
        const bool entry = !op.g.startsWith(QLatin1String("s:")) && !op.g.startsWith(QLatin1String("i:"));
        qint64 id = 0;
        if (entry) {
            sqlite3_stmt *st = r_.sql.run("SELECT id, gone FROM qjb_sync_entries WHERE gid=?", {op.g});
            const bool known = r_.sql.step(st);
            id = known ? sqlite3_column_int64(st, 0) : 0;
            const bool gone = known && sqlite3_column_int(st, 1) != 0;
            sqlite3_reset(st);
            // A field for an entry removed for good is never applied. At most its text is kept as
            // a copy when its writer had not seen the removal.
            if (gone) {
                // Text written by a device that had not seen the removal is kept as a copy.
                const Head purge = headOf(r_, op.g, kGone);
                if ((op.f == kName || op.f == kContent) && purge.known && !r_.saw(op.t, seq, purge.t) &&
                    isCard(op.g))
                    copy(op.g, op.f, op.v, op.t);
                return;
            }
            // An entry not yet known locally gets a row from materialize before its field is
            // written.
            if (id == 0)
                id = r_.materialize(op.g, 2);
        }
        const Head h = headOf(r_, op.g, op.f);
        // A matching stamp means this op was applied already, so a replay changes nothing.
        if (h.known && h.t == op.t)
            return;
        // Stamps compare as text, which orders them by ms, then counter, then device.
        const bool wins = !h.known || op.t > h.t;
        // Two devices that found the same conflict both send its copy: equal texts are no conflict.
        if (entry && h.known && !h.t.isEmpty() && (op.f == kName || op.f == kContent) && h.v != op.v &&
            isCard(op.g)) {
            // If the incoming change wins but its writer had not seen the local stamp, the local
            // text is copied. If it loses and the local writer had not seen it, the incoming text
            // is copied. Example: local 'A' at t1 and incoming 'B' at t2 > t1 from a device that
            // never saw t1 means 'A' becomes a copy and 'B' is written.
            if (wins && !r_.saw(op.t, seq, h.t))
                copy(op.g, op.f, h.v, h.t);
            else if (!wins && !r_.saw(h.t, h.seq, op.t))
                copy(op.g, op.f, op.v, op.t);
        }
        if (!wins)
            return;
        if (entry && (store::seal::isSealed(op.v) || store::seal::isLockRecord(op.v)) && !store::seal::isSealed(h.v) &&
            !store::seal::isLockRecord(h.v))
            r_.sealedSince = true;
        // The record is updated first, so the next op on this field compares against the winner.
        r_.sql.exec("INSERT OR REPLACE INTO qjb_sync_fields VALUES (?, ?, ?, ?, ?)",
                    {op.g, op.f, op.null ? QVariant() : QVariant(op.v), op.t, seq});
        if (entry)
            writeColumn(r_, id, op.f, op.v);
        else
            writeKeyed(r_, op);
    }

    // Removal for good. The card's text changed by a device that had not seen the removal stays,
    // as a copy.
    void remove(const QString &gid, const QString &stamp, qint64 seq)
    {
        // Copies are made only while the entry is not yet marked gone. At most one is made, from
        // the first of 内容 and 名称 whose writer the removal had not seen.
        if (r_.sql.one("SELECT gone FROM qjb_sync_entries WHERE gid=?", {gid}).toLongLong() == 0 && isCard(gid)) {
            for (const QString &f : {kContent, kName}) {
                const Head h = headOf(r_, gid, f);
                if (h.known && !h.t.isEmpty() && !r_.saw(stamp, seq, h.t)) {
                    copy(gid, f, h.v, h.t);
                    break;
                }
            }
        }
        if (const qint64 id = r_.idOf(gid))
            r_.sql.exec("DELETE FROM 晴笺簿 WHERE ID=?", {id});
        // The upsert leaves a gone mark even for a gid never known here, so later fields for it
        // are dropped.
        r_.sql.exec("INSERT INTO qjb_sync_entries(gid, id, parent, gone) VALUES (?, NULL, NULL, 1) "
                    "ON CONFLICT(gid) DO UPDATE SET id=NULL, gone=1",
                    {gid});
        // OR IGNORE keeps the removal stamp that was recorded first.
        r_.sql.exec("INSERT OR IGNORE INTO qjb_sync_fields VALUES (?, ?, '1', ?, ?)", {gid, kGone, stamp, seq});
    }

  private:
    // The losing text as a card of its own beside the original. Its global ID comes from the
    // losing change, so devices that find the same conflict make the same card once.
    // The losing text as a card of its own beside the original, built from the entry's fields as
    // merged (they stay known after the entry is removed for good). Its global ID comes from the
    // losing change, so devices that find the same conflict make the same card once.
    void copy(const QString &gid, const QString &f, const QString &text, const QString &stamp)
    {
        // 'k' plus 31 hex characters of SHA-256 over gid, field and losing stamp, the same on
        // every device for the same conflict.
        const QString copyGid =
            u'k' + QString::fromLatin1(
                       QCryptographicHash::hash((gid + u'|' + f + u'|' + stamp).toUtf8(), QCryptographicHash::Sha256)
                           .toHex()
                           .left(31));
        if (r_.sql.one("SELECT 1 FROM qjb_sync_entries WHERE gid=?", {copyGid}).isValid())
            return;
        auto field = [&](const QString &name) { return headOf(r_, gid, name).v; };
        // The other fields come from the merged heads. toLocal gets 0 as the ID because the row
        // does not exist yet.
        QString name = r_.toLocal(f == kName ? text : field(kName), 0);
        const QString content = r_.toLocal(f == kContent ? text : field(kContent), 0);
        const qint64 parent =
            localParent(r_, r_.sql.one("SELECT parent FROM qjb_sync_entries WHERE gid=?", {gid}).toString());
        // A sealed name keeps its ciphertext: nothing plain goes under a lock.
        if (!store::seal::isSealed(name))
            name = QStringLiteral("%1 (冲突 %2 %3)")
                       .arg(name.trimmed(), stampDevice(stamp).left(8),
                            QDateTime::fromMSecsSinceEpoch(stampMs(stamp)).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        // A plain name gets the first 8 characters of the stamp's device and the stamp's time
        // appended.
        r_.sql.exec("INSERT INTO 晴笺簿 (目录ID, 名称, 内容, 图标, 删除, 修改日期) VALUES (?, ?, ?, ?, 0, ?)",
                    {parent, name, content, field(QStringLiteral("图标")).toLongLong(), field(QStringLiteral("修改日期"))});
        const qint64 copyId = r_.sql.lastId();
        // 子目录ID is set to the row's own ID, which is known only after the insert.
        r_.sql.exec("UPDATE 晴笺簿 SET 子目录ID=? WHERE ID=?", {copyId, copyId});
        r_.sql.exec("INSERT INTO qjb_sync_entries(gid, id, parent) VALUES (?, ?, NULL)", {copyGid, copyId});
        copies_->insert(copyId);
        ++c_->conflicts;
    }

    // A card is an entry whose 图标 is 2 or more. An unrecorded head reads as empty, which is 0, so
    // it is not a card.
    bool isCard(const QString &gid) { return headOf(r_, gid, QStringLiteral("图标")).v.toLongLong() >= 2; }

    Replica &r_;
    MergeCounts *c_;
    QSet<qint64> *copies_;
};

} // namespace

void merge(Replica &r, const std::vector<Segment> &segments, MergeCounts *counts, QSet<qint64> *copies)
{
    Merger m(r, counts, copies);
    std::vector<Move> moves;
    std::vector<std::tuple<QString, QString, qint64>> gone;
    for (const Segment &s : segments) {
        const qint64 seen = r.seenSeq.value(s.device);
        // A segment is taken only if it is past the seen number and starts at or before the next
        // one; from lets a snapshot cover a range. Example: with seen 5, seq 6 is accepted, seq 8
        // with from 0 is skipped, and a snapshot with seq 20 and from 1 is accepted.
        if (s.seq <= seen || (s.from > 0 ? s.from : s.seq) > seen + 1)
            continue;
        r.storeVector(s.device, s.seq, s.seen);
        QString newest = r.seenStamp.value(s.device);
        for (const Op &op : s.ops) {
            r.clock.observe(op.t);
            newest = qMax(newest, op.t);
            ++counts->received;
            if (op.f == kParent)
                moves.push_back({op.t, op.g, op.v});
            else if (op.f == kGone)
                gone.emplace_back(op.g, op.t, s.seq);
            else
                m.field(op, s.seq);
        }
        // Progress is stored after each segment, both in memory and in qjb_sync_seen.
        r.seenSeq.insert(s.device, s.seq);
        r.seenStamp.insert(s.device, newest);
        r.sql.exec("INSERT OR REPLACE INTO qjb_sync_seen VALUES (?, ?, ?)", {s.device, s.seq, newest});
    }
    QSet<QString> place;
    counts->skippedMoves += applyMoves(r, std::move(moves), &place);
    for (const auto &[g, t, seq] : gone)
        m.remove(g, t, seq);
    // Entries that arrived or left change where their children are shown.
    QStringList parents;
    for (const auto &g : gone)
        parents << std::get<0>(g);
    for (const QString &g : std::as_const(r.materialized)) {
        place.insert(g);
        parents << g;
    }
    // Cleared so that the next merge starts with no materialized entries.
    r.materialized.clear();
    for (const QString &p : std::as_const(parents)) {
        sqlite3_stmt *st = r.sql.run("SELECT gid FROM qjb_sync_entries WHERE parent=?", {p});
        while (r.sql.step(st))
            place.insert(Sql::text(st, 0));
        sqlite3_reset(st);
    }
    qjbsync::place(r, place);
}

} // namespace qjbsync
