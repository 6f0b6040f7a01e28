#include "updater/updater_install.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace qjb::updater {

bool unpackPackage(const QString &package, const QString &newFolder, QString *why)
{
    QDir(newFolder).removeRecursively();
    if (!QDir().mkpath(newFolder)) {
        *why = QStringLiteral("不能建立新的程序目录。");
        return false;
    }
    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    tar.setArguments({QStringLiteral("-xf"), package, QStringLiteral("-C"), newFolder, QStringLiteral("--no-same-owner")});
    tar.start();
    if (!tar.waitForFinished(120000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        tar.kill();
        QDir(newFolder).removeRecursively();
        *why = QStringLiteral("更新包解不开。");
        return false;
    }
    if (QDir(newFolder).isEmpty()) {
        QDir(newFolder).removeRecursively();
        *why = QStringLiteral("更新包是空的。");
        return false;
    }
    return true;
}

namespace {

bool copyTree(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), to);
    if (!info.isDir())
        return QFile::copy(from, to);
    if (!QDir().mkpath(to))
        return false;
    const QDir dir(from);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!copyTree(entry.filePath(), to + u'/' + entry.fileName()))
            return false;
    }
    return true;
}

} // namespace

bool carryOver(const QString &oldFolder, const QString &newFolder, const QStringList &skipNames, QString *why)
{
    const QDir old(oldFolder);
    for (const QFileInfo &entry : old.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (skipNames.contains(entry.fileName()))
            continue;
        const QString target = newFolder + u'/' + entry.fileName();
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        if (!copyTree(entry.filePath(), target)) {
            *why = QStringLiteral("不能复制《%1》到新的程序目录。").arg(entry.fileName());
            return false;
        }
    }
    return true;
}

bool swapFolders(const QString &programFolder, const QString &newFolder, QString *why)
{
    const QString aside = programFolder + QStringLiteral(".old");
    QDir(aside).removeRecursively();
    QDir parent = QFileInfo(programFolder).dir();
    if (!parent.rename(programFolder, aside)) {
        *why = QStringLiteral("不能替换程序目录（可能没有权限，或者正在使用）。");
        return false;
    }
    if (!parent.rename(newFolder, programFolder)) {
        parent.rename(aside, programFolder);
        *why = QStringLiteral("不能把新的程序目录换上去。");
        return false;
    }
    QDir(aside).removeRecursively();
    return true;
}

} // namespace qjb::updater
