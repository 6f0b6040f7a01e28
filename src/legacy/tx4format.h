#pragma once
// Version-4 container: fixed positions, the container text encoding and directory blocks.
// Positions are counted from 1 as the format does; byte offset = position - 1.

#include <QByteArray>
#include <QString>
#include <QVector>

namespace qjb::tx4
{

inline constexpr qint64 kMagicPos = 1;
inline constexpr int kMagicSize = 12;
inline constexpr qint64 kReservedPos = 13;
inline constexpr int kReservedSize = 10;
inline constexpr qint64 kFillerPos = 23;
inline constexpr int kFillerSize = 1024;
inline constexpr qint64 kJournalTopPos = 100;
inline constexpr qint64 kJournalCursorPos = 104;
inline constexpr qint64 kCounterPos = 110;
inline constexpr qint64 kRootPointerPos = 160;
inline constexpr qint64 kJournalSlot0 = 200;
inline constexpr int kJournalSlotSize = 13;
inline constexpr int kJournalMax = 80;
inline constexpr qint64 kFirstRootPos = 1260;
inline constexpr qint64 kNewContainerSize = 1263;
inline constexpr int kMaxEntries = 20000;
inline constexpr int kNameChars = 40;

inline const QString kPasswordItem = QStringLiteral("@@@@@@@@@@密码@@@@@@@@@@");
inline const QString kFolderPasswordItem = QStringLiteral("~~~~~~~~~~密码~~~~~~~~~~");

QByteArray magic();

struct Entry {
    qint32 length = 0;
    qint32 pointer = 0;
    QString name;

    bool isFolder() const { return length < 1; }
};
using Table = QVector<Entry>;

// Problems met while converting; the caller decides whether and how to tell the user.
struct TextIssues {
    bool undecodable = false; // a pair that is no code-page-936 character, or a lone last byte
    bool unencodable = false; // a character whose single-byte code is above 127
};

// 文本转换: an empty text becomes the single byte 0. In names the character 127 would read
// as a separator, so it is stored as "?".
QByteArray encodeText(const QString &text, TextIssues *issues = nullptr, bool forName = false);
// 文本逆转换
QString decodeText(const char *data, qsizetype size, TextIssues *issues = nullptr);
inline QString decodeText(const QByteArray &data, TextIssues *issues = nullptr)
{
    return decodeText(data.constData(), data.size(), issues);
}

// 目录转换: the data bytes of a non-empty block (without the leading Long L). Returns false when
// the names exceed 39 * N + 2 encoded bytes (the writers' buffer); out is then left empty.
bool encodeTable(const Table &table, QByteArray &out, TextIssues *issues = nullptr);
// Size of the encoded data without encoding twice: pointers take no part in it.
inline qsizetype pointerFieldOffset(int index1)
{
    return 2 + 8 * qsizetype(index1 - 1) + 4;
}

// 目录逆转换: false when the entry table does not fit into the L data bytes. badNames, when
// given, receives the indices of the entries whose names could not be decoded whole.
bool decodeTable(const char *data, qsizetype size, Table &out, TextIssues *issues = nullptr,
                 QVector<int> *badNames = nullptr);

// A complete new container of 1263 bytes (random filler included).
QByteArray newContainer();

inline qint32 readLong(const char *p)
{
    return qint32(quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
                  quint32(quint8(p[3])) << 24);
}
inline void putLong(char *p, qint32 v)
{
    quint32 u = quint32(v);
    p[0] = char(u & 0xFF);
    p[1] = char((u >> 8) & 0xFF);
    p[2] = char((u >> 16) & 0xFF);
    p[3] = char((u >> 24) & 0xFF);
}
inline QByteArray longBytes(qint32 v)
{
    QByteArray b(4, '\0');
    putLong(b.data(), v);
    return b;
}

} // namespace qjb::tx4
