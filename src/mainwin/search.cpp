#include "mainwin/search.h"

#include "store/dao_database.h"

QList<ListEntry> 搜索记录(const QString &text, bool namesOnly, std::optional<int> folderId)
{
    QString sql = QStringLiteral("select 图标,名称,ID from 晴笺簿 where 删除=False");
    QVariantList params;
    if (folderId) {
        sql += QStringLiteral(" and 目录ID=?");
        params << *folderId;
    }
    const QString pattern = u'*' + text + u'*';
    if (namesOnly) {
        sql += QStringLiteral(" and (名称 like ?)");
        params << pattern;
    } else {
        sql += QStringLiteral(" and ((图标>=2 and 内容 like ?) or 名称 like ?)");
        params << pattern << pattern;
    }
    // Ties by ID, as the store's own search orders them, so both give the same list.
    sql += QStringLiteral(" order by 修改日期, ID");
    dao::Recordset rs = DAO数据库::db().OpenRecordset(sql, params);
    QList<ListEntry> rows;
    while (!rs.Eof()) {
        rows.append({rs.Fields(QStringLiteral("ID")).Value().toInt(), rs.Fields(QStringLiteral("名称")).Value().toString(),
                     rs.Fields(QStringLiteral("图标")).Value().toInt()});
        rs.MoveNext();
    }
    return foldersFirst(rows);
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
