/*
 * Builds and installs a new program folder with POSIX calls that never follow links: readdir lists
 * entries, lstat inspects them, copyTree copies and removeOwnTree deletes. Workspace makes a
 * private sibling folder. unpackPackage extracts the tar archive into it, and dropUserFiles strips
 * top-level user names. carryOver then merges the old folder into the staged one and writes its
 * install list, and swapFolders puts the staged folder in place. runUpdate calls them in that
 * order, and the workspace outlives the swap so the old content can be removed with it.
 */
#include "updater/updater_install.h"

#include "instance/data_folder_lock.h"
#include "updater/install_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qjb::updater {

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// The entries of a folder, hidden ones and dangling links included, without following anything.
QStringList entriesOf(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(native(folder).constData());
    // A folder that cannot be opened gives an empty list, which callers cannot tell apart from an
    // empty folder.
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name != u"." && name != u"..")
            names.append(name);
    }
    ::closedir(dir);
    // Sorted, so copying, merging and removal go in name order.
    names.sort();
    return names;
}

bool copyTree(const QString &from, const QString &to)
{
    struct stat st {};
    if (::lstat(native(from).constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        // The link target is read into a 4096-byte buffer. A result filling the whole buffer may
        // be truncated, so the copy fails rather than making a shortened link.
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(native(from).constData(), target.data(), target.size());
        return n > 0 && n < target.size() && ::symlink(target.left(n).constData(), native(to).constData()) == 0;
    }
    // Regular files go through QFile::copy, which fails if the destination already exists.
    if (S_ISREG(st.st_mode))
        return QFile::copy(from, to);
    if (!S_ISDIR(st.st_mode))
        return true; // sockets and pipes are nothing to carry
    // The copy is made 0700 so its entries can be written. The source folder's mode is applied by
    // chmod only after all children are in, so a read-only source still copies.
    if (::mkdir(native(to).constData(), 0700) != 0)
        return false;
    for (const QString &name : entriesOf(from)) {
        if (!copyTree(from + u'/' + name, to + u'/' + name))
            return false;
    }
    return ::chmod(native(to).constData(), st.st_mode & 07777) == 0;
}

} // namespace

bool isUserFile(const QString &name)
{
    const QString n = name.toLower();
    // Checked before the ".tx5" rule. Since the name is lowercased, "原始数据.TX5" is not a user file,
    // while "通讯数据.TX5" is.
    if (n == QStringLiteral("原始数据.tx5")) // the template ships with the program
        return false;
    return n.startsWith(QStringLiteral("通讯数据")) || n.endsWith(QStringLiteral(".tx5")) ||
           n.endsWith(QStringLiteral(".tx4")) || n.contains(QStringLiteral(".tx4bak")) ||
           n.endsWith(QStringLiteral(".ini")) || n == QStringLiteral("备份") ||
           n.startsWith(QStringLiteral("更新_璇舸_软件升级.exe")) || n == kLockFileName.toLower() ||
           n == kInstallListFile.toLower();
}

Workspace::Workspace(const QString &programFolder)
{
    const QFileInfo program(QDir::cleanPath(programFolder));
    // For program folder "/opt/app" this makes "/opt/.app.update-XXXXXX" in /opt, on the same file
    // system as the folder, so renames between them work.
    QTemporaryDir dir(program.absolutePath() + QStringLiteral("/.") + program.fileName() +
                      QStringLiteral(".update-XXXXXX"));
    if (!dir.isValid())
        return;
    dir.setAutoRemove(false); // removed here, without following links
    path_ = dir.path();
}

Workspace::~Workspace() { remove(); }

void Workspace::remove()
{
    // An invalid workspace removes nothing. A second call, as from the destructor after remove(),
    // finds nothing and is harmless.
    if (!path_.isEmpty())
        removeOwnTree(path_);
}

