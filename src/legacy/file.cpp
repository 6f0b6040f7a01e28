/*
 * Keeps a tree of folders and items in one container file and reads, searches, edits and compacts
 * it. Each folder is a block holding a 4-byte length and an encoded table of entries (length,
 * pointer, name). An entry with a length is an item whose bytes sit at its pointer; an entry with
 * length 0 and a pointer is a folder. Paths are split on backslashes and walked from the root
 * pointer field. Edits append new bytes and blocks at the end, then overwrite one pointer field,
 * which 创建恢复 records first so 恢复 and 重做 can step through changes. Write operations run inside
 * guarded, which flushes and turns failures into messages, and open files live in a process-wide
 * map keyed by file number.
 */
#include "legacy/file.h"

#include "platform/cp936.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <sys/statvfs.h>
#include <type_traits>
#include <unistd.h>

namespace qjb
{

using tx4::Entry;
using tx4::Table;

namespace
{

// A read or write that failed, or data that points outside the file.
struct Failure {
    // The text shown through 显示错误信息; guarded also returns it as the result of bodies that return a
    // value.
    QString detail;
};
// A folder's names do not fit the writers' buffer.
struct NamesTooLong {
};

const QString kDamaged = QStringLiteral("文件数据已损坏");
const QString kCycle = QStringLiteral("目录循环引用");
const QString kTooLongText = QStringLiteral("名称太长");
const QString kReadOnly = QStringLiteral("文件以只读方式打开");
// Deeper trees than this are taken as damage; they would only come from a hostile file.
constexpr int kMaxDepth = 1000;

// File numbers are shared by the whole process, as the container operations expect.
std::map<qint16, std::unique_ptr<QFile>> &openFiles()
{
    // A function-local static, so every File object in the process sees the same map; the
    // unique_ptr owns the QFile, so erasing an entry closes that file.
    static std::map<qint16, std::unique_ptr<QFile>> files;
    return files;
}

// Returns null rather than inserting, so open() can throw a Failure for an unknown number.
QFile *openFile(qint16 no)
{
    const auto it = openFiles().find(no);
    return it == openFiles().end() ? nullptr : it->second.get();
}

// Lowest unused number from 1 to 32766; 0 is returned when all are taken, and openContainer treats
// 0 as a failure. 0 is also the value that 关闭文件 and closeHandle treat as "no file".
qint16 freeFileNumber()
{
    for (int i = 1; i < 32767; ++i)
        if (!openFiles().contains(qint16(i)))
            return qint16(i);
    return 0;
}

// Exact, case-sensitive match on the first entry with that name; a later entry with the same name
// cannot be reached by a path.
int findFirst(const Table &t, const QString &name)
{
    for (int i = 0; i < t.size(); ++i)
        if (t[i].name == name)
            return i;
    return -1;
}

// Used only by 交换位置, which works on the last entry of a name.
int findLast(const Table &t, const QString &name)
{
    for (int i = int(t.size()) - 1; i >= 0; --i)
        if (t[i].name == name)
            return i;
    return -1;
}

// Worked example: a block at 1000 gives the field of entry 0 at 1010 and of entry 2 at 1026.
qint64 fieldPos(qint64 blockPos, int index0)
{
    return blockPos + 8 * qint64(index0 + 1) + 2;
}

// Gives the names 避免重名 checks against.
QStringList namesOf(const Table &t)
{
    QStringList out;
    out.reserve(t.size());
    for (const Entry &e : t)
        out << e.name;
    return out;
}

// InStr: 1-based position of what in text at or after start, 0 when absent.
int inStr(int start, const QString &text, const QString &what)
{
    // Start past the end gives 0, and an empty pattern gives start itself. Example: inStr(1,
    // "abcab", "b") gives 2, and inStr(3, "abcab", "b") searches from index 2 and gives 5.
    if (text.isEmpty() || start > text.size())
        return 0;
    if (what.isEmpty())
        return start;
    return int(text.indexOf(what, start - 1)) + 1;
}

QString fiveDigits(int i)
{
    // fiveDigits(7) gives "00007". Appended to names it breaks ties between equal names by their
    // index.
    return QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Matches wanted names with a folder's entries the way the sorted list does: a wanted name is
// taken by the entry that sorts directly after it with the same name. Gives the entry per name.
QVector<int> matchThroughList(const QStringList &wanted, const Table &table)
{
    // text is the sort key, index the position in wanted or in table, and wanted tells which list
    // the row came from.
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
    // Pairs a wanted row only with the table row right after it whose name is exactly equal; names
    // equal apart from case sort together but do not match. With two wanted "a" rows, the first is
    // followed by the second and gets no match, and the second takes the entry.
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
        if (rows[r].wanted && !rows[r + 1].wanted && rows[r].name == rows[r + 1].name) {
            match[rows[r].index] = rows[r + 1].index;
            // The table row just paired cannot start a pair, so it is stepped over.
            ++r;
        }
    }
    return match;
}

} // namespace

// A located entry and the fields leading to it. For the root path, table holds one entry whose
// pointer is the root block.
struct File::Located {
    qint64 parentQ = 0;  // pointer that refers to the block holding the entry
    qint64 entryQ = 0;   // the entry's own pointer field
    qint64 blockPos = 0; // block holding the entry (0 for the root stand-in)
    Table table;
    int index = 0;
    // moveEntries checks these to refuse moving a folder into itself or into one of its
    // sub-folders.
    QVector<qint64> fields; // every pointer field passed on the way, the entry's own last

