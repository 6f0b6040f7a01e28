#include "settings/compaction.h"

#include "platform/paths.h"
#include "platform/ui.h"
#include "store/dao_database.h"
#include "store/engine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace settings {

namespace {

void report(const QString &source, const QString &why)
{
    qjb::ui().errorReport(QStringLiteral("480"), QStringLiteral("DAO数据库"), QStringLiteral("压缩或备份数据库:") + source,
                          why);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

struct Watch {
    const CompactionProgress *progress;
    QString temp;
    double sourceSize;
    QElapsedTimer sinceLast;
};

int onProgress(void *p)
{
    auto *w = static_cast<Watch *>(p);
    if (w->sinceLast.elapsed() < 40)
        return 0;
    w->sinceLast.restart();
    const double done = QFileInfo(w->temp).size() / w->sourceSize;
    (*w->progress)(std::clamp(done, 0.0, 0.99));
    return 0;
}

// The old file is never written: on any failure it is left exactly as it was.
bool compact(const QString &source, const QString &temp, const QString &password, const CompactionProgress &progress)
{
    if (QFileInfo::exists(temp)) {
        QFile leftover(temp);
        if (!leftover.remove()) {
            report(source, leftover.errorString());
            return false;
        }
    }
    const QString connect = password.isEmpty() ? QString() : QStringLiteral(";pwd=") + password;
    try {
        dao::Database src = dao::DBEngine::OpenDatabase(source, false, true, connect);
        Watch watch{&progress, temp, double(std::max<qint64>(1, QFileInfo(source).size())), {}};
        watch.sinceLast.start();
        if (progress)
            sqlite3_progress_handler(src.handle(), 1000, onProgress, &watch);
        src.Execute(QStringLiteral("VACUUM INTO ?"), {QFileInfo(temp).absoluteFilePath()});
        sqlite3_progress_handler(src.handle(), 0, nullptr, nullptr);
        src.Close();
        // The copy must be on the disk, and open with the same password, before it replaces
        // the only other copy.
        if (!syncPath(temp, O_RDONLY))
            throw dao::EngineError(dao::errGeneric, systemError());
        dao::DBEngine::OpenDatabase(temp, false, true, connect).Close();
    } catch (const dao::EngineError &e) {
        report(source, e.text);
        QFile::remove(temp);
        return false;
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(source).constData()) != 0) {
        report(source, systemError());
        QFile::remove(temp);
        return false;
    }
    syncPath(QFileInfo(source).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

} // namespace

CompactionResult 优化数据库(const QString &path, const QString &password, const CompactionProgress &progress)
{
    if (!qjb::mayChangeData())
        return {CompactionResult::Failed, path};
    DAO数据库::关闭数据库();
    const QString temp = QFileInfo(path).absoluteDir().filePath(kCompactTempFile);
    const bool compacted = compact(path, temp, password, progress);
    if (progress)
        progress(1.0);
    // Disguises the head of whichever file is now in place.
    if (DAO数据库::打开数据库(path, password) != 0)
        return {CompactionResult::ReopenFailed, path};
    return {compacted ? CompactionResult::Done : CompactionResult::Failed, path};
}

} // namespace settings
