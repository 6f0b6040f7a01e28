#include "platform/paths.h"

#include "platform/ini.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qjb {

namespace {

QString withSlash(const QString &dir)
{
    QString d = QDir::fromNativeSeparators(dir);
    if (!d.endsWith(u'/'))
        d += u'/';
    return d;
}

} // namespace

QString programDir()
{
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    return withSlash(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath());
}

QString appDir()
{
    const QString dir = qEnvironmentVariable("QJB_APPDIR");
    return dir.isEmpty() ? programDir() : withSlash(dir);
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
