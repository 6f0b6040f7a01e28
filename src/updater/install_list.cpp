/*
 * Keeps the list of files that updates installed in the program folder, so that files not on it
 * are left alone. installedList reads the list file without following a link, and only when it is
 * a regular file no larger than 16 MiB that starts with kListHeader; it keeps only relative paths
 * without empty, "." or ".." parts, and falls back to seedList() whenever the file cannot be
 * opened or checked. listText writes a list back sorted and without duplicates. filesUnder and
 * dropUnlistable walk the folder with lstat, so links are never followed, and dropUnlistable
 * removes entries whose names a list line could not hold.
 */
#include "updater/install_list.h"

#include "online/update_logic.h"
#include "platform/paths.h"
#include "updater/updater_install.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qjb::updater {

namespace {

// The raw names in a folder, without following anything.
QList<QByteArray> rawEntries(const QByteArray &folder)
{
    // A folder that cannot be opened gives no names; the names are sorted so every walk goes in
    // the same order.
    QList<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool isDirectory(const QByteArray &path)
{
    struct stat st {};
    // lstat reports a link to a folder as a link, so it is listed as a file and never entered.
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool listable(const QByteArray &name)
{
    for (const char c : name) {
        // Control bytes are refused because a line could not hold them; a newline would split the
        // line.
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            return false;
    }
    // The name must come back byte for byte through the local file-name encoding, or the listed
    // path would name another file.
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

// A path a list line may name: relative, no empty, "." or ".." part.
bool cleanPath(const QString &path)
{
    // A line read from a CRLF file ends in CR and is refused here.
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\r'))
        return false;
    for (const QString &part : path.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

void collect(const QByteArray &root, const QString &relative, QStringList *files)
{
    // Paths are built relative to root with "/" between levels, as the list writes them.
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + QFile::encodeName(relative);
    for (const QByteArray &name : rawEntries(folder)) {
        const QString path = (relative.isEmpty() ? QString() : relative + u'/') + QFile::decodeName(name);
        if (isDirectory(folder + '/' + name))
            collect(root, path, files);
        else
            files->append(path);
    }
}

void dropUnder(const QByteArray &root, const QString &relative, QStringList *dropped)
{
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + QFile::encodeName(relative);
    for (const QByteArray &name : rawEntries(folder)) {
        const QString path = (relative.isEmpty() ? QString() : relative + u'/') + QFile::decodeName(name);
        // An unlistable entry is removed whole, a folder with everything in it; only listable
        // folders are entered.
        if (!listable(name)) {
            removeOwnTree(QFile::decodeName(folder + '/' + name));
            dropped->append(path);
        } else if (isDirectory(folder + '/' + name)) {
            dropUnder(root, path, dropped);
        }
    }
}

} // namespace

QStringList seedList()
{
    return {QStringLiteral("qingjianbu"), QStringLiteral("qjbtool"), online::kUpdaterFile, kTemplateFile};
}

QSet<QString> installedList(const QString &folder)
{
    const QStringList seed = seedList();
    const QSet<QString> fallback(seed.begin(), seed.end());
    // Read from a file of its own only: a link could lend the list of somewhere else.
    const int fd = ::open(QFile::encodeName(folder + u'/' + kInstallListFile).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fallback;
    struct stat st {};
    QFile file;
    // Until file.open succeeds the descriptor is closed by hand; after that, AutoCloseHandle makes
    // the QFile close it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 16 * 1024 * 1024 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fallback;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The header is trimmed before comparing, so it is accepted with a CR at the end.
    if (lines.isEmpty() || lines.first().trimmed() != kListHeader)
        return fallback;
    QSet<QString> paths;
    for (const QByteArray &line : lines.mid(1)) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString path = QString::fromUtf8(line);
        if (cleanPath(path))
            paths.insert(path);
    }
    // A list holding only the header gives an empty set, not the seed list.
    return paths;
}

QByteArray listText(QStringList paths)
{
    // Sorted first, so removeDuplicates leaves one copy of each path in order.
    paths.sort();
    paths.removeDuplicates();
    QByteArray text = kListHeader + '\n' +
                      QStringLiteral("# 更新装上的文件，一行一个。不在这里的文件属于用户，更新从不替换。\n").toUtf8();
    for (const QString &path : paths)
        text += path.toUtf8() + '\n';
    return text;
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    collect(QFile::encodeName(folder), QString(), &files);
    return files;
}

QStringList dropUnlistable(const QString &folder)
{
    QStringList dropped;
    dropUnder(QFile::encodeName(folder), QString(), &dropped);
    return dropped;
}

} // namespace qjb::updater
