#pragma once
// The companion tool run as its own process, with the database password it takes from the
// environment, as a user runs it.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

struct ToolRun {
    int code; // -1 when the tool did not end normally
    QByteArray out, err;
};

inline ToolRun runTool(const QStringList &args, const QString &password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_DB_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QJBTOOL_PATH), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}
