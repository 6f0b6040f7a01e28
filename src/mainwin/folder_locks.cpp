#include "mainwin/folder_locks.h"

#include "mainwin/folder_listing.h"
#include "platform/ui.h"
#include "store/dao_database.h"
#include "store/folder_lock.h"
#include "store/locked_path.h"

bool askLockedFolder(const store::LockedFolder &folder)
{
    const QString expected = 文件夹密码期望值(folder.stored);
    return qjb::ui().passwordPrompt(kLockedFolderTitle, folder.name, expected) == expected;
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
        if (!askLockedFolder(f))
            return false;
        open_.insert(f.id);
    }
    return true;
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
