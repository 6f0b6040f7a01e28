#pragma once
// The tree for reading elsewhere: a folder of Markdown files, or one HTML page.

#include "engine/engine.h"
#include "transfer/export_tree.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class QIODevice;

namespace transfer
{

// A name every common file system takes: no / \ : * ? " < > |, no control characters, no
// leading dot (it would hide the file, or name "." or ".."), no trailing dots or blanks, not a
// device name such as CON or LPT1, at most 100 UTF-16 units and 200 UTF-8 bytes.
QString safeFileName(const QString &name);
// name + suffix, made different (compared without case) from every name in taken by " (2)",
// " (3)", ... before the suffix; the result is added to taken.
QString uniqueFileName(const QString &safeName, const QString &suffix, QSet<QString> *taken);

// What a field type's values are, for the exports: 网页, 邮件, 电话, ＱＱ or 文件 by its software;
// a default web label (http://, 网址:, http:) is 网页 too while its software is the browser's
// command line (or "http://") that the default configuration puts there. Else the software.
QString fieldKind(const QString &label, const QString &software);

// Text with & < > " ' written as entities.
QString htmlEscaped(const QString &text);

struct PageResult {
    bool ok = false;
    QString error;
    long long cards = 0;
    int withheld = 0; // locked folders left out for want of their password
    QList<UnopenedValue> unopened;
};

// A folder per folder, a .md file per card under dir (made when missing): "# title", the date,
// the card's lines. Every file and folder is made new and every write checked; all of it is on
// disk when this returns ok. Owner-only when the scope may open a locked folder.
PageResult exportMarkdown(dao::Database &db, const QString &dir, const ExportScope &scope);

// One page with its style inline and no outside resources: the tree as nested lists, every
// card with its lines; web, mail and telephone values as links.
PageResult exportHtml(dao::Database &db, QIODevice &out, const ExportScope &scope);

} // namespace transfer