    const Entry &entry() const { return table[index]; }
};

// State of a write walk. q is the field that will point at the current folder's new block, and
// counter is the running value for kCounterPos. journaled tells whether this walk's single journal
// record is already written.
struct File::Walk {
    qint64 q = tx4::kRootPointerPos;
    qint64 pos = 0;
    Table table;
    bool empty = true;
    bool journaled = false;
    qint32 counter = 0;
};

File::File() = default;

// Closing returns the file number to the shared map, so a dropped File leaves no handle open.
File::~File()
{
    if (!名称.isEmpty())
        关闭文件();
}

// ---------------------------------------------------------------- raw access

QFile &File::open() const
{
    // Both an empty name and a number missing from the map count as not open.
    QFile *f = 名称.isEmpty() ? nullptr : openFile(文件号);
    if (!f)
        throw Failure{QStringLiteral("文件未打开")};
    return *f;
}

QByteArray File::readAt(qint64 pos, qint64 n) const
{
    QFile &f = open();
    // Positions are 1-based and bounded by m_size. With m_size 100, readAt(97, 4) reads the last
    // four bytes, and readAt(98, 4) throws as damaged data.
    if (pos < 1 || n < 0 || pos - 1 + n > m_size)
        throw Failure{kDamaged};
    if (!f.seek(pos - 1))
        throw Failure{f.errorString()};
    QByteArray b = f.read(n);
    // A short read with no error string means the data points past what the file holds.
    if (b.size() != n)
        throw Failure{f.errorString().isEmpty() ? kDamaged : f.errorString()};
    return b;
}

qint32 File::readLongAt(qint64 pos) const
{
    return tx4::readLong(readAt(pos, 4).constData());
}

// Refused on read-only opens. The end must stay within qint32 because pointers are stored as
// 32-bit values.
void File::writeAt(qint64 pos, const QByteArray &bytes)
{
    QFile &f = open();
    if (m_readOnly)
        throw Failure{kReadOnly};
    if (pos < 1 || pos - 1 + bytes.size() > std::numeric_limits<qint32>::max())
        throw Failure{QStringLiteral("文件太大")};
    if (!f.seek(pos - 1) || f.write(bytes) != bytes.size())
        throw Failure{f.errorString()};
    // m_size only grows, so later readAt bounds include what was just written.
    m_size = std::max(m_size, pos - 1 + bytes.size());
}

qint32 File::rootPos() const
{
    // A zero root pointer means the root block sits at kFirstRootPos.
    qint32 p = readLongAt(tx4::kRootPointerPos);
    return p == 0 ? qint32(tx4::kFirstRootPos) : p;
}

// A length of 0 is an empty folder and returns no entries; a negative length is damage. badNames,
// when given, receives the indexes of names that could not be decoded.
Table File::readBlock(qint64 pos, bool *empty, QVector<int> *badNames) const
{
    const qint32 len = readLongAt(pos);
    if (len < 0)
        throw Failure{kDamaged};
    if (empty)
        *empty = len == 0;
    if (len == 0)
        return {};
    const QByteArray data = readAt(pos + 4, len);
    Table t;
    tx4::TextIssues issues;
    if (!tx4::decodeTable(data.constData(), data.size(), t, &issues, badNames))
        throw Failure{kDamaged};
    reportTextIssues(issues);
    return t;
}

// m_文件长度 is the append cursor. With it at 2000, 10 bytes go to 2001 to 2010 and the cursor becomes
// 2010; it is moved only after the write succeeds.
qint64 File::appendBytes(const QByteArray &bytes)
{
    const qint64 pos = qint64(m_文件长度) + 1;
    writeAt(pos, bytes);
    m_文件长度 = qint32(pos - 1 + bytes.size());
    return pos;
}

// An empty table is stored as a bare zero length, which readBlock reads back as an empty folder.
qint64 File::appendBlock(const Table &table)
{
    if (table.isEmpty())
        return appendBytes(tx4::longBytes(0));
    QByteArray data;
    tx4::TextIssues issues;
    if (!tx4::encodeTable(table, data, &issues))
        throw NamesTooLong{};
    reportTextIssues(issues);
    return appendBytes(tx4::longBytes(qint32(data.size())) + data);
}

// An entry with no length is read as empty text without touching the file. undecodable lets 读取全树
// flag the item, since its messages are silenced.
QString File::decodeItem(const Entry &e, bool *undecodable) const
{
    if (e.length < 1)
        return QString();
    const QByteArray b = readAt(e.pointer, e.length);
    tx4::TextIssues issues;
    QString s = tx4::decodeText(b, &issues);
    reportTextIssues(issues);
    if (undecodable)
        *undecodable = issues.undecodable;
    return s;
}

// Shows only the name part of the path; without fileName the open container's name is used.
void File::显示错误信息(const QString &label, const QString &detail, const QString &fileName) const
{
    const QString name = 取文件名(fileName.isEmpty() ? 名称 : fileName);
    MsgBox(label + QStringLiteral("时发生出错") + CRLF + CRLF + QStringLiteral("文件名：《") + name +
               QStringLiteral("》") + CRLF + CRLF + detail,
           vbCritical, QStringLiteral("错误信息"));
}

void File::reportTextIssues(const tx4::TextIssues &issues) const
{
    // Set by 读取全树, so reading a whole tree does not raise a box for each undecodable text.
    if (m_quiet)
        return;
    if (issues.undecodable)
        显示错误信息(QStringLiteral("文本逆转换"), QStringLiteral("无法识别的文字编码"));
    if (issues.unencodable)
        MsgBox(QStringLiteral("文本转换时出错：") + CRLF + CRLF + QStringLiteral("有字符不能用此编码保存"), vbCritical,
               QStringLiteral("系统错误"));
}

// ---------------------------------------------------------------- opening and closing

bool File::创建文件(const QString &path)
{
    // Truncates any existing file at path to a fresh empty container.
    QFile f(path);
    const QByteArray bytes = tx4::newContainer();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
        MsgBox(QStringLiteral("创建文件出错：") + CRLF + CRLF + path + CRLF + CRLF + f.errorString(), vbCritical,
               QStringLiteral("系统错误"));
        return false;
    }
    return true;
}

qint16 File::打开文件(const QString &文件名)
{
    return openContainer(文件名, false);
}

qint16 File::打开文件只读(const QString &文件名)
{
    return openContainer(文件名, true);
}

// Any open container is closed first, so a failed open leaves this object closed. A missing path
// is created only for a writable open. The handle is registered and the fields are set only after
// every check has passed; on an early return the unique_ptr closes the QFile.
qint16 File::openContainer(const QString &文件名, bool readOnly)
{
    if (!名称.isEmpty())
        关闭文件();
    if (!QFileInfo::exists(文件名)) {
        // Reading never creates a file.
        if (readOnly) {
            显示错误信息(QStringLiteral("打开文件"), QStringLiteral("文件不存在"), 文件名);
            return 0;
        }
        if (!创建文件(文件名))
            return 0;
    }
    const qint16 no = freeFileNumber();
    auto f = std::make_unique<QFile>(文件名);
    if (no == 0 || !f->open(readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite)) {
        MsgBox(QStringLiteral("打开文件时发生出错") + CRLF + CRLF + QStringLiteral("文件名：《") + 取文件名(文件名) +
                   QStringLiteral("》") + CRLF + CRLF + QStringLiteral("访问被拒绝，此文件被其它软件打开或锁定。"),
               vbCritical, QStringLiteral("错误信息"));
        return 0;
    }
    // Checks the magic at the start of the file before anything else is trusted.
    const QByteArray head = f->read(tx4::kMagicSize);
    if (head != tx4::magic()) {
        显示错误信息(QStringLiteral("打开文件"), QStringLiteral("不是璇舸文件格式"), 文件名);
        return 0;
    }
    // Offsets and pointers are 32-bit, so larger files are refused.
    if (f->size() > std::numeric_limits<qint32>::max()) {
        显示错误信息(QStringLiteral("打开文件"), QStringLiteral("文件太大"), 文件名);
        return 0;
    }
    m_size = f->size();
    openFiles()[no] = std::move(f);
    文件号 = no;
    // The append cursor starts at the file's end.
    m_文件长度 = qint32(m_size);
    m_readOnly = readOnly;
    名称 = 文件名;
    return no;
}

// Drops the QFile from the map but leaves 名称 and 文件号 set; open() then finds no entry and throws.
void File::closeHandle()
{
    if (文件号 > 0)
        openFiles().erase(文件号);
}

// Does nothing when no number was assigned.
void File::关闭文件()
{
    if (文件号 > 0) {
        closeHandle();
        名称.clear();
    }
}

QString File::取文件名(const QString &带路径文件)
{
    // Splits at the last backslash or slash, whichever comes later. Example: "a\\b/c.txt" gives
    // "c.txt".
    const qsizetype i = std::max(带路径文件.lastIndexOf(u'\\'), 带路径文件.lastIndexOf(u'/'));
    return i < 0 ? 带路径文件 : 带路径文件.mid(i + 1);
}

QString File::取文件路径(const QString &带路径文件)
{
    const qsizetype i = std::max(带路径文件.lastIndexOf(u'\\'), 带路径文件.lastIndexOf(u'/'));
    // Keeps the trailing separator: "a\\b/c.txt" gives "a\\b/", and a bare name gives an empty
    // string.
    return i < 0 ? QString() : 带路径文件.left(i + 1);
}

// ---------------------------------------------------------------- listing

