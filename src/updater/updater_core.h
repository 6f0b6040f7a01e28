#pragma once
// The updater program's two modes. Checking ("检测,34,5.0.387,handle,1"): reads the version
// file of the maker's site and records the newest version in 更新数据.ini, quietly. Updating
// ("34,5.0.387,handle,1"): downloads the package and its detached signature and installs only a
// package that verifies against the maker's public key; the user is told why otherwise.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qjb::updater {

struct Arguments {
    bool check = false;
    int program = 0;
    QString version;
    qint64 handle = 0;
    bool flag = false;
};
// From the program's arguments after its name; nullopt when they are not one of the two forms.
std::optional<Arguments> parseArguments(const QStringList &arguments);

struct Config {
    QString programFolder; // the folder the updater lives in and updates, ending with "/"
    QString dataFolder;    // the user's data and 更新数据.ini, ending with "/"
    QString siteRoot;      // the maker's site, ending with "/"; empty when not set
    QByteArray publicKey;  // 32 raw bytes
    int downloadDeadlineMs = 0; // 0: the setting
};
// For an updater living in programFolder: the data folder, site and deadline from the settings.
Config configFor(const QString &programFolder);
Config defaultConfig();

// root + "update/" + program number + ".ini": section 软件<n> with 版本 and 包 (the package,
// relative to the version file or absolute); the signature is the package's address + ".sig".
// Optional 更新程序 and 更新程序版本 name a newer updater, signed the same way.
QString versionFileAddress(const QString &root, int program);

struct VersionRecord {
    QString version;
    QString packageAddress;
    QString updaterVersion;
    QString updaterAddress;
};
std::optional<VersionRecord> readVersionRecord(const QByteArray &text, int program, const QString &fileAddress);

// Writes the version into 更新数据.ini, section 软件<n>, key 版本; other sections stay.
bool recordVersion(const QString &iniPath, int program, const QString &version);

// Fetches a newer updater with its signature into 更新_璇舸_软件升级.exe(.sig) when the signature
// verifies; the update check installs it at the next start. True when a copy was stored.
bool fetchUpdaterCopy(const VersionRecord &record, const Config &config);

// Exit codes: 0 done (or nothing to do), 1 failed.
int runCheck(const Arguments &arguments, const Config &config);
int runUpdate(const Arguments &arguments, const Config &config);

} // namespace qjb::updater
