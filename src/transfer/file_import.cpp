/*
 * Imports one file, or a Markdown folder, into the database inside one transaction. importFormatOf
 * picks the reader from the path, the suffix or the first bytes. importFile opens the file, begins
 * the transaction and holds one bulk search-index add around importInto. importInto checks or
 * makes the target folder and hands the content to the JSON, vCard, CSV or Markdown reader. The
 * index add is finished only on success, and the transaction is committed or rolled back to match,
 * so a failed import reports no entries.
 */
#include "transfer/file_import.h"

#include "search/search.h"
#include "transfer/csv_import.h"
#include "transfer/json_tree.h"
#include "transfer/markdown_import.h"
#include "transfer/text_import.h"
#include "transfer/vcard_import.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace transfer
{

ImportFormat importFormatOf(const QString &path)
{
    // A directory counts as a Markdown folder before any suffix is looked at.
    const QFileInfo f(path);
    if (f.isDir())
        return ImportFormat::Markdown;
    // Suffixes compare case-insensitively, so "Notes.MD" is Markdown.
    const QString suffix = f.suffix().toLower();
    if (suffix == QStringLiteral("md") || suffix == QStringLiteral("markdown"))
        return ImportFormat::Markdown;
    if (suffix == QStringLiteral("csv") || suffix == QStringLiteral("tsv"))
        return ImportFormat::Csv;
    if (suffix == QStringLiteral("vcf") || suffix == QStringLiteral("vcard"))
        return ImportFormat::Vcard;
    if (suffix == QStringLiteral("json") || suffix == QStringLiteral("jsonl"))
        return ImportFormat::Json;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return ImportFormat::Unknown;
    // With no known suffix, only the first 4096 bytes decide, and a file that cannot be opened is
    // Unknown.
    const QByteArray head = in.read(4096);
    if (looksLikeVcard(head))
        return ImportFormat::Vcard;
    // A UTF-8 byte order mark and surrounding whitespace are dropped first, so a BOM followed by "
    // {" still counts as JSON.
    const QByteArray t = (head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head).trimmed();
    return t.startsWith('{') ? ImportFormat::Json : ImportFormat::Unknown;
}

namespace
{

ImportResult importInto(dao::Database &db, QFile &in, const QString &path, ImportFormat format,
                        const ImportTarget &target, int *folderId, MarkdownSkips *skipped, QStringList *notKept)
{
    EntryWriter writer(db);
    writer.checkTarget(target.folderId);
    *folderId = target.newFolder.isEmpty() ? target.folderId : writer.folder(target.folderId, target.newFolder);
    switch (format) {
    case ImportFormat::Json: {
        ImportOptions options;
        options.folderId = *folderId;
        options.withSettings = target.withSettings;
        const QByteArray bytes = in.readAll();
        // Anything that is not a nested tree document goes to importJson as the line format,
        // through an in-memory buffer over the bytes already read.
        if (!isJsonTree(bytes)) {
            QBuffer lines;
            lines.setData(bytes);
            lines.open(QIODevice::ReadOnly);
            return importJson(db, lines, options);
        }
        // The tree the tool prints: its entries are no lines of the file, so none is named.
        const TreeLines tree = jsonLinesOfTree(bytes);
        ImportResult r;
        if (!tree.ok) {
            r.error = tree.error;
            return r;
        }
        QBuffer lines;
        lines.setData(tree.lines);
        lines.open(QIODevice::ReadOnly);
        r = importJson(db, lines, options);
        // importJson puts the line number and a full-width colon before a file fault; section
        // keeps only the text after that colon, because the number counts converted lines, not
        // lines of this file.
        if (!r.ok && r.line > 0)
            r.error = r.error.section(u'：', 1);
        r.line = 0;
        *notKept = tree.notKept;
        return r;
    }
    case ImportFormat::Vcard: {
        const VcardImportResult v = importVcard(db, in.readAll(), *folderId);
        ImportResult r;
        r.ok = v.ok;
        r.error = v.error;
        r.line = v.line;
        // A vCard import counts the folders it made as well as the cards.
        r.entries = v.cards + v.folders;
        *notKept = v.notKept;
        return r;
    }
    case ImportFormat::Csv:
        return importCsv(db, in.readAll(), *folderId);
    default:
        return importMarkdown(db, path, *folderId, skipped);
    }
}

} // namespace

FileImportResult importFile(dao::Database &db, const QString &path, const ImportTarget &target)
{
    FileImportResult r;
    const ImportFormat format = importFormatOf(path);
    if (format == ImportFormat::Unknown) {
        r.error =
            QStringLiteral("不认识这种文件：能输入的是本软件输出的 JSON、vCard（.vcf）、CSV 和 Markdown（.md）。");
        return r;
    }
    QFile in(path);
    // Markdown is not opened here, because importMarkdown reads by path and the path may be a
    // directory.
    if (format != ImportFormat::Markdown && !in.open(QIODevice::ReadOnly)) {
        r.error = in.errorString();
        return r;
    }
    try {
        db.BeginTrans();
    } catch (const dao::EngineError &e) {
        r.error = e.text;
        return r;
    }
    ImportResult inner;
    try {
        {
            // Gone before the rollback or commit, so that the index is whole either way.
            store::SearchIndexBulkAdd indexOnce(db);
            inner = importInto(db, in, path, format, target, &r.folderId, &r.skipped, &r.notKept);
            if (inner.ok)
                indexOnce.finish();
        }
        if (inner.ok)
            db.CommitTrans();
        else
            db.Rollback();
    } catch (const dao::EngineError &e) {
        try {
            // The failure may have come from the commit or rollback itself, so this second
            // rollback may fail too, and that failure is ignored.
            db.Rollback();
        } catch (const dao::EngineError &) {
            // No transaction was open any more.
        }
        inner.ok = false;
        inner.error = e.text;
    }
    // Only the ImportResult part is overwritten; the folderId, skipped and notKept values that
    // importInto filled in stay.
    static_cast<ImportResult &>(r) = inner;
    // A failed import was rolled back, so no entry count is reported.
    if (!r.ok)
        r.entries = 0;
    return r;
}

} // namespace transfer