// Shared walk of the two listings. skip: the walk ended in an empty folder with more to go.
QString File::walkToList(const QString &path, Table &table, bool &skip)
{
    // An empty root is reported as empty for any path.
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
        // Reached when the previous folder's block was empty. Example: with "a" empty, "a\\b"
        // gives "目录不存在", but "a\\b\\c" sets skip and returns no text.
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
        if (e.pointer == 0)
            return QStringLiteral("记录出错");
        // A length means the component names an item, which cannot be walked into.
        if (e.length > 0)
            return QStringLiteral("所指定的文件是个目录");
        table = readBlock(e.pointer, &empty);
        // Only the final folder being empty is reported here; an empty folder earlier in the path
        // is handled at the top of the next turn.
        if (last && empty)
            return QStringLiteral("目录为空");
    }
    return QString();
}

// wanted picks which entries to list. When the walk ends through an empty folder with skip set, or
// when nothing passes the filter, out keeps whatever it held before.
QString File::listEntries(const QString &label, const QString &目录, QStringList &out,
                          bool (*wanted)(const Entry &))
{
    try {
        Table t;
        bool skip = false;
        const QString r = walkToList(目录, t, skip);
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
    // The password entry is an item but is kept out of listings.
    return listEntries(QStringLiteral("读取项目"), 目录, 项目名, [](const Entry &e) {
        return e.pointer > 0 && e.length > 0 && e.name != tx4::kPasswordItem;
    });
}

qint32 File::文件个数()
{
    try {
        // Reads the 32-bit count kept at kCounterPos, which the write operations keep up to date.
        return readLongAt(tx4::kCounterPos);
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("文件个数"), f.detail);
        return 0;
    }
}

QString File::读取(const QString &项目)
{
    // A missing path, a folder, an empty item and an empty path all give an empty string; only a
    // read failure shows a box.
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

// On success loc describes the last component, which may be an item or a folder, together with the
// field that points at its block (parentQ) and its own field (entryQ). An empty root returns
// before loc is reset.
QString File::定位(const QString &path, Located &loc, bool showBox)
{
    try {
        bool empty = false;
        const qint64 root = rootPos();
        Table t = readBlock(root, &empty);
        if (empty)
            return QStringLiteral("目录为空");
        loc = Located{};
        if (path.isEmpty()) {
            // The root has no table entry of its own, so a synthetic one pointing at the root
            // block stands for it.
            loc.parentQ = loc.entryQ = tx4::kRootPointerPos;
            loc.table = {Entry{0, qint32(root), QString()}};
            loc.fields = {tx4::kRootPointerPos};
            return QString();
        }
        const QStringList comps = path.split(u'\\');
        qint64 q = tx4::kRootPointerPos, pos = root;
        loc.fields << q;
        // Every component but the last must be an existing folder.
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
            // After the loop, q is the field pointing at pos, the block that holds the last entry.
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
        if (showBox)
            显示错误信息(QStringLiteral("定位"), f.detail);
        return QStringLiteral("记录出错");
    }
}

// Finds a folder and reads its table. With emptyBlock null an empty folder fails; otherwise it
// succeeds and emptyBlock reports it. An empty root, which 定位 refuses, is accepted only when the
// path is empty and emptyBlock is given.
bool File::locateFolder(const QString &path, Located &loc, Table &table, bool *emptyBlock)
{
    if (!定位(path, loc).isEmpty()) {
        // Only an empty root can still take entries: it is the folder at the root pointer.
        if (!path.isEmpty() || !emptyBlock)
            return false;
        bool empty = false;
        readBlock(rootPos(), &empty);
        if (!empty)
            return false;
        loc = Located{};
        // entryQ at the root pointer lets publish replace the empty root block directly.
        loc.parentQ = loc.entryQ = tx4::kRootPointerPos;
        loc.table = {Entry{0, rootPos(), QString()}};
        loc.fields = {tx4::kRootPointerPos};
        table.clear();
        *emptyBlock = true;
        return true;
    }
    const Entry &e = loc.entry();
    // A path naming an item cannot be used as a folder.
    if (!e.isFolder() || e.pointer <= 0)
        return false;
    bool empty = false;
    table = readBlock(e.pointer, &empty);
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
        // Gives the raw stored bytes with no text decoding; entries without data give "无".
        if (e.length > 0 && e.pointer > 0) {
            内容 = readAt(e.pointer, e.length);
            return QString();
        }
        return QStringLiteral("无");
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("读取"), f.detail);
        return QStringLiteral("记录出错");
    }
}

