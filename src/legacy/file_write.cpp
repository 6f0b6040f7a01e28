// The writers: creating folders, saving, deleting, renaming, reordering and sorting, each one
// change published by swinging a single journaled pointer.
#include "legacy/file_internal.h"

#include "platform/ui.h"

#include <algorithm>
#include <vector>

namespace qjb
{

using namespace filedetail;

// Appends the table as a new block. It then writes the block's position into the pointer slot w.q,
// so the change takes effect in one write, and finally points w at the new block.
void File::publish(Walk &w, const Table &table, bool continueGroup)
{
    const qint64 pos = appendBlock(table);
    if (!w.journaled) {
        // The slot is journaled only on the first write through this Walk; later swings of the
        // same slot reuse that record.
        创建恢复(w.q, continueGroup);
        w.journaled = true;
    }
    writeLongAt(w.q, qint32(pos));
    w.pos = pos;
    w.table = table;
    w.empty = table.isEmpty();
}

QString File::createFolder(Walk &w, const QString &name)
{
    // An empty block has no entries, so the new table starts blank.
    Table t = w.empty ? Table{} : w.table;
    if (t.size() >= tx4::kMaxEntries)
        return QStringLiteral("项目个数过多");
    // Length 0 makes the entry a folder. Its pointer is patched into the encoded bytes below.
    t.append(Entry{0, 0, name});
    QByteArray data;
    tx4::TextIssues issues;
    if (!tx4::encodeTable(t, data, &issues))
        throw NamesTooLong{};
    reportTextIssues(issues);
    const int n = int(t.size());
    // The 1-based position at which the next appended byte will land.
    const qint64 blockPos = qint64(m_文件长度) + 1;
    // The new empty folder's Long 0 follows the 4-byte length and the data. For example, a file
    // length of 5000 with 60 data bytes gives blockPos 5001 and folderPos 5065.
    const qint64 folderPos = blockPos + 4 + data.size();
    // Pointers do not change the encoded size, so the last entry's pointer field is patched in
    // place instead of encoding the table twice.
    tx4::putLong(data.data() + tx4::pointerFieldOffset(n), qint32(folderPos));
    // The folder's block and the new folder's empty block go out together, before the pointer swings.
    appendBytes(tx4::longBytes(qint32(data.size())) + data + tx4::longBytes(0));
    // The counter is raised for each entry added; callers write it back to kCounterPos.
    ++w.counter;
    if (!w.journaled) {
        创建恢复(w.q);
        w.journaled = true;
    }
    writeLongAt(w.q, qint32(blockPos));
    // w now stands in the new empty folder. Its slot is the new entry's pointer field, so a
    // further createFolder chains the next level below it.
    w.q = fieldPos(blockPos, n - 1);
    w.pos = folderPos;
    w.table.clear();
    w.empty = true;
    return QString();
}

QString File::walkCreate(Walk &w, const QStringList &folders)
{
    // Starts at the root slot with the stored counter. The caller must write w.counter back
    // afterwards.
    w.counter = readLongAt(tx4::kCounterPos);
    w.q = tx4::kRootPointerPos;
    w.pos = rootPos();
    w.table = readBlock(w.pos, &w.empty);
    for (const QString &comp : folders) {
        const int idx = w.empty ? -1 : findFirst(w.table, comp);
        if (idx < 0) {
            if (QString r = createFolder(w, comp); !r.isEmpty())
                return r;
            // createFolder has already moved w into the new empty folder.
            continue;
        }
        // An existing entry with content is an item, so descending through it fails with this
        // text.
        if (QString r = enterFolder(w, idx, QStringLiteral("所指定的文件是个目录")); !r.isEmpty())
            return r;
    }
    return QString();
}

QString File::enterFolder(Walk &w, int idx, const QString &notAFolder)
{
    const Entry e = w.table[idx];
    // A zero pointer cannot be followed, so it is reported as a record error.
    if (e.pointer == 0)
        return QStringLiteral("记录出错");
    if (e.length > 0)
        return notAFolder;
    // This is where the parent holds the pointer to this folder, so a later publish swings that
    // field.
    w.q = fieldPos(w.pos, idx);
    w.pos = e.pointer;
    w.table = readBlock(w.pos, &w.empty);
    return QString();
}

QString File::新建目录(const QString &新目录)
{
    const QString label = QStringLiteral("新建目录");
    if (新目录.isEmpty())
        return QString();
    return guarded(label, [&] {
        // The last part is created only when no entry of that name exists. An existing entry of
        // that name leaves nothing to do and no error.
        QStringList comps = 新目录.split(u'\\');
        const QString last = comps.takeLast();
        Walk w;
        QString r = walkCreate(w, comps);
        if (r.isEmpty() && (w.empty || findFirst(w.table, last) < 0))
            r = createFolder(w, last);
        // The counter is written back even on error, because walkCreate may already have created
        // folders along the way.
        writeLongAt(tx4::kCounterPos, w.counter);
        if (!r.isEmpty())
            显示错误信息(label, r);
        return r;
    });
}

QString File::saveItem(const QString &path, const QByteArray &data)
{
    const QString label = QStringLiteral("保存");
    if (path.isEmpty())
        return QStringLiteral("新名不能为空");
    return guarded(label, [&] {
        QStringList comps = path.split(u'\\');
        const QString last = comps.takeLast();
        Walk w;
        QString r = walkCreate(w, comps);
        if (r.isEmpty()) {
            Table t = w.empty ? Table{} : w.table;
            // The first entry with the name, if any, takes the new length and pointer; otherwise a
            // new entry is added.
            int idx = findFirst(t, last);
            if (idx < 0 && t.size() >= tx4::kMaxEntries) {
                r = QStringLiteral("项目个数过多");
            } else {
                if (idx < 0) {
                    t.append(Entry{0, 0, last});
                    idx = int(t.size()) - 1;
                    ++w.counter;
                }
                // The data is appended before the table that refers to it is published.
                const qint64 pos = appendBytes(data);
                t[idx].length = qint32(data.size());
                t[idx].pointer = qint32(pos);
                publish(w, t);
            }
        }
        writeLongAt(tx4::kCounterPos, w.counter);
        // Every error except 记录出错 is shown to the user; that one is only returned.
        if (!r.isEmpty() && r != QStringLiteral("记录出错"))
            显示错误信息(label, r);
        return r;
    });
}

QString File::保存(const QString &项目, const QString &内容)
{
    tx4::TextIssues issues;
    const QByteArray data = tx4::encodeText(内容, &issues);
    reportTextIssues(issues);
    return saveItem(项目, data);
}

QString File::保存二进制(const QString &文件, const QByteArray &内容)
{
    // No bytes would make the entry a folder pointing at whatever follows it.
    if (内容.isEmpty())
        return QStringLiteral("无");
    return saveItem(文件, 内容);
}

QString File::saveMany(const QString &folder, const QStringList &names, const QStringList &texts, bool batch)
{
    const QString label = QStringLiteral("保存");
    return guarded(label, [&] {
        Walk w;
        QString r = walkCreate(w, folder.isEmpty() ? QStringList{} : folder.split(u'\\'));
        if (r.isEmpty()) {
            Table t = w.empty ? Table{} : w.table;
            // texts.value(k) gives an empty text when texts is shorter than names, and an empty
            // text encodes to one zero byte of length 1.
            auto itemFor = [&](int k) {
                tx4::TextIssues issues;
                const QByteArray data = tx4::encodeText(texts.value(k), &issues);
                reportTextIssues(issues);
                return Entry{qint32(data.size()), qint32(appendBytes(data)), names[k]};
            };
            // Entries are handled by position. In a non-empty folder the first n entries are
            // replaced whole, names included, and extra names are ignored. For example, three
            // entries and five names replace the three and drop the last two.
            if (w.empty || !batch) {
                const int n = w.empty ? int(names.size()) : int(std::min(names.size(), t.size()));
                if (w.empty && n > tx4::kMaxEntries) {
                    r = QStringLiteral("项目个数过多");
                } else {
                    for (int k = 0; k < n; ++k) {
                        if (w.empty)
                            t.append(itemFor(k));
                        else
                            t[k] = itemFor(k);
                    }
                    if (w.empty)
                        w.counter += n;
                }
            } else {
                // Each name is paired with a table index, or -1. A matched entry keeps its name
                // and gets the new content; an unmatched name is appended.
                const QVector<int> match = matchThroughList(names, t);
                const qsizetype added = std::count(match.begin(), match.end(), -1);
                if (t.size() + added > tx4::kMaxEntries) {
                    r = QStringLiteral("项目个数过多");
                } else {
                    for (int k = 0; k < names.size(); ++k) {
                        if (match[k] >= 0) {
                            const Entry e = itemFor(k);
                            t[match[k]].length = e.length;
                            t[match[k]].pointer = e.pointer;
                        } else {
                            t.append(itemFor(k));
                            ++w.counter;
                        }
                    }
                }
            }
            // An empty folder given no names publishes nothing.
            if (r.isEmpty() && !t.isEmpty())
                publish(w, t);
        }
        writeLongAt(tx4::kCounterPos, w.counter);
        if (!r.isEmpty() && r != QStringLiteral("记录出错"))
            显示错误信息(label, r);
        return r;
    });
}

QString File::保存全部(const QString &目录, const QStringList &文件列表, const QStringList &内容列表)
{
    return saveMany(目录, 文件列表, 内容列表, false);
}

QString File::保存批量(const QString &目录, const QStringList &文件列表, const QStringList &内容列表)
{
    return saveMany(目录, 文件列表, 内容列表, true);
}

QString File::删除(const QString &项目)
{
    const QString label = QStringLiteral("删除");
    if (项目.isEmpty())
        return QString();
    return guarded(label, [&] {
        Walk w;
        // This path only walks, creating nothing, so the counter is neither read nor written.
        w.pos = rootPos();
        w.table = readBlock(w.pos, &w.empty);
        if (w.empty)
            return QString();
        const QStringList comps = 项目.split(u'\\');
        for (int i = 0; i < comps.size() - 1; ++i) {
            // An empty folder on the way means there is nothing to delete, so the call returns
            // with no error.
            if (w.empty)
                return QString();
            const int idx = findFirst(w.table, comps[i]);
            if (idx < 0)
                return QStringLiteral("目录不存在");
            if (QString r = enterFolder(w, idx, QStringLiteral("目录与项目同名")); !r.isEmpty())
                return r;
        }
        const int idx = w.empty ? -1 : findFirst(w.table, comps.last());
        if (idx < 0)
            return QStringLiteral("目录不存在");
        Table t = w.table;
        // Only the first entry with the name is removed.
        t.removeAt(idx);
        publish(w, t);
        return QString();
    });
}

QString File::删除多个(const QString &目录, const QStringList &项目)
{
    guarded(QStringLiteral("删除"), [&] {
        Located loc;
        Table t;
        if (!locateFolder(目录, loc, t))
            return;
        for (const QString &name : 项目) {
            // Each name clears only its first match. Names that are not found are ignored.
            if (const int i = findFirst(t, name); i >= 0)
                t[i].name.clear();
        }
        // Every entry with an empty name is dropped here, including any whose name was already
        // empty.
        Table kept;
        for (const Entry &e : t)
            if (!e.name.isEmpty())
                kept.append(e);
        Walk w;
        // The folder's own entry pointer is swung to the filtered block.
        w.q = loc.entryQ;
        publish(w, kept);
    });
    return QString();
}

QString File::更名(const QString &项目, const QString &新名)
{
    if (项目.isEmpty())
        return QString();
    guarded(QStringLiteral("更改名称"), [&] {
        Located loc;
        if (!定位(项目, loc).isEmpty())
            return;
        Table t = loc.table;
        for (int i = 0; i < t.size(); ++i) {
            // A name already used by another entry of the same folder is refused, and nothing is
            // written.
            if (i != loc.index && t[i].name == 新名) {
                MsgBox(QStringLiteral("“") + 新名 + QStringLiteral(" ”已存在,请用其它名字"));
                return;
            }
        }
        if (t[loc.index].name == 新名)
            return;
        t[loc.index].name = 新名;
        Walk w;
        // parentQ is the pointer to the table that holds the entry.
        w.q = loc.parentQ;
        publish(w, t);
    });
    return QString();
}

bool File::listBoxLess(const QString &a, const QString &b)
{
    // A sorted list box orders its texts without regard to letter case; equal texts apart from
    // case are kept in code order so that the result never depends on the order of insertion.
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    // For example, "abc" sorts before "ABD". "a" and "A" are equal ignoring case, so "A" (65)
    // comes before "a" (97).
    return c != 0 ? c < 0 : a < b;
}

QString File::交换位置(const QString &项目, const QString &名1, const QString &名2)
{
    const QString label = QStringLiteral("交换位置");
    auto fail = [&](const QString &r) {
        显示错误信息(label, r);
        return r;
    };
    if (名1.isEmpty() || 名2.isEmpty())
        return fail(QStringLiteral("新名不能为空"));
    if (名1 == 名2)
        return fail(QStringLiteral("名字相同"));
    return guarded(label, [&] {
        Walk w;
        w.pos = rootPos();
        w.table = readBlock(w.pos, &w.empty);
        if (w.empty)
            return QString();
        // An empty path means the root folder.
        const QStringList comps = 项目.isEmpty() ? QStringList{} : 项目.split(u'\\');
        for (int i = 0; i < comps.size(); ++i) {
            if (w.empty)
                return QString();
            const int idx = findFirst(w.table, comps[i]);
            if (idx < 0)
                return fail(QStringLiteral("目录不存在"));
            if (QString r = enterFolder(w, idx, QStringLiteral("所指定的文件是个目录")); !r.isEmpty())
                return fail(r);
        }
        if (w.empty)
            return fail(QStringLiteral("目录不存在"));
        Table t = w.table;
        const int b = findLast(t, 名1), c = findLast(t, 名2);
        if (b < 0 || c < 0)
            return fail(QStringLiteral("文件不存在"));
        // This moves the entry rather than swapping it: it is taken out, then inserted at c in the
        // shortened list. For example, [x, y, z] with x and z gives [y, z, x].
        const Entry e = t.takeAt(b);
        t.insert(c, e);
        publish(w, t);
        return QString();
    });
}

void File::排序(const QString &目录, qint32 方式)
{
    guarded(QStringLiteral("排序"), [&] {
        Located loc;
        Table t;
        if (!locateFolder(目录, loc, t))
            return;
        std::vector<std::pair<QString, int>> rows;
        for (int i = 0; i < t.size(); ++i)
            rows.emplace_back(t[i].name + fiveDigits(i + 1), i);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto &a, const auto &b) { return listBoxLess(a.first, b.first); });
        if (方式 != 0)
            std::reverse(rows.begin(), rows.end());
        Table out;
        for (const auto &r : rows)
            out.append(t[r.second]);
        Walk w;
        w.q = loc.entryQ;
        publish(w, out);
    });
}

void File::修改密码()
{
    读取(tx4::kPasswordItem);
    const QString answer = ui().passwordPrompt(QStringLiteral("请输入新密码，没有输入为清除密码。"), 名称, QString());
    // This fixed text is the prompt's answer when the user cancels.
    if (answer == QStringLiteral("@@@@@@@@@@取消@@@@@@@@@@"))
        return;
    // An empty answer deletes the password item; anything else is saved as the new password text.
    if (answer.isEmpty())
        删除(tx4::kPasswordItem);
    else
        保存(tx4::kPasswordItem, answer);
}

} // namespace qjb
