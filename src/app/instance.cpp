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

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qjb {

DataFolderLock::DataFolderLock(const QString &dataDir) : dir_(QDir(dataDir).absolutePath()) {}

QString DataFolderLock::lockFile() const { return dir_ + u'/' + kLockFileName; }

DataFolderLock::Result DataFolderLock::take()
{
    lock_ = std::make_unique<QLockFile>(lockFile());
    // Held for the whole run: age alone never makes it stale, only a holder that is gone.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return Taken;
    if (lock_->error() == QLockFile::LockFailedError) {
        QString host, app;
        lock_->getLockInfo(&holderPid_, &host, &app);
        return HeldByOther;
    }
    // Name the cause the system gives for writing in the folder.
    int why = 0;
    if (::access(QFile::encodeName(dir_).constData(), W_OK) != 0)
        why = errno;
    else if (!QFileInfo(dir_).isDir())
        why = ENOTDIR;
    failure_ = why ? causeText(why) : QStringLiteral("无法在此文件夹中创建文件（可能磁盘已满）");
    return CannotWrite;
}

QString activationServerName(const QString &dataDir)
{
    QString canonical = QFileInfo(dataDir).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir(dataDir).absolutePath();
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
                return true;
            }
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

QString causeText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("所在介质只读");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一个同名的文件，不是文件夹");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace qjb
