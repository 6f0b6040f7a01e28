#pragma once
// Lays out container bytes straight from the format tables, independently of the writers,
// so that the reader is also checked against files it did not write itself.

#include "platform/cp936.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace rawtx4
{

inline void put32(QByteArray &b, qint64 pos1, qint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[int(pos1 - 1 + i)] = char((quint32(v) >> (8 * i)) & 0xFF);
}

inline qint32 get32(const QByteArray &b, qint64 pos1)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | quint8(b[int(pos1 - 1 + i)]);
    return qint32(v);
}

// Character by character: single-byte code c as c + 128, double-byte code D as 0x10000 - D, high byte first.
inline QByteArray text(const QString &s)
{
    if (s.isEmpty())
        return QByteArray(1, '\0');
    QByteArray out;
    for (QChar ch : s) {
        const QByteArray g = cp936::encode(QString(ch));
        if (g.size() == 1) {
            out += char(quint8(g[0]) + 128);
        } else {
            const int v = 0x10000 - (quint8(g[0]) * 256 + quint8(g[1]));
            out += char(v / 256);
            out += char(v % 256);
        }
    }
    return out;
}

struct Node {
    QString name;
    bool folder = false;
    QByteArray data; // item bytes
    std::vector<Node> children;
    QByteArray rawName; // used instead of name when set
    qint32 forcePointer = -1;
    qint32 forceLength = -1;
};

inline Node folder(const QString &name, std::vector<Node> children = {})
{
    Node n;
    n.name = name;
    n.folder = true;
    n.children = std::move(children);
    return n;
}

inline Node item(const QString &name, const QString &content)
{
    return Node{name, false, text(content), {}, {}};
}

class Builder
{
  public:
    Builder()
    {
        bytes = QByteArray(1263, '\0');
        bytes.replace(0, 12, cp936::encode(QStringLiteral("璇舸文件格式")));
        put32(bytes, 160, 1260);
    }

    // Places a folder's entries (children first) and returns the position of its block.
    qint64 place(const std::vector<Node> &entries, int namesKept = -1)
    {
        if (entries.empty())
            return append(QByteArray(4, '\0'));
        std::vector<std::pair<qint32, qint32>> table;
        for (const Node &n : entries) {
            qint64 ptr = n.folder ? place(n.children) : append(n.data);
            qint32 len = n.folder ? 0 : qint32(n.data.size());
            if (n.forcePointer >= 0)
                ptr = n.forcePointer;
            if (n.forceLength >= 0)
                len = n.forceLength;
            table.emplace_back(len, qint32(ptr));
        }
        QByteArray data(2 + 8 * int(entries.size()), '\0');
        data[0] = char(entries.size() % 256);
        data[1] = char(entries.size() / 256);
        for (size_t i = 0; i < table.size(); ++i) {
            QByteArray f(8, '\0');
            put32(f, 1, table[i].first);
            put32(f, 5, table[i].second);
            data.replace(int(2 + 8 * i), 8, f);
        }
        const int kept = namesKept < 0 ? int(entries.size()) : namesKept;
        for (int i = 0; i < kept; ++i) {
            if (i)
                data += char(0xFF);
            data += entries[i].rawName.isEmpty() ? text(entries[i].name) : entries[i].rawName;
        }
        QByteArray block(4, '\0');
        put32(block, 1, qint32(data.size()));
        return append(block + data);
    }

    void setRoot(qint64 pos) { put32(bytes, 160, qint32(pos)); }

    qint64 append(const QByteArray &b)
    {
        const qint64 pos = bytes.size() + 1;
        bytes += b;
        return pos;
    }

    QByteArray bytes;
};

} // namespace rawtx4