void File::读取批量(const QString &目录, const QStringList &文件列表, QStringList &内容列表)
{
    // The result has one slot per requested name, and each slot stays empty unless a match is
    // found. Names are matched as by matchThroughList, so duplicates follow its rules.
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
        // A path naming an item counts as empty, like an empty folder.
        if (!e.isFolder() || e.pointer <= 0)
            return QStringLiteral("空");
        bool empty = false;
        const Table t = readBlock(e.pointer, &empty);
        if (empty)
            return QStringLiteral("空");
        QStringList names, texts;
        for (const Entry &x : t) {
            names << x.name;
            // A folder's slot holds an empty text, so both lists stay aligned with the table.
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

// ---------------------------------------------------------------- searching

int File::search(const QString &path, QStringList &found, bool namesOnly,
                 const std::function<int(int, const QString &)> &match)
{
    // Starts with one empty string that the first hit replaces; with no hits the caller gets one
    // empty element and a count of 0.
    found = QStringList{QString()};
    int count = 0;
    try {
        Located loc;
        Table t;
        if (!locateFolder(path, loc, t))
            return 0;
        // Block positions already entered, so a damaged tree that loops back ends in a Failure
        // instead of endless recursion.
        QSet<qint64> visited;
        searchFolder(loc.entry().pointer, path, found, count, namesOnly, match, visited, 0);
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("查找"), f.detail);
    }
    return count;
}

// Each entry's name is tested first, from position 1 only, so a name adds at most one hit. Folders
// are then searched recursively; items have their text searched unless namesOnly.
void File::searchFolder(qint64 blockPos, const QString &prefix, QStringList &found, int &count, bool namesOnly,
                        const std::function<int(int, const QString &)> &match, QSet<qint64> &visited, int depth)
{
    if (depth > kMaxDepth || visited.contains(blockPos))
        throw Failure{kCycle};
    visited.insert(blockPos);
    bool empty = false;
    const Table t = readBlock(blockPos, &empty);
    auto add = [&](const QString &entryPath, int p, const QString &text) {
        // Refuses above 2000 hits and shows why; a false return ends the loop at this level.
        if (count >= 2000) {
            MsgBox(QStringLiteral("查找到的文件太多，只允许2000个。"), vbInformation, QStringLiteral("错误"));
            return false;
        }
        // A hit reads path, CRLF, the 1-based position in four digits, then the text. Example: a
        // hit at 7 in item "x\\y" gives "x\\y", CRLF, "0007" and the text.
        const QString r = entryPath + CRLF + QStringLiteral("%1").arg(p, 4, 10, QLatin1Char('0')) + text;
        if (count == 0)
            found[0] = r;
        else
            found << r;
        ++count;
        return true;
    };
    for (const Entry &e : t) {
        const QString entryPath = prefix.isEmpty() ? e.name : prefix + u'\\' + e.name;
        if (const int p = match(1, e.name); p > 0 && !add(entryPath, p, e.name))
            return;
        if (e.isFolder()) {
            if (e.pointer > 0)
                searchFolder(e.pointer, entryPath, found, count, namesOnly, match, visited, depth + 1);
        } else if (!namesOnly) {
            const QString text = e.pointer > 0 ? decodeItem(e) : QString();
            // Restarting at p + 1 also finds overlapping hits, each added as its own record.
            for (int p = match(1, text); p > 0; p = match(p + 1, text))
                if (!add(entryPath, p, text))
                    return;
        }
    }
}

// The unnamed parameters are accepted but not used.
int File::查找(const QString &路径, const QString &查找内容, QStringList &找到, const QString &, bool 只查名称, bool)
{
    return search(路径, 找到, 只查名称, [&](int start, const QString &text) { return inStr(start, text, 查找内容); });
}

namespace
{

// Five candidate initials per character from the 22-byte records of the pinyin table.
class PinyinTable
{
  public:
    // Opened once for the object's life; if opening fails, every lookup reads no record.
    explicit PinyinTable(const QString &path) : m_file(path) { m_file.open(QIODevice::ReadOnly); }

    // Gives five characters, each one a possible initial for ch; a NUL fills any slot with no
    // reading.
    QString candidates(QChar ch)
    {
        const QByteArray code = cp936::encode(QString(ch));
        // Characters without a two-byte code give themselves five times, so they match only
        // themselves.
        if (code.size() != 2)
            return QString(5, ch);
        const int d = quint8(code[0]) << 8 | quint8(code[1]);
        // Records are 22 bytes and indexed by 0x10000 minus the code. Example: code 0xFFFF gives k
        // = 1 and offset 0, and code 0xFFFE gives k = 2 and offset 22.
        const qint64 k = 0x10000 - d;
        QByteArray rec;
        if (m_file.isOpen() && m_file.seek(22 * (k - 1)))
            rec = m_file.read(22);
        QString text = cp936::decode(rec);
        while (text.startsWith(u' '))
            text.remove(0, 1);
        while (text.endsWith(u' '))
            text.chop(1);
        QString out;
        if (!text.isEmpty()) {
            // Readings are separated by single spaces; a doubled space gives an empty reading,
            // which contributes a NUL.
            for (const QString &reading : text.split(u' ')) {
                if (out.size() == 5)
                    break;
                if (!reading.isEmpty())
                    out += reading.at(0);
                else
                    out += QChar(0);
            }
        }
        while (out.size() < 5)
            out += QChar(0);
        return out;
    }

  private:
    QFile m_file;
};

// Returns the 1-based start of the first place at or after start where each character of text has
// the matching initial among its candidates, or 0. Example: with 2 initials and a 5-character
// text, starts 1 to 4 are tried.
int matchInitials(PinyinTable &table, int start, const QString &text, const QString &initials)
{
    const int m = int(initials.size()), n = int(text.size());
    if (start < 1 || n < m || start > n - m + 1)
        return 0;
    // Candidates are looked up once per text position and kept across the starts that overlap.
    QVector<QString> cands(n);
    for (int i = start; i <= n - m + 1; ++i) {
        bool ok = true;
        for (int j = 1; j <= m && ok; ++j) {
            QString &c = cands[i + j - 2];
            if (c.isEmpty())
                c = table.candidates(text.at(i + j - 2));
            // A NUL initial is refused, so a padding slot in the candidates never completes a
            // match.
            ok = c.contains(initials.at(j - 1)) && initials.at(j - 1) != QChar(0);
        }
        if (ok)
            return i;
    }
    return 0;
}

QString pinyinPath()
{
    return appDir() + QStringLiteral("拼音表");
}

} // namespace

// Opens the table for every call.
int File::拼音首字母查找(int 搜索起点, const QString &受搜字符, const QString &搜索字符)
{
    PinyinTable table(pinyinPath());
    return matchInitials(table, 搜索起点, 受搜字符, 搜索字符);
}

int File::音首查找(const QString &路径, const QString &查找内容, QStringList &找到, const QString &, bool 只查名称,
                   bool)
{
    // Checked before searching, so a missing table gives a message and an empty result instead of
    // a search that matches nothing.
    if (!QFileInfo::exists(pinyinPath())) {
        MsgBox(QStringLiteral("在下面文件夹中不存在《拼音表》文件。") + CRLF + CRLF + appDir() + CRLF + CRLF +
                   QStringLiteral("因此无法用此方式查找"),
               vbCritical, QStringLiteral("错误"));
        找到.clear();
        return 0;
    }
    PinyinTable table(pinyinPath());
    return search(路径, 找到, 只查名称,
                  [&](int start, const QString &text) { return matchInitials(table, start, text, 查找内容); });
}

// ---------------------------------------------------------------- disk and file times

double File::磁盘剩余空间(const QString &DrivePath)
{
    // statvfs's f_bfree counts every free block, including blocks only privileged users may fill.
    // An empty path or a failing call gives 0.
    struct statvfs s {
    };
    const QString p = DrivePath.trimmed();
    if (p.isEmpty() || statvfs(QFile::encodeName(p).constData(), &s) != 0)
        return 0;
    return double(s.f_bfree) * double(s.f_frsize);
}

// Total size of the file system holding the path, or 0 when it cannot be queried.
double File::磁盘空间(const QString &DrivePath)
{
    struct statvfs s {
    };
    const QString p = DrivePath.trimmed();
    if (p.isEmpty() || statvfs(QFile::encodeName(p).constData(), &s) != 0)
        return 0;
    return double(s.f_blocks) * double(s.f_frsize);
}

int File::读文件时间(const QString &文件名, QString &创建时间, QString &访问时间, QString &修改时间)
{
    QFile f(文件名);
    // Opening first means an unreadable file gives 0 and leaves the three texts untouched.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QFileInfo info(文件名);
    const QString fmt = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    QDateTime born = info.birthTime();
    if (!born.isValid())
        born = info.lastModified(); // not every file system keeps a creation time
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return 0;
    创建时间 = born.toLocalTime().toString(fmt);
    // An invalid access time turns into an empty text.
    访问时间 = info.lastRead().toLocalTime().toString(fmt);
    修改时间 = modified.toLocalTime().toString(fmt);
    return 1;
}

namespace
{

// "yyyy-mm-dd hh:mm:ss" taken at UTC+8.
QDateTime parseUtc8(const QString &t)
{
    // Fields are read at fixed offsets and the separators are not checked. An hour field of 08
    // becomes 00 UTC on the same day.
    bool ok[6];
    const int y = t.mid(0, 4).toInt(&ok[0]), mo = t.mid(5, 2).toInt(&ok[1]), d = t.mid(8, 2).toInt(&ok[2]);
    const int h = t.mid(11, 2).toInt(&ok[3]), mi = t.mid(14, 2).toInt(&ok[4]), s = t.mid(17, 2).toInt(&ok[5]);
    for (bool b : ok)
        if (!b)
            return {};
    // An impossible date or time, such as month 13, gives an invalid result.
    QDateTime dt(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    return dt.isValid() ? dt.addSecs(-8 * 3600) : QDateTime();
}

} // namespace

// The file must already exist and be writable. Each non-empty time is tried, and any failure makes
// the result 0.
int File::设置文件时间(const QString &文件名, const QString &, const QString &访问时间, const QString &修改时间)
{
    QFile f(文件名);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return 0;
    // The creation time cannot be set on this system; an empty text leaves a time as it is.
    bool ok = true;
    if (!访问时间.isEmpty()) {
        const QDateTime t = parseUtc8(访问时间);
        // ok is tested last, so the modification time is still set after the access time has
        // failed.
        ok = t.isValid() && f.setFileTime(t, QFileDevice::FileAccessTime) && ok;
    }
    if (!修改时间.isEmpty()) {
        const QDateTime t = parseUtc8(修改时间);
        ok = t.isValid() && f.setFileTime(t, QFileDevice::FileModificationTime) && ok;
    }
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- undo journal

void File::允许创建恢复(bool 允许恢复_m)
{
    m_允许恢复 = 允许恢复_m;
}

// Undo and redo write only to the root pointer or to a field that lies past the header and inside
// the file.
bool File::validPointerField(qint64 q) const
{
    return q == tx4::kRootPointerPos || (q >= tx4::kFirstRootPos && q + 3 <= m_size);
}

// Journal slots are numbered 1 to kJournalMax at kJournalSlot0 plus the slot size times the
// number. Each record holds the field position (bytes 0 to 3), its old value (4 to 7), the value
// that redo restores (8 to 11, filled by 恢复) and a group-start flag (byte 12). Writing a record
// sets top to cursor, which drops anything left to redo. Example: cursor 3 becomes 4, top becomes
// 4, and the record goes into slot 4.
void File::创建恢复(qint64 q, bool continueGroup)
{
    try {
        const qint32 top = readLongAt(tx4::kJournalTopPos);
        qint32 cursor = readLongAt(tx4::kJournalCursorPos);
        // A negative top marks a damaged journal: nothing in it is in effect.
        if (cursor > tx4::kJournalMax || cursor < 0 || top < 0)
            cursor = 0;
        // With undo turned off, records still go in while earlier ones are in effect; their flag
        // is 0, so they are undone together with the group before them.
        if (!m_允许恢复 && cursor == 0)
            return;
        if (cursor < tx4::kJournalMax) {
            ++cursor;
            writeLongAt(tx4::kJournalTopPos, cursor);
            writeLongAt(tx4::kJournalCursorPos, cursor);
        } else {
            // When full, slots 1 to kJournalMax shift down by one; the oldest lands in slot 0,
            // below the used range, and the last slot takes the new record.
            const qint64 slot1 = tx4::kJournalSlot0 + tx4::kJournalSlotSize;
            writeAt(tx4::kJournalSlot0, readAt(slot1, qint64(tx4::kJournalSlotSize) * tx4::kJournalMax));
            writeLongAt(tx4::kJournalTopPos, cursor);
        }
        QByteArray rec(tx4::kJournalSlotSize, '\0');
        tx4::putLong(rec.data(), qint32(q));
        // Must run before the pointer changes; publish and createFolder call this before writing
        // w.q.
        tx4::putLong(rec.data() + 4, readLongAt(q));
        rec[12] = char(m_允许恢复 && !continueGroup ? 1 : 0);
        writeAt(tx4::kJournalSlot0 + qint64(tx4::kJournalSlotSize) * cursor, rec);
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("创建恢复"), f.detail);
    }
}

// Walks back from the cursor. For each record it saves the field's current value at bytes 8 to 11
// for redo, then puts back the old value. It stops after the first record flagged as a group
// start, or at slot 0, and returns the number of records still undoable. Example: records 3 (flag
// 0) and 2 (flag 1) are undone and 1 is returned.
qint16 File::恢复()
{
    try {
        qint32 cursor = readLongAt(tx4::kJournalCursorPos);
        if (cursor <= 0) {
            MsgBox(QStringLiteral("没有可以恢复的了"), vbInformation, QStringLiteral("报告"));
            return -1;
        }
        // A cursor damaged past the end is brought back to the last slot.
        cursor = std::min<qint32>(cursor, tx4::kJournalMax);
        for (;;) {
            const qint64 s = tx4::kJournalSlot0 + qint64(tx4::kJournalSlotSize) * cursor;
            const QByteArray rec = readAt(s, tx4::kJournalSlotSize);
            const qint64 q = tx4::readLong(rec.constData());
            if (!validPointerField(q))
                throw Failure{kDamaged};
            writeLongAt(s + 8, readLongAt(q));
            writeLongAt(q, tx4::readLong(rec.constData() + 4));
            --cursor;
            writeLongAt(tx4::kJournalCursorPos, cursor);
            if (rec[12] == 1 || cursor == 0)
                break;
        }
        flush();
        return qint16(cursor);
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("恢复"), f.detail);
        return -1;
    }
}

// Walks forward from cursor + 1, writing each record's redo value back to its field. It stops at
// top or before the next group start, and returns how many records remain redoable. Example: top
// 5, cursor 2, flags 1, 0, 1 in slots 3 to 5: slots 3 and 4 are redone and 1 is returned.
qint16 File::重做()
{
    try {
        qint32 top = readLongAt(tx4::kJournalTopPos);
        qint32 cursor = readLongAt(tx4::kJournalCursorPos);
        // A damaged top is kept within the slots.
        top = std::clamp<qint32>(top, 0, tx4::kJournalMax);
        if (cursor >= top) {
            MsgBox(QStringLiteral("没有可以重做的了"), vbInformation, QStringLiteral("报告"));
            return -1;
        }
        cursor = std::max<qint32>(cursor, 0);
        for (;;) {
            ++cursor;
            const qint64 s = tx4::kJournalSlot0 + qint64(tx4::kJournalSlotSize) * cursor;
            const QByteArray rec = readAt(s, tx4::kJournalSlotSize);
            const qint64 q = tx4::readLong(rec.constData());
            if (!validPointerField(q))
                throw Failure{kDamaged};
            writeLongAt(q, tx4::readLong(rec.constData() + 8));
            writeLongAt(tx4::kJournalCursorPos, cursor);
            // The comparison with top comes first, so the slot after top is never read.
            if (cursor >= top || readAt(s + tx4::kJournalSlotSize + 12, 1)[0] == 1)
                break;
        }
        flush();
        return qint16(top - cursor);
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("重做"), f.detail);
        return -1;
    }
}

