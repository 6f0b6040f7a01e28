#pragma once
// Puts laid-out cards on a paint device: a printer (paper or PDF) or an image. The layout is
// content::layoutPrint; this only measures with the fonts and paints.

#include "content/print_layout.h"

#include <QFont>
#include <QImage>

class QPaintDevice;
class QPainter;
class QPrinter;

struct PrintFonts {
    QFont title, date, body, footer;
};
PrintFonts printFonts();

// The pages for a printable area of width by height device pixels on this device.
QVector<content::PrintPage> layoutOn(QPaintDevice &device, int width, int height,
                                     const QVector<content::PrintCard> &cards,
                                     const QVector<content::FieldType> &table);
void paintPrintPage(QPainter &p, const content::PrintPage &page, int width);

// Prints the cards; the number of pages printed, 0 when the printer could not be started.
int printCards(QPrinter &printer, const QVector<content::PrintCard> &cards, const QVector<content::FieldType> &table);

// Page `index` as an image of the given size with a white background, for looking at.
QImage renderPrintPage(const QVector<content::PrintCard> &cards, const QVector<content::FieldType> &table, QSize size,
                       int index);
