/*
 * Reads the live rows of 晴笺簿 into memory once, then walks them down from the scope's top. readLive
 * loads the rows inside a transaction, ordered by modified date and then ID, and indexes children
 * by parent. collectTree opens the given locks first, so the rows it reads are in the clear, then
 * leaves out the locked folders the scope does not open and blanks values still sealed.
 * lockedFoldersIn reads folders only, and records for each locked folder the locked folders above
 * it. Both walks keep a seen set, so a cycle in the parent links ends.
 */
#include "transfer/export_tree.h"

#include "crypto/folder_lock.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"

#include <QMap>
#include <QSet>

#include <functional>

namespace transfer
{

// An empty list gives an empty string.
QString unopenedText(const QList<UnopenedValue> &values)
{
    QStringList parts;
    for (const UnopenedValue &v : values)
        parts << QStringLiteral("ID %1 的%2").arg(v.id).arg(v.column);
    return parts.join(QStringLiteral("、"));
}

QString unopenedMessage(const QList<UnopenedValue> &values)
{
    return QStringLiteral("有 %1 个加密的值无法解密（已损坏，或是从别的卡片、别的锁移来的），输出的是空白：")
               .arg(values.size()) +
           unopenedText(values);
}

QString exportedValue(int id, const QString &column, const QString &value, QList<UnopenedValue> *unopened)
{
    if (!store::seal::isSealed(value))
        return value;
    unopened->append({id, column});
    // The blank that goes out is a single space.
    return QStringLiteral(" ");
}

bool ExportScope::opens(int folderId, const QString &stored) const
{
    // A folder opened in the window always opens; a given password opens only if it checks against
    // the stored value.
    return opened.contains(folderId) ||
           (passwords.contains(folderId) && 文件夹密码核对(stored, passwords.value(folderId)));
}

bool topReachable(dao::Database &db, const ExportScope &scope)
{
    // The whole tree lies under no folder.
    if (scope.top == 0)
        return true;
    for (const store::LockedFolder &f : store::lockedFoldersOver(db, scope.top, false))
        if (!scope.opens(f.id, f.stored))
            return false;
    return true;
}

namespace
{

struct Row {
    int parent = 0, icon = 0;
    QString name, content, modified;
};

// rows keyed by ID; children lists keep the read order, oldest first with ties by ID, which is the
// tree order.
struct LiveRows {
    QMap<int, Row> rows;
    QHash<int, QList<int>> children;
    // The ids the walk starts from: the top level, or the one top entry.
    QList<int> starts(int top) const
    {
        if (top == 0)
            return children.value(0);
        // A top that is gone, or not read (a card when only folders are read), gives nothing to
        // walk.
        return rows.contains(top) ? QList<int>{top} : QList<int>{};
    }
};

// withContent false reads only folders (图标 below 2) and skips the dates. Any exception rolls the
// transaction back and is thrown on.
LiveRows readLive(dao::Database &db, bool withContent)
{
    LiveRows live;
    db.BeginTrans();
    try {
        dao::Recordset rs = db.OpenRecordset(
            withContent ? QStringLiteral("select ID,目录ID,名称,内容,图标,修改日期 from 晴笺簿 where 删除=False "
                                         "order by 修改日期, ID")
                        : QStringLiteral("select ID,目录ID,名称,内容,图标 from 晴笺簿 where 删除=False and 图标<2 "
                                         "order by 修改日期, ID"));
        for (; !rs.Eof(); rs.MoveNext()) {
            Row row;
            const int id = rs.Fields(QStringLiteral("ID")).Value().toInt();
            row.parent = rs.Fields(QStringLiteral("目录ID")).Value().toInt();
            row.icon = rs.Fields(QStringLiteral("图标")).Value().toInt();
            row.name = rs.Fields(QStringLiteral("名称")).Value().toString();
            row.content = rs.Fields(QStringLiteral("内容")).Value().toString();
            if (withContent) {
                const QVariant m = rs.Fields(QStringLiteral("修改日期")).Value();
                // A valid date is formatted by generalDateText; anything else goes out as its raw
                // text.
                row.modified = m.toDateTime().isValid() ? dao::generalDateText(m.toDateTime()) : m.toString();
            }
            live.rows.insert(id, row);
            // A row whose parent is not live is never reached, since only its parent's list names
            // it.
            live.children[row.parent].append(id);
        }
        rs.Close();
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
    return live;
}

} // namespace

QList<TreeNode> collectTree(dao::Database &db, const ExportScope &scope, int *withheld, QList<UnopenedValue> *unopened)
{
    *withheld = 0;
    if (!topReachable(db, scope)) {
        *withheld = 1;
        return {};
    }
    store::openGivenLocks(db, scope.passwords); // sealed rows are read in the clear then
    const LiveRows live = readLive(db, true);
    QSet<int> seen; // a damaged parent chain must not loop
    std::function<QList<TreeNode>(const QList<int> &)> walk = [&](const QList<int> &ids) {
        QList<TreeNode> out;
        for (int id : ids) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
            // The ids come from children lists built from rows, so each one is found.
            const Row &row = live.rows[id];
            // Icon 1 marks a locked folder; its stored value is in its content. One left closed is
            // skipped with everything under it and counted once.
            if (row.icon == 1 && !scope.opens(id, row.content)) {
                ++*withheld;
                continue;
            }
            TreeNode node;
            // Icons 0 and 1 are folders; a card's children are never walked.
            node.folder = row.icon < 2;
            // The rows were read through the opening step: a value sealed still does not open.
            node.name = exportedValue(id, QStringLiteral("名称"), row.name, unopened);
            node.modified = row.modified;
            if (node.folder)
                node.children = walk(live.children.value(id));
            else
                node.content = exportedValue(id, QStringLiteral("内容"), row.content, unopened);
            out.append(node);
        }
        return out;
    };
    return walk(live.starts(scope.top));
}

// Does not check the scope: every locked folder is listed, so the window can ask for their
// passwords.
QList<LockedInside> lockedFoldersIn(dao::Database &db, int top)
{
    const LiveRows live = readLive(db, false);
    QList<LockedInside> out;
    QSet<int> seen;
    std::function<void(const QList<int> &, const QList<int> &)> walk = [&](const QList<int> &ids,
                                                                           const QList<int> &over) {
        for (int id : ids) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const Row &row = live.rows[id];
            // A locked folder goes out with over as it stands, and its children get it appended:
            // locked top A holding locked B gives A with {} and B with {A}.
            QList<int> below = over;
            if (row.icon == 1) {
                out.append({store::LockedFolder{id, row.name, row.content}, over});
                below.append(id);
            }
            walk(live.children.value(id), below);
        }
    };
    walk(live.starts(top), {});
    return out;
}

} // namespace transfer
