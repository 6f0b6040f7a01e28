#pragma once
// What the freedesktop.org desktop tells about its programs, in the shape the registry layer
// hands out: the default web browser and its command line, and log-in autostart entries.

#include <QString>
#include <QStringList>

#include <optional>

namespace qjb::desktop {

QString configHome();
QStringList configDirs();
QString dataHome();
QStringList dataDirs();

// The desktop entry id of the default web browser ("firefox.desktop"), or empty.
QString defaultBrowser();
// The entry's Exec line as a Windows-style command: the address's field code becomes "%1",
// the other field codes go, and a program given by name becomes its full path from PATH;
// nullopt when there is no such entry.
std::optional<QString> openCommand(const QString &desktopId);
// An Exec line turned the same way.
QString execToCommand(const QString &exec);

// Autostart entries: the command of an entry, nullopt without one.
QString autostartFile(const QString &name);
std::optional<QString> readAutostart(const QString &name);
bool writeAutostart(const QString &name, const QString &command);
bool removeAutostart(const QString &name);

} // namespace qjb::desktop
