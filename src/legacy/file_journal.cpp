// The undo journal: records of overwritten pointers, undo and redo.
#include "legacy/file_internal.h"

#include "platform/ui.h"

#include <algorithm>

namespace qjb
{

using namespace filedetail;

void File::允许创建恢复(bool 允许恢复_m)
{
    m_允许恢复 = 允许恢复_m;
}

bool File::validPointerField(qint64 q) const
{
    // A field is either the root pointer slot or four bytes wholly inside the file at or past
    // kFirstRootPos; q = m_size - 3 is the last one accepted.
    return q == tx4::kRootPointerPos || (q >= tx4::kFirstRootPos && q + 3 <= m_size);
}

void File::创建恢复(qint64 q, bool continueGroup)
{
    try {
        // Must run before q is overwritten. The record keeps q at offset 0 and its current value
        // at offset 4; offset 8 is filled by undo for redo, and byte 12 marks the first record of
        // a group.
        const qint32 top = readLongAt(tx4::kJournalTopPos);
        qint32 cursor = readLongAt(tx4::kJournalCursorPos);
        // A negative top marks a damaged journal: nothing in it is in effect.
        if (cursor > tx4::kJournalMax || cursor < 0 || top < 0)
            cursor = 0;
        // With recovery off, nothing is recorded into an empty journal, but a journal already in
        // use keeps taking records, each joining the current group.
        if (!m_允许恢复 && cursor == 0)
            return;
        // Each new record sets top to the cursor, dropping any redo. Once the journal is full, the
        // slots move down by one, the oldest is lost, and the new record takes the last slot.
        if (cursor < tx4::kJournalMax) {
            ++cursor;
            writeLongAt(tx4::kJournalTopPos, cursor);
            writeLongAt(tx4::kJournalCursorPos, cursor);
        } else {
            const qint64 slot1 = tx4::kJournalSlot0 + tx4::kJournalSlotSize;
            writeAt(tx4::kJournalSlot0, readAt(slot1, qint64(tx4::kJournalSlotSize) * tx4::kJournalMax));
            writeLongAt(tx4::kJournalTopPos, cursor);
        }
        QByteArray rec(tx4::kJournalSlotSize, '\0');
        tx4::putLong(rec.data(), qint32(q));
        tx4::putLong(rec.data() + 4, readLongAt(q));
        rec[12] = char(m_允许恢复 && !continueGroup ? 1 : 0);
        writeAt(tx4::kJournalSlot0 + qint64(tx4::kJournalSlotSize) * cursor, rec);
    } catch (const Failure &f) {
        显示错误信息(QStringLiteral("创建恢复"), f.detail);
    }
}

qint16 File::恢复()
{
    try {
        // Undo steps back from the cursor. For each record it saves the field's present value at
        // offset 8 and restores the value at offset 4. It stops after undoing a record that starts
        // a group, or at 0, and returns the new cursor.
        qint32 cursor = readLongAt(tx4::kJournalCursorPos);
        if (cursor <= 0) {
            MsgBox(QStringLiteral("没有可以恢复的了"), vbInformation, QStringLiteral("报告"));
            return -1;
        }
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

qint16 File::重做()
{
    try {
        // Redo writes the offset-8 values forward from cursor + 1. It stops at top, or before a
        // record that starts the next group, and returns how many records are still left to redo:
        // top 5 and a final cursor of 3 give 2.
        qint32 top = readLongAt(tx4::kJournalTopPos);
        qint32 cursor = readLongAt(tx4::kJournalCursorPos);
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

} // namespace qjb
