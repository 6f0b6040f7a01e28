/*
 * Builds one SQL query over the entries not deleted, narrowed to one folder when given, with the
 * text wrapped in * and matched on names, or also on cards' content, then puts folders before
 * cards while keeping the engine's date-then-ID order within each group.
 */
#include "store/search.h"

namespace store {

QList<SearchHit> searchScan(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId)
{
    QString sql = QStringLiteral("select 图标, ID from 晴笺簿 where 删除=False");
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
        // Icons below 2 are folders, so only cards' content is tested against the pattern.
        sql += QStringLiteral(" and ((图标>=2 and 内容 like ?) or 名称 like ?)");
        params << pattern << pattern;
    }
    sql += QStringLiteral(" order by 修改日期, ID");
    dao::Recordset rs = db.OpenRecordset(sql, params);
    QList<SearchHit> folders, cards;
    for (; !rs.Eof(); rs.MoveNext()) {
        const SearchHit hit{rs.Fields(QStringLiteral("ID")).Value().toInt(),
                            rs.Fields(QStringLiteral("图标")).Value().toInt()};
        (hit.isFolder() ? folders : cards).append(hit);
    }
    return folders + cards;
}

} // namespace store
