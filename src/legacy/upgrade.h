#pragma once
// One-time move of the version-4 container into the records database.

#include "legacy/file.h"

#include <QString>

namespace qjb
{

struct 升级结果 {
    int folders = 0;
    int cards = 0;
    QString failure; // "" when the copy went through
    // The folders that had a password in the container, as paths: locked again with it, sealed.
    QStringList lockedFolders;
};

// Told once after the upgrade, above the list of those folders.
inline const QString kLockedBeforeMessage = QStringLiteral(
    "以下文件夹在旧版中设有密码，已用原来的密码加锁，其中的名称和内容都已加密保存。密码忘记后无法找回，请务必牢记：");

// Copies the container folder at path (the root for "") with everything below it into a new
// folder under parent, all in one database transaction: on any failure nothing is kept.
// The database must be open; the container is open in file.
升级结果 升级4到5(File &file, const QString &path, int parent);

// Start-up step: when AppDir holds 通讯数据.TX4, copies it and renames it to 通讯数据.TX4bak
// (or the first free 通讯数据.TX4bak1, 2, ...). A container that cannot be copied stays in place
// under its name and the database is left as it was; the user is told.
// The copy is committed with a note naming the container before the rename, so a start after a
// kill at any point copies it exactly once.
void 升级旧版数据(const QString &AppDir);

// For tests: called after each step of 升级旧版数据 ("copied", "committed", "renamed").
void setUpgradeStepHookForTests(void (*hook)(const char *step));

// The integer value of the text as far as it reads as a number (0 when it does not).
long long 数值(const QString &text);

} // namespace qjb
