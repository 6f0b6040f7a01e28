/*
 * Starts the outside updater and installs signed updater copies. 更新检测 first swaps in a signed
 * updater copy if one is waiting, then reads the version recorded in the data folder's ini. It
 * asks the user when 版本比较 reports a difference, and starts the updater to update, which returns
 * -1, or else to check, which returns 0. The context bundles the folders, version, key and process
 * starter, so tests can replace each one.
 */
#include "online/update_logic.h"

#include "online/signature.h"
#include "online/version_info.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace qjb::online {

bool SystemProcessStarter::start(const QString &program, const QStringList &arguments, const QString &workingFolder,
                                 bool minimized)
{
    // The flag is accepted so callers and test starters keep one signature.
    Q_UNUSED(minimized); // a window state the program picks itself on this platform
    return QProcess::startDetached(program, arguments, workingFolder);
}

UpdateCheckContext updateContextFor(const QString &programDir)
{
    // The static starter lives for the whole program, since the returned context keeps only its
    // address.
    static SystemProcessStarter starter;
    // The updater ships beside the program; the version it records is data, kept with the
    // database wherever QJB_APPDIR puts it (the updater inherits QJB_APPDIR and writes there).
    return {programDir, appDir(), currentVersionText(), builtInPublicKey(), &starter};
}

UpdateCheckContext defaultUpdateContext() { return updateContextFor(qjb::programDir()); }

QString updateArgument(int 软件号, const QString &version, qint64 窗口句柄, bool flag)
{
    // For example, number 7, version "1.2", handle 0 and flag true give "7,1.2,0,1".
    return QStringLiteral("%1,%2,%3,%4").arg(软件号).arg(version).arg(窗口句柄).arg(flag ? QStringLiteral("1") : QStringLiteral("0"));
}

QString checkArgument(int 软件号, const QString &version, qint64 窗口句柄, bool flag)
{
    // The check run gets the same fields behind kCheckWord and a comma.
    return kCheckWord + u',' + updateArgument(软件号, version, 窗口句柄, flag);
}

QString updateQuestionText(const QString &productName)
{
    return productName + CRLF + CRLF + QStringLiteral("有新的版本了...........") + CRLF + CRLF +
           QStringLiteral("你是否要立即在线更新你的软件？") + CRLF + CRLF + QStringLiteral("............感谢使用璇舸软件产品！");
}

QString updaterNotFoundText()
{
    return QStringLiteral("《璇舸软件_在线自动更新.exe》") + CRLF + CRLF + QStringLiteral("文件找不到啊，不能自动升级了！");
}

QString updaterMissingText()
{
    return QStringLiteral("《璇舸软件_在线自动更新.exe》") + CRLF + CRLF + QStringLiteral("文件丢失！") + CRLF + CRLF +
           QStringLiteral("    此程序是负责自动更新你的软件的，") + CRLF + CRLF + QStringLiteral("让你的软件同步保持最新的状态，") +
           CRLF + CRLF + QStringLiteral("没有他就缺少这功能了，") + CRLF + CRLF + QStringLiteral("建议你重装这个软件。");
}

QString updaterNotStartedText()
{
    return QStringLiteral("《璇舸软件_在线自动更新.exe》") + CRLF + CRLF + QStringLiteral("启动不了，不能自动升级了！");
}

bool installUpdaterCopy(const QString &dir, const QByteArray &publicKey)
{
    // A copy without a good signature stays where it is and is not used.
    const QString copy = dir + kUpdaterCopyFile;
    if (!QFileInfo::exists(copy))
        return false;
    if (verifyFile(copy, dir + kUpdaterCopySignature, publicKey) != SignatureCheck::Good)
        return false;
    const QString updater = dir + kUpdaterFile;
    // QFile::rename does not overwrite, so the old updater is removed first; if that fails, the
    // copy stays in place.
    if (QFileInfo::exists(updater) && !QFile::remove(updater))
        return false;
    if (!QFile::rename(copy, updater))
        return false;
    // Read and execute bits are added for owner, group and others so the renamed file can be
    // started.
    QFile::setPermissions(updater, QFile::permissions(updater) | QFile::ExeOwner | QFile::ReadOwner | QFile::ExeGroup |
                                       QFile::ReadGroup | QFile::ExeOther | QFile::ReadOther);
    // The signature file is removed only after the rename has succeeded.
    QFile::remove(dir + kUpdaterCopySignature);
    return true;
}

int 更新检测(int 软件号, qint64 窗口句柄, bool flag, const UpdateCheckContext &context)
{
    const QString dir = context.programDir;
    const QString version = context.currentVersion;
    // Its result is ignored: the check goes on with whichever updater is present.
    installUpdaterCopy(dir, context.publicKey);

    const QString updater = dir + kUpdaterFile;
    const QString recorded = readIniValue(context.dataDir + kUpdateIni,
                                          QStringLiteral("软件") + QString::number(软件号), QStringLiteral("版本"))
                                 .value_or(QString());
    // An empty value or the "INI无记录" marker counts as no record, so no question is asked.
    if (!recorded.isEmpty() && recorded != u"INI无记录" && 版本比较(version, recorded)) {
        const int answer = MsgBox(updateQuestionText(kProductName), vbYesNo | vbExclamation, QStringLiteral("发现本软件有新版本"));
        if (answer == vbYes) {
            // Answering yes with no updater returns 0 without running the check below.
            if (!QFileInfo::exists(updater)) {
                MsgBox(updaterNotFoundText(), vbInformation, QStringLiteral("出错提示"));
                return 0;
            }
            // Ending the program is right only when the updater really runs.
            if (context.starter &&
                context.starter->start(updater, {updateArgument(软件号, version, 窗口句柄, flag)}, dir, true))
                return -1;
            MsgBox(updaterNotStartedText(), vbInformation, QStringLiteral("出错提示"));
            return 0;
        }
    }
    // Reached after a "no" answer or without a newer version; the check run starts not minimized,
    // its result is ignored, and 0 is returned either way.
    if (!QFileInfo::exists(updater)) {
        MsgBox(updaterMissingText(), vbInformation, QStringLiteral("出错提示"));
    } else if (context.starter) {
        context.starter->start(updater, {checkArgument(软件号, version, 窗口句柄, flag)}, dir, false);
    }
    return 0;
}

} // namespace qjb::online
