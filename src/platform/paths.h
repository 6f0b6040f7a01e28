#pragma once

#include <QString>

namespace qjb {

// The data folder, ending with "/": QJB_APPDIR when set; else the program's folder when it
// holds the database or the template and can be written (a build or portable folder); else,
// for an installed program, the per-user data folder (dataHome()).
QString appDir();
// The folder of the running program file itself, ending with "/"; QJB_APPDIR does not move it.
// Program files (the updater, its new copy, an update's content) live here.
QString programDir();

// The template an installed program ships under its prefix's share folder.
QString installedTemplate();
// True when the data lives in the per-user data folder rather than beside the program.
bool installedMode();
// ~/.local/share/晴笺簿/ (XDG_DATA_HOME honoured), ending with "/".
QString dataHome();
// The template the first run copies: the installed one for an installed program, else the one
// in the data folder.
QString templateFile();

// Set by start-up when the database file cannot be written: the window shows it for reading
// and searching and stores nothing.
void setReadOnlyData(bool readOnly);
bool readOnlyData();
// Every change of the data asks this first: true when the data may be written; on a read-only
// database it shows readOnlyMessage() once and answers false, before anything is tried.
bool mayChangeData();
QString readOnlyMessage();

// The database password: QJB_DB_PASSWORD, else 密码 under [数据库] in 晴笺簿.ini
// beside the program, else the built-in default.
QString databasePassword();
QString defaultDatabasePassword();

inline const QString kDatabaseFile = QStringLiteral("通讯数据.TX5");
inline const QString kTemplateFile = QStringLiteral("原始数据.TX5");
inline const QString kSettingsIni = QStringLiteral("晴笺簿.ini");
inline const QString kDataFolderName = QStringLiteral("晴笺簿");

} // namespace qjb
