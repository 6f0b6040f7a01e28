#pragma once
// One program per data folder: a lock file in the folder says who works on it. The window and
// the tool both take it before they write.

#include <QLockFile>
#include <QString>

#include <memory>

namespace qjb {

inline const QString kLockFileName = QStringLiteral("晴笺簿.lock");

// The lock on one data folder, held until destroyed.
class DataFolderLock {
public:
    enum Result { Taken, HeldByOther, CannotWrite };

    explicit DataFolderLock(const QString &dataDir);
    // Takes the lock without waiting; a lock left by a process that is gone is taken over.
    Result take();
    // Why the lock file could not be made (only after CannotWrite).
    QString failure() const { return failure_; }
    // The process holding the lock (only after HeldByOther; 0 when unknown).
    qint64 holderPid() const { return holderPid_; }
    QString lockFile() const;

private:
    QString dir_;
    std::unique_ptr<QLockFile> lock_;
    QString failure_;
    qint64 holderPid_ = 0;
};

// Errno as the words shown to the user: no permission, read-only medium, disk full, ...
QString causeText(int error);

} // namespace qjb
