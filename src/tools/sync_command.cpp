// qjbtool sync: one exchange with the other machines through a shared folder.

#include "tools/held_open.h"
#include "tools/write_lock.h"

#include "sync/sync.h"

#include <QFileInfo>

#include <cstdio>

namespace qjbtool
{

// Exit codes: -1 when the arguments are not exactly DATABASE and FOLDER, 2 when the database file
// is missing, 3 when the folder lock is refused or a process holds the database, 1 when the
// exchange fails, 0 after the summary is printed.
int syncCommand(const QStringList &args)
{
    if (args.size() != 2)
        return -1;
    const QString &database = args[0], &folder = args[1];
    auto say = [](std::FILE *to, const QString &s) {
        std::fputs(s.toUtf8().constData(), to);
        std::fputc('\n', to);
    };
    if (!QFileInfo(database).isFile()) {
        say(stderr, QStringLiteral("cannot open the database: no such file"));
        return 2;
    }
    // folderLock stays alive until return, so the lock covers the holder check and the whole
    // exchange; a null result means lockFolderOf has already printed the reason.
    const auto folderLock = lockFolderOf(database);
    if (!folderLock)
        return 3;
    if (const qint64 pid = processHolding(database)) {
        say(stderr, QStringLiteral("sync refused: the database is open in process %1; close the program first").arg(pid));
        return 3;
    }
    qjbsync::Report report;
    // On failure report.error carries the reason, and the message says that nothing was merged.
    if (!qjbsync::exchange(database, folder, &report)) {
        say(stderr, QStringLiteral("sync failed, nothing was merged: ") + report.error);
        return 1;
    }
    if (report.newDevice)
        say(stdout, QStringLiteral("this database is a copy of another device's; it now syncs as device %1")
                        .arg(report.device));
    say(stdout, qjbsync::summary(report));
    return 0;
}

} // namespace qjbtool
