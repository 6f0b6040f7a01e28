/*
 * Reads a file's version by mapping the whole file, checking its "MZ" start, then searching the
 * bytes for the version resource key and reading the four 16-bit parts of the fixed block after
 * it. Every failure gives the empty text.
 */
#include "platform/version_info.h"

#include <QFile>
#include <QStringView>

#include <cstring>

namespace {

quint16 word(const uchar *p)
{
    // Little-endian, as the file stores it.
    return quint16(p[0] | (p[1] << 8));
}

quint32 dword(const uchar *p)
{
    return quint32(word(p)) | (quint32(word(p + 2)) << 16);
}

} // namespace

namespace 文件版本信息 {

QString 取文件版本(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 64)
        return QString();
    const qint64 size = f.size();
    const uchar *data = f.map(0, size);
    if (!data || data[0] != 'M' || data[1] != 'Z')
        return QString();

    // The version resource starts with its key in UTF-16; its fixed part follows on the next
    // 32-bit boundary and opens with the signature 0xFEEF04BD.
    static const QByteArray key = [] {
        QByteArray k;
        for (char c : QByteArrayView("VS_VERSION_INFO"))
            k.append(c).append('\0');
        // The UTF-16 terminator makes a match end where the key ends.
        k.append('\0').append('\0');
        return k;
    }();
    const QByteArrayView all(reinterpret_cast<const char *>(data), size);
    // Each hit whose fixed part is not found moves the search two bytes on.
    for (qsizetype at = all.indexOf(key); at >= 0; at = all.indexOf(key, at + 2)) {
        // The fixed part may sit 0, 2, 4 or 6 bytes past the key, to reach the 32-bit boundary; v
        // + 16 <= size keeps the reads at v + 8 and v + 12 inside the file.
        for (qsizetype v = at + key.size(); v <= at + key.size() + 6 && v + 16 <= size; v += 2) {
            if (dword(data + v) != 0xFEEF04BDu)
                continue;
            const quint32 ms = dword(data + v + 8), ls = dword(data + v + 12);
            return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
        }
    }
    return QString();
}

} // namespace 文件版本信息
