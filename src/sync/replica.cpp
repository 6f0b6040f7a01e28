/*
 * Implements Replica's bookkeeping over the sync tables. idOf and gidOf translate between local
 * row IDs and global IDs through qjb_sync_entries. materialize makes a placeholder row when an ID
 * arrives before its entry. toTransit and toLocal rewrite the lock reference inside sealed values
 * and lock records, so that in transit it names a global ID and locally it names a row. loadSeen
 * fills the per-device read positions from qjb_sync_seen. storeVector and saw keep and consult
 * each segment's seen vector, which is cached in vectors_ after its first read from the database.
 */
#include "sync/replica.h"

#include "crypto/seal.h"
#include "engine/engine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace qjbsync
{

// The five columns of 晴笺簿 whose values travel as fields. materialize reads them in this order and
// files each value under its column name.
const char *const kEntryFields[5] = {"名称", "内容", "图标", "删除", "修改日期"};

qint64 Replica::idOf(const QString &gid)
{
    // An empty gid matches no entry, so the query is skipped. A gid with no row also gives 0,
    // because the invalid QVariant that one returns converts to 0.
    if (gid.isEmpty())
        return 0;
    return sql.one("SELECT id FROM qjb_sync_entries WHERE gid=?", {gid}).toLongLong();
}

QString Replica::gidOf(qint64 id)
{
    return sql.one("SELECT gid FROM qjb_sync_entries WHERE id=?", {id}).toString();
}

QString Replica::newGid()
{
    quint64 r[2];
    // Two 64-bit values from the system generator, each written as 16 zero-padded hex digits, make
    // a 32-character ID.
    QRandomGenerator::system()->fillRange(r, 2);
    return QStringLiteral("%1%2").arg(r[0], 16, 16, QLatin1Char('0')).arg(r[1], 16, 16, QLatin1Char('0'));
}

qint64 Replica::materialize(const QString &gid, int icon)
{
    // The row starts at 目录ID 0 with single-space 名称 and 内容. Its ID is only known after the insert,
    // so 子目录ID is set to that ID in a second statement.
    sql.exec("INSERT INTO 晴笺簿 (目录ID, 名称, 内容, 图标, 删除, 修改日期) VALUES (0, ' ', ' ', ?, 0, ?)",
             {icon, dao::dateToStorage(dao::nowLocal())});
    const qint64 id = sql.lastId();
    sql.exec("UPDATE 晴笺簿 SET 子目录ID=? WHERE ID=?", {id, id});
    // On a conflict only id is rebound, so an existing entry keeps its parent and gone. A new
    // entry starts with a NULL parent and gone 0.
    sql.exec("INSERT INTO qjb_sync_entries(gid, id, parent, gone) VALUES (?, ?, NULL, 0) "
             "ON CONFLICT(gid) DO UPDATE SET id=excluded.id",
             {gid, id});
    sqlite3_stmt *st = sql.run("SELECT 名称, 内容, 图标, 删除, 修改日期 FROM 晴笺簿 WHERE ID=?", {id});
    sql.step(st);
    QStringList values;
    for (int i = 0; i < 5; ++i)
        values << Sql::text(st, i);
    sqlite3_reset(st);
    // Each field gets the new row's value with an empty stamp. INSERT OR IGNORE leaves alone any
    // field already recorded for this gid.
    for (int i = 0; i < 5; ++i)
        sql.exec("INSERT OR IGNORE INTO qjb_sync_fields VALUES (?, ?, ?, '', 0)",
                 {gid, QString::fromUtf8(kEntryFields[i]), values[i]});
    materialized.insert(gid);
    return id;
}

QString Replica::toTransit(const QString &value, qint64 rowId, const QString &rowGid)
{
    // The sealed value names its lock by local row ID. That ID is replaced with 'G' plus the
    // lock's global ID. An empty rebind result sends the value unchanged.
    if (store::seal::isSealed(value)) {
        const int lock = store::seal::sealedLockName(value).toInt();
        const QString out = store::seal::rebindSealed(value, rowId, u'G' + gidOf(lock));
        return out.isEmpty() ? value : out;
    }
    // A lock record is bound to the row that holds it, so it travels bound to 'G' plus that row's
    // global ID.
    if (store::seal::isLockRecord(value)) {
        const QString out = store::seal::rebindLock(value, u'G' + rowGid);
        return out.isEmpty() ? value : out;
    }
    return value;
}

QString Replica::toLocal(const QString &value, qint64 rowId)
{
    if (store::seal::isSealed(value)) {
        const QString name = store::seal::sealedLockName(value);
        // A lock name without the 'G' prefix is not in transit form and is kept as it is.
        if (!name.startsWith(u'G'))
            return value;
        const QString gid = name.mid(1);
        qint64 lock = idOf(gid);
        // A lock that is not here gets a placeholder row with icon 1, unless it is marked gone. A
        // gid with no entries row reads as gone 0 and is also materialized.
        if (lock == 0 && !gid.isEmpty() &&
            sql.one("SELECT gone FROM qjb_sync_entries WHERE gid=?", {gid}).toLongLong() == 0)
            lock = materialize(gid, 1);
        const QString out = store::seal::rebindSealed(value, 0, QString::number(lock));
        return out.isEmpty() ? value : out;
    }
    if (store::seal::isLockRecord(value) && store::seal::lockRecordName(value).startsWith(u'G')) {
        // A lock record in transit form is bound back to the local row it arrived on.
        const QString out = store::seal::rebindLock(value, QString::number(rowId));
        return out.isEmpty() ? value : out;
    }
    return value;
}

void Replica::loadSeen()
{
    sqlite3_stmt *st = sql.run("SELECT device, seq, stamp FROM qjb_sync_seen");
    while (sql.step(st)) {
        const QString d = Sql::text(st, 0);
        seenSeq.insert(d, sqlite3_column_int64(st, 1));
        seenStamp.insert(d, Sql::text(st, 2));
    }
    sqlite3_reset(st);
}

void Replica::storeVector(const QString &dev, qint64 seq, const QHash<QString, QString> &vec)
{
    QJsonObject o;
    for (auto it = vec.begin(); it != vec.end(); ++it)
        o.insert(it.key(), it.value());
    sql.exec("INSERT OR REPLACE INTO qjb_sync_vectors VALUES (?, ?, ?)",
             {dev, seq, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))});
    // The cache key 'device/seq' is the same one saw builds, so saw finds this vector without a
    // query.
    vectors_.insert(dev + u'/' + QString::number(seq), vec);
}

bool Replica::saw(const QString &later, qint64 laterSeq, const QString &earlier)
{
    const QString dl = stampDevice(later), de = stampDevice(earlier);
    // Two stamps from the same device are ordered by plain string comparison.
    if (dl == de)
        return earlier <= later;
    const QString key = dl + u'/' + QString::number(laterSeq);
    auto it = vectors_.find(key);
    if (it == vectors_.end()) {
        QHash<QString, QString> vec;
        // A missing row or bad JSON gives an empty vector. Then value(de) is empty and the test
        // below fails for any non-empty earlier stamp.
        const QJsonObject o =
            QJsonDocument::fromJson(sql.one("SELECT vec FROM qjb_sync_vectors WHERE device=? AND seq=?", {dl, laterSeq})
                                        .toString()
                                        .toUtf8())
                .object();
        for (auto j = o.begin(); j != o.end(); ++j)
            vec.insert(j.key(), j.value().toString());
        it = vectors_.insert(key, vec);
    }
    // The author saw `earlier` when the newest stamp it had read from that device compares at or
    // past it.
    return it->value(de) >= earlier;
}

} // namespace qjbsync
