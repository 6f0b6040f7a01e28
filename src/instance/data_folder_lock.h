#pragma once
// One program per data folder: a lock file in the folder says who works on it. The window and
// the tool both take it before they write.

#include <QByteArray>
#include <QString>

namespace qjb {

inline const QString kLockFileName = QStringLiteral("晴笺簿.lock");

// The lock on one data folder, held until the object holding it goes. The kernel's lock (flock) on
// kLockFileName decides who holds the folder: it ends with its holder's process however that
// ends, so a lock file no running program holds is taken over whatever it says (empty, damaged,
// a process that is gone), and two starts racing for it never both win. The file's record names
// the holder for the messages; it is read to decide only where the file system has no locks.
class DataFolderLock {
public:
    enum Result { Taken, HeldByOther, CannotWrite };

    explicit DataFolderLock(const QString &dataDir);
    ~DataFolderLock();
    DataFolderLock(DataFolderLock &&other) noexcept;
    DataFolderLock &operator=(DataFolderLock &&other) noexcept;
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Takes the lock without waiting.
    Result take();
    // Why the lock file could not be made (only after CannotWrite).
    QString failure() const { return failure_; }
    // The process holding the lock (only after HeldByOther; 0 when unknown).
    qint64 holderPid() const { return holderPid_; }
    QString lockFile() const;

private:
    void release();

    QString dir_;
    int fd_ = -1;
    QString failure_;
    qint64 holderPid_ = 0;
};

// The record a holder writes into the lock file: its process id, program and host, a line each.
QByteArray lockRecord();
// True when a record names a running process of one of this system's programs, or one on
// another host that cannot be asked. Only consulted on file systems without locks.
bool recordNamesRunningProgram(const QByteArray &record);

// Errno as the words shown to the user: no permission, read-only medium, disk full, ...
QString causeText(int error);

} // namespace qjb
