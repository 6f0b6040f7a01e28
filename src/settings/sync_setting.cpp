/*
 * Reads and writes the sync folder as one trimmed value in the settings INI of the program folder;
 * a value that is missing reads as an empty string.
 */
#include "settings/sync_setting.h"

#include "platform/ini.h"
#include "platform/paths.h"

namespace settings
{

namespace
{
const QString kSection = QStringLiteral("同步");
const QString kKey = QStringLiteral("文件夹");
} // namespace

QString syncFolder()
{
    return qjb::readIniValue(qjb::appDir() + qjb::kSettingsIni, kSection, kKey).value_or(QString()).trimmed();
}

bool setSyncFolder(const QString &folder)
{
    return 操作INI文件的函数::写INI值(qjb::appDir() + qjb::kSettingsIni, kSection, kKey, folder.trimmed()) != 0;
}

} // namespace settings
