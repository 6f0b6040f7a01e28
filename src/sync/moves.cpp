/*
 * Keeps parents as a replicated move log in qjb_sync_moves, where each move carries its stamp,
 * target and the parent it replaced. applyMoves undoes logged moves stamped after the earliest new
 * one, then replays old and new moves in stamp order, skipping any that would put an entry under
 * itself. Devices holding the same moves therefore end on the same tree. qjb_sync_entries stores a
 * parent as NULL (not placed), empty text (top) or a gid. place copies recorded parents into
 * 晴笺簿.目录ID.
 */
#include "sync/moves.h"

#include <algorithm>

namespace qjbsync
{

namespace
{
// In memory the top level is "/"; an entry not placed yet has no key.
const QString kTop = QStringLiteral("/");

struct Logged {
    QString t, gid, np;
    QString old; // empty: not placed before
    bool applied = false;
    bool fresh = false;
};

// NULL becomes empty (not placed), '' becomes '/', and anything else stays a gid; toDb maps the
// other way.
QString fromDb(sqlite3_stmt *st, int col)
{
    return Sql::isNull(st, col) ? QString() : Sql::text(st, col).isEmpty() ? kTop : Sql::text(st, col);
}

QVariant toDb(const QString &p)
{
    return p.isEmpty() ? QVariant() : p == kTop ? QVariant(QStringLiteral("")) : QVariant(p);
}

// Whether `a` is `n` or above it.
bool isAncestor(const QHash<QString, QString> &parent, const QString &a, QString n)
{
    // The guard bounds the walk at the map's size plus one, so a cycle cannot loop forever.
    for (qsizetype guard = 0; guard <= parent.size() + 1; ++guard) {
        if (n == a)
            return true;
        if (n == kTop)
            return false;
        auto it = parent.find(n);
        if (it == parent.end())
            return false;
        n = *it;
    }
    return true; // a loop, which the log never makes: treat as unsafe
}
} // namespace

qint64 localParent(Replica &r, const QString &parentGid)
{
    // An empty gid means the top, which is local 0.
    return parentGid.isEmpty() ? 0 : r.idOf(parentGid);
}

void place(Replica &r, const QSet<QString> &gids)
{
    for (const QString &g : gids) {
        sqlite3_stmt *st = r.sql.run("SELECT id, parent FROM qjb_sync_entries WHERE gid=? AND id IS NOT NULL", {g});
        if (!r.sql.step(st)) {
            sqlite3_reset(st);
            continue;
        }
        const qint64 id = sqlite3_column_int64(st, 0);
        const QString parent = Sql::text(st, 1);
        sqlite3_reset(st);
        const qint64 local = localParent(r, parent);
        // IS NOT counts NULL as a value, so a NULL 目录ID is updated and only an equal one is
        // skipped.
        r.sql.exec("UPDATE 晴笺簿 SET 目录ID=? WHERE ID=? AND 目录ID IS NOT ?", {local, id, local});
    }
}

int applyMoves(Replica &r, std::vector<Move> moves, QSet<QString> *changed)
{
    std::vector<Logged> todo;
    for (Move &m : moves) {
        // A move whose stamp is logged already is dropped, so a replayed segment changes nothing.
        if (r.sql.one("SELECT 1 FROM qjb_sync_moves WHERE t=?", {m.t}).isValid())
            continue;
        todo.push_back({m.t, m.gid, m.parent.isEmpty() ? kTop : m.parent, QString(), false, true});
    }
    if (todo.empty())
        return 0;
    std::sort(todo.begin(), todo.end(), [](const Logged &a, const Logged &b) { return a.t < b.t; });
    // After the sort, equal stamps within the batch are adjacent, so unique keeps one of each.
    todo.erase(std::unique(todo.begin(), todo.end(), [](const Logged &a, const Logged &b) { return a.t == b.t; }),
               todo.end());

    QHash<QString, QString> parent;
    sqlite3_stmt *st = r.sql.run("SELECT gid, parent FROM qjb_sync_entries WHERE parent IS NOT NULL");
    while (r.sql.step(st))
        parent.insert(Sql::text(st, 0), fromDb(st, 1));
    sqlite3_reset(st);
    const QHash<QString, QString> before = parent;

    // Undo the moves stamped after the earliest new one, newest first.
    std::vector<Logged> redo;
    st = r.sql.run("SELECT t, gid, np, op, applied FROM qjb_sync_moves WHERE t>? ORDER BY t DESC", {todo.front().t});
    while (r.sql.step(st)) {
        Logged l{Sql::text(st, 0), Sql::text(st, 1), fromDb(st, 2), fromDb(st, 3), sqlite3_column_int(st, 4) != 0, false};
        // Only applied moves changed the map. Restoring each one's old parent, newest first, rolls
        // the map back to before the earliest new stamp.
        if (l.applied) {
            if (l.old.isEmpty())
                parent.remove(l.gid);
            else
                parent.insert(l.gid, l.old);
        }
        redo.push_back(std::move(l));
    }
    sqlite3_reset(st);
    redo.insert(redo.end(), todo.begin(), todo.end());
    std::sort(redo.begin(), redo.end(), [](const Logged &a, const Logged &b) { return a.t < b.t; });

    int skipped = 0;
    for (Logged &l : redo) {
        l.old = parent.value(l.gid);
        // Example: A is under B, and a move puts B under A. The walk from A reaches B, so the move
        // is logged as not applied.
        l.applied = !isAncestor(parent, l.gid, l.np);
        if (l.applied)
            parent.insert(l.gid, l.np);
        else if (l.fresh)
            ++skipped;
        r.sql.exec("INSERT OR REPLACE INTO qjb_sync_moves VALUES (?, ?, ?, ?, ?)",
                   {l.t, l.gid, toDb(l.np), toDb(l.old), l.applied ? 1 : 0});
    }
    QSet<QString> touched;
    for (const Logged &l : redo)
        touched.insert(l.gid);
    for (const QString &gid : touched) {
        // Only entries whose final parent differs from the start are written back and reported.
        const QString now = parent.value(gid), was = before.value(gid);
        if (now == was)
            continue;
        // A move of an entry nothing else has made known yet: it is placed once it arrives.
        r.sql.exec("INSERT INTO qjb_sync_entries(gid, id, parent, gone) VALUES (?, NULL, ?, 0) "
                   "ON CONFLICT(gid) DO UPDATE SET parent=excluded.parent",
                   {gid, toDb(now)});
        changed->insert(gid);
    }
    return skipped;
}

} // namespace qjbsync
