#include "tools/qjbtool.h"

namespace qjbtool {

int importTx4(const QStringList &args);
int search(const QStringList &args);
int backupCommand(const QStringList &args);
int restoreCommand(const QStringList &args);
int importCommand(const QStringList &args);
int lockCommand(const QStringList &args, bool locking);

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
    if (command == QLatin1String("lock") || command == QLatin1String("unlock"))
        return lockCommand(args, command == QLatin1String("lock"));
    return -1;
}

QString extraUsage()
{
    return QStringLiteral(
        "\n       qjbtool import-tx4 CONTAINER DATABASE"
        "\n       qjbtool search DATABASE TEXT|- [--names-only] [--folder ID] [--scan]"
        " [--password-fd N]"
        "\n       qjbtool backup DATABASE FOLDER [--keep N]"
        "\n       qjbtool restore BACKUP DATABASE"
        "\n       qjbtool export DATABASE --format json|csv|vcf|md|html [--folder ID] [--password-fd N] [--output FILE]"
        "\n       qjbtool import FILE|MDFOLDER DATABASE [--folder ID] [--with-settings]  (JSON, vCard, CSV, Markdown)"
        "\n       qjbtool lock DATABASE ID       (the password: one line on standard input)"
        "\n       qjbtool unlock DATABASE ID     (the password: one line on standard input)");
}

} // namespace qjbtool