// ---------------------------------------------------------------- writing

void File::syncCursor()
{
    // Never moves the cursor back, so the next append cannot land on bytes that are already
    // written.
    m_文件长度 = qint32(std::max<qint64>(m_文件长度, m_size));
}

void File::flush()
{
    // The last pointer write of an operation would otherwise wait in the buffer until close.
    QFile *f = 名称.isEmpty() || m_readOnly ? nullptr : openFile(文件号);
    if (f && !f->flush())
        throw Failure{f->errorString()};
}

// After a failed write the length catches up with the bytes already appended.
template <class Body> auto File::guarded(const QString &label, Body &&body) -> decltype(body())
{
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            flush();
        } else {
            auto result = body();
            flush();
            return result;
        }
    } catch (const Failure &f) {
        syncCursor();
        try {
            flush();
        } catch (const Failure &) {
            // Already reported through the failure that brought us here.
        }
        显示错误信息(label, f.detail);
        if constexpr (!std::is_void_v<decltype(body())>)
            return f.detail;
    } catch (const NamesTooLong &) {
        显示错误信息(QStringLiteral("目录转换"), kTooLongText);
        if constexpr (!std::is_void_v<decltype(body())>)
            return kTooLongText;
    }
}

// The block is appended before the pointer field is written, so the field never points at
// unwritten bytes. Only the walk's first pointer swing is journaled. Later swings in the same walk
// target fields in blocks that no older block refers to, so undoing that one record detaches them
// all.
void File::publish(Walk &w, const Table &table, bool continueGroup)
{
    const qint64 pos = appendBlock(table);
    if (!w.journaled) {
        创建恢复(w.q, continueGroup);
        w.journaled = true;
    }
    writeLongAt(w.q, qint32(pos));
    w.pos = pos;
    w.table = table;
    w.empty = table.isEmpty();
}

