/*
 * Holds the process-wide user interface: a console one that prints to standard error and answers
 * with fixed buttons, and the base class's answers for the questions a front end need not
 * override. ui() returns whatever setUserInterface installed, or the console one while nothing is
 * installed.
 */
#include "platform/ui.h"

#include "platform/passworddigest.h"

#include <cstdio>

namespace qjb {

namespace {
ConsoleUserInterface g_console;
UserInterface *g_ui = nullptr;

void printLine(const QString &s)
{
    QByteArray b = s.toUtf8();
    // The text goes out as UTF-8 with a newline.
    std::fprintf(stderr, "%s\n", b.constData());
}
} // namespace

int ConsoleUserInterface::messageBox(const QString &text, int flags, const QString &title)
{
    printLine(title.isEmpty() ? text : title + QStringLiteral(": ") + text);
    // Only the low three bits choose the button set, so icon flags do not change the answer:
    // vbYesNo | vbQuestion = 36, and 36 & 7 = 4 gives vbYes.
    switch (flags & 7) {
    case vbAbortRetryIgnore:
        return vbAbort;
    case vbYesNoCancel:
    case vbYesNo:
        return vbYes;
    case vbRetryCancel:
        return vbRetry;
    default:
        return vbOK;
    }
}

void ConsoleUserInterface::errorReport(const QString &pageId, const QString &module, const QString &description,
                                       const QString &errorText)
{
    printLine(QStringLiteral("【%1】时发生了错误！ %2 (%3/%4)").arg(description, errorText, module, pageId));
}

QString ConsoleUserInterface::passwordPrompt(const QString &, const QString &, const QString &expectedDigest)
{
    // Nobody to ask: a check fails like a cancel, a new password is not set.
    return expectedDigest.isEmpty() ? QString() : PasswordDigest(QString());
}

int UserInterface::chooseItem(const QString &, const QString &, const QStringList &)
{
    return -1;
}

QString UserInterface::saveFileName(const QString &, const QString &, const QString &)
{
    return QString();
}

QString UserInterface::openFileName(const QString &, const QString &, const QString &)
{
    return QString();
}

QString UserInterface::existingFolder(const QString &, const QString &)
{
    return QString();
}

UserInterface &ui()
{
    // A null pointer selects the console one.
    return g_ui ? *g_ui : g_console;
}

void setUserInterface(UserInterface *u)
{
    // The caller must keep the object alive while it is installed.
    g_ui = u;
}

} // namespace qjb
