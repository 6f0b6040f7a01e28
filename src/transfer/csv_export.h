#pragma once
// The cards as a table for spreadsheets: one row per card, a column per field label in use.

#include "engine/engine.h"
#include "transfer/export_tree.h"

#include <QHash>
#include <QList>
#include <QString>

class QIODevice;

namespace transfer
{

struct Label {
    QString name; // as stored in 项, e.g. "电话:"
};

// Splits a card's content into (label, value) pairs: a line that starts with a label (compared
// without Latin case, the longest label first) gives that label and the rest of the line; any
// other non-empty line gives an empty label and the whole line.
QList<QPair<QString, QString>> fieldsOf(const QString &content, const QStringList &labels);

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
struct FieldTypeRow {
    QString name, kind; // 名称 and 软件 of 项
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
// the labels in use in the order of 项, 其它 (lines without a label), 修改日期. Several lines
// with one label go into one cell, one a line. Entries marked deleted are left out.
CsvResult exportCsv(dao::Database &db, QIODevice &out, const ExportScope &scope);

} // namespace transfer