// Appends the parent's new table and, right after it, the new folder's empty block; the new
// entry's pointer is patched into the encoded table before the write. Example: with the cursor at
// 5000 and 40 bytes of table, the block is at 5001 and the new folder at 5045. The walk then
// continues inside the new folder, with w.q at the new entry's field.
QString File::createFolder(Walk &w, const QString &name)
{
    Table t = w.empty ? Table{} : w.table;
    // A full folder refuses the new entry before anything is written.
    if (t.size() >= tx4::kMaxEntries)
        return QStringLiteral("项目个数过多");
    t.append(Entry{0, 0, name});
    QByteArray data;
    tx4::TextIssues issues;
    if (!tx4::encodeTable(t, data, &issues))
        throw NamesTooLong{};
    reportTextIssues(issues);
    const int n = int(t.size());
    const qint64 blockPos = qint64(m_文件长度) + 1;
    const qint64 folderPos = blockPos + 4 + data.size();
    tx4::putLong(data.data() + tx4::pointerFieldOffset(n), qint32(folderPos));
    // The folder's block and the new folder's empty block go out together, before the pointer swings.
    appendBytes(tx4::longBytes(qint32(data.size())) + data + tx4::longBytes(0));
    ++w.counter;
    if (!w.journaled) {
        创建恢复(w.q);
        w.journaled = true;
    }
    writeLongAt(w.q, qint32(blockPos));
    // The next folder created in this walk overwrites this field in the freshly appended block;
    // the journal is not touched again.
    w.q = fieldPos(blockPos, n - 1);
    w.pos = folderPos;
    w.table.clear();
    w.empty = true;
    return QString();
}

// Walks the given folders from the root, creating any that are missing. An item with the same name
// as a wanted folder stops the walk with a message.
QString File::walkCreate(Walk &w, const QStringList &folders)
{
    w.counter = readLongAt(tx4::kCounterPos);
    w.q = tx4::kRootPointerPos;
    w.pos = rootPos();
    w.table = readBlock(w.pos, &w.empty);
    for (const QString &comp : folders) {
        const int idx = w.empty ? -1 : findFirst(w.table, comp);
        if (idx < 0) {
            if (QString r = createFolder(w, comp); !r.isEmpty())
                return r;
            continue;
        }
        const Entry e = w.table[idx];
        if (e.pointer == 0)
            return QStringLiteral("记录出错");
        if (e.length > 0)
            return QStringLiteral("所指定的文件是个目录");
        w.q = fieldPos(w.pos, idx);
        w.pos = e.pointer;
        w.table = readBlock(w.pos, &w.empty);
    }
    return QString();
}

QString File::新建目录(const QString &新目录)
{
    const QString label = QStringLiteral("新建目录");
    if (新目录.isEmpty())
        return QString();
    return guarded(label, [&] {
        QStringList comps = 新目录.split(u'\\');
        const QString last = comps.takeLast();
        Walk w;
        QString r = walkCreate(w, comps);
        // An existing folder or item with the last name leaves the tree as it was and is not an
        // error.
        if (r.isEmpty() && (w.empty || findFirst(w.table, last) < 0))
            r = createFolder(w, last);
        // Written even when the walk stopped early, so folders created before the stop are
        // counted.
        writeLongAt(tx4::kCounterPos, w.counter);
        if (!r.isEmpty())
            显示错误信息(label, r);
        return r;
    });
}

// Replaces the data of the first entry with the last name, or adds a new entry. The data goes out
// before the block that points at it, and publish swings one pointer. "记录出错" is returned without a
// box.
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
            int idx = findFirst(t, last);
            // The entry limit applies only when a new entry is added.
            if (idx < 0 && t.size() >= tx4::kMaxEntries) {
                r = QStringLiteral("项目个数过多");
            } else {
                if (idx < 0) {
                    t.append(Entry{0, 0, last});
                    idx = int(t.size()) - 1;
                    ++w.counter;
                }
                const qint64 pos = appendBytes(data);
                t[idx].length = qint32(data.size());
                t[idx].pointer = qint32(pos);
                publish(w, t);
            }
        }
        writeLongAt(tx4::kCounterPos, w.counter);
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

