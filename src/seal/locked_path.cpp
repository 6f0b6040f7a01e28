/*
 * Finds the locked folders (图标 1) above an entry in 晴笺簿. lockedFoldersOver follows 目录ID upward
 * with one read per row. FolderChains reads every folder once and walks its map, falling back to
 * the read-per-row walk when the map lacks a row. Both walks stop at an ID of 0 or less, or at an
 * ID met before, and list the locked folders nearest first.
 */
#include "seal/locked_path.h"

#include "engine/engine.h"

#include <QSet>

namespace store
{

QList<LockedFolder> lockedFoldersOver(dao::Database &db, int id, bool includeSelf)
{
    QList<LockedFolder> out;
    QSet<int> seen;
    // The first row read is the entry itself; it counts only with includeSelf.
    bool self = true;
    while (id > 0 && !seen.contains(id)) {
        seen.insert(id);
        dao::Recordset rs =
            db.OpenRecordset(QStringLiteral("select 名称,目录ID,图标,内容 from 晴笺簿 where ID=?"), {id});
        if (rs.Eof())
            break;
        if (rs.Fields(QStringLiteral("图标")).Value().toInt() == 1 && (!self || includeSelf))
            out.append({id, rs.Fields(QStringLiteral("名称")).Value().toString(),
                        rs.Fields(QStringLiteral("内容")).Value().toString()});
        self = false;
        // The next row up; 0 or less ends the walk.
        id = rs.Fields(QStringLiteral("目录ID")).Value().toInt();
    }
    return out;
}

FolderChains::FolderChains(dao::Database &db) : db_(db)
{
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("select ID,目录ID,图标,case when 图标=1 then 内容 end as 锁 from 晴笺簿 where 图标<2"));
    while (!rs.Eof()) {
        const bool locked = rs.Fields(QStringLiteral("图标")).Value().toInt() == 1;
        folders_.insert(rs.Fields(QStringLiteral("ID")).Value().toInt(),
                        {rs.Fields(QStringLiteral("目录ID")).Value().toInt(), locked,
                         locked ? rs.Fields(QStringLiteral("锁")).Value().toString() : QString()});
        rs.MoveNext();
    }
}

QList<LockedFolder> FolderChains::lockedOver(int entry, int parent) const
{
    QList<LockedFolder> out;
    // The entry is seeded as seen, so a chain that comes back to it stops there, just as the
    // read-per-row walk stops on meeting it again.
    QSet<int> seen{entry};
    int id = parent;
    while (id > 0 && !seen.contains(id)) {
        seen.insert(id);
        const auto f = folders_.constFind(id);
        if (f == folders_.constEnd())
            return lockedFoldersOver(db_, entry, false); // a missing row or a card as a parent: walk the file
        if (f->locked)
            out.append({id, QString(), f->stored});
        // The walk goes on from this folder's own 目录ID.
        id = f->parent;
    }
    return out;
}

} // namespace store
