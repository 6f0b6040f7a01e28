// The File control's reading side: walking paths, listing folders and items, reading texts
// and bytes, and the whole tree in one pass for the upgrade.
#include "legacy/file_internal.h"

#include <algorithm>
#include <vector>

namespace qjb
{

using namespace filedetail;

// Wanted names get keys of name + CR + 'f' + five-digit position; table entries get name + CR +
// 'm' + five-digit index + 1, such as "b\rf00000" and "b\rm00002". The stable sort by listBoxLess
// puts them in list order.
QVector<int> filedetail::matchThroughList(const QStringList &wanted, const Table &table)
{
    struct Row {
        QString text;
        int index;
        bool wanted;
        QString name;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(wanted.size() + table.size()));
    for (int k = 0; k < wanted.size(); ++k)
        rows.push_back({wanted[k] + u'\r' + u'f' + fiveDigits(k), k, true, wanted[k]});
    for (int i = 0; i < table.size(); ++i)
        rows.push_back({table[i].name + u'\r' + u'm' + fiveDigits(i + 1), i, false, table[i].name});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return File::listBoxLess(a.text, b.text); });
    QVector<int> match(wanted.size(), -1);
    // A wanted row followed directly by an entry row of identical name takes that entry, and ++r
    // keeps the entry from serving a second wanted row; unmatched names stay -1.
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
        if (rows[r].wanted && !rows[r + 1].wanted && rows[r].name == rows[r + 1].name) {
            match[rows[r].index] = rows[r + 1].index;
            ++r;
        }
    }
    return match;
}

// Shared walk of the two listings. skip: the walk ended in an empty folder with more to go.
QString File::walkToList(const QString &path, Table &table, bool &skip)
{
    // Returns an empty string on success, or else a message; an empty root fails before the path
    // is looked at.
    skip = false;
    bool empty = false;
    const qint64 root = rootPos();
    table = readBlock(root, &empty);
    if (empty)
        return QStringLiteral("目录为空");
    if (path.isEmpty())
        return QString();
    const QStringList comps = path.split(u'\\');
    for (int i = 0; i < comps.size(); ++i) {
        const bool last = i == comps.size() - 1;
        // Reaching an empty folder with components still left sets skip, and the caller then
        // returns an empty string without touching its list.
        if (empty) {
            if (!last) {
                skip = true;
                return QString();
            }
            return QStringLiteral("目录不存在");
        }
        const int idx = findFirst(table, comps[i]);
        if (idx < 0)
            return QStringLiteral("目录不存在");
        const Entry e = table[idx];
        // The zero pointer is checked before the length, so an entry without a pointer reports
        // 记录出错 even if it has a length.
        if (e.pointer == 0)
            return QStringLiteral("记录出错");
        if (e.length > 0)
            return QStringLiteral("所指定的文件是个目录");
        table = readBlock(e.pointer, &empty);
        if (last && empty)
            return QStringLiteral("目录为空");
    }
    return QString();
}

QString File::listEntries(const QString &label, const QString &目录, QStringList &out, bool (*wanted)(const Entry &))
{
    try {
        Table t;
        bool skip = false;
        const QString r = walkToList(目录, t, skip);
        // out is assigned only when at least one entry passes the filter, so an empty result never
        // clears the caller's list.
        if (!r.isEmpty() || skip)
            return r;
        QStringList names;
        for (const Entry &e : t)
            if (wanted(e))
                names << e.name;
        if (names.isEmpty())
            return QStringLiteral("目录为空");
        out = names;
        return QString();
    } catch (const Failure &f) {
        显示错误信息(label, f.detail);
        // Reported as a failure so that no caller takes an unread folder for an empty one.
        return QStringLiteral("记录出错");
    }
}

QString File::读取目录(const QString &目录, QStringList &目录名)
{
    // Folders are entries with a pointer and no length.
    return listEntries(QStringLiteral("读取目录"), 目录, 目录名,
                       [](const Entry &e) { return e.pointer > 0 && e.length == 0; });
}

QString File::读取项目(const QString &目录, QStringList &项目名)
{
    // Items have both a pointer and a length, and the kPasswordItem entry is never listed.
    return listEntries(QStringLiteral("读取项目"), 目录, 项目名,
                       [](const Entry &e) { return e.pointer > 0 && e.length > 0 && e.name != tx4::kPasswordItem; });
}

