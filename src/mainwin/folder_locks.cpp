#include "mainwin/folder_locks.h"

#include "mainwin/folder_listing.h"
#include "platform/ui.h"
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "seal/locked_path.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"

bool askLockedFolder(const store::LockedFolder &folder)
{
    // No password opens a damaged lock, and one planted to ask for too much work would freeze
    // the window at every try: it is named instead of asked for.
    if (文件夹锁已损坏(folder.stored, folder.id)) {
        qjb::MsgBox(文件夹锁损坏说明(folder.id, folder.name), qjb::vbExclamation);
        return false;
    }
    const QString expected = 文件夹密码期望值(folder.stored);
    // The name of a lock nested in another is sealed by the outer one while that is closed.
    const QString name = store::seal::isSealed(folder.name) ? QString() : folder.name;
    return qjb::ui().passwordPrompt(kLockedFolderTitle, name, expected) == expected;
}

bool FolderLocks::open(int id, Reach reach)
{
    QList<store::LockedFolder> over;
    try {
        over = store::lockedFoldersOver(DAO数据库::db(), id, reach == Reach::Contents);
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("无法读文件夹！"), e);
        return false;
    }
    for (const store::LockedFolder &f : over) {
        if (open_.contains(f.id))
            continue;
        if (!askLockedFolder(f) || !keysReady(f))
            return false;
        open_.insert(f.id);
    }
    return true;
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
