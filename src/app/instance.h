#pragma once
// A second start on the same data folder hands its arguments to the first through a local
// socket named after the folder.

#include "instance/data_folder_lock.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace qjb {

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

} // namespace qjb
