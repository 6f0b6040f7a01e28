#pragma once
// The program's title and version as the online services send and show them.

#include <QString>

namespace qjb::online {

inline const QString kAppTitle = QStringLiteral("璇舸_晴笺簿");
// The product name of the version information, shown in the update question.
inline const QString kProductName = QStringLiteral("璇舸_晴笺簿");

int versionMajor();
int versionMinor();
int versionRevision();
// major "." minor "." revision, each a plain decimal number: "5.0.387".
QString currentVersionText();

// True when the recorded version is newer than the current one. Both are dotted numbers; either
// with fewer than three parts is never newer, parts after the third are ignored.
bool 版本比较(const QString &current, const QString &recorded);

// The leading decimal number of a text (blanks before it allowed), 0 when there is none; the way
// the version parts and header values are read.
qint64 leadingNumber(const QString &text);

} // namespace qjb::online
