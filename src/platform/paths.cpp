/*
 * Decides where the program's data, template and settings live, choosing between the program's own
 * folder and a per-user data folder. appDir(), templateFile() and databasePassword() all go
 * through installedMode(), which looks at the file system on each call, so their answers follow
 * files that appear or vanish. The file also holds the process-wide read-only flag.
 * mayChangeData() reads the flag that setReadOnlyData() leaves, so the flag must be set before the
 * first change is guarded.
 */
#include "platform/paths.h"

#include "platform/ini.h"
#include "platform/ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef QJB_SHARE_FROM_BIN
#define QJB_SHARE_FROM_BIN "../share/qingjianbu"
#endif

namespace qjb {

namespace {

// Callers append file names directly, so every folder this file returns must end in exactly one
// forward slash.
QString withSlash(QString dir)
{
    dir = QDir::fromNativeSeparators(dir);
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

} // namespace

QString programDir()
{
    QString dir;
    // Without an application object, the folder comes from the running executable's link under
    // /proc instead.
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return withSlash(dir);
}

QString installedTemplate()
{
    return QDir::cleanPath(programDir() + QStringLiteral(QJB_SHARE_FROM_BIN) + u'/' + kTemplateFile);
}

QString dataHome()
{
    // Per user and independent of the application name each program sets.
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + kDataFolderName);
}

bool installedMode()
{
    // A set QJB_APPDIR always means the data sits there, never in the per-user folder.
    if (!qEnvironmentVariableIsEmpty("QJB_APPDIR"))
        return false;
    const QString dir = programDir();
    const bool holdsData = QFileInfo(dir + kDatabaseFile).isFile() || QFileInfo(dir + kTemplateFile).isFile();
    // A writable folder holding the database or the template counts as portable even when an
    // installed template also exists; an unwritable one falls through to the installed check.
    if (holdsData && QFileInfo(dir).isWritable())
        return false;
    return QFileInfo(installedTemplate()).isFile();
}

QString appDir()
{
    const QString dir = qEnvironmentVariable("QJB_APPDIR");
    if (!dir.isEmpty())
        return withSlash(dir);
    return installedMode() ? dataHome() : programDir();
}

QString templateFile()
{
    return installedMode() ? installedTemplate() : appDir() + kTemplateFile;
}

namespace {
bool g_readOnlyData = false;
} // namespace

void setReadOnlyData(bool readOnly) { g_readOnlyData = readOnly; }
bool readOnlyData() { return g_readOnlyData; }

QString readOnlyMessage()
{
    return QStringLiteral("数据库文件是只读的，不能修改。可以查看、搜索和复制其中的内容。") + CRLF + CRLF +
           QDir::toNativeSeparators(appDir() + kDatabaseFile);
}

bool mayChangeData()
{
    if (!g_readOnlyData)
        return true;
    MsgBox(readOnlyMessage(), vbExclamation);
    return false;
}

QString defaultDatabasePassword()
{
    return QStringLiteral("q]舟7桦岭雁R花草树木");
}

QString databasePassword()
{
    // A set but empty QJB_DB_PASSWORD gives an empty password. An empty 密码 entry is also returned
    // as it is, because only a missing file, section or key gives nullopt.
    if (qEnvironmentVariableIsSet("QJB_DB_PASSWORD"))
        return qEnvironmentVariable("QJB_DB_PASSWORD");
    auto v = readIniValue(appDir() + kSettingsIni, QStringLiteral("数据库"), QStringLiteral("密码"));
    if (v)
        return *v;
    return defaultDatabasePassword();
}

} // namespace qjb
