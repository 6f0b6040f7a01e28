/*
 * Collects the cards that printing a list entry puts on paper, reading each record from the store.
 * A card gives itself, and a folder gives the cards listed directly in it.
 */
#include "mainwin/print_cards.h"

#include "mainwin/folder_listing.h"
#include "engine/dao_database.h"

namespace
{

bool readCard(int id, content::PrintCard &card, bool *isFolder = nullptr)
{
    // Only records not marked deleted are read, so a deleted id gives false.
    dao::Recordset rs = DAO数据库::db().OpenRecordset(
        QStringLiteral("select 名称, 内容, 修改日期, 图标 from 晴笺簿 where ID=? and 删除=False"), {id});
    if (rs.Eof())
        return false;
    // Icons below 2 mark folders, the same rule the resource list uses.
    if (isFolder)
        *isFolder = rs.Fields(QStringLiteral("图标")).Value().toInt() < 2;
    card.title = rs.Fields(QStringLiteral("名称")).Value().toString();
    card.content = rs.Fields(QStringLiteral("内容")).Value().toString();
    card.date = dao::generalDateText(rs.Fields(QStringLiteral("修改日期")).Value().toDateTime());
    return true;
}

} // namespace

QVector<content::PrintCard> cardsToPrint(int id)
{
    QVector<content::PrintCard> out;
    content::PrintCard card;
    bool folder = false;
    if (!readCard(id, card, &folder))
        return out;
    if (!folder) {
        out.push_back(card);
        return out;
    }
    // The same card object is refilled for each entry and copied into the result; subfolders and
    // entries that fail to read are skipped.
    for (const ListEntry &e : 加载文件表条目(id)) {
        if (!e.isFolder() && readCard(e.id, card))
            out.push_back(card);
    }
    return out;
}
