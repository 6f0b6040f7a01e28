#include "content/system_opener.h"

#include "platform/paths.h"
#include "platform/process_list.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace content
{

bool SystemOpener::openUrl(const QUrl &url)
{
    // The desktop's opener is started even for a missing file and fails out of sight.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return false;
    return QDesktopServices::openUrl(url);
}

bool SystemOpener::startProgram(const QString &program, const QStringList &arguments)
{
    // Started in the program's own folder, as the shell would start it.
    return QProcess::startDetached(program, arguments, qjb::appDir());
}

QVector<RunningProcess> SystemOpener::processes()
{
    QVector<RunningProcess> out;
    for (const qjb::ProcessEntry &p : qjb::进程列表())
        out.push_back({p.pid, p.exeName});
    return out;
}

QString SystemOpener::processFileName(qint64 pid)
{
    return qjb::取进程文件名(pid);
}

} // namespace content
