#include "instance/data_folder_lock.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qjb {

DataFolderLock::DataFolderLock(const QString &dataDir) : dir_(QDir(dataDir).absolutePath()) {}

QString DataFolderLock::lockFile() const { return dir_ + u'/' + kLockFileName; }

DataFolderLock::Result DataFolderLock::take()
{
    lock_ = std::make_unique<QLockFile>(lockFile());
    // Held for the whole run: age alone never makes it stale, only a holder that is gone.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return Taken;
    if (lock_->error() == QLockFile::LockFailedError) {
        QString host, app;
        lock_->getLockInfo(&holderPid_, &host, &app);
        return HeldByOther;
    }
    // Name the cause the system gives for writing in the folder.
    int why = 0;
    if (::access(QFile::encodeName(dir_).constData(), W_OK) != 0)
        why = errno;
    else if (!QFileInfo(dir_).isDir())
        why = ENOTDIR;
    failure_ = why ? causeText(why) : QStringLiteral("无法在此文件夹中创建文件（可能磁盘已满）");
    return CannotWrite;
}

QString causeText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("所在介质只读");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一个同名的文件，不是文件夹");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace qjb
