#include "mainwin/folder_locks.h"

#include "mainwin/folder_listing.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "seal/locked_path.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"
#include "store/backup.h"
#include "store/backup_rewrite.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <memory>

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
    // No password opens a damaged lock, and one planted to ask for too much work would freeze
    // the window at every try: it is named instead of asked for.
    if (文件夹锁已损坏(folder.stored, folder.id)) {
        qjb::MsgBox(文件夹锁损坏说明(folder.id, folder.name), qjb::vbExclamation);
        return false;
    }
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
        // Its backups held it in the clear as well, under the old lock.
        backups.start(f.id, store::seal::isSealed(f.name) ? QString() : f.name);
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

BackupSeals::~BackupSeals()
{
    waiting_.clear();
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
}

void BackupSeals::start(int folderId, const QString &folderName)
{
    if (!DAO数据库::已打开())
        return;
    Job j;
    j.folderId = folderId;
    j.folderName = folderName;
    j.keys = store::Keyring::instance().copyOf(folderId);
    try {
        j.lockRecord = DAO数据库::读取数据库记录(QStringLiteral("晴笺簿"), QStringLiteral("ID=?"),
                                                 QStringLiteral("内容"), {folderId});
    } catch (const dao::EngineError &) {
        return; // the lock itself was told already
    }
    if (!j.keys || store::seal::lockRecordFolder(j.lockRecord) != folderId)
        return;
    j.databasePath = DAO数据库::当前路径();
    j.backupFolder = backup::configuredFolder(QFileInfo(j.databasePath).absolutePath() + u'/');
    j.password = qjb::databasePassword();
    waiting_.append(j);
    if (!worker_)
        next();
}

void BackupSeals::next()
{
    const Job j = waiting_.takeFirst();
    auto report = std::make_shared<backup::RewriteReport>();
    // Its own connections to the backups and its own keyring, handed copies of the lock's keys.
    worker_ = QThread::create([j, report] {
        *report = backup::rewriteEach(j.backupFolder, j.databasePath, j.password, [&j](dao::Database &copy) {
            return store::sealFolderInCopy(copy, j.folderId, j.lockRecord, *j.keys);
        });
        store::Keyring::instance().clear();
    });
    connect(
        worker_, &QThread::finished, this,
        [this, report, name = j.folderName] {
            worker_->wait();
            delete worker_;
            worker_ = nullptr;
            int flags = 0;
            if (const QString text = message(name, *report, &flags); !text.isEmpty())
                qjb::MsgBox(text, flags);
            // Another lock may have started one while the message was up.
            if (worker_)
                return;
            if (!waiting_.isEmpty())
                next();
            else
                emit idle();
        },
        Qt::QueuedConnection);
    worker_->start(QThread::LowPriority);
}

QString BackupSeals::message(const QString &folderName, const backup::RewriteReport &report, int *flags)
{
    if (report.rewritten.isEmpty() && report.failed.isEmpty())
        return QString();
    const QString folder =
        folderName.isEmpty() ? QStringLiteral("此文件夹") : QStringLiteral("文件夹“%1”").arg(folderName);
    QString text;
    if (!report.rewritten.isEmpty())
        text = QStringLiteral("%1在加锁前的 %2 个备份中也已加密。").arg(folder).arg(report.rewritten.size());
    *flags = qjb::vbInformation;
    if (report.failed.isEmpty())
        return text;
    *flags = qjb::vbExclamation;
    if (!text.isEmpty())
        text += qjb::CRLF + qjb::CRLF;
    text += QStringLiteral("以下备份无法加密，仍保持原样，其中可能还有%1的明文；不再需要时请删除：").arg(folder);
    for (const backup::RewriteFailure &f : report.failed)
        text += qjb::CRLF + qjb::CRLF + QDir::toNativeSeparators(f.path) + qjb::CRLF + f.why;
    return text;
}
