// Searching a container by text or by pinyin initials.
#include "legacy/file_internal.h"

#include "platform/cp936.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QFileInfo>

namespace qjb
{

using namespace filedetail;

namespace
{

// InStr: 1-based position of what in text at or after start, 0 when absent.
int inStr(int start, const QString &text, const QString &what)
{
    // Text that is empty or a start past its last character gives 0. indexOf returns -1 when the
    // text is absent, so adding 1 turns that into the 0 convention. For example, inStr(2, "abcb",
    // "b") searches from index 1 and returns 2.
    if (text.isEmpty() || start > text.size())
        return 0;
    // An empty query matches at start itself, as long as start lies within the text.
    if (what.isEmpty())
        return start;
    return int(text.indexOf(what, start - 1)) + 1;
}

} // namespace

int File::search(const QString &path, QStringList &found, bool namesOnly,
                 const std::function<int(int, const QString &)> &match)
{
    // found begins as one empty string so that the first hit can overwrite found[0]. With no hits
    // the caller gets a one-element list holding an empty string, and a count of 0.
    found = QStringList{QString()};
    int count = 0;
    try {
        Located loc;
        Table t;
        if (!locateFolder(path, loc, t))
            return 0;
        // visited is shared by every level of the recursion and is keyed by block position, so it
        // detects a block reached twice through any path.
        QSet<qint64> visited;
        searchFolder(loc.entry().pointer, path, found, count, namesOnly, match, visited, 0);
    } catch (const Failure &f) {
        // A Failure thrown at any depth, including a cycle, ends the whole search. The hits
        // gathered so far stay in found, and their number is returned.
        显示错误信息(QStringLiteral("查找"), f.detail);
    }
    return count;
}

void File::searchFolder(qint64 blockPos, const QString &prefix, QStringList &found, int &count, bool namesOnly,
                        const std::function<int(int, const QString &)> &match, QSet<qint64> &visited, int depth)
{
    // Depth past kMaxDepth, or a block position already seen, means the folder pointers loop or
    // nest too deep. The thrown kCycle unwinds to search.
    if (depth > kMaxDepth || visited.contains(blockPos))
        throw Failure{kCycle};
    visited.insert(blockPos);
    bool empty = false;
    const Table t = readBlock(blockPos, &empty);
    // Stops at 2000 hits. Returning false makes the loop that called add return from this folder
    // level.
    auto add = [&](const QString &entryPath, int p, const QString &text) {
        if (count >= 2000) {
            MsgBox(QStringLiteral("查找到的文件太多，只允许2000个。"), vbInformation, QStringLiteral("错误"));
            return false;
        }
        // Each hit is the path, CRLF, the 1-based position as four zero-padded digits, then the
        // searched text. For example, "a\b" with p = 7 gives "a\b", CRLF, "0007", then the text.
        const QString r = entryPath + CRLF + QStringLiteral("%1").arg(p, 4, 10, QLatin1Char('0')) + text;
        if (count == 0)
            found[0] = r;
        else
            found << r;
        ++count;
        return true;
    };
    for (const Entry &e : t) {
        // Entries in the starting folder with an empty prefix are named bare; deeper ones are
        // joined with a backslash.
        const QString entryPath = prefix.isEmpty() ? e.name : prefix + u'\\' + e.name;
        // A name is tested once, so only its first match position is reported.
        if (const int p = match(1, e.name); p > 0 && !add(entryPath, p, e.name))
            return;
        if (e.isFolder()) {
            // A folder entry whose pointer is 0 has no block, so it is not descended into.
            if (e.pointer > 0)
                searchFolder(e.pointer, entryPath, found, count, namesOnly, match, visited, depth + 1);
        } else if (!namesOnly) {
            // Content is decoded only when contents are searched. Resuming at p + 1 records every
            // match position, including overlapping ones.
            const QString text = e.pointer > 0 ? decodeItem(e) : QString();
            for (int p = match(1, text); p > 0; p = match(p + 1, text))
                if (!add(entryPath, p, text))
                    return;
        }
    }
}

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
    explicit PinyinTable(const QString &path) : m_file(path) { m_file.open(QIODevice::ReadOnly); }

