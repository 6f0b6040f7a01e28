#pragma once
// Which locked folders stand over an entry. The window's lock rule and the tool's read-only
// commands both walk the folder chain through here, so they cannot disagree.

#include <QHash>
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

// Every folder's parent and lock, read in one pass, so that the locks over many entries (a
// search's hits) are decided without a read per entry. A snapshot: read it again after writes.
class FolderChains
{
  public:
    // Throws dao::EngineError.
    explicit FolderChains(dao::Database &db);
    // What lockedFoldersOver(db, entry, false) gives, names left empty, for an entry whose
    // folder (目录ID) is `parent`. Throws dao::EngineError.
    QList<LockedFolder> lockedOver(int entry, int parent) const;

  private:
    struct Folder {
        int parent = 0;
        bool locked = false;
        QString stored;
    };
    dao::Database &db_;
    QHash<int, Folder> folders_;
};

} // namespace store
