#pragma once
// The files beside the backups: the hidden part files that a backup or a sealing writes before
// renaming them into place, and what killed runs left of them. Used by the backups only.

#include <QByteArray>
#include <QString>

#include <mutex>

namespace backup::files
{

QByteArray native(const QString &path);
QString systemError();
bool syncPath(const QString &path, int flags);

// A part file, made empty for its owner alone and held (flock) from the start until it is
// closed: another run tells a live one from a killed run's leftover by that hold, which the
// system lets go of when the process dies.
class PartFile
{
  public:
    PartFile() = default;
    ~PartFile() { close(); }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    // False, with why in words for the user, when it cannot be made; a leftover of the same
    // name is removed first, one that a live run holds is not.
    bool create(const QString &path, QString *why);
    // Lets go of the hold; the file stays (renamed or removed by the caller).
    void close();

  private:
    int fd_ = -1;
};

// Removes the part files of databasePath's backups and sealings in folder, with their
// journals, that no live run holds. Nothing else is touched.
void removeLeftovers(const QString &folder, const QString &databasePath);

// Held around removing old backups and renaming a sealed one into place, so that a sealing in
// this program never brings back a backup that the rotation has just removed.
std::mutex &renameGuard();

// Held by a backup from before its copy is read until it is in place, and by a sealing of the
// backups over its whole run, so that a folder locked while a backup of this program is under
// way is sealed in that backup too: the sealing lists the backups only once that one is there.
std::mutex &runGuard();

// runGuard, and across programs (the window and qjbtool, or two data folders sharing a backup
// folder) a hold (flock) on the backup folder itself for as long: a lock in one program waits
// for a backup under way in another. No hold across programs where the folder is missing
// (nothing there to seal) or takes none.
class RunHold
{
  public:
    explicit RunHold(const QString &folder);
    ~RunHold();
    RunHold(const RunHold &) = delete;
    RunHold &operator=(const RunHold &) = delete;

  private:
    std::lock_guard<std::mutex> inProcess_;
    int fd_ = -1;
};

} // namespace backup::files