// Without batch, an empty folder gets one new entry per name. In a non-empty folder, entries are
// overwritten by position: with [a, b, c] and names [x, y], a and b become x and y and c stays,
// while names past the folder's size are dropped. With batch, names are matched as by
// matchThroughList; matches get new data and the rest are appended.
QString File::saveMany(const QString &folder, const QStringList &names, const QStringList &texts, bool batch)
{
    const QString label = QStringLiteral("保存");
    return guarded(label, [&] {
        Walk w;
        QString r = walkCreate(w, folder.isEmpty() ? QStringList{} : folder.split(u'\\'));
        if (r.isEmpty()) {
            Table t = w.empty ? Table{} : w.table;
            auto itemFor = [&](int k) {
                tx4::TextIssues issues;
                // texts.value gives an empty text for names without a matching text.
                const QByteArray data = tx4::encodeText(texts.value(k), &issues);
                reportTextIssues(issues);
                return Entry{qint32(data.size()), qint32(appendBytes(data)), names[k]};
            };
            if (w.empty || !batch) {
                // In a non-empty folder, the count added to the counter stays 0, because entries
                // are replaced, not added.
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
            // An empty name list into an empty folder publishes nothing, though folders created on
            // the way stay.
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

// Removes the first entry with the last name from its folder's table. The removed bytes stay in
// the file until 优化 copies only what is still reachable. An empty root or an empty folder on the
// way counts as success.
QString File::删除(const QString &项目)
{
    const QString label = QStringLiteral("删除");
    if (项目.isEmpty())
        return QString();
    return guarded(label, [&] {
        Walk w;
        w.pos = rootPos();
        w.table = readBlock(w.pos, &w.empty);
        if (w.empty)
            return QString();
        const QStringList comps = 项目.split(u'\\');
        for (int i = 0; i < comps.size() - 1; ++i) {
            if (w.empty)
                return QString();
            const int idx = findFirst(w.table, comps[i]);
            if (idx < 0)
                return QStringLiteral("目录不存在");
            const Entry e = w.table[idx];
            if (e.pointer == 0)
                return QStringLiteral("记录出错");
            if (e.length > 0)
                return QStringLiteral("目录与项目同名");
            // w.q starts at the root pointer, so a top-level name replaces the root block.
            w.q = fieldPos(w.pos, idx);
            w.pos = e.pointer;
            w.table = readBlock(w.pos, &w.empty);
        }
        const int idx = w.empty ? -1 : findFirst(w.table, comps.last());
        if (idx < 0)
            return QStringLiteral("目录不存在");
        Table t = w.table;
        t.removeAt(idx);
        publish(w, t);
        return QString();
    });
}

// Clearing a name marks its entry. A name listed twice finds the next entry of that name on its
// second turn, so two entries go. Entries that already had empty names are dropped as well.
QString File::删除多个(const QString &目录, const QStringList &项目)
{
    guarded(QStringLiteral("删除"), [&] {
        Located loc;
        Table t;
        if (!locateFolder(目录, loc, t))
            return;
        for (const QString &name : 项目) {
            if (const int i = findFirst(t, name); i >= 0)
                t[i].name.clear();
        }
        Table kept;
        for (const Entry &e : t)
            if (!e.name.isEmpty())
                kept.append(e);
        Walk w;
        w.q = loc.entryQ;
        // entryQ is the folder's own field, so the folder gets the new block.
        publish(w, kept);
    });
    return QString();
}

// Renames the entry, unless another entry in the same folder already has the new name or the name
// is unchanged. parentQ is used because the block holding the entry is what gets replaced.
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
            if (i != loc.index && t[i].name == 新名) {
                MsgBox(QStringLiteral("“") + 新名 + QStringLiteral(" ”已存在,请用其它名字"));
                return;
            }
        }
        if (t[loc.index].name == 新名)
            return;
        t[loc.index].name = 新名;
        Walk w;
        w.q = loc.parentQ;
        publish(w, t);
    });
    return QString();
}

// Appends or increments a three-digit "_nnn" suffix until the name is unused. Example: "ab"
// becomes "ab_001", and "note_007" becomes "note_008" if that is free. A tail that is not all
// digits counts only its leading digits, so "x_9a1" becomes "x_010".
QString File::避免重名(QString name, const QStringList &existing)
{
    while (existing.contains(name)) {
        if (name.size() < 4) {
            name += QStringLiteral("_001");
        } else if (name.at(name.size() - 4) == u'_') {
            // The value of the last three characters as far as they read as a number.
            const QString tail = name.right(3);
            int v = 0;
            for (QChar c : tail) {
                if (!c.isDigit() || c.unicode() > 0x7F)
                    break;
                v = v * 10 + (c.unicode() - u'0');
            }
            name = name.left(name.size() - 3) + QStringLiteral("%1").arg(v + 1, 3, 10, QLatin1Char('0'));
        } else {
            name += QStringLiteral("_001");
        }
    }
    return name;
}

bool File::listBoxLess(const QString &a, const QString &b)
{
    // A sorted list box orders its texts without regard to letter case; equal texts apart from
    // case are kept in code order so that the result never depends on the order of insertion.
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// In single mode folder is the full path of one entry; otherwise names are taken from the folder
// at folder. Entries keep their pointers, so only tables change and no item bytes are copied. The
// source loses them first, then the target gains them; the target publish and any restore continue
// the same journal group, so one undo reverts the whole move.
void File::moveEntries(const QString &folder, const QStringList &names, const QString &target, bool single)
{
    // The target is checked before anything is taken out, so a refused move loses nothing.
    Located src;
    Table srcTable;
    QVector<int> picked;
    if (single) {
        if (!定位(folder, src).isEmpty())
            return;
        srcTable = src.table;
        picked << src.index;
    } else {
        if (!locateFolder(folder, src, srcTable))
            return;
        Table work = srcTable;
        // alive maps positions in work back to srcTable, so a name given twice picks two different
        // entries of that name.
        QVector<int> alive(srcTable.size());
        std::iota(alive.begin(), alive.end(), 0);
        for (const QString &n : names) {
            const int i = findFirst(work, n);
            if (i < 0)
                continue;
            picked << alive[i];
            work.removeAt(i);
            alive.removeAt(i);
        }
        if (picked.isEmpty())
            return;
    }
    // The single mode gives the block holding the entry; the other gives the folder's own block.
    // Either way, fieldPos of a picked index is that entry's field.
    const qint64 srcBlock = single ? src.blockPos : qint64(src.entry().pointer);
    Located tgt;
    Table tgtTable;
    bool tgtEmpty = false;
    if (!locateFolder(target, tgt, tgtTable, &tgtEmpty))
        return;
    for (int i : picked) {
        // If the target's path passed through the picked folder's own field, the target is that
        // folder or lies inside it.
        if (srcTable[i].isFolder() && tgt.fields.contains(fieldPos(srcBlock, i))) {
            显示错误信息(QStringLiteral("移动"), QStringLiteral("不能移到自己或自己的子目录中"));
            return;
        }
    }
    Table moved, rest;
    for (int i = 0; i < srcTable.size(); ++i)
        (picked.contains(i) ? moved : rest).append(srcTable[i]);
    // Keep the order in which the names were given.
    moved.clear();
    for (int i : picked)
        moved.append(srcTable[i]);
    Walk ws;
    ws.q = single ? src.parentQ : src.entryQ;
    publish(ws, rest);
    // The source change may have moved the target's block: look it up again.
    if (!locateFolder(target, tgt, tgtTable, &tgtEmpty))
        return;
    Table out = tgtEmpty ? Table{} : tgtTable;
    QStringList taken = namesOf(out);
    for (Entry e : moved) {
        // Names are made unique only when the target already had entries.
        if (!tgtEmpty)
            e.name = 避免重名(e.name, taken);
        taken << e.name;
        out.append(e);
    }
    if (out.size() > tx4::kMaxEntries) {
        // Put the entries back where they were rather than lose them.
        Walk wb;
        wb.q = ws.q;
        publish(wb, srcTable, true);
        显示错误信息(QStringLiteral("移动"), QStringLiteral("项目个数过多"));
        return;
    }
    Walk wt;
    wt.q = tgt.entryQ;
    publish(wt, out, true);
}

void File::移动(const QString &文件, const QString &目的路径)
{
    if (文件.isEmpty())
        return;
    guarded(QStringLiteral("排序"), [&] { moveEntries(文件, {}, 目的路径, true); });
}

void File::移动多个(const QString &目录, const QStringList &项目, const QString &目的路径)
{
    guarded(QStringLiteral("移动"), [&] { moveEntries(目录, 项目, 目的路径, false); });
}

// Splits "a\\b\\c" into folder "a\\b" and name "c"; a bare name copies from the root.
void File::复制(const QString &文件, const QString &目的路径)
{
    QString folder = 取文件路径(文件);
    if (!folder.isEmpty())
        folder.chop(1);
    复制多个(folder, {取文件名(文件)}, 目的路径);
}

void File::复制多个(const QString &目录, const QStringList &项目, const QString &目的路径)
{
    // Copies inside the open container, as 传输 refuses any other file number.
    传输(目录, 项目, 文件号, 目的路径);
}

// Copies the block at blockPos and everything below it. It returns how many entries were copied
// beneath the copied folder, and newPos is the copy's position. An empty folder gets a new empty
// block.
qint32 File::copyFolder(const File &from, qint64 blockPos, QSet<qint64> &visited, int depth, qint64 &newPos)
{
    if (depth > kMaxDepth || visited.contains(blockPos))
        throw Failure{kCycle};
    visited.insert(blockPos);
    bool empty = false;
    Table t = from.readBlock(blockPos, &empty);
    if (empty) {
        newPos = appendBytes(tx4::longBytes(0));
        return 0;
    }
    // The block is written first with the old pointers and fixed by rewriteBlock after the
    // children are copied; encoding the same names gives the same size.
    newPos = appendBlock(t);
    const qint32 count = copyEntries(from, t, visited, depth + 1);
    rewriteBlock(newPos, t);
    return qint32(t.size()) + count;
}

qint32 File::copyEntries(const File &from, Table &entries, QSet<qint64> &visited, int depth)
{
    // Depth-first in table order: a folder's block comes before its entries and is written
    // again in place once their new pointers are known. Nothing refers to the copies yet.
    qint32 count = 0;
    for (Entry &e : entries) {
        if (e.isFolder()) {
            // Copies are stored as plain folders with length 0; a folder without a pointer gets a
            // new empty block.
            e.length = 0;
            qint64 pos = 0;
            if (e.pointer == 0)
                pos = appendBytes(tx4::longBytes(0));
            else
                count += copyFolder(from, e.pointer, visited, depth, pos);
            e.pointer = qint32(pos);
        } else {
            e.pointer = qint32(appendBytes(from.readAt(e.pointer, e.length)));
        }
    }
    return count;
}

// A size change means the block at pos is not the one written for this table, which is treated as
// damage.
void File::rewriteBlock(qint64 pos, const Table &table)
{
    // Only pointer fields differ from what is there, so the block keeps its size.
    QByteArray data;
    if (!tx4::encodeTable(table, data))
        throw NamesTooLong{};
    if (readLongAt(pos) != data.size())
        throw Failure{kDamaged};
    writeAt(pos + 4, data);
}

// Copies named entries of one folder into another in the same file, giving the copies unique
// names. Item bytes and whole sub-trees are duplicated, and the counter grows by the copied
// entries plus everything inside copied folders.
void File::传输(const QString &输出目录, const QStringList &输出项目, qint16 目的文件号, const QString &目的目录)
{
    const QString label = QStringLiteral("传输");
    guarded(label, [&] {
        if (目的文件号 != 文件号) {
            显示错误信息(label, QStringLiteral("只能复制到同一文件中"));
            return;
        }
        Located src;
        Table srcTable;
        if (!locateFolder(输出目录, src, srcTable))
            return;
        Table copies;
        for (const QString &n : 输出项目)
            if (const int i = findFirst(srcTable, n); i >= 0)
                copies.append(srcTable[i]);
        if (copies.isEmpty())
            return;
        Located tgt;
        Table tgtTable;
        bool tgtEmpty = false;
        if (!locateFolder(目的目录, tgt, tgtTable, &tgtEmpty))
            return;
        Table out = tgtEmpty ? Table{} : tgtTable;
        QStringList taken = namesOf(out);
        for (Entry &e : copies) {
            e.name = 避免重名(e.name, taken);
            taken << e.name;
        }
        // The copies are complete before the target points at them, so copying a folder into
        // its own sub-folder copies the tree as it was and makes no cycle.
        QSet<qint64> visited;
        qint32 counter = readLongAt(tx4::kCounterPos);
        counter += qint32(copies.size()) + copyEntries(*this, copies, visited, 0);
        out += copies;
        if (out.size() > tx4::kMaxEntries) {
            显示错误信息(label, QStringLiteral("项目个数过多"));
            return;
        }
        Walk w;
        w.q = tgt.entryQ;
        publish(w, out);
        // Written after publish, so a refused copy leaves the count as it was.
        writeLongAt(tx4::kCounterPos, counter);
    });
}

// Moves the last entry named 名1 to the position of the last entry named 名2. Example: in [a, b, c,
// d], 名1 a and 名2 c give [b, c, a, d], and 名1 d and 名2 b give [a, d, b, c]. An empty 项目 works on
// the root; an empty root or an empty folder on the way returns no text.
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
        const QStringList comps = 项目.isEmpty() ? QStringList{} : 项目.split(u'\\');
        for (int i = 0; i < comps.size(); ++i) {
            if (w.empty)
                return QString();
            const int idx = findFirst(w.table, comps[i]);
            if (idx < 0)
                return fail(QStringLiteral("目录不存在"));
            const Entry e = w.table[idx];
            if (e.pointer == 0)
                return fail(QStringLiteral("记录出错"));
            if (e.length > 0)
                return fail(QStringLiteral("所指定的文件是个目录"));
            w.q = fieldPos(w.pos, idx);
            w.pos = e.pointer;
            w.table = readBlock(w.pos, &w.empty);
        }
        if (w.empty)
            return fail(QStringLiteral("目录不存在"));
        Table t = w.table;
        const int b = findLast(t, 名1), c = findLast(t, 名2);
        if (b < 0 || c < 0)
            return fail(QStringLiteral("文件不存在"));
        const Entry e = t.takeAt(b);
        t.insert(c, e);
        publish(w, t);
        return QString();
    });
}

