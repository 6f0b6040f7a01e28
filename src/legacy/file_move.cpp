// Moving and copying entries with the trees below them, and compaction into a fresh file.
#include "legacy/file_internal.h"

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unistd.h>

namespace qjb
{

using namespace filedetail;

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
    const qint64 srcBlock = single ? src.blockPos : qint64(src.entry().pointer);
    Located tgt;
    Table tgtTable;
    bool tgtEmpty = false;
    if (!locateFolder(target, tgt, tgtTable, &tgtEmpty))
        return;
    for (int i : picked) {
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

void File::复制(const QString &文件, const QString &目的路径)
{
    QString folder = 取文件路径(文件);
    if (!folder.isEmpty())
        folder.chop(1);
    复制多个(folder, {取文件名(文件)}, 目的路径);
}

void File::复制多个(const QString &目录, const QStringList &项目, const QString &目的路径)
{
    传输(目录, 项目, 文件号, 目的路径);
}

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
        writeLongAt(tx4::kCounterPos, counter);
    });
}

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

} // namespace qjb
