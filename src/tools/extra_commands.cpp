#include "qjbtool.h"

namespace qjbtool {

int runExtra(const QString &, const QStringList &)
{
    return -1;
}

QString extraUsage()
{
    return QString();
}

} // namespace qjbtool
