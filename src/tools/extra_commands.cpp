/*
 * Routes the commands that main does not handle itself to their handlers in the other tool files.
 * A handler's own status comes back unchanged, while -1, from an unknown command or from a handler
 * refusing its arguments, makes main print the usage with status 64.
 */
#include "tools/qjbtool.h"

namespace qjbtool {

int importTx4(const QStringList &args);
int search(const QStringList &args);
int backupCommand(const QStringList &args);
int restoreCommand(const QStringList &args);
int importCommand(const QStringList &args);
int lockCommand(const QStringList &args, bool locking);
int syncCommand(const QStringList &args);

int runExtra(const QString &command, const QStringList &args)
{
    if (command == QLatin1String("import-tx4"))
        return importTx4(args);
    if (command == QLatin1String("search"))
        return search(args);
    if (command == QLatin1String("backup"))
        return backupCommand(args);
    if (command == QLatin1String("restore"))
        return restoreCommand(args);
    if (command == QLatin1String("import"))
        return importCommand(args);
    // Both words share one handler, and the flag tells it which way to go.
    if (command == QLatin1String("lock") || command == QLatin1String("unlock"))
        return lockCommand(args, command == QLatin1String("lock"));
    if (command == QLatin1String("sync"))
        return syncCommand(args);
    return -1;
}

} // namespace qjbtool
