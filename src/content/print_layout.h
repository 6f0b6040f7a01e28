#pragma once
// Cards laid out on printed pages: the title, the modification date and the lines, with the
// field values in their types' colours as the content area recognises them. Long lines wrap;
// a card whose title would end a page starts on the next one. No widgets: the printer side
// measures with its fonts and paints what this computes.

#include "content/card_model.h"

#include <QString>
#include <QVector>

namespace content
{

struct PrintCard {
    QString title;
    QString content; // lines separated by CR LF, as stored
    QString date;    // the modification time as text
};

struct PrintRow {
    enum Kind { Title, Date, Body, Footer };
    Kind kind = Body;
    int y = 0; // top of the row in page units
    QVector<LinePiece> pieces;
};

struct PrintPage {
    QVector<PrintRow> rows;
};

// Page units are whatever the widths are measured in (printer pixels).
struct PrintMetrics {
    int width = 0;  // printable width
    int height = 0; // printable height
    int titleHeight = 0;
    int dateHeight = 0;
    int lineHeight = 0;
    int footerHeight = 0; // the page number at the foot
    int cardGap = 0;      // space after a card
    TextWidth titleWidth;
    TextWidth bodyWidth;
};

inline const QString kPrintDatePrefix = QStringLiteral("修改时间：");
// "第 n 页，共 m 页"
QString pageFooter(int page, int pages);

// Splits laid-out pieces into rows no wider than width, keeping every character and colour;
// a row holds at least one character, so a narrow page still moves on.
QVector<QVector<LinePiece>> wrapPieces(const QVector<LinePiece> &pieces, int width, const TextWidth &measure);

// The pages for the cards, in order; at least one page when there is a card.
QVector<PrintPage> layoutPrint(const QVector<PrintCard> &cards, const QVector<FieldType> &table, qint32 textColour,
                               const PrintMetrics &m);

} // namespace content
