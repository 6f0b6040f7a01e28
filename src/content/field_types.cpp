/*
 * Reads each row of table 项 through the DAO engine into a list of FieldType values, which keep the
 * name as stored, an upper-cased copy for matching, the software word and two colours; if the
 * engine throws, the rows read before the error are returned.
 */
#include "content/field_types.h"

#include "engine/dao_database.h"

namespace content
{

QVector<FieldType> 读取项表()
{
    QVector<FieldType> out;
    try {
        dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select * from 项 "));
        while (!rs.Eof()) {
            FieldType ft;
            ft.原名 = rs.Fields(QStringLiteral("名称")).Value().toString();
            ft.名称 = upperSameLength(ft.原名);
            ft.软件 = rs.Fields(QStringLiteral("软件")).Value().toString();
            ft.色彩 = static_cast<qint32>(rs.Fields(QStringLiteral("色彩")).Value().toLongLong());
            ft.提示色 = static_cast<qint32>(rs.Fields(QStringLiteral("提示色")).Value().toLongLong());
            out.push_back(ft);
            // MoveNext comes before the next Eof test; without it the loop would read the same row
            // forever.
            rs.MoveNext();
        }
        rs.Close();
    } catch (const dao::EngineError &) {
        // No field types: every line is drawn as plain text.
    }
    return out;
}

} // namespace content