bool removeOwnTree(const QString &path)
{
    const QByteArray p = native(path);
    struct stat st {};
    // A path that does not exist counts as removed. Any other lstat error is a failure.
    if (::lstat(p.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(p.constData()) == 0;
    // The owner's rwx bits are added so a folder left read-only can be listed and emptied; for
    // example, 0555 becomes 0755.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(p.constData(), (st.st_mode & 07777) | S_IRWXU);
    bool all = true;
    for (const QString &name : entriesOf(path))
        all = removeOwnTree(path + u'/' + name) && all;
    return ::rmdir(p.constData()) == 0 && all;
}

bool unpackPackage(const QString &package, const QString &newFolder, QString *why)
{
    // mkdir fails when the folder already exists, which enforces that newFolder must be new.
    if (::mkdir(native(newFolder).constData(), 0700) != 0) {
        *why = QStringLiteral("不能建立新的程序目录。");
        return false;
    }
    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    // --no-same-owner keeps extracted files owned by the running user rather than the owners
    // recorded in the archive.
    tar.setArguments({QStringLiteral("-xf"), package, QStringLiteral("-C"), newFolder, QStringLiteral("--no-same-owner")});
    tar.start();
    // Waits up to two minutes. On a timeout, crash or nonzero exit, tar is killed and the
    // half-filled folder is removed.
    if (!tar.waitForFinished(120000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        tar.kill();
        tar.waitForFinished(5000);
        removeOwnTree(newFolder);
        *why = QStringLiteral("更新包解不开。");
        return false;
    }
    // An archive that extracts nothing is rejected, and its folder is removed.
    if (entriesOf(newFolder).isEmpty()) {
        removeOwnTree(newFolder);
        *why = QStringLiteral("更新包是空的。");
        return false;
    }
    return true;
}

QStringList dropUserFiles(const QString &newFolder)
{
    QStringList dropped;
    // Only top-level names are tested; deeper files matching user patterns stay in the package.
    for (const QString &name : entriesOf(newFolder)) {
        if (isUserFile(name)) {
            removeOwnTree(newFolder + u'/' + name);
            dropped.append(name);
        }
    }
    return dropped;
}

namespace {

bool cannotCopy(const QString &path, QString *why)
{
    *why = QStringLiteral("不能复制《%1》到新的程序目录。").arg(path);
    return false;
}

// One folder of the old program folder into its place in the new one; kept gathers the paths
// where the user's own stays instead of the package's.
bool merge(const QString &oldRoot, const QString &newRoot, const QString &relative, const QSet<QString> &installed,
           QStringList *kept, QString *why)
{
    // An empty relative means the root. path is the slash-joined relative path used in the list
    // and in messages; for example, "lib" and "x.so" give "lib/x.so".
    const QString oldFolder = relative.isEmpty() ? oldRoot : oldRoot + u'/' + relative;
    const QString newFolder = relative.isEmpty() ? newRoot : newRoot + u'/' + relative;
    for (const QString &name : entriesOf(oldFolder)) {
        const QString path = relative.isEmpty() ? name : relative + u'/' + name;
        // The old install list is skipped only at the top level.
        if (relative.isEmpty() && name == kInstallListFile)
            continue; // written anew for the new folder
        const QString from = oldFolder + u'/' + name, to = newFolder + u'/' + name;
        struct stat old {}, fresh {};
        if (::lstat(native(from).constData(), &old) != 0)
            return cannotCopy(path, why);
        // On a collision, two folders are merged recursively. An old non-folder named in the old
        // list yields to the package's entry. Otherwise the package's entry is removed, the old
        // one is copied in, and the path is recorded as kept.
        if (::lstat(native(to).constData(), &fresh) == 0) {
            if (S_ISDIR(old.st_mode) && S_ISDIR(fresh.st_mode)) {
                if (!merge(oldRoot, newRoot, path, installed, kept, why))
                    return false;
                continue;
            }
            if (!S_ISDIR(old.st_mode) && installed.contains(path))
                continue; // installed by a package: the new one replaces it
            if (!removeOwnTree(to))
                return cannotCopy(path, why);
            kept->append(path);
        }
        // Entries present only in the old folder are copied without being recorded as kept.
        if (!copyTree(from, to))
            return cannotCopy(path, why);
    }
    return true;
}

bool writeList(const QString &folder, const QByteArray &text)
{
    // O_EXCL and O_NOFOLLOW make this fail if the name already exists or is a link. fsync puts the
    // list on disk before the folders are swapped.
    const int fd = ::open(native(folder + u'/' + kInstallListFile).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), text.size()) == text.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

} // namespace

bool carryOver(const QString &oldFolder, const QString &newFolder, LeftOut *leftOut, QString *why)
{
    // Unlistable entries are removed before any listing, so the new list is built only from what
    // remains.
    leftOut->unlistable = dropUnlistable(newFolder);
    const QSet<QString> installed = installedList(oldFolder);
    const QStringList packaged = filesUnder(newFolder);
    // The package's own files are captured before merge adds the old folder's files.
    const QSet<QString> fromPackage(packaged.begin(), packaged.end());
    if (!merge(oldFolder, newFolder, QString(), installed, &leftOut->usersOwn, why))
        return false;
    // The new list: what the package put in place, and what earlier packages did that goes along.
    auto keptAt = [&](const QString &path) {
        // A path counts as kept when it equals a kept path or lies beneath one; for example, kept
        // "conf" covers "conf/a.ini".
        return std::any_of(leftOut->usersOwn.begin(), leftOut->usersOwn.end(), [&](const QString &kept) {
            return path == kept || path.startsWith(kept + u'/');
        });
    };
    QStringList list;
    for (const QString &path : filesUnder(newFolder)) {
        // A path is listed if the package brought it and it was not overridden by the user's own,
        // or if the old list named it. Old files never listed stay unlisted.
        if ((fromPackage.contains(path) && !keptAt(path)) || installed.contains(path))
            list.append(path);
    }
    if (!writeList(newFolder, listText(list))) {
        *why = QStringLiteral("不能写入新程序目录的《%1》。").arg(kInstallListFile);
        return false;
    }
    return true;
}

bool swapFolders(const QString &programFolder, const QString &newFolder, const QString &asideFolder, QString *why,
                 SwapMethod method)
{
    const QByteArray program = native(programFolder), fresh = native(newFolder), aside = native(asideFolder);
    struct stat old {}, made {};
    // lstat refuses a program path that is a link, even a link to a folder. The staged folder must
    // exist.
    if (::lstat(program.constData(), &old) != 0 || !S_ISDIR(old.st_mode) || ::lstat(fresh.constData(), &made) != 0) {
        *why = QStringLiteral("程序目录不是一个真正的目录。");
        return false;
    }
    // The new folder takes the old one's owner and mode; it stays writable to its owner until it
    // is in place, because moving a folder between two folders needs that.
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::chown(fresh.constData(), old.st_uid, old.st_gid) != 0) {
        *why = QStringLiteral("新的程序目录不能保持原来的属主。");
        return false;
    }
    // The owner's rwx bits are added only for now; the exact old mode is set after the swap.
    if (::chmod(fresh.constData(), (old.st_mode & 07777) | S_IRWXU) != 0) {
        *why = QStringLiteral("新的程序目录不能保持原来的权限。");
        return false;
    }
    // If the old folder lacks owner write permission, it is granted for the move, and giveBack
    // restores the mode only when that was done.
    const bool lent =
        (old.st_mode & S_IWUSR) == 0 && ::chmod(program.constData(), (old.st_mode & 07777) | S_IWUSR) == 0;
    auto giveBack = [&] {
        if (lent)
            ::chmod(program.constData(), old.st_mode & 07777);
    };
    bool swapped = false;
    if (method == SwapMethod::Exchange) {
        // RENAME_EXCHANGE swaps both paths in one step, so the program path holds the new folder
        // and newFolder holds the old content.
        swapped = ::renameat2(AT_FDCWD, fresh.constData(), AT_FDCWD, program.constData(), RENAME_EXCHANGE) == 0;
        // Only these errors mean no exchange support. Other errors, such as a permission denial,
        // fail without trying the renames.
        if (!swapped && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
            method = SwapMethod::Renames; // no exchange on this file system
    }
    if (!swapped && method == SwapMethod::Renames) {
        // Two renames; a failed second one is undone.
        if (::rename(program.constData(), aside.constData()) == 0) {
            swapped = ::rename(fresh.constData(), program.constData()) == 0;
            if (!swapped)
                ::rename(aside.constData(), program.constData());
        }
    }
    if (!swapped) {
        giveBack();
        *why = QStringLiteral("不能替换程序目录（可能没有权限，或者正在使用）。");
        return false;
    }
    ::chmod(program.constData(), old.st_mode & 07777);
    return true;
}

} // namespace qjb::updater
