/*
 * Decides what opening a field value does from the hit area's software word. Each known word
 * builds a URL, or a program with its arguments, and hands it to ValueOpener; if the opener
 * reports a failure, one message box tells the user. Any other software that names an absolute
 * program path starts that program with the value as its last argument. The QQ branch first looks
 * through the running processes for a client, then either starts the helper beside a Windows
 * client or opens the chat link through the desktop.
 */
#include "content/open_value.h"

#include "content/field_scan.h"

#include "platform/paths.h"
#include "platform/ui.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace content
{

using qjb::CRLF;

namespace
{

const QString kTitle = QStringLiteral("璇舸_晴笺簿");

bool isExeOrCom(const QString &v)
{
    // The suffix is compared in upper case, so "Run.exe" and "RUN.COM" both count.
    const QString tail = v.right(4).toUpper();
    return tail == QStringLiteral(".EXE") || tail == QStringLiteral(".COM");
}

} // namespace

QString programTitleWithVersion()
{
    return kTitle + QStringLiteral("5.0.387");
}

QString webAddress(const QString &value)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QString v = value;
    QString prefix;
    const QRegularExpressionMatch m = scheme.match(v);
    if (m.hasMatch()) {
        prefix = m.captured(0).toLower();
        v = v.mid(m.capturedLength());
    } else {
        if (v.startsWith(QStringLiteral("//")))
            v = v.mid(2);
        else if (v.startsWith(u'/'))
            v = v.mid(1);
        prefix = QStringLiteral("http://");
    }
    // The host (with any user and port) runs to the first "/", "?" or "#".
    qsizetype end = v.size();
    for (QChar stop : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
        const qsizetype at = v.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    return prefix + v.left(end).toLower() + v.mid(end);
}

bool isProgramSoftware(const QString &software)
{
    const auto absolute = [](const QString &path) {
        // A second character of ':' is taken as a drive letter, as in "C:\Tools".
        return path.startsWith(u'/') || (path.size() > 1 && path[1] == u':');
    };
    // A path with blanks is written between quotes; the program is what the quotes hold.
    return (absolute(software) || software.startsWith(u'"')) && absolute(QProcess::splitCommand(software).value(0));
}

QString fileValuePath(const QString &value, const QString &dataDir)
{
    // Empty and absolute values are returned unchanged. A value of "docs/a.txt" with data folder
    // "/d" gives "/d/docs/a.txt", and cleanPath folds any ".." in it.
    if (value.isEmpty() || !QFileInfo(value).isRelative())
        return value;
    return QDir::cleanPath(dataDir + u'/' + value);
}

namespace
{

void tellNotOpened(const QString &what)
{
    qjb::MsgBox(QStringLiteral("无法打开：") + CRLF + CRLF + what + CRLF + CRLF +
                    QStringLiteral("没有能打开它的程序，或者它已不存在。"),
                qjb::vbExclamation);
}

void tellNotStarted(const QString &program)
{
    qjb::MsgBox(QStringLiteral("无法启动程序：") + CRLF + CRLF + program + CRLF + CRLF +
                    QStringLiteral("请检查程序的路径，以及它是否可以运行。"),
                qjb::vbExclamation);
}

void openOrTell(ValueOpener &opener, const QUrl &url, const QString &shown)
{
    if (!opener.openUrl(url))
        tellNotOpened(shown);
}

void startOrTell(ValueOpener &opener, const QString &program, const QStringList &arguments)
{
    if (!opener.startProgram(program, arguments))
        tellNotStarted(program);
}

} // namespace

void 处理打开(const HitArea &area, ValueOpener &opener)
{
    const QString &v = area.FullValue;
    const QString &s = area.Software;
    // A value whose field type has no software does nothing when clicked.
    if (s.isEmpty())
        return;
    if (s == QStringLiteral("网页")) {
        const QString address = webAddress(v);
        // Tolerant parsing lets a value with stray characters still open; the message shows the
        // address as built.
        openOrTell(opener, QUrl(address, QUrl::TolerantMode), address);
    } else if (s == QStringLiteral("邮件")) {
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(v);
        openOrTell(opener, url, url.toString());
    } else if (s == QStringLiteral("文件")) {
        // A relative path names a file beside the data, wherever the program was started from.
        const QString path = fileValuePath(v, qjb::appDir());
        // The suffix of the value as written decides it: a program is started directly, and any
        // other file goes to the desktop's handler.
        if (isExeOrCom(v))
            startOrTell(opener, path, {});
        else
            openOrTell(opener, QUrl::fromLocalFile(path), path);
    } else if (s == QStringLiteral("电话")) {
        QUrl url;
        url.setScheme(QStringLiteral("tel"));
        url.setPath(dialNumber(v));
        openOrTell(opener, url, url.toString());
    } else if (s == QStringLiteral("ＱＱ")) {
        打开QQ会话(v, opener);
    } else if (isProgramSoftware(s)) {
        // The program and the arguments written after it; the value is one more argument, so
        // it can never add a command of its own.
        QStringList parts = QProcess::splitCommand(s);
        const QString program = parts.takeFirst();
        parts << v;
        startOrTell(opener, program, parts);
    }
}

void 打开QQ会话(const QString &uin, ValueOpener &opener)
{
    qint64 pid = 0;
    for (const RunningProcess &p : opener.processes()) {
        // The name is cut at its first NUL; when there is none, indexOf gives -1 and left(-1)
        // keeps the whole name.
        const QString name = p.exeName.left(p.exeName.indexOf(QChar(0))).toUpper();
        // The Windows client's names, and the Linux client's executable.
        if (name.contains(QStringLiteral("QQ.EXE")) || name.contains(QStringLiteral("TM.EXE")) ||
            name == QStringLiteral("QQ") || name == QStringLiteral("LINUXQQ")) {
            // The first process that matches is used, in the order processes() returns them.
            pid = p.pid;
            break;
        }
    }
    if (pid == 0) {
        const QString two = CRLF + CRLF;
        qjb::MsgBox(QStringLiteral("非常抱歉！ 没有发现ＱＱ软件，") + two + QStringLiteral("这样是不能聊天的。") + two +
                        QStringLiteral("如果，你确定开了ＱＱ，请将你的") + two +
                        QStringLiteral("ＱＱ软件的文件名改成“QQ.exe”"),
                    qjb::vbInformation);
        return;
    }
    // The number goes into the link as data only: anything but its digits is escaped.
    const QString link = QStringLiteral("tencent://Message/?Menu=yes&Exe=&Uin=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(uin.trimmed())) + QStringLiteral("&websiteName=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(programTitleWithVersion())) +
                         QStringLiteral("&info=yes");
    QString reason;
    const QString exe = opener.processFileName(pid);
    if (exe.toUpper().endsWith(QStringLiteral(".EXE"))) {
        // A Windows client: its chat helper sits beside it.
        const qsizetype cut = std::max(exe.lastIndexOf(u'\\'), exe.lastIndexOf(u'/'));
        const QString helper = exe.left(cut + 1) + QStringLiteral("Timwp.exe");
        if (!opener.startProgram(helper, {link}))
            reason = QStringLiteral("无法启动 ") + helper;
    } else if (!opener.openUrl(QUrl(link, QUrl::StrictMode))) {
        reason = QStringLiteral("没有程序能打开 ") + link;
    }
    // At most one failure is reported, after whichever of the two paths was taken.
    if (!reason.isEmpty())
        qjb::MsgBox(QStringLiteral("打开QQ会话时发生错误，原因：") + CRLF + CRLF + reason, qjb::vbExclamation);
}

} // namespace content
