#pragma once
// Code page 936 at the edges: byte counts, container text, widths in bytes.
// Inside the program every text is a QString.

#include <QByteArray>
#include <QString>

namespace cp936 {

// Characters the code page cannot hold become "?".
QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

bool isRepresentable(QChar c);
bool isRepresentable(const QString &text);

// A byte 0x81..0xFE starts a double-byte character; 0x80 is a single byte.
inline bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

int byteLength(const QString &text);

// Longest prefix of at most maxBytes bytes that does not split a double-byte character.
QByteArray truncateBytes(const QByteArray &bytes, int maxBytes);
QString truncate(const QString &text, int maxBytes);

// Upper case for Latin letters only; every other character stays as it is.
QString upperLatin(const QString &text);

// Trims blanks (U+0020) only, as the stored texts are padded; other white space stays.
QString trimBlanks(const QString &text);

// Full-width ASCII forms (U+FF01..U+FF5E) and the ideographic space become their narrow forms.
QString narrowForms(const QString &text);

} // namespace cp936
