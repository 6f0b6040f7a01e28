/*
 * Turns local changes into outgoing ops. qjb_sync_dirty holds changed 晴笺簿 IDs and qjb_sync_dirtykv
 * holds changed settings and field types. Entries are captured first, then keyed rows, and each
 * field is compared with the last value recorded in qjb_sync_fields, so only real differences get
 * a new clock stamp. Parent changes also become Move records that go through applyMoves and then
 * place, so the local tree and the move log agree before the ops are returned. Both dirty tables
 * are emptied once read.
 */
#include "sync/capture.h"

#include "sync/moves.h"

#include "crypto/seal.h"

namespace qjbsync
{

namespace
{

bool isSealed(const QString &v)
{
    return store::seal::isSealed(v);
}

// Emits an op for field f of gid only when it differs from the recorded state. Same null-ness,
// plus equal text when non-null, means no op, and a field never recorded that is now null emits
// nothing. The recorded stamp goes into the op as its base, and the new value, stamp and seq
// replace the record. Example: recorded 'abc' and v 'abc' returns early, while v 'abd' emits an op
// whose base is the old stamp.
void fieldOp(Replica &r, std::vector<Op> &ops, qint64 seq, const QString &gid, const QString &f, const QString &v,
             bool null)
{
    sqlite3_stmt *st = r.sql.run("SELECT v, t FROM qjb_sync_fields WHERE gid=? AND f=?", {gid, f});
    bool known = r.sql.step(st);
    const bool wasNull = known && Sql::isNull(st, 0);
    const QString old = known ? Sql::text(st, 0) : QString();
    const QString base = known ? Sql::text(st, 1) : QString();
    sqlite3_reset(st);
    if (known && wasNull == null && (null || old == v))
        return;
    if (!known && null)
        return;
    // sealedSince is set only when 名称 or 内容 goes from plain to sealed or to a lock record; a
    // change from one sealed form to another does not set it.
    if ((f == QStringLiteral("名称") || f == QStringLiteral("内容")) && (isSealed(v) || store::seal::isLockRecord(v)) &&
        !isSealed(old) && !store::seal::isLockRecord(old))
        r.sealedSince = true;
    Op op{r.clock.next(), gid, f, v, null, base};
    r.sql.exec("INSERT OR REPLACE INTO qjb_sync_fields VALUES (?, ?, ?, ?, ?)",
               {gid, f, null ? QVariant() : QVariant(v), op.t, seq});
    ops.push_back(std::move(op));
}

// All dirty rows are read into memory, and the statement is reset, before any write is made.
void captureEntries(Replica &r, std::vector<Op> &ops, std::vector<Move> &moves, qint64 seq)
{
    struct Row {
        qint64 id;
        bool present;
        QString gid;
        qint64 parent;
        // values holds 名称, 内容, 图标, 删除 and 修改日期 in select order, which matches kEntryFields by
        // index.
        QString values[5];
    };
    std::vector<Row> rows;
    sqlite3_stmt *st = r.sql.run(
        "SELECT d.ID, r.ID IS NOT NULL, e.gid, r.目录ID, r.名称, r.内容, r.图标, r.删除, r.修改日期 FROM qjb_sync_dirty d "
        "LEFT JOIN 晴笺簿 r ON r.ID=d.ID LEFT JOIN qjb_sync_entries e ON e.id=d.ID ORDER BY d.ID");
    while (r.sql.step(st)) {
        Row row{sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1) != 0, Sql::text(st, 2), sqlite3_column_int64(st, 3),
                {}};
        for (int i = 0; i < 5; ++i)
            row.values[i] = Sql::text(st, 4 + i);
        rows.push_back(std::move(row));
    }
    sqlite3_reset(st);
    // New rows get their global IDs first, so that a new folder's new cards can name it.
    QSet<QString> fresh;
    for (Row &row : rows) {
        // A row that exists but has no global ID is new. It gets one, plus a qjb_sync_entries row
        // with no parent; the move below supplies the parent.
        if (row.present && row.gid.isEmpty()) {
            row.gid = r.newGid();
            fresh.insert(row.gid);
            r.sql.exec("INSERT INTO qjb_sync_entries(gid, id, parent) VALUES (?, ?, NULL)", {row.gid, row.id});
        }
    }
    for (const Row &row : rows) {
        // A dirty ID with neither a row nor a global ID was never captured, so there is nothing to
        // send for it.
        if (row.gid.isEmpty())
            continue;
        // The row is gone locally. A removal op is emitted, the ID is detached and marked gone,
        // and the removal is recorded in qjb_sync_fields under the same stamp.
        if (!row.present) {
            ops.push_back({r.clock.next(), row.gid, kGone, QStringLiteral("1"), false, QString()});
            r.sql.exec("UPDATE qjb_sync_entries SET id=NULL, gone=1 WHERE gid=?", {row.gid});
            r.sql.exec("INSERT OR REPLACE INTO qjb_sync_fields VALUES (?, ?, '1', ?, ?)", {row.gid, kGone, ops.back().t, seq});
            continue;
        }
        sqlite3_stmt *p = r.sql.run("SELECT parent FROM qjb_sync_entries WHERE gid=?", {row.gid});
        r.sql.step(p);
        const bool placed = !Sql::isNull(p, 0);
        const QString parentGid = Sql::text(p, 0);
        sqlite3_reset(p);
        // An entry that arrived without its place yet stays where it is shown until its move comes.
        const bool waiting = !placed && !fresh.contains(row.gid) && row.parent == 0;
        // A move is emitted when the entry is not waiting and either has no recorded parent or its
        // recorded parent maps to a different local ID than 目录ID. Example: the recorded parent
        // maps to 7 and the row shows 9, so the move goes to gidOf(9); if the row shows 0, the
        // move goes to the top with an empty parent.
        if (!waiting && (!placed || localParent(r, parentGid) != row.parent)) {
            const QString np = row.parent == 0 ? QString() : r.gidOf(row.parent);
            // A parent row this database does not know keeps the entry where the tree has it.
            if (row.parent == 0 || !np.isEmpty()) {
                // The move and its parent op share one stamp, and merge rebuilds the move from
                // that op's stamp.
                Move m{r.clock.next(), row.gid, np};
                moves.push_back(m);
                ops.push_back({m.t, row.gid, kParent, np, false, QString()});
            }
        }
        for (int i = 0; i < 5; ++i) {
            const QString f = QString::fromUtf8(kEntryFields[i]);
            // Only 名称 and 内容 (indices 0 and 1) pass through toTransit; the other three fields are
            // sent as stored.
            const QString v = i < 2 ? r.toTransit(row.values[i], row.id, row.gid) : row.values[i];
            fieldOp(r, ops, seq, row.gid, f, v, false);
        }
    }
    // Cleared only after every dirty row has produced its ops.
    r.sql.exec("DELETE FROM qjb_sync_dirty");
}

// Keys are the type tag, ':' and the name, with the single field 'v'. A missing row becomes null,
// which fieldOp sends only if the key was sent before. Field types join 软件, 色彩 and 提示色 with
// U+001F, so '网页', 255 and 16711680 become '网页\x1f255\x1f16711680'.
void captureKeyed(Replica &r, std::vector<Op> &ops, qint64 seq)
{
    std::vector<std::pair<QString, QString>> keys;
    sqlite3_stmt *st = r.sql.run("SELECT t, name FROM qjb_sync_dirtykv");
    while (r.sql.step(st))
        keys.emplace_back(Sql::text(st, 0), Sql::text(st, 1));
    sqlite3_reset(st);
    for (const auto &[t, name] : keys) {
        // Settings that machineSetting reports are never sent, though their dirty marks are still
        // cleared below.
        if (t == u's' && machineSetting(name))
            continue;
        QString v;
        bool null = true;
        if (t == u's') {
            sqlite3_stmt *q = r.sql.run("SELECT 内容 FROM 设置 WHERE 名称=? LIMIT 1", {name});
            if (r.sql.step(q)) {
                null = false;
                v = Sql::text(q, 0);
            }
            sqlite3_reset(q);
        } else {
            sqlite3_stmt *q = r.sql.run("SELECT 软件, 色彩, 提示色 FROM 项 WHERE 名称=? LIMIT 1", {name});
            if (r.sql.step(q)) {
                null = false;
                v = Sql::text(q, 0) + u'\x1f' + Sql::text(q, 1) + u'\x1f' + Sql::text(q, 2);
            }
            sqlite3_reset(q);
        }
        fieldOp(r, ops, seq, t + u':' + name, QStringLiteral("v"), v, null);
    }
    r.sql.exec("DELETE FROM qjb_sync_dirtykv");
}

} // namespace

std::vector<Op> capture(Replica &r, qint64 seq)
{
    std::vector<Op> ops;
    std::vector<Move> moves;
    captureEntries(r, ops, moves, seq);
    captureKeyed(r, ops, seq);
    // A move the replicated tree skips (it would put a folder under itself through entries not
    // shown here yet) goes back to where the tree has it.
    QSet<QString> moved;
    // The set is taken before the vector moves into applyMoves. place also covers the moved
    // entries because a skipped move leaves the recorded parent unchanged, and only place resets
    // 目录ID to it.
    for (const Move &m : moves)
        moved.insert(m.gid);
    QSet<QString> changed;
    applyMoves(r, std::move(moves), &changed);
    place(r, moved + changed);
    return ops;
}

} // namespace qjbsync
