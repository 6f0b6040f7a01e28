#pragma once
// A spreadsheet's table of contacts or records as cards: a header row, then a card per row.

#include "engine/engine.h"
#include "transfer/json_transfer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace transfer
{

struct CsvRow {
    int line = 0; // where the row starts in the file, 1-based
    QStringList cells;
};
struct CsvTable {
    bool ok = false;
    QString error; // names the line
    int line = 0;
    QList<CsvRow> rows; // the header first; empty lines left out
};
// Fields split at commas (or at tabs or semicolons when the header row holds one of them and
// no comma), quoted fields with "" for a quote and line breaks inside. A quote left open, or a
// row with more cells than the header, is a fault of the file.
CsvTable parseCsv(const QString &text);

// Each row a card in folderId (0: the top level). The card's name comes from the column headed
// 名称 (else the first column); every other column gives a line "label:value" for each line of
// its cell, the label being the header with a colon, or the field type of that name (a column
// without a header gives lines without a label). A quote before a cell that a spreadsheet would
// run as a formula is taken off, as the export put it there. Columns
// written by the CSV export come back as they were: 文件夹 makes the folders, 其它 gives lines
// without a label, 修改日期 is left out, and 原文 after it is the card's text whenever the row's
// other cells are still what that text gives (else the cells are read, as changed by hand).
// Everything or nothing, in one transaction.
ImportResult importCsv(dao::Database &db, const QByteArray &bytes, int folderId);

} // namespace transfer
