/*
 * Picks the folder where file dialogs open from a per-user registry value, falling back to the
 * documents folder or the home folder. It updates that value whenever the user chooses a path.
 */
#include "mainwin/dialog_folders.h"

#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qjb {

namespace {

const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\璇舸\\晴笺簿");
const QString kLastFolder = QStringLiteral("上次文件夹");

} // namespace

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? QDir::cleanPath(documents) : QDir::homePath();
}

QString dialogStartFolder()
{
    const QString last = 读写注册表::读注册表字符串(kKey, kLastFolder);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return QDir::cleanPath(last);
    return documentsFolder();
}

void rememberDialogChoice(const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    const QString folder = QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    // Writes only when the folder differs, so repeated choices in the same folder leave the
    // registry as it is.
    if (folder != 读写注册表::读注册表字符串(kKey, kLastFolder))
        读写注册表::写注册表字符串(kKey, kLastFolder, folder);
}

} // namespace qjb
