#pragma once
// The cards as a table for spreadsheets: one row per card, a column per field label in use.

#include "content/card_model.h"
#include "engine/engine.h"
#include "transfer/export_tree.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QVector>
#include <QString>

class QIODevice;

namespace transfer
{

struct FieldTypeRow {
    QString name, kind; // 名称 and 软件 of 项
};
// The field types as the label scan of the window reads them.
QVector<content::FieldType> labelTable(const QList<FieldTypeRow> &types);

// A card's text as the table's cells: each labelled value under its field type (an address
// runs to the end of its line), one a line; lines without a value, and lines with text besides
// their values, whole under "other".
struct CsvCells {
    QMap<int, QStringList> byType; // index in the table
    QStringList other;
};
CsvCells csvCells(const QString &content, const QVector<content::FieldType> &table);
// The column of the card's text as it is, so that reading the table back loses nothing.
inline const QString kCsvTextColumn = QStringLiteral("原文");

// Whether a spreadsheet would run the cell as a formula (it starts with = + - @, a tab or a CR),
// looking through any quotes before that: such a cell is written with one quote more.
bool csvRunnable(const QString &cell);
// One field of a CSV file: a quote put before a cell a spreadsheet would run, then quoted when it
// holds a comma, a quote or a line break.
QString csvField(const QString &value);

// A live card of the scope reached without passing a locked folder the scope does not open.
struct CardRow {
    QString folder; // the path of folder names, "/" between them
    QString name, content, modified;
};
// In tree order; withheld counts the locked folders left out, unopened gets the sealed values
// that went out blank. Throws dao::EngineError.
QList<CardRow> collectCards(dao::Database &db, const ExportScope &scope, int *withheld, QList<UnopenedValue> *unopened,
                            QList<FieldTypeRow> *types);

struct CsvResult {
    bool ok = false;
    QString error;
    long long cards = 0;
    int withheld = 0; // locked folders left out for want of their password
    QList<UnopenedValue> unopened;
};
// UTF-8 with a byte-order mark, rows ended by CR LF. Columns: 文件夹 (the folder path), 名称,
// the labels in use in the order of 项, 其它, 修改日期, 原文 (the card's text, one line a line).
// Several values of one label go into one cell, one a line. Entries marked deleted are left out.
CsvResult exportCsv(dao::Database &db, QIODevice &out, const ExportScope &scope);

} // namespace transfer
