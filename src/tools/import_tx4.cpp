// import-tx4: copies a version-4 container into a records database, as the first start would.

#include "engine/dao_database.h"
#include "legacy/file.h"
#include "platform/paths.h"
#include "legacy/upgrade.h"
#include "tools/qjbtool.h"
#include "tools/write_lock.h"

#include <QFileInfo>

#include <cstdio>

namespace qjbtool
{

// Returns 64 on a wrong argument count, 3 when the data folder's lock cannot be taken, 1 on any
// refusal or failure, and 0 after printing the folder and card counts.
int importTx4(const QStringList &args)
{
    auto err = [](const QString &s) { std::fprintf(stderr, "%s\n", s.toUtf8().constData()); };
    if (args.size() != 2) {
        err(usageOf(QStringLiteral("import-tx4")));
        return 64;
    }
    // Opening would create an empty container where none is.
    if (!QFileInfo::exists(args[0])) {
        err(QStringLiteral("no such container: ") + args[0]);
        return 1;
    }
    // The folder lock comes before any opening of the database, so a window holding the data
    // folder stops the import before anything is read.
    const auto folderLock = lockFolderOf(args[1]);
    if (!folderLock)
        return 3;
    // The database is looked at read-only first: a file that is not a sound records database
    // is refused before anything could write to it.
    {
        dao::Database probe;
        try {
            probe = dao::DBEngine::OpenDatabase(args[1], false, true,
                                                QStringLiteral(";pwd=") + qjb::databasePassword());
            // Both tables must be present; a file that has only one of them counts 1 and is
            // refused.
            dao::Recordset tables = probe.OpenRecordset(
                QStringLiteral("SELECT count(*) AS n FROM sqlite_schema WHERE type='table' AND name IN (?, ?)"),
                {QStringLiteral("晴笺簿"), QStringLiteral("MSysAccess")});
            if (tables.Fields(QStringLiteral("n")).Value().toInt() != 2) {
                err(QStringLiteral("not a records database: ") + args[1]);
                return 1;
            }
        } catch (const dao::EngineError &e) {
            err(QStringLiteral("cannot open the database: %1: error %2: %3").arg(args[1]).arg(e.number).arg(e.text));
            return 1;
        }
        QStringList lines;
        try {
            // quick_check must return exactly one row, "ok". Any other rows, or an engine error
            // while reading them, become the message, joined by "; ".
            dao::Recordset quick = probe.OpenRecordset(QStringLiteral("PRAGMA quick_check"));
            for (; !quick.Eof(); quick.MoveNext())
                lines << quick.Fields(quick.FieldName(0)).Value().toString();
        } catch (const dao::EngineError &e) {
            lines << QStringLiteral("error %1: %2").arg(e.number).arg(e.text);
        }
        if (lines != QStringList{QStringLiteral("ok")}) {
            err(QStringLiteral("the database fails the quick check, nothing imported: ") + lines.join(u"; "));
            return 1;
        }
    }
    // Opened again through DAO数据库, after the read-only probe's block has ended, for the import
    // itself.
    if (DAO数据库::打开数据库(args[1], qjb::databasePassword()) != 0) {
        err(QStringLiteral("cannot open the database: ") + args[1]);
        return 1;
    }
    qjb::File file;
    if (file.打开文件只读(args[0]) == 0) {
        DAO数据库::关闭数据库();
        err(QStringLiteral("not a container: ") + args[0]);
        return 1;
    }
    // The empty string and the zero are passed as they stand.
    const qjb::升级结果 r = qjb::升级4到5(file, QString(), 0);
    // Both are closed before the result is looked at, so they are also closed when the import
    // failed.
    file.关闭文件();
    DAO数据库::关闭数据库();
    // A non-empty failure text is the only sign of failure read here.
    if (!r.failure.isEmpty()) {
        err(QStringLiteral("import failed, the database is unchanged: ") + r.failure);
        return 1;
    }
    std::printf("folders: %d\ncards: %d\n", r.folders, r.cards);
    return 0;
}

} // namespace qjbtool
