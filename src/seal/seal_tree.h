#pragma once
// Sealing and opening whole parts of the tree: locking a folder, removing its lock, moving an
// entry across a lock, and the check that no row under a sealed lock holds plain text. The rows
// are read and written as stored (not through a recordset's opening step), in the caller's
// transaction or one of their own.

#include "engine/sealed_rows.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

struct sqlite3;

namespace dao
{
class Database;
}

namespace store
{

struct LockKeys;

// Brings the entry and everything beneath it (deleted ones too) to the sealing its place asks
// for: sealed with the innermost sealed lock's key, or plain where none is over it. Every lock
// whose key is needed must be open in this run. step runs once per entry. Plain text sealed
// leaves nothing of itself in the file (the search index is merged). Throws dao::EngineError: a
// lock not open, a damaged value; the caller's transaction then rolls back.
void resealTree(dao::Database &db, int id, const std::function<void()> &step = {});

// Locks the folder with a new sealed lock and seals everything beneath it, in one transaction
// (nested in the caller's when there is one). The new keys stay in the keyring; the caller
// forgets them when the folder is to count as closed. Throws dao::EngineError.
void sealFolder(dao::Database &db, int id, const QString &password, const std::function<void()> &step = {});
// The same with a lock record made already (its keys in the keyring): an old lock converted.
void sealFolderWith(dao::Database &db, int id, const QString &record, const std::function<void()> &step = {});
// Removes a folder's lock and opens everything beneath it, in one transaction. A sealed lock
// must be open in this run; its keys are forgotten afterwards. Throws dao::EngineError.
void unsealFolder(dao::Database &db, int id, const std::function<void()> &step = {});
// Opens the sealed locks among the given folders (ID to password) whose password is right, so
// that an export reads their rows in the clear. Throws dao::EngineError.
void openGivenLocks(dao::Database &db, const QHash<int, QString> &passwords);
// Moves an entry into another folder and re-seals it there, in the caller's transaction.
void moveEntry(dao::Database &db, int id, int targetFolderId);
// The same for several entries, the search index merged once for all of them.
void moveEntries(dao::Database &db, const QList<int> &ids, int targetFolderId);

// The number of entries beneath a folder at any depth, deleted ones included (what locking it
// seals). Throws dao::EngineError.
int entriesBeneath(dao::Database &db, int id);

// Seals the folder in another copy of this database (a backup: the same IDs) with the lock
// record and the keys it has here: the same sealing as sealFolderWith, then the check below for
// the folder's rows. False when there was nothing to do: the folder is sealed there already, by
// this lock or an earlier one, or lies under another lock. The keyring is left as it was.
// Throws dao::EngineError: the folder is not there, the check fails, the engine fails.
bool sealFolderInCopy(dao::Database &copy, int id, const QString &record, const LockKeys &keys);

// Rows that break the sealing, found without any key.
struct SealFinding {
    int id = 0;
    QString column;
    QString problem;
};
QList<SealFinding> checkSealing(dao::Database &db);

inline const QString kSealLockedText = QStringLiteral("此文件夹受密码保护，必需输入密码。");
inline const QString kSealDamagedText = QStringLiteral("有卡片的加密内容已损坏，无法解密：");

} // namespace store
