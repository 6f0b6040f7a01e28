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
// punctuation as written are taken away, but not in fenced code; headings, lists and empty
// lines stay lines as written (empty ones before the text and after it left out).
MarkdownCard markdownCard(const QString &text, const QString &fallbackName);

// What a folder's import leaves out, by kind, so that the user is told.
struct MarkdownSkips {
    int links = 0;   // symbolic links, to files or folders, inside the folder or out of it
    int special = 0; // pipes, devices and sockets
    int loops = 0;   // folders that are again one of those over them
    int hidden = 0;  // names starting with "."
    int other = 0;   // files that are not .md
};
// The sentence that tells them, empty when nothing was left out.
QString skippedText(const MarkdownSkips &s);

// path is a folder (its folders become folders, each .md file a card) or one .md file, either
// of them a regular one; everything goes into folderId (0: the top level). Inside the folder only
// regular files and folders are read, never through a link; the rest is counted in skipped.
// Everything or nothing, in one transaction; a file that cannot be read is named in the error.
ImportResult importMarkdown(dao::Database &db, const QString &path, int folderId, MarkdownSkips *skipped = nullptr);

} // namespace transfer