// Sorts a folder's entries as a sorted list box would. Keys end in the 1-based index, so equal
// names keep their order. Example: "b", "A", "a" give keys "b00001", "A00002", "a00003" and the
// order A, a, b. A non-zero 方式 reverses the whole result.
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
    // The prompt gives this text for a cancel, which leaves the password as it was.
    if (answer == QStringLiteral("@@@@@@@@@@取消@@@@@@@@@@"))
        return;
    if (answer.isEmpty())
        删除(tx4::kPasswordItem);
    else
        保存(tx4::kPasswordItem, answer);
}

// Writes a new container beside the old one with an empty journal, the reserved area and only the
// entries reachable from the root, recounted, then renames it over the old file. Old versions of
// changed blocks and removed data are not copied. Afterwards this object holds no open handle.
void File::优化()
{
    if (名称.isEmpty())
        return;
    if (m_readOnly) {
        显示错误信息(QStringLiteral("保存文件"), kReadOnly);
        return;
    }
    const QString path = 名称;
    const QString temp = 名称 + QStringLiteral("BAK");
    QFile::remove(temp);
    File out;
    try {
        // When the new file cannot be made, the current handle is dropped as well.
        if (!创建文件(temp)) {
            closeHandle();
            return;
        }
        if (out.打开文件(temp) == 0)
            throw Failure{QStringLiteral("无法打开新文件")};
        out.writeLongAt(tx4::kJournalTopPos, 0);
        out.writeLongAt(tx4::kJournalCursorPos, 0);
        out.writeAt(tx4::kReservedPos, readAt(tx4::kReservedPos, tx4::kReservedSize));
        qint32 count = 0;
        const qint64 root = rootPos();
        bool empty = false;
        Table t = readBlock(root, &empty);
        if (!empty) {
            // The root block at 1260 first; the copies follow it after a gap of five bytes.
            QByteArray data;
            if (!tx4::encodeTable(t, data))
                throw NamesTooLong{};
            const qint64 gap = tx4::kFirstRootPos + 4 + data.size();
            out.writeAt(tx4::kFirstRootPos, tx4::longBytes(qint32(data.size())) + data + QByteArray(5, '\0'));
            out.m_文件长度 = qint32(gap + 4);
            // The root is marked visited up front, so an entry pointing back at the root block
            // counts as a cycle.
            QSet<qint64> visited{root};
            count = qint32(t.size()) + out.copyEntries(*this, t, visited, 1);
            out.rewriteBlock(tx4::kFirstRootPos, t);
        }
        out.writeLongAt(tx4::kCounterPos, count);
        // The new container is complete on disk before it takes the old one's name.
        QFile &f = out.open();
        if (!f.flush() || ::fsync(f.handle()) != 0)
            throw Failure{f.errorString()};
        out.关闭文件();
        closeHandle();
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
            throw Failure{QString::fromLocal8Bit(strerror(errno))};
    } catch (const Failure &f) {
        out.关闭文件();
        closeHandle();
        QFile::remove(temp);
        显示错误信息(QStringLiteral("保存文件"), f.detail);
    } catch (const NamesTooLong &) {
        out.关闭文件();
        closeHandle();
        QFile::remove(temp);
        显示错误信息(QStringLiteral("保存文件"), kTooLongText);
    }
}

// ---------------------------------------------------------------- the whole tree

void File::readTreeFolder(qint64 blockPos, Tx4Folder &folder, QSet<qint64> &visited, int depth)
{
    // Within each folder, sub-folders come first, then items, each in table order. The password
    // entry and entries without a pointer are left out.
    if (depth > kMaxDepth || visited.contains(blockPos))
        throw Failure{kCycle};
    visited.insert(blockPos);
    bool empty = false;
    QVector<int> badNames;
    const Table t = readBlock(blockPos, &empty, &badNames);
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
            // An item is flagged when either its text or its name could not be decoded.
            folder.itemUndecodable << (badText || badNames.contains(i));
        }
    }
}

// Reads the whole tree with text-issue boxes off. On failure root is left empty and the failure's
// detail is returned; on success the result is an empty string.
QString File::读取全树(Tx4Folder &root)
{
    root = Tx4Folder{};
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
