#pragma once
// Which entries the resource list shows and where the user is: plain functions over the store.

#include <QList>
#include <QString>

namespace dao {
struct EngineError;
}

#include <functional>
#include <optional>

struct ListEntry {
    int id = 0;
    QString name;
    int icon = 0; // 0 folder, 1 locked folder, 2 and more a file

    bool isFolder() const { return icon < 2; }
    bool operator==(const ListEntry &) const = default;
};

// Folders first, then files, each group in the order the rows came.
QList<ListEntry> foldersFirst(const QList<ListEntry> &rows);
// The entry a listing selects: the first file, else the first entry; -1 for an empty list.
int firstSelection(const QList<ListEntry> &entries);
QList<int> idsOf(const QList<ListEntry> &entries);

// A folder's entries not deleted, newest first, folders first. Throws dao::EngineError.
QList<ListEntry> 加载文件表条目(int folderId);
// "A\B\C\" for folder C in B in top-level A; empty at the top level. A walk that meets a
// missing row or comes round to a folder it has seen stops there.
QString 路径文本(int folderId);
// The folder holding a record; nothing for a missing row (the top level has none).
std::optional<int> 所在目录(int id);
// Whether `folderId` is `target` itself or one of the folders above it.
bool isSelfOrAncestor(int folderId, int target);

// The positions in `ids` of the entries that lie beneath folderId, at any depth. Each folder on
// the way up is read once. Throws dao::EngineError.
QList<int> positionsBeneath(int folderId, const QList<int> &ids);

// A path typed into the path box, followed from the top level: folder names between "\" or
// "/", blanks around them ignored, an empty path the top level.
struct PathLookup {
    int folder = -1;  // where the path leads; -1 when it leads nowhere
    QString missing;  // the first name not found
    QString within;   // the path of the folder it was looked for in ("" the top level)
    bool refused = false; // a lock on the way stayed closed
};
// mayEnter(id) is asked before a folder's entries are looked at (the lock rule); false stops
// the walk. Throws dao::EngineError.
PathLookup folderAtPath(const QString &path, const std::function<bool(int folderId)> &mayEnter);
// What the user is told when a typed path leads nowhere.
QString pathNotFoundMessage(const PathLookup &lookup);

// Tells the user that a step on the database failed, with the engine's reason.
void showStoreError(const QString &what, const dao::EngineError &e);

// Shown for an entry whose sealed name does not open.
inline const QString kSealedNameText = QStringLiteral("（已损坏，无法解密）");
