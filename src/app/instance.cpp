/*
 * Gives each user and data folder one local socket. The run holding the folder listens on it; a
 * later start connects, sends its arguments as one JSON array on a single line and waits for a
 * reply. The server decodes each line, answers "ok" and emits activated. The client retries every
 * 100 ms until the line is delivered or its deadline passes.
 */
#include "app/instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace qjb {

QString activationServerName(const QString &dataDir)
{
    QString canonical = QFileInfo(dataDir).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir(dataDir).absolutePath();
    // The uid and the canonical path are hashed together and only the first 24 hex digits are
    // kept, so the name has a fixed length whatever the path.
    const QByteArray key = QByteArray::number(qulonglong(::getuid())) + '\n' + canonical.toUtf8();
    const QString name = QStringLiteral("qingjianbu-") +
                         QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    // The per-user runtime folder keeps the socket away from other users.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : runtime + u'/' + name;
}

ActivationServer::ActivationServer(const QString &dataDir, QObject *parent)
    : QObject(parent), name_(activationServerName(dataDir)), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, s, [this, s] {
                // Only a complete newline-ended line is taken; a partial one stays buffered until
                // more bytes arrive. A line that is not a JSON array gives an empty argument list.
                if (!s->canReadLine())
                    return;
                const QByteArray line = s->readLine();
                QStringList args;
                for (const QJsonValue &v : QJsonDocument::fromJson(line).array())
                    args << v.toString();
                s->write("ok\n");
                s->flush();
                emit activated(args);
            });
        }
    });
}

bool ActivationServer::listen()
{
    // Deletes any socket left under the name, which listen would otherwise fail on.
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

bool activateRunningInstance(const QString &dataDir, const QStringList &arguments, int timeoutMs)
{
    const QString name = activationServerName(dataDir);
    QDeadlineTimer deadline(timeoutMs);
    QJsonArray array;
    for (const QString &a : arguments)
        array.append(a);
    const QByteArray message = QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n';
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name);
        // Each wait gets at least 1 ms, so an expired deadline still makes one short attempt
        // rather than passing a zero timeout.
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(message);
            socket.flush();
            while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState &&
                   socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) {
            }
            if (socket.bytesToWrite() == 0) {
                // A window busy with a long step reads the request when it is free again: once
                // the request is with it, the hand-over is done.
                while (!socket.canReadLine() && socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
                }
                // True once every byte is written, whether or not the "ok" reply came back before
                // the deadline.
                return true;
            }
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

} // namespace qjb
