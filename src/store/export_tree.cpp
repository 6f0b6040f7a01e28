/*
 * Builds the nested list of live 晴笺簿 entries that exports walk. Every row with 删除 false is read in
 * one transaction, ordered by 修改日期 then ID, into a map by ID and a child list per parent, so
 * siblings come out oldest first. A depth-first walk from parent 0 turns them into TreeNode
 * values. Entries with 图标 1 are kept only when folderPasswords holds their ID and 文件夹密码核对 accepts
 * that password against their 内容; otherwise they and everything below them are skipped and counted
 * in *withheld.
 */
#include "store/export_tree.h"

#include "store/folder_lock.h"

#include <QMap>
#include <QSet>

#include <functional>

namespace transfer
{

QList<TreeNode> collectTree(dao::Database &db, const QHash<int, QString> &folderPasswords, int *withheld)
{
    *withheld = 0;
    struct Row {
        int parent = 0, icon = 0;
        QString name, content, modified;
    };
    QMap<int, Row> rows;
    QHash<int, QList<int>> children;
    db.BeginTrans();
    try {
        dao::Recordset rs = db.OpenRecordset(QStringLiteral(
            "select ID,目录ID,名称,内容,图标,修改日期 from 晴笺簿 where 删除=False order by 修改日期, ID"));
        for (; !rs.Eof(); rs.MoveNext()) {
            Row row;
            const int id = rs.Fields(QStringLiteral("ID")).Value().toInt();
            row.parent = rs.Fields(QStringLiteral("目录ID")).Value().toInt();
            row.icon = rs.Fields(QStringLiteral("图标")).Value().toInt();
            row.name = rs.Fields(QStringLiteral("名称")).Value().toString();
            row.content = rs.Fields(QStringLiteral("内容")).Value().toString();
            const QVariant m = rs.Fields(QStringLiteral("修改日期")).Value();
            row.modified = m.toDateTime().isValid() ? dao::generalDateText(m.toDateTime()) : m.toString();
            rows.insert(id, row);
            children[row.parent].append(id);
        }
        rs.Close();
        db.CommitTrans();
    } catch (...) {
        // Any failure while reading ends the transaction and is passed on to the caller, so no
        // partly filled tree is returned.
        db.Rollback();
        throw;
    }
    QSet<int> seen; // a damaged parent chain must not loop
    std::function<QList<TreeNode>(int)> walk = [&](int parent) {
        QList<TreeNode> out;
        for (int id : children.value(parent)) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const Row &row = rows[id];
            if (row.icon == 1 &&
                !(folderPasswords.contains(id) && 文件夹密码核对(row.content, folderPasswords.value(id)))) {
                ++*withheld;
                continue;
            }
            TreeNode node;
            // 图标 values below 2 are folders and recurse; the rest are files and carry their 内容.
            node.folder = row.icon < 2;
            node.name = row.name;
            node.modified = row.modified;
            if (node.folder)
                node.children = walk(id);
            else
                node.content = row.content;
            out.append(node);
        }
        return out;
    };
    return walk(0);
}

} // namespace transfer
