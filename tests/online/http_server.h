#pragma once
// A loopback HTTP server for the tests, running in the test's own thread: the code under test
// waits in local event loops, which serve it. Each path has a handler that writes whatever it
// likes, well-formed or not.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

namespace qjb::test {

class HttpServer
{
public:
    using Handler = std::function<void(QTcpSocket *)>;

    HttpServer()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0 || s->property("served").toBool())
                        return;
                    s->setProperty("served", true);
                    const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                    const QByteArray target = line.split(' ').value(1);
                    targets.append(target);
                    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
                    auto it = handlers.find(path);
                    if (it != handlers.end())
                        it.value()(s);
                    else
                        send(s, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    QString root() const { return url(QStringLiteral("/")); }

    // Writes the bytes and closes the connection once they are out.
    static void send(QTcpSocket *s, const QByteArray &raw, bool close = true)
    {
        s->write(raw);
        if (close)
            s->disconnectFromHost();
    }
    static QByteArray response(const QByteArray &body, const QByteArray &status = "200 OK",
                               const QByteArray &extraHeaders = QByteArray())
    {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
               extraHeaders + "Connection: close\r\n\r\n" + body;
    }
    void serve(const QByteArray &path, const QByteArray &raw)
    {
        handlers[path] = [raw](QTcpSocket *s) { send(s, raw); };
    }
    // Sends the bytes one at a time, a few milliseconds apart.
    void trickle(const QByteArray &path, const QByteArray &raw, int intervalMs)
    {
        handlers[path] = [raw, intervalMs](QTcpSocket *s) {
            auto *timer = new QTimer(s);
            auto at = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, s, [s, raw, at, timer] {
                if (*at >= raw.size()) {
                    timer->stop();
                    s->disconnectFromHost();
                    return;
                }
                s->write(raw.mid((*at)++, 1));
            });
            timer->start(intervalMs);
        };
    }
    // Accepts and never answers.
    void silent(const QByteArray &path)
    {
        handlers[path] = [](QTcpSocket *) {};
    }

    QHash<QByteArray, Handler> handlers;
    QList<QByteArray> targets;

private:
    QTcpServer server_;
};

} // namespace qjb::test
