/*
 * Answers desktop questions from XDG files. The base folders come from environment variables, the
 * default browser from mimeapps lists, and a command from a desktop entry's Exec line, with "%1"
 * for its argument. Autostart entries are named after value names. defaultBrowser() and
 * openCommand() both resolve ids through desktopEntryFile(), which searches the applications
 * folders of the data folders. Entries are written with escapeValue() and read back through
 * unescapeValue().
 */
#include "platform/registry_desktop.h"

#include "platform/ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace qjb::desktop {

namespace {

QString envDir(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    // An unset, empty or relative value falls back, as the XDG base directory rules require.
    return QDir::isAbsolutePath(v) ? v : fallback;
}

QStringList envDirs(const char *name, const QString &fallback)
{
    QStringList out;
    const QString v = qEnvironmentVariable(name);
    // Only an empty variable uses the fallback list. Relative entries are dropped, so a list of
    // relative folders alone yields nothing.
    for (const QString &d : (v.isEmpty() ? fallback : v).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            out << d;
    return out;
}

// The string escapes of desktop entry values.
QString unescapeValue(const QString &v)
{
    QString out;
    for (int i = 0; i < v.size(); ++i) {
        // A lone backslash at the end is kept as it is.
        if (v[i] != u'\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const QChar c = v[++i];
        // An unlisted escape keeps the following character, so "\\" gives one backslash and "\;"
        // gives ";".
        out += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c == u'r' ? QChar(u'\r') : c;
    }
    return out;
}

QString escapeValue(const QString &v)
{
    QString out;
    for (QChar c : v) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

QString desktopEntryFile(const QString &id)
{
    // Ids with a folder part or a leading dot are refused before any file is probed.
    if (!id.endsWith(QStringLiteral(".desktop")) || id.contains(u'/') || id.startsWith(u'.'))
        return QString();
    // An id "vendor-app.desktop" may also stand for vendor/app.desktop.
    QStringList names{id};
    // Each variant replaces one dash: "org-foo-bar.desktop" also tries "org/foo-bar.desktop" and
    // "org-foo/bar.desktop". A dash at position 0 is skipped.
    for (int dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
        QString n = id;
        n[dash] = u'/';
        names << n;
    }
    // The user's data folder is searched before the system ones, and the first file found wins.
    for (const QString &dir : QStringList{dataHome()} + dataDirs())
        for (const QString &n : names)
            if (const QString f = dir + QStringLiteral("/applications/") + n; QFile::exists(f))
                return f;
    return QString();
}

// The value name of an autostart entry's file: characters that would leave the folder or
// hide the file are written as %XX, so every name has a file of its own.
QString fileNameOf(const QString &name)
{
    QString out;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // Escaping "%" itself keeps encoded and literal names apart: "a/b" becomes "a%2Fb.desktop"
        // while "a%2Fb" becomes "a%252Fb.desktop", and ".x" becomes "%2Ex.desktop".
        if (c == u'/' || c == u'\\' || c == u'%' || c.unicode() < 32 || (i == 0 && c == u'.'))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
        else
            out += c;
    }
    return out + QStringLiteral(".desktop");
}

} // namespace

QString configHome()
{
    return envDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
}

QStringList configDirs()
{
    return envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}

QString dataHome()
{
    return envDir("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
}

QStringList dataDirs()
{
    return envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}

QString defaultBrowser()
{
    QStringList desktops;
    // Desktop names are lower-cased to match per-desktop list names such as gnome-mimeapps.list.
    for (const QString &d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList lists;
    auto addDir = [&](const QString &dir) {
        for (const QString &d : desktops)
            lists << dir + u'/' + d + QStringLiteral("-mimeapps.list");
        lists << dir + QStringLiteral("/mimeapps.list");
    };
    // The order sets precedence: config folders come before data folders, and within each folder
    // the per-desktop lists come before the plain mimeapps.list. defaults.list files come last.
    for (const QString &dir : QStringList{configHome()} + configDirs())
        addDir(dir);
    for (const QString &dir : QStringList{dataHome()} + dataDirs())
        addDir(dir + QStringLiteral("/applications"));
    for (const QString &dir : QStringList{dataHome()} + dataDirs())
        lists << dir + QStringLiteral("/applications/defaults.list");

    // The http handler is sought in every list before text/html is tried, so a text/html default
    // never hides an http one.
    for (const QString &mime : {QStringLiteral("x-scheme-handler/http"), QStringLiteral("text/html")}) {
        for (const QString &list : lists) {
            const auto v = readIniValue(list, QStringLiteral("Default Applications"), mime);
            if (!v)
                continue;
            // Ids whose entry file is missing are skipped, so the first one with an existing entry
            // file wins.
            for (const QString &id : v->split(u';', Qt::SkipEmptyParts))
                if (!desktopEntryFile(id.trimmed()).isEmpty())
                    return id.trimmed();
        }
    }
    return QString();
}

QString execToCommand(const QString &exec)
{
    const QString line = unescapeValue(exec);
    QString out;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Quotes stay in the output; inside them a backslash is dropped and the next character is
        // kept.
        if (c == u'"') {
            quoted = !quoted;
            out += c;
        } else if (quoted && c == u'\\' && i + 1 < line.size()) {
            out += line[++i];
        } else if (c == u'%' && i + 1 < line.size()) {
            // A "%" at the end of the line is copied as it is. Otherwise the code is consumed: %%
            // gives "%", and %u %U %f %F give "%1", so "firefox %u" becomes "firefox %1".
            const QChar code = line[++i];
            if (code == u'%')
                out += u'%';
            else if (QStringLiteral("uUfF").contains(code))
                out += QStringLiteral("%1");
            // Icon, name, location and the deprecated codes have no place in the command.
        } else {
            out += c;
        }
    }
    // Trimming removes blanks left by dropped codes, e.g. "app %i" gives "app".
    return out.trimmed();
}

std::optional<QString> openCommand(const QString &desktopId)
{
    const QString file = desktopEntryFile(desktopId);
    if (file.isEmpty())
        return std::nullopt;
    const auto exec = readIniValue(file, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    if (!exec)
        return std::nullopt;
    QString command = execToCommand(*exec);
    // Windows keeps the program's full path in its commands; a bare name is looked up on PATH.
    if (!command.startsWith(u'"')) {
        // With no blank, left(-1) returns the whole command as the program name.
        const int blank = command.indexOf(u' ');
        const QString program = command.left(blank);
        // A name not found on PATH is left bare.
        if (!QDir::isAbsolutePath(program))
            if (const QString found = QStandardPaths::findExecutable(program); !found.isEmpty())
                command = found + command.mid(program.size());
    }
    return command;
}

QString autostartFile(const QString &name)
{
    return configHome() + QStringLiteral("/autostart/") + fileNameOf(name);
}

std::optional<QString> readAutostart(const QString &name)
{
    const auto exec = readIniValue(autostartFile(name), QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    if (!exec)
        return std::nullopt;
    // Undoes the escapes writeAutostart() adds.
    return unescapeValue(*exec);
}

bool writeAutostart(const QString &name, const QString &command)
{
    const QString file = autostartFile(name);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Name and command are escaped, so a line break in either cannot start a new line of the
    // entry.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + escapeValue(name) +
                         QStringLiteral("\nExec=") + escapeValue(command) +
                         QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    f.write(text.toUtf8());
    return f.commit();
}

bool removeAutostart(const QString &name)
{
    // Also false when no entry exists; the Run key caller reports this as 键名错误.
    return QFile::remove(autostartFile(name));
}

} // namespace qjb::desktop