qint32 File::文件个数()
{
    try {
        // A read failure also gives 0, the same as an empty container.
        return readLongAt(tx4::kCounterPos);
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("文件个数"), f.detail);
        return 0;
    }
}

QString File::读取(const QString &项目)
{
    // Walks like 定位 but turns every miss into an empty string, so a caller cannot tell a missing
    // item from an empty one.
    if (项目.isEmpty())
        return QString();
    try {
        bool empty = false;
        Table t = readBlock(rootPos(), &empty);
        const QStringList comps = 项目.split(u'\\');
        for (int i = 0; i < comps.size(); ++i) {
            if (empty)
                return QString();
            const int idx = findFirst(t, comps[i]);
            if (idx < 0)
                return QString();
            const Entry e = t[idx];
            if (i == comps.size() - 1)
                return e.length > 0 && e.pointer > 0 ? decodeItem(e) : QString();
            if (e.pointer == 0 || e.length > 0)
                return QString();
            t = readBlock(e.pointer, &empty);
        }
        return QString();
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("读取"), f.detail);
        return QString();
    }
}

// loc.fields collects the pointer field passed at each level and ends with the entry's own. Each
// field is fieldPos(block, index): index 0 of a block at 1260 gives 1260 + 8 + 2 = 1270.
QString File::定位(const QString &path, Located &loc, bool showBox)
{
    try {
        bool empty = false;
        const qint64 root = rootPos();
        Table t = readBlock(root, &empty);
        if (empty)
            return QStringLiteral("目录为空");
        // loc is reset only after a non-empty root was read, so on an empty root the caller's loc
        // is left as it was.
        loc = Located{};
        if (path.isEmpty()) {
            // An empty path gives a one-entry table whose entry points at the root block, with
            // both pointer fields at the root pointer.
            loc.parentQ = loc.entryQ = tx4::kRootPointerPos;
            loc.table = {Entry{0, qint32(root), QString()}};
            loc.fields = {tx4::kRootPointerPos};
            return QString();
        }
        const QStringList comps = path.split(u'\\');
        qint64 q = tx4::kRootPointerPos, pos = root;
        loc.fields << q;
        for (int i = 0; i < comps.size() - 1; ++i) {
            if (empty)
                return QStringLiteral("目录为空");
            const int idx = findFirst(t, comps[i]);
            if (idx < 0)
                return QStringLiteral("目录不存在");
            const Entry e = t[idx];
            if (e.length > 0)
                return QStringLiteral("所指定的文件是个目录");
            if (e.pointer == 0)
                return QStringLiteral("记录出错");
            // q moves to the field that points at the folder entered, so after the loop it refers
            // to the block that holds the target.
            q = fieldPos(pos, idx);
            loc.fields << q;
            pos = e.pointer;
            t = readBlock(pos, &empty);
        }
        if (empty)
            return QStringLiteral("目录不存在");
        const int idx = findFirst(t, comps.last());
        if (idx < 0)
            return QStringLiteral("文件不存在");
        if (t[idx].pointer == 0)
            return QStringLiteral("记录出错");
        loc.parentQ = q;
        loc.entryQ = fieldPos(pos, idx);
        loc.blockPos = pos;
        loc.table = t;
        loc.index = idx;
        loc.fields << loc.entryQ;
        return QString();
    } catch (const Failure &f) {
        // With showBox false a caller can probe without a box; the result is still 记录出错.
        if (showBox)
            显示错误信息(QStringLiteral("定位"), f.detail);
        return QStringLiteral("记录出错");
    }
}

bool File::locateFolder(const QString &path, Located &loc, Table &table, bool *emptyBlock)
{
    // 定位 fails on an empty root with 目录为空; for an empty path, when the caller accepts empty
    // blocks, the same root location is built here.
    if (!定位(path, loc).isEmpty()) {
        // Only an empty root can still take entries: it is the folder at the root pointer.
        if (!path.isEmpty() || !emptyBlock)
            return false;
        bool empty = false;
        readBlock(rootPos(), &empty);
        if (!empty)
            return false;
        loc = Located{};
        loc.parentQ = loc.entryQ = tx4::kRootPointerPos;
        loc.table = {Entry{0, rootPos(), QString()}};
        loc.fields = {tx4::kRootPointerPos};
        table.clear();
        *emptyBlock = true;
        return true;
    }
    const Entry &e = loc.entry();
    if (!e.isFolder() || e.pointer <= 0)
        return false;
    bool empty = false;
    table = readBlock(e.pointer, &empty);
    // Without emptyBlock an empty folder is refused; with it, the caller is told and gets an empty
    // table.
    if (emptyBlock)
        *emptyBlock = empty;
    else if (empty)
        return false;
    return true;
}

