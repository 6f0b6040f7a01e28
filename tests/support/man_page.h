#pragma once
// A manual page as man shows it in a given locale, with what groff complained about.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct ManPage {
    int code = -1;
    QString text;     // the page as read, lines joined where man broke them
    QString warnings; // standard error: troff's complaints about characters it cannot show
};

inline ManPage renderManPage(const QString &path, const QString &locale)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));
    // No hyphenation, so that option names stay whole.
    env.insert(QStringLiteral("MANROFFOPT"), QStringLiteral("-rHY=0"));
    env.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
    env.insert(QStringLiteral("PAGER"), QStringLiteral("cat"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("man"), {QStringLiteral("-l"), path});
    ManPage m;
    if (!p.waitForFinished(30000))
        return m;
    m.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    m.text = QString::fromUtf8(p.readAllStandardOutput());
    m.text.replace(QRegularExpression(QStringLiteral("\\s*\\n\\s*")), QStringLiteral(" "));
    m.warnings = QString::fromUtf8(p.readAllStandardError());
    return m;
}
