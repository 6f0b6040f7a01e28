/*
 * Converts text to and from the container's byte encoding, turns directory tables into block data
 * and back, and builds a new container. ASCII bytes are stored plus 0x80, and cp936 pairs are
 * stored as 0x10000 minus their code, so a byte with its high bit clear starts a pair. A table is
 * a 16-bit little-endian count, then a length and a pointer per entry as little-endian Longs, then
 * the names separated by 0xFF. newContainer writes the fixed header and points the root slot at an
 * empty block.
 */
#include "legacy/tx4format.h"

#include "platform/cp936.h"

#include <QRandomGenerator>

namespace qjb::tx4
{

QByteArray magic()
{
    // Encoded once and kept, since the static is initialized only on first use.
    static const QByteArray m = cp936::encode(QStringLiteral("璇舸文件格式"));
    return m;
}

QByteArray encodeText(const QString &text, TextIssues *issues, bool forName)
{
    // A non-empty text never encodes to a lone 0 byte, so this marker cannot be confused with a
    // real text.
    if (text.isEmpty())
        return QByteArray(1, '\0');
    const QByteArray gbk = cp936::encode(text);
    QByteArray out;
    out.reserve(gbk.size());
    for (qsizetype i = 0; i < gbk.size(); ++i) {
        const auto b = quint8(gbk[i]);
        if (b < 0x80) {
            quint8 c = (forName && b == 0x7F) ? quint8('?') : b;
            out.append(char(c + 0x80));
        } else if (cp936::isLeadByte(b) && i + 1 < gbk.size()) {
            // For example, code 0xB0A1 is stored as 4F 5F. Lead bytes are at least 0x81, so the
            // stored first byte is at most 0x7E.
            const quint32 v = 0x10000u - (quint32(b) << 8 | quint8(gbk[i + 1]));
            out.append(char((v >> 8) & 0xFF));
            out.append(char(v & 0xFF));
            ++i;
        } else {
            // A single-byte code above 127 (the euro sign) has no place in the encoding.
            if (issues)
                issues->unencodable = true;
            // This stores 0xBF.
            out.append(char('?' + 0x80));
        }
    }
    return out;
}

QString decodeText(const char *data, qsizetype size, TextIssues *issues)
{
    // The single zero byte that encodeText writes for an empty text.
    if (size == 1 && data[0] == 0)
        return QString();
    QByteArray gbk;
    gbk.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = quint8(data[i]);
        if (b >= 129) {
            gbk.append(char(b - 128));
            continue;
        }
        if (i + 1 >= size) {
            if (issues)
                issues->undecodable = true;
            gbk.append('?');
            break;
        }
        const quint32 v = quint32(b) << 8 | quint8(data[++i]);
        if (v > 32768) {
            gbk.append(' ');
            continue;
        }
        // This reverses the subtraction; for example, 4F 5F gives lead B0 and trail A1.
        const quint32 d = 0x10000u - v;
        const quint32 lead = d >> 8, trail = d & 0xFF;
        // A zero pair gives 0x10000, and a trail of 0x7F or 0xFF, or one below 0x40, is refused,
        // so such pairs become "?".
        if (d > 0xFFFF || !cp936::isLeadByte(quint8(lead)) || trail < 0x40 || trail == 0x7F || trail == 0xFF) {
            if (issues)
                issues->undecodable = true;
            gbk.append('?');
            continue;
        }
        gbk.append(char(lead));
        gbk.append(char(trail));
    }
    return cp936::decode(gbk);
}

bool encodeTable(const Table &table, QByteArray &out, TextIssues *issues)
{
    const qsizetype n = table.size();
    out.clear();
    QByteArray names;
    for (qsizetype i = 0; i < n; ++i) {
        if (i)
            names.append(char(0xFF));
        const QString &name = table[i].name;
        // Names are cut to kNameChars characters before encoding.
        names.append(encodeText(name.size() > kNameChars ? name.left(kNameChars) : name, issues, true));
    }
    // Separators are not counted. For example, two entries allow 80 name bytes, and an empty table
    // passes and encodes to two zero bytes.
    if (names.size() - (n - 1) > 39 * n + 2)
        return false;
    out.resize(2 + 8 * n);
    char *p = out.data();
    p[0] = char(n & 0xFF);
    p[1] = char((n >> 8) & 0xFF);
    for (qsizetype i = 0; i < n; ++i) {
        // Negative lengths and pointers are stored as 0.
        putLong(p + 2 + 8 * i, qMax<qint32>(0, table[i].length));
        putLong(p + 6 + 8 * i, qMax<qint32>(0, table[i].pointer));
    }
    out.append(names);
    return true;
}

bool decodeTable(const char *data, qsizetype size, Table &out, TextIssues *issues, QVector<int> *badNames)
{
    out.clear();
    if (size < 2)
        return false;
    const int n = quint8(data[0]) | quint8(data[1]) << 8;
    // On a short block the function returns false with out empty.
    if (2 + 8 * qsizetype(n) > size)
        return false;
    out.resize(n);
    for (int i = 0; i < n; ++i) {
        out[i].length = readLong(data + 2 + 8 * i);
        out[i].pointer = readLong(data + 6 + 8 * i);
    }
    // Names end at a separator 0xFF, but a 0xFF in a pair's second place belongs to the pair.
    qsizetype pos = 2 + 8 * qsizetype(n);
    int k = 0;
    qsizetype start = pos;
    // The end of the data acts as a final separator. Parsing stops after n names, and entries left
    // without a name segment keep an empty name.
    while (pos <= size && k < n) {
        if (pos == size || quint8(data[pos]) == 0xFF) {
            // An empty segment leaves the name empty but still counts toward k.
            if (pos > start) {
                TextIssues nameIssues;
                out[k].name = decodeText(data + start, pos - start, &nameIssues);
                if (nameIssues.undecodable && badNames)
                    badNames->append(k);
                if (issues)
                    issues->undecodable |= nameIssues.undecodable;
            }
            ++k;
            start = ++pos;
            continue;
        }
        // For example, code 0xB001 is stored as 4F FF. Stepping over both bytes keeps that FF from
        // ending the name.
        pos += quint8(data[pos]) >= 129 ? 1 : 2;
        // A pair cut off by the end of the data is clamped to the end.
        if (pos > size)
            pos = size;
    }
    return true;
}

QByteArray newContainer()
{
    QByteArray b(int(kNewContainerSize), '\0');
    b.replace(0, kMagicSize, magic());
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < kFillerSize; ++i)
        b[int(kFillerPos - 1) + i] = char(rng->bounded(255));
    putLong(b.data() + kJournalTopPos - 1, 0);
    putLong(b.data() + kJournalCursorPos - 1, 0);
    putLong(b.data() + kCounterPos - 1, 0);
    // The root points at a Long 0, an empty block, at positions 1260 to 1263, which ends the 1263
    // bytes exactly.
    putLong(b.data() + kRootPointerPos - 1, qint32(kFirstRootPos));
    putLong(b.data() + kFirstRootPos - 1, 0);
    return b;
}

} // namespace qjb::tx4
