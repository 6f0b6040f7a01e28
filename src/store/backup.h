#pragma once
// Backups of the records database: checked copies taken while the file is open and in use,
// named by date and time, kept in a folder of their own, the oldest removed once there are more
// than the user keeps; and putting one back in place of the database.
//
// A copy is the file's bytes read once under one read transaction of the source, through its own
// connection's file handle, so it is one committed state of the file and carries the disguised
// head like the database itself. It is kept only after it opens with the password and passes the
// quick check: a damaged database never rotates its good backups away.

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace backup
{

inline const QString kFolderName = QStringLiteral("备份");
// Settings, in the settings table of the database itself.
inline const QString kFolderSetting = QStringLiteral("备份目录");
inline const QString kKeepSetting = QStringLiteral("备份份数");
constexpr int kDefaultKeep = 10;

// Called now and then while a copy is written, with the share done so far (0..1): kCopied once
// the copy is read and the database no longer held, 1 once the checked backup is in place.
using Progress = std::function<void(double)>;
constexpr double kCopied = 0.9;

struct Result {
    bool ok = false;
    QString path;  // the checked backup, when ok
    QString error; // why not, in words for the user, when not ok
};

// The folder inside the data folder (dataDir ends with "/").
QString defaultFolder(const QString &dataDir);

// The backup folder and the number kept, from the open database's settings: an empty folder
// setting means the default one, a missing or unusable number the default number.
QString configuredFolder(const QString &dataDir);
int configuredKeep();
// The backup folder of a database file that is not open here: the one its settings name, else
// the default one beside it.
QString configuredFolderOf(const QString &databasePath, const QString &password);
// Stored with the settings; false when the database did not take them (reported by it).
bool storeSettings(const QString &folder, int keep);

// The file name of a backup of databasePath taken at when: "<name>-yyyyMMdd-HHmmss.TX5".
QString fileNameFor(const QString &databasePath, const QDateTime &when);

// Makes a checked backup of the database file source in folder, then removes the oldest of
// that database's backups beyond keep. The source is only read, on a connection of its own,
// so that the program may hold it open meanwhile. A copy that fails or does not pass the
// checks is removed and nothing else is touched. Reports nothing: the caller tells the user.
Result make(const QString &source, const QString &password, const QString &folder, int keep,
            const Progress &progress = {}, const QDateTime &when = QDateTime());

// Opens a file with the password, read-only, and runs the quick check. Empty when all is
// well, otherwise why not.
QString check(const QString &path, const QString &password);

struct Entry {
    QString path;
    QDateTime when;
    qint64 size = 0;
    // -1 when the file could not be read with the password.
    long long folders = -1, cards = -1;
};
// The backups of databasePath in folder, newest first. Counts only when password is given.
QList<Entry> list(const QString &folder, const QString &databasePath, const QString *password = nullptr);

// Puts the backup in place of database, which no one may hold open: checks the backup, first
// makes a backup of the current file in safetyFolder (kept with the others), copies the backup
// beside the database, checks the copy and renames it over the database in one step. Any
// failure leaves the database as it was; the result says why.
struct RestoreResult {
    bool ok = false;
    QString error;
    QString safetyBackup; // the backup of the file that was replaced
};
RestoreResult restore(const QString &backupFile, const QString &database, const QString &password,
                      const QString &safetyFolder, int keep);

// True when folder holds a backup of databasePath taken on that day.
bool backedUpOn(const QString &folder, const QString &databasePath, const QDate &day);

// The running program's daily backup: one after the first write of a day, unless that day
// already has one; at most one try a day, so that a failure is told once.
class DailyWatch
{
  public:
    // Fed now and then with the connection's count of changed rows; true when a backup is due
    // now. backedUpToday is asked only when it matters.
    bool due(long long changesSoFar, const QDate &today, const std::function<bool()> &backedUpToday);

  private:
    long long seen_ = 0; // a connection counts from 0 when opened
    QDate writtenOn_, triedOn_;
};

// The open database of the program (see DAO数据库): rows changed since it was opened.
long long changesSinceOpen();
// A backup of the open database into the folder and with the number of its settings.
Result makeOfOpen(const QString &dataDir, const QString &password, const Progress &progress = {});

} // namespace backup
