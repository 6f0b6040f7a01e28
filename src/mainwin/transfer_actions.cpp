/*
 * Reads an entry's name and builds an export request from the connection that DAO数据库 holds open.
 */
#include "mainwin/transfer_actions.h"

#include "engine/dao_database.h"

#include <QFileInfo>

QString entryName(int id)
{
    try {
        dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select 名称 from 晴笺簿 where ID=?"), {id});
        // An id with no row, or an engine error, gives an empty name.
        return rs.RecordCount() ? rs.Fields(QStringLiteral("名称")).Value().toString().trimmed() : QString();
    } catch (const dao::EngineError &) {
        return QString();
    }
}

transfer::ExportRequest windowExportRequest(int top, const QString &name, FolderLocks &locks)
{
    transfer::ExportRequest request;
    request.db = &DAO数据库::db();
    request.databasePath = DAO数据库::当前路径();
    request.top = top;
    request.name = name;
    request.folder = QFileInfo(request.databasePath).absolutePath();
    // locks is captured by reference, so it must outlive any call of openFolder.
    request.openFolder = [&locks](int id) { return locks.open(id, FolderLocks::Reach::Contents); };
    return request;
}
