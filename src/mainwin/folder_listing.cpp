#include "mainwin/folder_listing.h"

#include "crypto/seal.h"

#include "platform/ui.h"
#include "engine/dao_database.h"

#include <QSet>

QList<ListEntry> foldersFirst(const QList<ListEntry> &rows)
{
    QList<ListEntry> out;
    QList<ListEntry> files;
    out.reserve(rows.size());
    for (const ListEntry &e : rows) {
        if (e.isFolder())
            out.append(e);
        else
            files.append(e);
    }
    out.append(files);
    return out;
}

int firstSelection(const QList<ListEntry> &entries)
{
    if (entries.isEmpty())
        return -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries[i].isFolder())
            return i;
    }
    return 0;
}

QList<int> idsOf(const QList<ListEntry> &entries)
{
    QList<int> ids;
    ids.reserve(entries.size());
    for (const ListEntry &e : entries)
        ids.append(e.id);
    return ids;
}

QList<ListEntry> 加载文件表条目(int folderId)
{
    dao::Recordset rs = DAO数据库::db().OpenRecordset(
        QStringLiteral("select 图标,名称,ID from 晴笺簿 where 删除=False and 目录ID=? order by 修改日期 desc"),
        {folderId});
    QList<ListEntry> rows;
    while (!rs.Eof()) {
        QString name = rs.Fields(QStringLiteral("名称")).Value().toString();
        if (store::seal::isSealed(name))
            name = kSealedNameText; // its lock's key does not open it
        rows.append({rs.Fields(QStringLiteral("ID")).Value().toInt(), name, rs.Fields(QStringLiteral("图标")).Value().toInt()});
        rs.MoveNext();
    }
    return foldersFirst(rows);
}

QString 路径文本(int folderId)
{
    QString path;
    QSet<int> seen;
    int id = folderId;
    try {
        while (id > 0 && !seen.contains(id)) {
            seen.insert(id);
            dao::Recordset rs =
                DAO数据库::db().OpenRecordset(QStringLiteral("select 名称,目录ID from 晴笺簿 where ID=?"), {id});
            if (rs.Eof())
                break;
            path.prepend(rs.Fields(QStringLiteral("名称")).Value().toString() + u'\\');
            id = rs.Fields(QStringLiteral("目录ID")).Value().toInt();
        }
    } catch (const dao::EngineError &) {
        // The path box is only a guide; the listing itself has reported a broken database.
    }
    return path;
}

std::optional<int> 所在目录(int id)
{
    dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select 目录ID from 晴笺簿 where ID=?"), {id});
    if (rs.Eof())
        return std::nullopt;
    return rs.Fields(QStringLiteral("目录ID")).Value().toInt();
}

bool isSelfOrAncestor(int folderId, int target)
{
    QSet<int> seen;
    int id = target;
    while (id > 0 && !seen.contains(id)) {
        if (id == folderId)
            return true;
        seen.insert(id);
        std::optional<int> up = 所在目录(id);
        if (!up)
            return false;
        id = *up;
    }
    // A loop already in the data: treat it as unsafe to paste into.
    return id > 0;
}

void showStoreError(const QString &what, const dao::EngineError &e)
{
    qjb::MsgBox(what + qjb::CRLF + QStringLiteral("错误原因如下： ") + qjb::CRLF + qjb::CRLF + e.text, qjb::vbCritical);
}
