/*
 * Hidden part files and locks for backup runs. PartFile::create makes the file with O_EXCL and
 * takes a non-blocking flock on it at once; removeIfLeft treats a part file as a killed run's
 * leftover only when that flock can be taken. stillNamed makes sure a path still names the file
 * that was locked before anything is unlinked or kept. RunHold combines the process-wide runGuard
 * mutex with a blocking flock on the backup folder.
 */
#include "store/backup_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup::files
{

namespace
{

const QString kJournal = QStringLiteral("-journal");

// The path still names the file open as fd: not removed or replaced meanwhile.
bool stillNamed(int fd, const QString &path)
{
    // lstat, so a symbolic link at the path never matches the open file.
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(native(path).constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Removes a part file that no live run holds, with its journal. False when one holds it.
bool removeIfLeft(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // A file that is already gone counts as removed; any other open failure means it is not.
    if (fd < 0)
        return errno == ENOENT;
    // A granted flock means no live run holds the file; if the path was replaced meanwhile,
    // nothing is unlinked, but the result is still true.
    bool left = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (left && stillNamed(fd, path)) {
        ::unlink(native(path).constData());
        ::unlink(native(path + kJournal).constData());
    }
    ::close(fd);
    return left;
}

} // namespace

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool PartFile::create(const QString &path, QString *why)
{
    close();
    // Up to three tries, each after a leftover was removed or a freshly made file was taken away
    // before it could be locked.
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd_ = ::open(native(path).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            if (errno == EEXIST && removeIfLeft(path))
                continue;
            *why = errno == EEXIST ? QStringLiteral("另一个程序正在写“%1”。").arg(QDir::toNativeSeparators(path))
                                   : QStringLiteral("无法写入“%1”：%2").arg(QDir::toNativeSeparators(path), systemError());
            return false;
        }
        // Another run may have taken it for a leftover between the two steps: made anew then.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd_, path))
            return true;
        close();
    }
    *why = QStringLiteral("另一个程序正在写“%1”。").arg(QDir::toNativeSeparators(path));
    return false;
}

void PartFile::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void removeLeftovers(const QString &folder, const QString &databasePath)
{
    // Matches backup part files ".name-stamp[-N].TX5.part", sealing part files ending
    // ".TX5.seal.part", and either one with "-journal" added; group 1 is the journal suffix.
    const QRegularExpression own(
        QStringLiteral("^\\.%1-\\d{8}-\\d{6}(?:-\\d+)?\\.TX5(?:\\.seal)?\\.part(%2)?$")
            .arg(QRegularExpression::escape(QFileInfo(databasePath).completeBaseName()), kJournal),
        QRegularExpression::CaseInsensitiveOption);
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = own.match(name);
        if (!m.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        if (m.captured(1).isEmpty()) {
            removeIfLeft(path);
            continue;
        }
        // A journal goes with its part file, and alone when that one is gone.
        const QString part = path.chopped(kJournal.size());
        if (!QFileInfo::exists(part))
            QFile::remove(path);
        else
            removeIfLeft(part);
    }
}

std::mutex &renameGuard()
{
    // Function-local statics: one mutex for each of these per process.
    static std::mutex m;
    return m;
}

std::mutex &runGuard()
{
    static std::mutex m;
    return m;
}

// The mutex is taken in the initializer list, before the folder flock, and is let go after the
// descriptor is closed in the destructor.
RunHold::RunHold(const QString &folder) : inProcess_(runGuard())
{
    fd_ = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Only an interrupted flock is retried; any other failure leaves just the in-process mutex
    // held.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

RunHold::~RunHold()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace backup::files
