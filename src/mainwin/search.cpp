#include "mainwin/search.h"

#include "mainwin/folder_locks.h"
#include "store/dao_database.h"
#include "store/search.h"

#include <QSet>

namespace
{

bool anyLockedFolder(dao::Database &db)
{
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("select count(*) as n from 晴笺簿 where 图标=1"));
    return rs.Fields(QStringLiteral("n")).Value().toLongLong() > 0;
}

} // namespace

QList<ListEntry> 搜索记录(const QString &text, bool namesOnly, std::optional<int> folderId, const FolderLocks &locks)
{
    dao::Database &db = DAO数据库::db();
    const QList<store::SearchHit> hits = store::search(db, text, namesOnly, folderId);
    QSet<int> byName;
    const bool screen = !namesOnly && anyLockedFolder(db);
    if (screen) {
        for (const store::SearchHit &hit : store::search(db, text, true, folderId))
            byName.insert(hit.id);
    }
    QList<ListEntry> rows;
    for (const store::SearchHit &hit : hits) {
        if (screen && !byName.contains(hit.id) && locks.closedOver(hit.id, FolderLocks::Reach::Entry))
            continue;
        rows.append({hit.id, hit.name, hit.icon});
    }
    return rows;
}

SearchScope scopeOf(int menuIndex)
{
    switch (menuIndex) {
    case 2:
        return {true, false};
    case 3:
        return {false, false};
    case 4:
        return {true, true};
    default:
        return {false, true};
    }
}
