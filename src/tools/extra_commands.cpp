#include "tools/qjbtool.h"

namespace qjbtool {

int importTx4(const QStringList &args);

int runExtra(const QString &command, const QStringList &args)
{
    if (command == QLatin1String("import-tx4"))
        return importTx4(args);
    return -1;
}

QString extraUsage()
{
    return QStringLiteral("\n       qjbtool import-tx4 CONTAINER DATABASE");
}

} // namespace qjbtool
