#include "platform/paths.h"

#include "platform/ini.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qjb {

QString appDir()
{
    QString dir = qEnvironmentVariable("QJB_APPDIR");
    if (dir.isEmpty()) {
        if (QCoreApplication::instance())
            dir = QCoreApplication::applicationDirPath();
        else
            dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    }
    dir = QDir::fromNativeSeparators(dir);
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

QString defaultDatabasePassword()
{
    return QStringLiteral("q]舟7桦岭雁R花草树木");
}

QString databasePassword()
{
    if (qEnvironmentVariableIsSet("QJB_DB_PASSWORD"))
        return qEnvironmentVariable("QJB_DB_PASSWORD");
    auto v = readIniValue(appDir() + kSettingsIni, QStringLiteral("数据库"), QStringLiteral("密码"));
    if (v)
        return *v;
    return defaultDatabasePassword();
}

} // namespace qjb
