#pragma once
// Notes from other programs, kept as a folder tree of Markdown files, as folders and cards.

#include "engine/engine.h"
#include "transfer/json_transfer.h"

#include <QString>
#include <QStringList>

namespace transfer
{

struct MarkdownCard {
    QString name;
    QStringList lines;
};
// A card from a Markdown file's text: named by its first line when that is a "# " heading
// (else by fallbackName); the date line the Markdown export writes under the heading is left
// out; a line's hard break (two trailing blanks or a backslash) and the backslashes that keep
// punctuation as written are taken away; empty lines only separate paragraphs.
MarkdownCard markdownCard(const QString &text, const QString &fallbackName);

// path is a folder (its folders become folders, each .md file a card, other files are left
// alone) or one .md file; everything goes into folderId (0: the top level). Everything or
// nothing, in one transaction; a file that cannot be read is named in the error.
ImportResult importMarkdown(dao::Database &db, const QString &path, int folderId);

} // namespace transfer
