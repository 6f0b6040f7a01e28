#include "instance/data_folder_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qjb {

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// The file name of a process's program; empty when it cannot be read.
QString programOf(const QString &pid)
{
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
    exe.remove(QStringLiteral(" (deleted)")); // a program replaced while running
    return exe.isEmpty() ? QString() : QFileInfo(exe).fileName();
}

QByteArray readRecord(int fd)
{
    QByteArray record(4096, '\0');
    const ssize_t n = ::pread(fd, record.data(), record.size(), 0);
    record.truncate(n > 0 ? int(n) : 0);
    return record;
}

qint64 pidIn(const QByteArray &record)
{
    bool ok = false;
    const qint64 pid = record.left(record.indexOf('\n')).trimmed().toLongLong(&ok);
    return ok && pid > 0 && pid <= INT_MAX ? pid : 0;
}

bool sameFile(int fd, const QByteArray &path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Removes what stands at the lock's name when it can be no lock: a link, a special file, or a
// second name of some other file (which is never written). The folder is locked meanwhile, so
// that a taker never removes a lock file another has just made in its place.
void clearForeignEntry(const QByteArray &dir, const QByteArray &path)
{
    const int folder = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    if (::flock(folder, LOCK_EX) == 0) {
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode) &&
            (!S_ISREG(st.st_mode) || st.st_nlink != 1))
            ::unlink(path.constData());
    }
    ::close(folder);
}

} // namespace

QByteArray lockRecord()
{
    QString program = programOf(QStringLiteral("self"));
    if (program.isEmpty())
        program = QCoreApplication::applicationName();
    return QByteArray::number(qint64(::getpid())) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

bool recordNamesRunningProgram(const QByteArray &record)
{
    const QList<QByteArray> lines = record.split('\n');
    const qint64 pid = pidIn(record);
    if (lines.size() < 3 || pid == 0)
        return false;
    const QString program = QString::fromUtf8(lines[1]);
    if (program != u"qingjianbu" && program != u"qjbtool" && program != programOf(QStringLiteral("self")))
        return false;
    if (QString::fromUtf8(lines[2]) != QSysInfo::machineHostName())
        return true;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // A process id used again by another program holds nothing; one that cannot be read may.
    const QString running = programOf(QString::number(pid));
    return running.isEmpty() || running == program;
}

DataFolderLock::DataFolderLock(const QString &dataDir) : dir_(QDir(dataDir).absolutePath()) {}

DataFolderLock::~DataFolderLock() { release(); }

DataFolderLock::DataFolderLock(DataFolderLock &&other) noexcept
    : dir_(std::move(other.dir_)), fd_(std::exchange(other.fd_, -1)), failure_(std::move(other.failure_)),
      holderPid_(other.holderPid_)
{
}

DataFolderLock &DataFolderLock::operator=(DataFolderLock &&other) noexcept
{
    if (this != &other) {
        release();
        dir_ = std::move(other.dir_);
        fd_ = std::exchange(other.fd_, -1);
        failure_ = std::move(other.failure_);
        holderPid_ = other.holderPid_;
    }
    return *this;
}

QString DataFolderLock::lockFile() const { return dir_ + u'/' + kLockFileName; }

void DataFolderLock::release()
{
    if (fd_ < 0)
        return;
    // Removed while still held, and only when the name is still this lock's.
    if (sameFile(fd_, native(lockFile())))
        ::unlink(native(lockFile()).constData());
    ::close(fd_);
    fd_ = -1;
}

DataFolderLock::Result DataFolderLock::take()
{
    release();
    failure_.clear();
    holderPid_ = 0;
    const QByteArray path = native(lockFile());
    auto cannotWrite = [this](int error) {
        failure_ = error == EISDIR ? QStringLiteral("锁文件《%1》的位置上有一个文件夹").arg(kLockFileName) : causeText(error);
        return CannotWrite;
    };
    // A few rounds: the name may change under a taker while another run ends or takes it.
    for (int round = 0; round < 20; ++round) {
        // Never through a link, never waiting on a pipe, never handed to a child process.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
        if (fd < 0) {
            if (errno == ELOOP || errno == ENXIO) { // a link or a socket
                clearForeignEntry(native(dir_), path);
                continue;
            }
            if (errno == EINTR)
                continue;
            return cannotWrite(errno);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
            ::close(fd);
            clearForeignEntry(native(dir_), path);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const QByteArray record = readRecord(fd);
            if (error == EWOULDBLOCK || (error != EINTR && recordNamesRunningProgram(record))) {
                holderPid_ = pidIn(record);
                ::close(fd);
                return HeldByOther;
            }
            if (error == EINTR) {
                ::close(fd);
                continue;
            }
            // No locks on this file system, and the record names no running holder.
        }
        // The run that held it may have ended and removed the name meanwhile.
        if (!sameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        const QByteArray record = lockRecord();
        errno = ENOSPC;
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, record.constData(), record.size(), 0) != record.size()) {
            const int error = errno;
            ::unlink(path.constData());
            ::close(fd);
            return cannotWrite(error);
        }
        fd_ = fd;
        return Taken;
    }
    failure_ = QStringLiteral("锁文件《%1》一再被改动").arg(kLockFileName);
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
