#pragma once
// Words looked for in raw bytes as someone with the file in hand would: each word, and each
// two-character piece of a Chinese word (the pieces the search index keeps), in UTF-8, UTF-16LE
// and GBK.

#include "platform/cp936.h"

#include <QByteArray>
#include <QFile>
#include <QStringEncoder>
#include <QStringList>

namespace qjb::test
{

// "<piece> <encoding>" for every piece found.
inline QStringList readableWords(const QByteArray &bytes, const QStringList &words)
{
    QStringList found;
    for (const QString &word : words) {
        QStringList pieces{word};
        const bool chinese = std::any_of(word.begin(), word.end(), [](QChar c) { return c.unicode() > 0x7F; });
        for (qsizetype i = 0; chinese && i + 2 <= word.size(); ++i)
            pieces << word.mid(i, 2);
        for (const QString &piece : pieces) {
            QStringEncoder utf16(QStringEncoder::Utf16LE);
            const std::pair<const char *, QByteArray> forms[] = {
                {"UTF-8", piece.toUtf8()}, {"UTF-16LE", utf16.encode(piece)}, {"GBK", cp936::encode(piece)}};
            for (const auto &[encoding, b] : forms) {
                if (bytes.contains(b))
                    found << piece + u' ' + QLatin1String(encoding);
            }
        }
    }
    found.removeDuplicates();
    return found;
}

// The whole file as it is on disk.
inline QByteArray wholeFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace qjb::test
