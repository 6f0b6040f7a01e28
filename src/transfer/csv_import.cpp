/*
 * Turns a spreadsheet table into cards. The bytes are decoded and split into rows by parseCsv, and
 * every cell's text is checked before anything is written. Then, in one transaction, each data row
 * becomes a card and the folder-path column makes folders. The header row decides which columns
 * are the name, folder, other, date and original text; every other header becomes a label, matched
 * against the field types read from 项. When the original-text column is there and the row's other
 * cells still equal what csvCells derives from it, that text is stored unchanged; otherwise the
 * lines are rebuilt from the cells.
 */
#include "transfer/csv_import.h"

#include "transfer/csv_export.h"
#include "search/search.h"
#include "transfer/text_import.h"
#include "engine/transaction.h"

#include <QHash>

namespace transfer
{

namespace
{

// Only the first line decides, and comma beats tab, which beats semicolon: a header "a;b,c" splits
// at commas. With no line break, left(-1) gives the whole text, so the whole file is judged.
QChar delimiterOf(const QString &text)
{
    const QString head = text.left(text.indexOf(u'\n'));
    if (head.contains(u','))
        return u',';
    if (head.contains(u'\t'))
        return u'\t';
    if (head.contains(u';'))
        return u';';
    return u',';
}

// True for an empty list as well as for cells holding only blanks.
bool blank(const QStringList &cells)
{
    for (const QString &c : cells)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

// A character-by-character state machine. line counts the line breaks passed, rowLine is where the
// current row began, and quoteLine is where the open quote began. cells always holds at least the
// cell being filled.
CsvTable parseCsv(const QString &text)
{
    CsvTable t;
    const QChar sep = delimiterOf(text);
    int line = 1, rowLine = 1, quoteLine = 0;
    QStringList cells{QString()};
    bool quoted = false, wasQuoted = false;
    // A row of blank cells is dropped unless one of its fields was quoted, so a line holding only
    // "" is kept. Fewer cells than the header is allowed; only more is a fault. rowLine takes line
    // after its increment, so the next row starts on the following line.
    auto endRow = [&]() -> bool {
        if (!blank(cells) || wasQuoted) {
            if (!t.rows.isEmpty() && cells.size() > t.rows.front().cells.size()) {
                t.line = rowLine;
                t.error = QStringLiteral("第 %1 行：这一行有 %2 格，比标题行的 %3 格多。")
                              .arg(rowLine)
                              .arg(cells.size())
                              .arg(t.rows.front().cells.size());
                return false;
            }
            t.rows.append({rowLine, cells});
        }
        cells = QStringList{QString()};
        wasQuoted = false;
        rowLine = line;
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cells.back() += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                // Inside quotes a CR right before an LF is dropped, so CR LF becomes LF; a lone CR
                // stays in the cell.
                if (c != u'\r' || i + 1 >= text.size() || text[i + 1] != u'\n')
                    cells.back() += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a cell, and blanks before it are discarded; a
        // quote later in the cell is literal. Text after the closing quote is appended, so "ab"c
        // gives abc.
        if (c == u'"' && cells.back().trimmed().isEmpty()) {
            cells.back().clear();
            quoted = wasQuoted = true;
            quoteLine = line;
        } else if (c == sep) {
            cells << QString();
        } else if (c == u'\n') {
            ++line;
            if (!endRow())
                return t;
        } else if (c != u'\r') {
            cells.back() += c;
        }
    }
    if (quoted) {
        t.line = quoteLine;
        t.error = QStringLiteral("第 %1 行：引号没有结束，文件不完整。").arg(quoteLine);
        return t;
    }
    // Flushes a last row that has no line break after it; after a final break, cells is blank and
    // unquoted, so nothing is added.
    if (!endRow())
        return t;
    // Reached for an empty file or one holding only blank lines.
    if (t.rows.isEmpty()) {
        t.line = 1;
        t.error = QStringLiteral("第 1 行：文件是空的，没有标题行。");
        return t;
    }
    t.ok = true;
    return t;
}

ImportResult importCsv(dao::Database &db, const QByteArray &bytes, int folderId)
{
    ImportResult r;
    const DecodedText text = decodeText(bytes);
    if (!text.ok) {
        r.line = text.line;
        r.error = text.error();
        return r;
    }
    const CsvTable table = parseCsv(text.text);
    if (!table.ok) {
        r.line = table.line;
        r.error = table.error;
        return r;
    }
    // The quote the export puts before what a spreadsheet would run comes off again; a quote
    // before anything else is the text's own.
    auto unguarded = [](const QString &cell) {
        // For example '=SUM(A1) gives =SUM(A1), while 'abc stays as it is.
        return cell.startsWith(u'\'') && csvRunnable(cell.mid(1)) ? cell.mid(1) : cell;
    };
    QStringList head = table.rows.front().cells;
    for (QString &h : head)
        h = unguarded(h).trimmed();
    // indexOf gives -1 without a 名称 header; max turns that into column 0.
    const int nameAt = std::max(0, int(head.indexOf(QStringLiteral("名称"))));
    const int folderAt = int(head.indexOf(QStringLiteral("文件夹")));
    const int otherAt = int(head.indexOf(QStringLiteral("其它")));
    const int dateAt = int(head.indexOf(QStringLiteral("修改日期")));
    // The export's column of the card's text, right after 修改日期; elsewhere a column like any.
    const int textAt = dateAt >= 0 && head.value(dateAt + 1) == kCsvTextColumn ? dateAt + 1 : -1;
    // Names (the folder path makes names too) take no control character, the lines no other than tab.
    for (const CsvRow &row : table.rows) {
        for (int c = 0; c < row.cells.size(); ++c) {
            const bool name = row.line > table.rows.front().line && (c == nameAt || c == folderAt);
            // A name is stored trimmed: blanks and tabs around it are no loss.
            const QString cell = name ? row.cells[c].trimmed() : row.cells[c];
            if (const QString why = unkeepableText(cell, name ? TextUse::Name : TextUse::Content); !why.isEmpty()) {
                r.line = row.line;
                r.error = QStringLiteral("第 %1 行：%2").arg(row.line).arg(why);
                return r;
            }
        }
    }
    // commit() is reached only after every row and folder was written; an EngineError thrown on
    // the way skips it.
    try {
        dao::Transaction transaction(db);
        store::SearchIndexBulkAdd indexOnce(db);
        EntryWriter writer(db);
        writer.checkTarget(folderId);
        // A header names a field type with or without its colon.
        QHash<QString, QString> typeNamed;
        QList<FieldTypeRow> types;
        dao::Recordset t = db.OpenRecordset(QStringLiteral("select 名称,软件 from 项"));
        for (; !t.Eof(); t.MoveNext()) {
            const QString name = t.Fields(QStringLiteral("名称")).Value().toString().trimmed();
            types.append({name, t.Fields(QStringLiteral("软件")).Value().toString().trimmed()});
            QString bare = name;
            while (bare.endsWith(u':') || bare.endsWith(u'：'))
                bare.chop(1);
            typeNamed.insert(name, name);
            if (!typeNamed.contains(bare))
                typeNamed.insert(bare, name);
        }
        t.Close();
        QStringList labels;
        // A header that names a type takes the type's name; any other header keeps its colon, or
        // gets one, so "备注" becomes "备注:".
        for (const QString &h : head)
            labels << (typeNamed.contains(h)                   ? typeNamed.value(h)
                       : h.endsWith(u':') || h.endsWith(u'：') ? h
                                                               : h + u':');
        // The card's text comes back as it was unless the cells were changed since.
        const QVector<content::FieldType> scan = labelTable(types);
        auto textAsItWas = [&](const QStringList &cells) {
            const QString text = cells.value(textAt);
            // The parsed cells hold LF breaks, and the text is given to csvCells with CR LF, the
            // form the cards are written with below.
            const CsvCells expected = csvCells(QString(text).replace(u'\n', QStringLiteral("\r\n")), scan);
            int shown = 0;
            for (int c = 0; c < head.size(); ++c) {
                if (c == nameAt || c == folderAt || c == dateAt || c == textAt)
                    continue;
                QString cell;
                if (c == otherAt) {
                    cell = expected.other.join(u'\n');
                } else {
                    for (int type = 0; type < scan.size(); ++type)
                        if (scan[type].原名 == head[c] && expected.byType.contains(type)) {
                            cell = expected.byType.value(type).join(u'\n');
                            ++shown;
                            break;
                        }
                }
                // value() gives an empty string past a short row, so missing cells match empty
                // expected ones.
                if (cells.value(c) != cell)
                    return false;
            }
            // Every type found in the text must have had a column, and lines without a label need
            // a 其它 column; otherwise the cells could not have come from the text.
            return shown == expected.byType.size() && (otherAt >= 0 || expected.other.isEmpty());
        };
        QHash<QString, int> folders; // a path of the 文件夹 column and its new folder
        auto folderFor = [&](const QString &path) {
            int parent = folderId;
            QString sofar;
            // Empty parts are skipped, so "//a//b/" means a then b, and an empty path gives
            // folderId. The key keeps each part untrimmed, while the folder name is trimmed.
            for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
                sofar += u'/' + part;
                auto it = folders.constFind(sofar);
                if (it == folders.constEnd())
                    it = folders.insert(sofar, writer.folder(parent, part.trimmed()));
                parent = *it;
            }
            return parent;
        };
        // Starts at 1 to skip the header row.
        for (int i = 1; i < table.rows.size(); ++i) {
            QStringList cells = table.rows[i].cells;
            for (QString &cell : cells)
                cell = unguarded(cell);
            QStringList lines;
            const bool asItWas = textAt >= 0 && textAsItWas(cells);
            if (asItWas)
                lines = cells.value(textAt).split(u'\n');
            // Each non-blank line of a cell becomes a line of its own: header 电话 with cell
            // "123\n456" gives "电话:123" and "电话:456". The parser allows no more cells than
            // headers, so head[c] exists.
            for (int c = 0; c < cells.size() && !asItWas; ++c) {
                if (c == nameAt || c == folderAt || c == dateAt || c == textAt)
                    continue;
                for (const QString &v : cells[c].split(u'\n')) {
                    if (v.trimmed().isEmpty())
                        continue;
                    lines << (c == otherAt || head[c].isEmpty() ? v.trimmed() : labels[c] + v.trimmed());
                }
            }
            const int parent = folderAt >= 0 ? folderFor(cells.value(folderAt)) : folderId;
            const QString name = cells.value(nameAt).trimmed();
            // A row without a name is named after its file line, such as 第5行.
            writer.card(parent, name.isEmpty() ? QStringLiteral("第%1行").arg(table.rows[i].line) : name,
                        lines.join(QStringLiteral("\r\n")));
            ++r.entries;
        }
        // Folders made from paths count as entries too.
        r.entries += folders.size();
        indexOnce.finish();
        transaction.commit();
    } catch (const dao::EngineError &e) {
        // Nothing was kept, so no entries are reported.
        r.entries = 0;
        r.error = e.text;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace transfer
