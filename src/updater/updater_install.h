#pragma once
// Replacing the program folder as a whole: the new folder is written beside the old one and the
// two are swapped, so that a failure at any step leaves the old program as it was.

#include <QString>

namespace qjb::updater {

// Unpacks a verified package (a tar archive, compressed or not, holding the program folder's
// content at its top level) into the new folder; false with a reason on failure.
bool unpackPackage(const QString &package, const QString &newFolder, QString *why);

// Copies every file and folder of the old program folder that the new one lacks: the user's
// data and settings go along.
bool carryOver(const QString &oldFolder, const QString &newFolder, const QStringList &skipNames, QString *why);

// Renames programFolder aside, moves newFolder into its place and removes the old one; on a
// failed move the old folder is put back.
bool swapFolders(const QString &programFolder, const QString &newFolder, QString *why);

} // namespace qjb::updater
