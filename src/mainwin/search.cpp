#include "mainwin/search.h"

#include "store/dao_database.h"
#include "store/search.h"

QList<ListEntry> 搜索记录(const QString &text, bool namesOnly, std::optional<int> folderId)
{
    QList<ListEntry> rows;
    for (const store::SearchHit &hit : store::search(DAO数据库::db(), text, namesOnly, folderId))
        rows.append({hit.id, hit.name, hit.icon});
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
