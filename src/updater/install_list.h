#pragma once
// The list of the files packages installed in the program folder. An update replaces only
// these: every other file there is the user's and stays as it is, whatever the package holds.
// The updater writes the list itself from what it installed; a package never brings it.
//
// Format: UTF-8 text, the first line kListHeader, then one path a line relative to the program
// folder with "/" between folders; lines starting with "#" and empty lines say nothing. Only
// files and links are listed, never folders.

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace qjb::updater {

inline const QString kInstallListFile = QStringLiteral("安装清单.txt");
inline const QByteArray kListHeader = QByteArrayLiteral("# 晴笺簿安装清单 1");

// What this version's build puts in the program folder: the list of a folder that has none yet
// (the build writes the same list beside the program).
QStringList seedList();

// The list of a folder: its list file when that is a well-formed file of its own (no link),
// else seedList().
QSet<QString> installedList(const QString &folder);

// The list file's text for the given paths, sorted.
QByteArray listText(QStringList paths);

// Every file and link under folder, as the list names them, without following links.
QStringList filesUnder(const QString &folder);

// Removes from folder every entry at any depth whose name a list line cannot hold (a control
// character, bytes that are no UTF-8); returns their paths.
QStringList dropUnlistable(const QString &folder);

} // namespace qjb::updater
