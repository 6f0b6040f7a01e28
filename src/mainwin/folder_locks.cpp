#include "mainwin/folder_locks.h"

#include "mainwin/folder_listing.h"
#include "platform/ui.h"
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "seal/locked_path.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"

#include <algorithm>

namespace
{

QString lockedFolderName(const store::LockedFolder &folder)
{
    // Asked outermost first, a name is read once the locks over it are open; one still sealed
    // did not open with its lock's key.
    return store::seal::isSealed(folder.name) ? kSealedNameText : folder.name;
}

} // namespace

bool askLockedFolder(const store::LockedFolder &folder)
{
    const QString expected = 文件夹密码期望值(folder.stored);
    return qjb::ui().passwordPrompt(kLockedFolderTitle, lockedFolderName(folder), expected) == expected;
}

bool FolderLocks::open(int id, Reach reach)
{
    for (;;) {
        QList<store::LockedFolder> over;
        try {
            // Read again after each opened lock: the names beneath it are readable now.
            over = store::lockedFoldersOver(DAO数据库::db(), id, reach == Reach::Contents);
        } catch (const dao::EngineError &e) {
            showStoreError(QStringLiteral("无法读文件夹！"), e);
            return false;
        }
        auto closed = std::find_if(over.crbegin(), over.crend(),
                                   [this](const store::LockedFolder &f) { return !open_.contains(f.id); });
        if (closed == over.crend())
            return true;
        if (!askLockedFolder(*closed) || !keysReady(*closed))
            return false;
        open_.insert(closed->id);
    }
}

bool FolderLocks::keysReady(const store::LockedFolder &f)
{
    if (store::seal::isLockRecord(f.stored))
        return store::seal::lockRecordFolder(f.stored) == f.id && store::Keyring::instance().has(f.id);
    // A lock from before sealing: the right password turns it into a sealed one now.
    const QString record = store::seal::takeConvertedRecord(文件夹密码期望值(f.stored), f.id);
    if (record.isEmpty())
        return true;
    try {
        store::sealFolderWith(DAO数据库::db(), f.id, record);
    } catch (const dao::EngineError &) {
        // Rolled back whole (a file opened read-only, a full disk): the folder opens as it is
        // and is turned into a sealed one on a later right password.
        store::Keyring::instance().forget(f.id);
    }
    return true;
}

void FolderLocks::forget(int folderId)
{
    open_.remove(folderId);
    store::Keyring::instance().forget(folderId);
}

void FolderLocks::forgetAll()
{
    open_.clear();
    store::Keyring::instance().clear();
}

bool FolderLocks::closedOver(int id, Reach reach) const
{
    try {
        for (const store::LockedFolder &f : store::lockedFoldersOver(DAO数据库::db(), id, reach == Reach::Contents)) {
            if (!open_.contains(f.id))
                return true;
        }
        return false;
    } catch (const dao::EngineError &) {
        return true;
    }
}
