#pragma once
// Where the labelled fields of a line are: the label found whichever colon it is written with,
// and how far its value runs. The window, the HTML page and the vCard export read lines so.

#include "content/card_model.h"

#include <QList>

namespace content
{

// The text labels are matched in: upper case, the full-width colon "：" read as ":", one
// character for one, so that positions in it are positions in the text.
QString labelKey(const QString &text);

// The software word of telephone values.
bool isPhoneKind(const QString &software);

// The earliest label of the table in key (a labelKey text) from position from on; on equal
// positions the earlier entry wins. Returns the entry's index and sets *at, or -1.
int findLabel(const QString &key, const QVector<FieldType> &table, qsizetype from, qsizetype *at);

// The length of the value at the start of after, the text right after a label of this
// software. A value runs to the first ASCII space; a telephone value runs on across single
// blanks between groups of digits ("+86 139 0000 1111", "010-6234 5678") and ends where a
// label begins, at a double blank or at a word that is not digits.
qsizetype valueLength(const QString &after, const QString &software, const QVector<FieldType> &table);

// The number a telephone value dials: the value without its blanks.
QString dialNumber(const QString &value);

struct LineField {
    int type = -1;  // index in the table
    QString before; // the text since the previous value, the label included
    QString label;  // the label as written in the line
    QString value;
};
// Every labelled value of a line in order; tail is the text after the last one.
struct LineFields {
    QList<LineField> fields;
    QString tail;
};
LineFields fieldsInLine(const QString &line, const QVector<FieldType> &table);

} // namespace content
