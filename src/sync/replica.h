#pragma once
// One database's side of the sync: its device, clock, the mapping between local row IDs and
// global IDs, and the form values take in transit (sealed values name their lock by global ID).

#include "sync/clock.h"
#include "sync/segment.h"
#include "sync/sync_tables.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace qjbsync
{

// Entry fields that travel, by column name; 目录ID travels as the move "p".
extern const char *const kEntryFields[5];
inline const QString kParent = QStringLiteral("p");
inline const QString kGone = QStringLiteral("x");

class Replica
{
  public:
    Replica(sqlite3 *db, const QString &device, const QString &lastStamp) : sql(db), device(device), clock(device, lastStamp) {}

    Sql sql;
    QString device;
    Clock clock;
    // What this database has read of each other device: last segment and newest stamp.
    QHash<QString, qint64> seenSeq;
    QHash<QString, QString> seenStamp;

    // 0 when the entry is not here (not yet arrived, or removed for good).
    qint64 idOf(const QString &gid);
    QString gidOf(qint64 id);
    QString newGid();
    // Makes a local row for an entry known only by its ID so far: blank, at the top level, its
    // fields stamped below any real change so the first one that arrives wins.
    qint64 materialize(const QString &gid, int icon);
    QSet<QString> materialized;
    // A value this exchange sent or merged became sealed: plain text of it may still be in this
    // device's older segments, which are then folded into a snapshot at once.
    bool sealedSince = false;

    // A column's stored value as it travels, and back.
    QString toTransit(const QString &value, qint64 rowId, const QString &rowGid);
    QString toLocal(const QString &value, qint64 rowId);

    void loadSeen();
    QHash<QString, QString> seenVector() const { return seenStamp; }
    void storeVector(const QString &dev, qint64 seq, const QHash<QString, QString> &vec);
    // Whether the author of the change stamped `later` (carried by segment laterSeq) had seen the
    // change stamped `earlier`.
    bool saw(const QString &later, qint64 laterSeq, const QString &earlier);

  private:
    QHash<QString, QHash<QString, QString>> vectors_;
};

} // namespace qjbsync
