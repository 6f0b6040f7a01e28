#pragma once
// One import of any file the program reads: the format from the file, everything into one
// folder, in one transaction.

#include "engine/engine.h"
#include "transfer/json_transfer.h"
#include "transfer/markdown_import.h"

#include <QString>

namespace transfer
{

enum class ImportFormat { Unknown, Json, Vcard, Csv, Markdown };
// A folder or a .md file is Markdown, .csv/.tsv a table, .vcf contacts, .json/.jsonl our own
// export; any other file by its first bytes (BEGIN:VCARD, or a JSON object).
ImportFormat importFormatOf(const QString &path);

struct ImportTarget {
    int folderId = 0;          // where it goes; 0 is the top level
    QString newFolder;         // when set, a new folder of this name in folderId holds it all
    bool withSettings = false; // our own export only: its settings too
};
struct FileImportResult : ImportResult {
    int folderId = 0;      // where the entries went
    MarkdownSkips skipped; // what a Markdown folder held that was not read
    QStringList notKept;   // what a vCard held that could not be kept, as "PHOTO（张三）"
};
// Writes nothing unless the whole file is sound; the error names the wrong line.
FileImportResult importFile(dao::Database &db, const QString &path, const ImportTarget &target);

} // namespace transfer
