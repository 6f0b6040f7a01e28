/*
 * Decides at start-up whether this run may work in the data folder. For an installed program it
 * makes the folder, then takes the folder lock, and only with the lock held copies the template
 * into place and checks that the database can be written. The result is a StartCheck that hands
 * over to the run holding the lock, refuses with a message naming the path and cause, or goes
 * ahead, possibly read-only.
 */
#include "app/data_folder.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qjb {

namespace {

const QString kFolderProblem = QStringLiteral("晴笺簿不能在下面的文件夹中保存数据：");

// The message is the heading, the path in native separators and the cause, with a blank line
// between each.
StartCheck refuse(const QString &what, const QString &path, const QString &cause)
{
    return {StartCheck::Refuse, what + QStringLiteral("\r\n\r\n") + QDir::toNativeSeparators(path) +
                                    QStringLiteral("\r\n\r\n原因：") + cause};
}

// Makes each missing folder of the path, the last one private to the user.
int makeFolder(const QString &dir)
{
    // Missing parents are made first by recursion up to the first existing folder; a folder that
    // already exists counts as success because EEXIST is ignored.
    const QString parent = QFileInfo(QDir::cleanPath(dir)).absolutePath();
    if (!QFileInfo(parent).isDir()) {
        if (int e = makeFolder(parent))
            return e;
    }
    if (::mkdir(QFile::encodeName(QDir::cleanPath(dir)).constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

} // namespace

StartCheck prepareDataFolder(const QString &dataDir, bool installed, const QString &templ, DataFolderLock &lock)
{
    if (installed && !QFileInfo(dataDir).isDir()) {
        if (int e = makeFolder(dataDir))
            return refuse(kFolderProblem, dataDir, causeText(e));
    }
    switch (lock.take()) {
    case DataFolderLock::HeldByOther:
        return {StartCheck::HandOver, {}};
    case DataFolderLock::CannotWrite:
        return refuse(kFolderProblem, dataDir, lock.failure());
    case DataFolderLock::Taken:
        break;
    }

    const QString database = QDir(dataDir).filePath(kDatabaseFile);
    const QFileInfo db(database);
    if (installed && !db.exists() && !db.isSymLink() && QFileInfo(templ).isFile()) {
        // Written under a temporary name, so that a failed copy leaves no half database.
        const QString part = database + QStringLiteral(".part");
        QFile::remove(part);
        if (!QFile::copy(templ, part)) {
            // A failed copy is reported as a full disk only when free space is below the
            // template's size; any other failure is reported as denied access.
            const bool full = QStorageInfo(dataDir).bytesAvailable() < QFileInfo(templ).size();
            QFile::remove(part);
            return refuse(QStringLiteral("晴笺簿不能建立数据文件："), database,
                          full ? causeText(ENOSPC) : causeText(EACCES));
        }
        QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!QFile::rename(part, database)) {
            QFile::remove(part);
            return refuse(QStringLiteral("晴笺簿不能建立数据文件："), database, causeText(EACCES));
        }
    }
    // errno from the write check is kept before the read check overwrites it, so a readable but
    // unwritable database goes ahead read-only with the write failure as its cause.
    if (db.exists() && ::access(QFile::encodeName(database).constData(), W_OK) != 0) {
        const int e = errno;
        if (::access(QFile::encodeName(database).constData(), R_OK) != 0)
            return refuse(QStringLiteral("晴笺簿不能读取数据文件："), database, causeText(errno));
        StartCheck c = refuse(QStringLiteral("数据文件不能写入：") , database, causeText(e));
        c.outcome = StartCheck::Go;
        c.readOnly = true;
        c.message += QStringLiteral("\r\n\r\n晴笺簿以只读方式打开它：可以查看和搜索，所做的修改不能保存。");
        return c;
    }
    return {StartCheck::Go, {}};
}

} // namespace qjb
