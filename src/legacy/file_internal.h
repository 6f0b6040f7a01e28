#pragma once
// What the parts of the File control share: failures, helpers on entry tables, the
// located entry and the writers' walk, and the writers' error epilogue.

#include "legacy/file.h"

#include <QFile>

#include <type_traits>

namespace qjb
{
namespace filedetail
{

using tx4::Entry;
using tx4::Table;

// A read or write that failed, or data that points outside the file.
struct Failure {
    QString detail;
};
// A folder's names do not fit the writers' buffer.
struct NamesTooLong {
};

inline const QString kDamaged = QStringLiteral("文件数据已损坏");
inline const QString kCycle = QStringLiteral("目录循环引用");
inline const QString kTooLongText = QStringLiteral("名称太长");
inline const QString kReadOnly = QStringLiteral("文件以只读方式打开");
// Deeper trees than this are taken as damage; they would only come from a hostile file.
inline constexpr int kMaxDepth = 1000;

// The open file under a process-wide file number, or nullptr.
QFile *openFile(qint16 no);

inline int findFirst(const Table &t, const QString &name)
{
    for (int i = 0; i < t.size(); ++i)
        if (t[i].name == name)
            return i;
    return -1;
}

inline int findLast(const Table &t, const QString &name)
{
    for (int i = int(t.size()) - 1; i >= 0; --i)
        if (t[i].name == name)
            return i;
    return -1;
}

inline qint64 fieldPos(qint64 blockPos, int index0)
{
    return blockPos + 8 * qint64(index0 + 1) + 2;
}

inline QStringList namesOf(const Table &t)
{
    QStringList out;
    out.reserve(t.size());
    for (const Entry &e : t)
        out << e.name;
    return out;
}

inline QString fiveDigits(int i)
{
    return QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Matches wanted names with a folder's entries the way the sorted list does: a wanted name is
// taken by the entry that sorts directly after it with the same name. Gives the entry per name.
QVector<int> matchThroughList(const QStringList &wanted, const Table &table);

} // namespace filedetail

struct File::Located {
    qint64 parentQ = 0;  // pointer that refers to the block holding the entry
    qint64 entryQ = 0;   // the entry's own pointer field
    qint64 blockPos = 0; // block holding the entry (0 for the root stand-in)
    tx4::Table table;
    int index = 0;
    QVector<qint64> fields; // every pointer field passed on the way, the entry's own last

    const tx4::Entry &entry() const { return table[index]; }
};

struct File::Walk {
    qint64 q = tx4::kRootPointerPos;
    qint64 pos = 0;
    tx4::Table table;
    bool empty = true;
    bool journaled = false;
    qint32 counter = 0;
};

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
    } catch (const filedetail::Failure &f) {
        syncCursor();
        try {
            flush();
        } catch (const filedetail::Failure &) {
            // Already reported through the failure that brought us here.
        }
        显示错误信息(label, f.detail);
        if constexpr (!std::is_void_v<decltype(body())>)
            return f.detail;
    } catch (const filedetail::NamesTooLong &) {
        显示错误信息(QStringLiteral("目录转换"), filedetail::kTooLongText);
        if constexpr (!std::is_void_v<decltype(body())>)
            return filedetail::kTooLongText;
    }
}

} // namespace qjb
