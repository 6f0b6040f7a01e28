/*
 * Compacts the records database in place through the engine's connection and clears the temporary
 * file that an interrupted run may leave beside it. The database is opened at path first when no
 * connection is open or the open one is to another file. Then any leftover temporary file is
 * removed, and the engine compacts with progress callbacks. Every path ends in a CompactionResult
 * that carries the path.
 */
#include "settings/compaction.h"

#include "platform/paths.h"
#include "platform/ui.h"
#include "engine/dao_database.h"
#include "engine/engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace settings {

namespace {

void report(const QString &source, const QString &why)
{
    qjb::ui().errorReport(QStringLiteral("480"), QStringLiteral("DAO数据库"), QStringLiteral("压缩或备份数据库:") + source,
                          why);
}

QString tempBeside(const QString &path)
{
    return QFileInfo(path).absoluteDir().filePath(kCompactTempFile);
}

} // namespace

const QString kCompactBusy = QStringLiteral("数据库正被其他程序使用，现在不能优化。") + qjb::CRLF + qjb::CRLF +
                             QStringLiteral("请关闭正在使用数据库的其他程序后再试；数据库没有改动。");

CompactionResult 优化数据库(const QString &path, const QString &password, const CompactionProgress &progress)
{
    if (!qjb::mayChangeData())
        return {CompactionResult::Failed, path};
    // Compacted through the open connection; opened first when it is not.
    const bool openHere = !DAO数据库::已打开() ||
                          QFileInfo(DAO数据库::当前路径()).absoluteFilePath() != QFileInfo(path).absoluteFilePath();
    // A failed open returns ReopenFailed before any file is touched.
    if (openHere && DAO数据库::打开数据库(path, password) != 0)
        return {CompactionResult::ReopenFailed, path};
    const QString temp = tempBeside(path);
    bool compacted = false;
    // A leftover that cannot be removed is reported and compaction is skipped, so the outcome is
    // Failed and the database stays as it was.
    if (QFileInfo::exists(temp) && !QFile::remove(temp)) {
        report(path, QFile(temp).errorString());
    } else {
        try {
            DAO数据库::db().CompactInPlace(progress);
            compacted = true;
        } catch (const dao::EngineError &e) {
            // A lock held by other programs gets the plain busy message rather than the engine's
            // error report; every other engine error is reported with its text.
            if (e.number == dao::errLocked)
                qjb::MsgBox(kCompactBusy, qjb::vbExclamation, QStringLiteral("优化数据库"));
            else
                report(path, DAO数据库::错误报告文本(e));
        }
    }
    // Progress is driven to 1.0 on every path past the open, whether or not compaction succeeded.
    if (progress)
        progress(1.0);
    return {compacted ? CompactionResult::Done : CompactionResult::Failed, path};
}

bool 清除压缩残留(const QString &path)
{
    const QString temp = tempBeside(path);
    // True when no leftover is there or removing it works; false only when it exists and stays.
    return !QFileInfo::exists(temp) || QFile::remove(temp);
}

} // namespace settings
