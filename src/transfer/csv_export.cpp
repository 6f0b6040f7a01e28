/*
 * Writes the cards of an export scope as a CSV table. collectCards flattens the export tree into
 * rows that carry slash-joined folder paths, and labelTable builds, from the field types of 项, the
 * table that csvCells uses to split each card's lines into typed values and leftover lines.
 * exportCsv gathers the types in use, builds the header, and writes every cell through csvField.
 * The output is UTF-8 with a byte order mark and CRLF row ends; an engine error stops it with the
 * error text and ok left false.
 */
#include "transfer/csv_export.h"

#include "content/field_scan.h"
#include "transfer/export_tree.h"
#include "transfer/page_export.h"

#include <QIODevice>

#include <algorithm>
#include <functional>

namespace transfer
{

// Entries keep the order of types; exportCsv indexes this table with the types that csvCells
// records.
QVector<content::FieldType> labelTable(const QList<FieldTypeRow> &types)
{
    QVector<content::FieldType> table;
    for (const FieldTypeRow &t : types)
        table.push_back({content::upperSameLength(t.name), fieldKind(t.name, t.kind), 0, 0, t.name});
    return table;
}

// Values always go to their type's column, and the whole line also goes to other when it holds
// free text. For example, with text after the last field, the tail is not blank, valuesOnly is
// false, and the line lands in other as well.
CsvCells csvCells(const QString &content, const QVector<content::FieldType> &table)
{
    CsvCells out;
    for (const QString &raw : content::splitContent(content)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const content::LineFields f = content::fieldsInLine(line, table);
        // An address is the rest of its line, blanks and all, as the vCard export reads it.
        const bool addressLast =
            !f.fields.isEmpty() && f.fields.back().label.startsWith(QStringLiteral("地址"));
        // After an address the tail is part of its value, so trailing text there does not count as
        // leftover.
        bool valuesOnly = addressLast || f.tail.trimmed().isEmpty();
        bool any = false;
        for (const content::LineField &field : f.fields) {
            // Text ahead of a label that is not blank is free text on the line.
            if (!field.before.chopped(field.label.size()).trimmed().isEmpty())
                valuesOnly = false;
            const QString value =
                (&field == &f.fields.back() && addressLast ? field.value + f.tail : field.value).trimmed();
            if (value.isEmpty())
                continue;
            out.byType[field.type] << value;
            any = true;
        }
        // A line with no nonempty value is kept whole too, so nothing of the card is lost.
        if (!any || !valuesOnly)
            out.other << line;
    }
    return out;
}

// "'=1" skips one quote, finds '=' and gives true; "''" and "" run past the end and give false.
bool csvRunnable(const QString &cell)
{
    // Quotes before the start are looked through, so that a quote the user typed comes back too.
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == u'\'')
        ++i;
    return i < cell.size() && QStringLiteral("=+-@\t\r").contains(cell[i]);
}

// "=A1" becomes "'=A1"; "a,b" becomes "\"a,b\""; a value with a quote has that quote doubled and
// the whole value quoted.
QString csvField(const QString &valueIn)
{
    // A spreadsheet runs a cell that starts like a formula; a quote before it makes it text.
    const QString value = csvRunnable(valueIn) ? u'\'' + valueIn : valueIn;
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString q = value;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// *types is filled from 项 before the tree is read. A card's path joins its folder names with "/",
// and a card at the top has an empty path.
QList<CardRow> collectCards(dao::Database &db, const ExportScope &scope, int *withheld, QList<UnopenedValue> *unopened,
                            QList<FieldTypeRow> *types)
{
    dao::Recordset t = db.OpenRecordset(QStringLiteral("select 名称,软件 from 项"));
    for (; !t.Eof(); t.MoveNext())
        types->append({t.Fields(QStringLiteral("名称")).Value().toString().trimmed(),
                       t.Fields(QStringLiteral("软件")).Value().toString().trimmed()});
    t.Close();
    QList<CardRow> cards;
    std::function<void(const QList<TreeNode> &, const QString &)> flatten = [&](const QList<TreeNode> &nodes,
                                                                              const QString &path) {
        for (const TreeNode &n : nodes) {
            if (n.folder)
                flatten(n.children, path.isEmpty() ? n.name : path + u'/' + n.name);
            else
                cards.append({path, n.name, n.content, n.modified});
        }
    };
    // withheld and unopened are passed through for collectTree to fill.
    flatten(collectTree(db, scope, withheld, unopened), QString());
    return cards;
}

CsvResult exportCsv(dao::Database &db, QIODevice &out, const ExportScope &scope)
{
    CsvResult r;
    try {
        QList<FieldTypeRow> types;
        const QList<CardRow> rows = collectCards(db, scope, &r.withheld, &r.unopened, &types);
        const QVector<content::FieldType> table = labelTable(types);
        struct Card {
            QString folder, name, modified, text;
            CsvCells cells;
        };
        QList<Card> cards;
        QList<int> used; // the field types with values, in the order of 项
        bool other = false;
        for (const CardRow &c : rows) {
            cards.append({c.folder, c.name, c.modified, c.content, csvCells(c.content, table)});
            for (auto it = cards.back().cells.byType.keyBegin(); it != cards.back().cells.byType.keyEnd(); ++it)
                if (!used.contains(*it))
                    used << *it;
            other = other || !cards.back().cells.other.isEmpty();
        }
        // Sorting by index puts the columns in the order of 项, not in the order they first appear.
        std::sort(used.begin(), used.end());
        QStringList head{QStringLiteral("文件夹"), QStringLiteral("名称")};
        for (int type : used)
            head << table[type].原名;
        // The other column exists only when some card had leftover lines.
        if (other)
            head << QStringLiteral("其它");
        head << QStringLiteral("修改日期") << kCsvTextColumn;

        auto writeRow = [&](const QStringList &cells) {
            QStringList q;
            for (const QString &c : cells)
                q << csvField(c);
            out.write((q.join(u',') + QStringLiteral("\r\n")).toUtf8());
        };
        // The byte order mark marks the file as UTF-8 for programs that open it.
        out.write("\xEF\xBB\xBF");
        writeRow(head);
        for (const Card &c : cards) {
            QStringList cells{c.folder, c.name};
            // Several values of one type in a card share one cell, one per line, and csvField
            // quotes that cell because of the line breaks.
            for (int type : used)
                cells << c.cells.byType.value(type).join(u'\n');
            if (other)
                cells << c.cells.other.join(u'\n');
            cells << c.modified << content::splitContent(c.text).join(u'\n');
            writeRow(cells);
            ++r.cards;
        }
    } catch (const dao::EngineError &e) {
        // Rows written before the error stay in out, and r.cards counts them.
        r.error = e.text;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace transfer
