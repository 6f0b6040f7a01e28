/*
 * Converts between QString and code page 936 bytes through Qt's string converters and works out
 * byte-based lengths and cuts. encode and decode reuse one converter per thread and reset it
 * before each use, while isRepresentable(QString) makes a new one so its error flag starts clear.
 * The other helpers make cheap per-character changes: Latin upper case, trimming blanks and
 * turning full-width forms into narrow ones.
 */
#include "platform/cp936.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace cp936 {

namespace {
constexpr const char *kName = "CP936";

// Looking a converter up by name is costly; one per thread is kept and reset before each use.
QStringEncoder &encoder()
{
    // thread_local gives each thread its own converter, since one converter's state cannot be
    // shared between threads.
    thread_local QStringEncoder enc(kName);
    enc.resetState();
    return enc;
}

QStringDecoder &decoder()
{
    thread_local QStringDecoder dec(kName);
    dec.resetState();
    return dec;
}
} // namespace

QByteArray encode(const QString &text)
{
    return encoder().encode(text);
}

QString decode(const QByteArray &bytes)
{
    return decoder().decode(bytes);
}

bool isRepresentable(const QString &text)
{
    // A fresh converter: the error flag of a reused one does not reset.
    QStringEncoder enc(kName);
    // Only the error flag matters; the encoded bytes are thrown away.
    QByteArray out = enc.encode(text);
    return !enc.hasError();
}

bool isRepresentable(QChar c)
{
    // ASCII, "?" included, returns here, so the "?" test below only sees characters that should
    // have come out as two bytes.
    if (c.unicode() < 0x80)
        return true;
    if (c.isSurrogate())
        return false;
    // Whatever the code page cannot hold comes out as "?".
    return encode(QString(c)) != "?";
}

int byteLength(const QString &text)
{
    return int(encode(text).size());
}

QByteArray truncateBytes(const QByteArray &bytes, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    if (bytes.size() <= maxBytes)
        return bytes;
    int i = 0;
    while (i < bytes.size()) {
        // Walks character by character: a lead byte with a byte after it counts 2, anything else
        // 1. For "a" followed by one two-byte character and maxBytes 2, the walk stops at 1 and
        // keeps only "a". A lead byte at the very end counts as a single byte.
        int step = isLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        if (i + step > maxBytes)
            break;
        i += step;
    }
    return bytes.left(i);
}

QString truncate(const QString &text, int maxBytes)
{
    return decode(truncateBytes(encode(text), maxBytes));
}

QString upperLatin(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 0x80) {
            // ASCII letters are shifted by 32 directly; other Latin lower-case letters go through
            // QChar::toUpper.
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        } else if (c.script() == QChar::Script_Latin && c.isLower()) {
            QChar up = c.toUpper();
            if (!up.isSurrogate())
                c = up;
        }
    }
    return out;
}

QString trimBlanks(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return text.mid(b, e - b);
}

QString narrowForms(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        char16_t u = c.unicode();
        // The offset 0xFEE0 maps each full-width form onto its ASCII counterpart, for example
        // U+FF21 to U+0041 "A".
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(u - 0xFEE0);
        else if (u == 0x3000)
            c = QChar(u' ');
    }
    return out;
}

} // namespace cp936
