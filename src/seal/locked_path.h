#pragma once
// Which locked folders stand over an entry. The window's lock rule and the tool's read-only
// commands both walk the folder chain through here, so they cannot disagree.

#include <QList>
#include <QString>

namespace dao
{
class Database;
}

namespace store
{

struct LockedFolder {
    int id = 0;
    QString name;
    QString stored; // the folder's 内容: its lock as stored
};

// The locked folders (图标 1) an entry lies under, nearest first. With `includeSelf`, a locked
// folder also stands over itself (its own entries). The walk ends at the top level, at a
// missing row, or where it comes round to a folder it has already met. Throws dao::EngineError.
QList<LockedFolder> lockedFoldersOver(dao::Database &db, int id, bool includeSelf);

} // namespace store
