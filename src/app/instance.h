#pragma once
// One program per data folder: a lock file in the folder says who works on it, and a local
// socket named after the folder lets a second start hand its arguments to the first.

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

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

// The socket the program holding a data folder listens on: per user, named from the folder's
// canonical path, so that two names of one folder meet and two folders never do.
QString activationServerName(const QString &dataDir);

// Listens for later starts on the same folder and reports their arguments.
class ActivationServer : public QObject {
    Q_OBJECT
public:
    explicit ActivationServer(const QString &dataDir, QObject *parent = nullptr);
    // Call while holding the folder's lock: a socket left by a crashed run is cleared first.
    bool listen();

signals:
    void activated(const QStringList &arguments);

private:
    QString name_;
    QLocalServer *server_ = nullptr;
};

// Hands the arguments to the program holding the folder. True once they have reached its
// socket within the time given (it may still be starting, so this keeps trying until then).
bool activateRunningInstance(const QString &dataDir, const QStringList &arguments, int timeoutMs = 5000);

// Errno as the words shown to the user: no permission, read-only medium, disk full, ...
QString causeText(int error);

} // namespace qjb
