/*
 * Installs a Qt message handler that writes each formatted message, prefixed with the program
 * name, to standard error. Everything but critical and fatal messages is dropped unless QJB_DEBUG
 * was exactly 1 when the handler was installed.
 */
#include "app/diagnostics.h"

#include <QString>

#include <cstdio>

namespace qjb {

namespace {

// Set once by installDiagnostics; later changes to the environment have no effect.
bool g_debug = false;

void writeMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!diagnosticShown(type, g_debug))
        return;
    const QByteArray line = qFormatLogMessage(type, context, text).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace

bool diagnosticShown(QtMsgType type, bool debug)
{
    return debug || type == QtCriticalMsg || type == QtFatalMsg;
}

bool debugRequested()
{
    return qEnvironmentVariable("QJB_DEBUG") == QLatin1String("1");
}

void installDiagnostics()
{
    g_debug = debugRequested();
    qSetMessagePattern(QStringLiteral("qingjianbu: %{message}"));
    qInstallMessageHandler(writeMessage);
}

} // namespace qjb
