// qjbtool backup and restore: the store's backups from the command line.

#include "tools/held_open.h"
#include "tools/write_lock.h"

#include "platform/paths.h"
#include "store/backup.h"
#include "engine/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace qjbtool
{

namespace
{

void say(std::FILE *to, const QString &s)
{
    std::fputs(s.toUtf8().constData(), to);
    std::fputc('\n', to);
}

} // namespace

// Read from /proc, so it covers every program of this user whatever it is called.
qint64 processHolding(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds.filePath(fd)) == target)
                return pid.toLongLong();
        }
    }
    return 0;
}

int backupCommand(const QStringList &argsIn)
{
    QStringList args = argsIn;
    int keep = backup::kDefaultKeep;
    const int at = int(args.indexOf(QStringLiteral("--keep")));
    if (at >= 0 && at + 1 < args.size()) {
        keep = args[at + 1].toInt();
        args.remove(at, 2);
    }
    if (args.size() != 2 || keep < 1)
        return -1;
    const backup::Result r = backup::make(args[0], qjb::databasePassword(), args[1], keep);
    if (!r.ok) {
        say(stderr, QStringLiteral("backup failed: ") + r.error);
        return 1;
    }
    say(stdout, QStringLiteral("backup: %1 (%2 bytes)").arg(r.path).arg(QFileInfo(r.path).size()));
    return 0;
}

int restoreCommand(const QStringList &args)
{
    if (args.size() != 2)
        return -1;
    const QString &from = args[0], &database = args[1];
    // The window's lock on the data folder first, as every writing command takes it; then any
    // other program that has the file open.
    const auto folderLock = lockFolderOf(database);
    if (!folderLock)
        return 3;
    if (const qint64 pid = processHolding(database)) {
        say(stderr,
            QStringLiteral("restore refused: the database is open in process %1; close the program first").arg(pid));
        return 3;
    }
    const backup::RestoreResult r =
        backup::restore(from, database, qjb::databasePassword(),
                        backup::configuredFolderOf(database, qjb::databasePassword()), backup::kDefaultKeep);
    if (!r.ok) {
        say(stderr, QStringLiteral("restore failed, the database is as it was: ") + r.error);
        return 1;
    }
    // Opened for writing once, as the window does after a restore: a file from an earlier
    // version has its search index made anew then, and with it goes what that version left
    // there of text sealed since. A failure here leaves that to the next open.
    try {
        dao::DBEngine::OpenDatabase(database, false, false, QStringLiteral(";pwd=") + qjb::databasePassword()).Close();
    } catch (const dao::EngineError &) {
    }
    if (!r.safetyBackup.isEmpty())
        say(stdout, QStringLiteral("the replaced file is kept as %1").arg(r.safetyBackup));
    say(stdout, QStringLiteral("restored %1 from %2").arg(database, from));
    return 0;
}

} // namespace qjbtool
