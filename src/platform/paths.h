#pragma once

#include <QString>

namespace qjb {

// The data folder, ending with "/": the program's own folder unless QJB_APPDIR points it elsewhere.
QString appDir();
// The folder of the running program file itself, ending with "/"; QJB_APPDIR does not move it.
// Program files (the updater, its new copy, an update's content) live here.
QString programDir();

// The database password: QJB_DB_PASSWORD, else 密码 under [数据库] in 晴笺簿.ini
// beside the program, else the built-in default.
QString databasePassword();
QString defaultDatabasePassword();

inline const QString kDatabaseFile = QStringLiteral("通讯数据.TX5");
inline const QString kTemplateFile = QStringLiteral("原始数据.TX5");
inline const QString kSettingsIni = QStringLiteral("晴笺簿.ini");

} // namespace qjb