QString File::读取二进制(const QString &文件, QByteArray &内容)
{
    try {
        Located loc;
        const QString r = 定位(文件, loc);
        if (!r.isEmpty())
            return r;
        const Entry &e = loc.entry();
        if (e.length > 0 && e.pointer > 0) {
            内容 = readAt(e.pointer, e.length);
            return QString();
        }
        // 无 covers folders and entries without data.
        return QStringLiteral("无");
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("读取"), f.detail);
        return QStringLiteral("记录出错");
    }
}

void File::读取批量(const QString &目录, const QStringList &文件列表, QStringList &内容列表)
{
    // The results are filled with empty strings first, so they stay parallel to 文件列表. Names not
    // found stay empty, and a failure keeps what was read so far.
    内容列表 = QStringList(文件列表.size(), QString());
    try {
        Located loc;
        Table t;
        if (!locateFolder(目录, loc, t))
            return;
        const QVector<int> match = matchThroughList(文件列表, t);
        for (int k = 0; k < match.size(); ++k)
            if (match[k] >= 0)
                内容列表[k] = decodeItem(t[match[k]]);
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("读取"), f.detail);
    }
}

QString File::读取全部(const QString &目录, QStringList &文件列表, QStringList &内容列表)
{
    try {
        Located loc;
        const QString r = 定位(目录, loc);
        if (!r.isEmpty())
            return r;
        const Entry &e = loc.entry();
        if (!e.isFolder() || e.pointer <= 0)
            return QStringLiteral("空");
        bool empty = false;
        const Table t = readBlock(e.pointer, &empty);
        if (empty)
            return QStringLiteral("空");
        QStringList names, texts;
        for (const Entry &x : t) {
            names << x.name;
            // Folders get an empty text so that names and texts stay parallel.
            texts << (x.isFolder() ? QString() : decodeItem(x));
        }
        文件列表 = names;
        内容列表 = texts;
        return QString();
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("读取"), f.detail);
        return QStringLiteral("记录出错");
    }
}

void File::readTreeFolder(qint64 blockPos, Tx4Folder &folder, QSet<qint64> &visited, int depth)
{
    // visited and depth end the walk on a block seen twice or on nesting past kMaxDepth.
    if (depth > kMaxDepth || visited.contains(blockPos))
        throw Failure{kCycle};
    visited.insert(blockPos);
    bool empty = false;
    QVector<int> badNames;
    const Table t = readBlock(blockPos, &empty, &badNames);
    // Sub-folders are read first and then items, each in table order; badNames lists the entries
    // whose names could not be decoded.
    for (int i = 0; i < t.size(); ++i) {
        const Entry &e = t[i];
        if (e.pointer > 0 && e.length == 0) {
            Tx4Folder sub;
            sub.name = e.name;
            sub.nameUndecodable = badNames.contains(i);
            readTreeFolder(e.pointer, sub, visited, depth + 1);
            folder.folders.append(std::move(sub));
        }
    }
    for (int i = 0; i < t.size(); ++i) {
        const Entry &e = t[i];
        if (e.pointer > 0 && e.length > 0 && e.name != tx4::kPasswordItem) {
            bool badText = false;
            folder.itemNames << e.name;
            folder.itemTexts << decodeItem(e, &badText);
            folder.itemUndecodable << (badText || badNames.contains(i));
        }
    }
}

QString File::读取全树(Tx4Folder &root)
{
    root = Tx4Folder{};
    // m_quiet turns text problems into the undecodable flags instead of boxes. It is reset on both
    // paths, and a failure clears root and returns the detail without a box.
    m_quiet = true;
    try {
        QSet<qint64> visited;
        readTreeFolder(rootPos(), root, visited, 0);
        m_quiet = false;
        return QString();
    } catch (const Failure &f) {
        m_quiet = false;
        root = Tx4Folder{};
        return f.detail;
    }
}

} // namespace qjb
