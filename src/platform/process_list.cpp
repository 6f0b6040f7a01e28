/*
 * Lists running processes by scanning the numeric folders of /proc. Each process is named from its
 * exe link, else its command line, else its short name. A single process's executable path can
 * also be looked up by ID.
 */
#include "platform/process_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qjb
{

namespace
{

QString readSmall(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Only the first 4096 bytes are read, so a longer text is cut.
    return QString::fromLocal8Bit(f.read(4096));
}

// The exe link is closed for other users' processes; the command line and the short name are not.
QString exeNameOf(qint64 pid)
{
    const QString base = QStringLiteral("/proc/") + QString::number(pid);
    const QString target = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
    if (!target.isEmpty())
        return QFileInfo(target).fileName();
    const QString cmd = readSmall(base + QStringLiteral("/cmdline"));
    // Arguments in cmdline are separated by NULs. With no NUL, indexOf gives -1 and left() keeps
    // the whole text.
    const QString argv0 = cmd.left(cmd.indexOf(QChar(0)));
    if (!argv0.isEmpty())
        return QFileInfo(argv0).fileName();
    return readSmall(base + QStringLiteral("/comm")).trimmed();
}

} // namespace

QVector<ProcessEntry> 进程列表()
{
    QVector<ProcessEntry> out;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &n : names) {
        bool ok = false;
        const qint64 pid = n.toLongLong(&ok);
        // Non-numeric entries such as "self" fail the conversion and are skipped.
        if (!ok || pid <= 0)
            continue;
        const QString exe = exeNameOf(pid);
        if (!exe.isEmpty())
            out.push_back({pid, exe});
    }
    // The folder listing comes in text order, where "10" comes before "9", so the entries are
    // sorted by number.
    std::sort(out.begin(), out.end(), [](const ProcessEntry &a, const ProcessEntry &b) { return a.pid < b.pid; });
    return out;
}

QString 取进程文件名(qint64 pid)
{
    if (pid <= 0)
        return QString();
    QString target =
        QFileInfo(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/exe")).symLinkTarget();
    // A replaced or removed executable is shown with this mark after its path.
    const QString deleted = QStringLiteral(" (deleted)");
    // E.g. "/usr/bin/app (deleted)" becomes "/usr/bin/app".
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

} // namespace qjb
