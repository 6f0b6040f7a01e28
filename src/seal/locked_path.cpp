#include "seal/locked_path.h"

#include "engine/engine.h"

#include <QSet>

namespace store
{

QList<LockedFolder> lockedFoldersOver(dao::Database &db, int id, bool includeSelf)
{
    QList<LockedFolder> out;
    QSet<int> seen;
    bool self = true;
    while (id > 0 && !seen.contains(id)) {
        seen.insert(id);
        dao::Recordset rs =
            db.OpenRecordset(QStringLiteral("select 名称,目录ID,图标,内容 from 晴笺簿 where ID=?"), {id});
        if (rs.Eof())
            break;
        if (rs.Fields(QStringLiteral("图标")).Value().toInt() == 1 && (!self || includeSelf))
            out.append({id, rs.Fields(QStringLiteral("名称")).Value().toString(),
                        rs.Fields(QStringLiteral("内容")).Value().toString()});
        self = false;
        id = rs.Fields(QStringLiteral("目录ID")).Value().toInt();
    }
    return out;
}

} // namespace store
