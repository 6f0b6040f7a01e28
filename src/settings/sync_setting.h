#pragma once
// The sync folder of this data folder: kept in the program's INI beside the database, since a
// path belongs to one machine and must not travel with the cards. Empty: sync is off.

#include <QString>

namespace settings
{

QString syncFolder();
// False when the INI could not be written.
bool setSyncFolder(const QString &folder);

} // namespace settings
