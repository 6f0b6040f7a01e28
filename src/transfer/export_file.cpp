/*
 * Puts an export on disk without ever leaving a partly written file under the target's name.
 * ExportFile is a write-only QIODevice: writes gather in pending_ and go to the descriptor in 64
 * KiB chunks. For its own file, open() creates a uniquely named temporary file beside the target,
 * and commit() drains, sets the mode, syncs, closes and renames it over the target. The first
 * failure is kept in errorString(), and discard(), also run by the destructor, removes the
 * temporary file. Given an outside descriptor, it buffers the same way but creates, renames and
 * closes nothing. The free functions make new files and folders, sync a tree and rename.
 */
#include "transfer/export_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace transfer
{

namespace
{

// Enough to keep the calls few; a row of a table is far smaller.
constexpr qsizetype kChunk = 64 * 1024;

// The path as bytes in the file system's encoding, for the POSIX calls.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString causeOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Every byte or false with errno set.
bool writeAll(int fd, const char *data, qsizetype len)
{
    // write() may take fewer bytes than asked, so the loop resumes at the first byte not yet
    // written; EINTR is retried.
    while (len > 0) {
        const ssize_t n = ::write(fd, data, size_t(len));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        len -= n;
    }
    return true;
}

// Six characters drawn from the 36 letters and digits; bounded(36) never reaches the string's
// terminator.
QString randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString s(6, u'x');
    for (QChar &c : s)
        c = QChar(letters[QRandomGenerator::global()->bounded(36)]);
    return s;
}

} // namespace

ExportFile::ExportFile(const QString &target, bool ownerOnly) : target_(target), ownerOnly_(ownerOnly) {}

ExportFile::ExportFile(int fd) : fd_(fd), ownFile_(false) {}

ExportFile::~ExportFile()
{
    discard();
}

bool ExportFile::open(OpenMode mode)
{
    if (!ownFile_)
        return QIODevice::open(mode | WriteOnly);
    struct stat st{};
    // The target's mode is kept only when it is an existing regular file and the export is not
    // owner-only.
    if (!ownerOnly_ && ::stat(native(target_).constData(), &st) == 0 && S_ISREG(st.st_mode))
        keepMode_ = int(st.st_mode & 07777);
    // Owner-only until commit when the mode comes from the file replaced, so that no wider one is
    // ever seen in between.
    const mode_t create = ownerOnly_ || keepMode_ >= 0 ? 0600 : 0666;
    // O_EXCL with O_NOFOLLOW never reuses an existing file or link. A name collision draws a new
    // suffix, up to 102 tries; any other error fails at once. The mode given is further narrowed
    // by the umask.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = target_ + u'.' + randomSuffix();
        fd_ = ::open(native(temp_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create);
        if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
            temp_.clear();
            fail(QStringLiteral("无法在《%1》旁边建立文件").arg(shown(target_)), errno);
            return false;
        }
    }
    return QIODevice::open(mode | WriteOnly);
}

// Reports len as taken even before it reaches the disk; a failed flush shows up here on a later
// write or in commit().
qint64 ExportFile::writeData(const char *data, qint64 len)
{
    if (failed_ || fd_ < 0)
        return -1;
    pending_.append(data, len);
    if (pending_.size() >= kChunk && !drain())
        return -1;
    return len;
}

bool ExportFile::drain()
{
    if (failed_)
        return false;
    if (!writeAll(fd_, pending_.constData(), pending_.size()))
        return fail(QStringLiteral("无法写入《%1》").arg(shown(target_)), errno);
    pending_.clear();
    return true;
}

// Always returns false, so callers can return its result directly.
bool ExportFile::fail(const QString &what, int error)
{
    if (!failed_) // the first cause is the one to tell
        setErrorString(what + QStringLiteral("：") + causeOf(error));
    failed_ = true;
    return false;
}

bool ExportFile::commit()
{
    // A failed drain also goes through discard, so the temporary file is removed.
    if (!isOpen() || failed_ || !drain()) {
        discard();
        return false;
    }
    QIODevice::close();
    // An outside descriptor is left open, unsynced and unrenamed.
    if (!ownFile_)
        return true;
    const QString where = shown(target_);
    // The bytes on disk before the name: a crash after the rename never shows a short file.
    if (keepMode_ >= 0 && ::fchmod(fd_, mode_t(keepMode_)) != 0)
        fail(QStringLiteral("无法设定《%1》的权限").arg(where), errno);
    else if (::fsync(fd_) != 0)
        fail(QStringLiteral("无法写入《%1》").arg(where), errno);
    // The descriptor is closed even after a failure, but its error is recorded only when it is the
    // first.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && !failed_)
        fail(QStringLiteral("无法写入《%1》").arg(where), errno);
    // Rename only when every step before succeeded, so the target is never replaced by a file
    // whose mode, sync or close failed.
    if (!failed_ && ::rename(native(temp_).constData(), native(target_).constData()) != 0)
        fail(QStringLiteral("无法把文件改名为《%1》").arg(where), errno);
    if (failed_) {
        discard();
        return false;
    }
    // Cleared so the destructor's discard() cannot unlink what is now the target.
    temp_.clear();
    // If the folder cannot be opened or synced, commit() still reports success.
    const int dir = ::open(native(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir); // the new name on disk too; the file is whole either way
        ::close(dir);
    }
    return true;
}

// Safe to call twice: fd_ and temp_ are reset once handled.
void ExportFile::discard()
{
    if (isOpen())
        QIODevice::close();
    pending_.clear();
    if (!ownFile_)
        return;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(native(temp_).constData());
        temp_.clear();
    }
}

bool writeNewFile(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *why)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          ownerOnly ? 0600 : 0666);
    bool ok = fd >= 0 && writeAll(fd, bytes.constData(), bytes.size());
    // errno is saved at once, before close() can change it; if open failed, it holds open's cause.
    int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        *why = QStringLiteral("无法写入《%1》：%2").arg(shown(path), causeOf(error));
    return ok;
}

bool makeNewFolder(const QString &path, bool ownerOnly, QString *why)
{
    // Fails when anything, a link included, already has that name; the mode is narrowed by the
    // umask.
    if (::mkdir(native(path).constData(), ownerOnly ? 0700 : 0777) == 0)
        return true;
    *why = QStringLiteral("无法建立文件夹《%1》：%2").arg(shown(path), causeOf(errno));
    return false;
}

bool syncTree(const QString &folder, QString *why)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("无法写入《%1》：%2").arg(shown(folder), causeOf(errno));
        return false;
    }
    // One call for the whole file system instead of one per file; it also reports a write that
    // failed after its call had returned.
    const bool ok = ::syncfs(fd) == 0;
    // Saved before close() can change errno.
    const int error = errno;
    ::close(fd);
    if (!ok)
        *why = QStringLiteral("无法写入《%1》：%2").arg(shown(folder), causeOf(error));
    return ok;
}

bool renameInto(const QString &from, const QString &to, QString *why)
{
    if (::rename(native(from).constData(), native(to).constData()) == 0)
        return true;
    *why = QStringLiteral("无法把文件夹改名为《%1》：%2").arg(shown(to), causeOf(errno));
    return false;
}

} // namespace transfer