    QString candidates(QChar ch)
    {
        // A character that does not encode to two cp936 bytes, such as ASCII, gets itself five
        // times, so such a character matches only itself as an initial.
        const QByteArray code = cp936::encode(QString(ch));
        if (code.size() != 2)
            return QString(5, ch);
        const int d = quint8(code[0]) << 8 | quint8(code[1]);
        // The record index is 0x10000 minus the code. For example, code 0xB0A1 gives k = 0x4F5F =
        // 20319, which is read at byte 22 * 20318 = 446996.
        const qint64 k = 0x10000 - d;
        QByteArray rec;
        // If the file is closed or the seek or read fails, rec is empty and the result is five
        // NULs.
        if (m_file.isOpen() && m_file.seek(22 * (k - 1)))
            rec = m_file.read(22);
        QString text = cp936::decode(rec);
        while (text.startsWith(u' '))
            text.remove(0, 1);
        while (text.endsWith(u' '))
            text.chop(1);
        QString out;
        if (!text.isEmpty()) {
            // Readings are split on single spaces. Each reading gives its first character, an
            // empty reading from a double space gives NUL, and at most five are taken.
            for (const QString &reading : text.split(u' ')) {
                if (out.size() == 5)
                    break;
                if (!reading.isEmpty())
                    out += reading.at(0);
                else
                    out += QChar(0);
            }
        }
        // The result is padded to exactly five characters. NUL padding never matches, because
        // matchInitials rejects a NUL initial.
        while (out.size() < 5)
            out += QChar(0);
        return out;
    }

  private:
    QFile m_file;
};

int matchInitials(PinyinTable &table, int start, const QString &text, const QString &initials)
{
    const int m = int(initials.size()), n = int(text.size());
    // Both start and the result are 1-based. The last start that can fit is n - m + 1; for
    // example, n = 4 and m = 2 gives 3.
    if (start < 1 || n < m || start > n - m + 1)
        return 0;
    // Candidates are cached per character and filled lazily, since each lookup reads the table
    // file. Each character is looked up at most once per call.
    QVector<QString> cands(n);
    for (int i = start; i <= n - m + 1; ++i) {
        bool ok = true;
        for (int j = 1; j <= m && ok; ++j) {
            // i + j - 2 turns the 1-based start i and the 1-based offset j into a 0-based index.
            QString &c = cands[i + j - 2];
            if (c.isEmpty())
                c = table.candidates(text.at(i + j - 2));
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

int File::拼音首字母查找(int 搜索起点, const QString &受搜字符, const QString &搜索字符)
{
    // The table file is opened anew on each call.
    PinyinTable table(pinyinPath());
    return matchInitials(table, 搜索起点, 受搜字符, 搜索字符);
}

int File::音首查找(const QString &路径, const QString &查找内容, QStringList &找到, const QString &, bool 只查名称,
                   bool)
{
    // Without the table, every character would get NUL candidates and nothing would match, so the
    // user is told up front.
    if (!QFileInfo::exists(pinyinPath())) {
        MsgBox(QStringLiteral("在下面文件夹中不存在《拼音表》文件。") + CRLF + CRLF + appDir() + CRLF + CRLF +
                   QStringLiteral("因此无法用此方式查找"),
               vbCritical, QStringLiteral("错误"));
        // Unlike search, this leaves found as an empty list, with no placeholder element.
        找到.clear();
        return 0;
    }
    // One table serves the whole search, so the file is opened only once.
    PinyinTable table(pinyinPath());
    return search(路径, 找到, 只查名称,
                  [&](int start, const QString &text) { return matchInitials(table, start, text, 查找内容); });
}

} // namespace qjb
