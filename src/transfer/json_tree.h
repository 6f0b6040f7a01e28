#pragma once
// The tree `qjbtool export FILE` prints (one JSON document, folders holding their entries), read
// as the lines of the lossless export, so that one import takes both.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace transfer
{

// Whether bytes hold such a tree rather than JSON Lines: one object with an "entries" list.
bool isJsonTree(const QByteArray &bytes);

struct TreeLines {
    bool ok = false;
    QString error;
    QByteArray lines;    // the export's lines: head, entries, settings, field types, end
    QStringList notKept; // what the tree holds that cannot come in, named
};
// A locked folder never comes in: the tree carries no lock, and its cards would come in
// unlocked; entries whose folder the tree lost carry no content. Both are named in notKept.
TreeLines jsonLinesOfTree(const QByteArray &bytes);

} // namespace transfer
