/*
 * Reads the record table of folders and cards. It lists one folder's entries with folders first,
 * builds a folder's path text by walking parent IDs, resolves a typed path to a folder ID, and
 * tests whether entries lie beneath a folder. Each parent walk keeps a set of IDs already seen, so
 * a loop in the stored parents ends the walk instead of running forever.
 */
#include "mainwin/folder_listing.h"

#include "crypto/seal.h"

#include "platform/ui.h"
#include "engine/dao_database.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

// The split is stable: folders keep their relative order, and files keep theirs after them.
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

// The first non-folder entry is selected; with only folders it is 0, and with no entries it is -1.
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

// Built from this folder up to the top, with each name followed by a backslash: folder B inside A
// at the top level gives "A\B\". A missing row or a repeated ID stops the walk and keeps what has
// been built so far.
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

// True when target is folderId or lies inside it, found by walking up from target through its
// parents; a missing row ends the walk with false.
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

// Returns the positions in ids whose parent is folderId or lies beneath it. Each walk records its
// answer for every parent it passed, so later ids that share those parents stop early.
QList<int> positionsBeneath(int folderId, const QList<int> &ids)
{
    // For each folder met: whether it is folderId or lies beneath it.
    QHash<int, bool> inside;
    inside.insert(folderId, true);
    inside.insert(0, false);
    auto parentOf = [](int id) -> int {
        const std::optional<int> up = 所在目录(id);
        return up ? *up : 0; // a missing row ends the walk as the top level does
    };
    QList<int> out;
    for (int i = 0; i < ids.size(); ++i) {
        QList<int> chain;
        QSet<int> seen;
        int id = parentOf(ids[i]);
        while (!inside.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            chain.append(id);
            id = parentOf(id);
        }
        const bool beneath = inside.value(id, false); // a loop already in the data: not beneath
        for (int c : chain)
            inside.insert(c, beneath);
        if (beneath)
            out.append(i);
    }
    return out;
}

// Walks the path's names from the top level, splitting on either slash and skipping blank parts,
// and matches only folders that are not deleted (icon below 2). An exact name wins; otherwise the
// first case-insensitive match among the newest-first rows is used. mayEnter is asked before each
// step, so a refusal stops before anything inside that folder is read.
PathLookup folderAtPath(const QString &path, const std::function<bool(int)> &mayEnter)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    PathLookup r;
    int at = 0;
    QString walked;
    for (const QString &part : path.split(separators)) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        if (mayEnter && !mayEnter(at)) {
            r.refused = true;
            return r;
        }
        dao::Recordset rs = DAO数据库::db().OpenRecordset(
            QStringLiteral("select ID,名称 from 晴笺簿 where 删除=False and 图标<2 and 目录ID=? order by 修改日期 desc"),
            {at});
        int exact = 0, caseless = 0;
        // The scan stops at the first exact match; a case-insensitive match found earlier is kept
        // but not used.
        for (; !rs.Eof() && !exact; rs.MoveNext()) {
            const QString n = rs.Fields(QStringLiteral("名称")).Value().toString().trimmed();
            const int id = rs.Fields(QStringLiteral("ID")).Value().toInt();
            if (n == name)
                exact = id;
            else if (!caseless && n.compare(name, Qt::CaseInsensitive) == 0)
                caseless = id;
        }
        at = exact ? exact : caseless;
        // On a miss, within holds the names already walked, each ending in a backslash, for the
        // message.
        if (!at) {
            r.missing = name;
            r.within = walked;
            return r;
        }
        walked += name + u'\\';
    }
    // An empty path, or one made only of separators, gives folder 0, the top level.
    r.folder = at;
    return r;
}

QString pathNotFoundMessage(const PathLookup &lookup)
{
    return QStringLiteral("找不到文件夹“") + lookup.missing + QStringLiteral("”：") +
           (lookup.within.isEmpty() ? QStringLiteral("最上层") : QStringLiteral("“") + lookup.within + QStringLiteral("”")) +
           QStringLiteral("里没有这个名字的文件夹。");
}

void showStoreError(const QString &what, const dao::EngineError &e)
{
    qjb::MsgBox(what + qjb::CRLF + QStringLiteral("错误原因如下： ") + qjb::CRLF + qjb::CRLF + e.text, qjb::vbCritical);
}
