/*
 * Measures with the print fonts on the target device, hands those metrics to content::layoutPrint,
 * and paints the resulting pages row by row. printCards sends every page to the printer, starting
 * a new page before each page after the first. renderPrintPage lays out for an image with a margin
 * of a twelfth of its width and paints one page. Layout and painting both call printFonts, so
 * measuring and drawing use the same fonts.
 */
#include "mainwin/card_printer.h"

#include "controls/fonts.h"
#include "controls/graphics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <cmath>

using content::PrintRow;

namespace
{

// Black on paper: the screen's title and text colours are chosen against the skin.
constexpr qint32 kPaperText = 0;

int rowHeight(const QFont &font, QPaintDevice &device, double spacing)
{
    return int(std::ceil(QFontMetricsF(font, &device).height() * spacing));
}

// Body rows, and any value outside the listed kinds, get the body font.
const QFont &fontFor(const PrintFonts &f, PrintRow::Kind kind)
{
    switch (kind) {
    case PrintRow::Title:
        return f.title;
    case PrintRow::Date:
        return f.date;
    case PrintRow::Footer:
        return f.footer;
    case PrintRow::Body:
        break;
    }
    return f.body;
}

} // namespace

PrintFonts printFonts()
{
    return {qjb::黑体(16), qjb::宋体(9), qjb::宋体(11), qjb::宋体(9)};
}

QVector<content::PrintPage> layoutOn(QPaintDevice &device, int width, int height,
                                     const QVector<content::PrintCard> &cards, const QVector<content::FieldType> &table)
{
    const PrintFonts f = printFonts();
    // Each call returns a width function bound to one font's metrics on this device, with each
    // advance rounded up to whole pixels.
    auto measure = [&device](const QFont &font) {
        return
            [fm = QFontMetricsF(font, &device)](const QString &s) { return int(std::ceil(fm.horizontalAdvance(s))); };
    };
    content::PrintMetrics m;
    m.width = width;
    m.height = height;
    m.titleHeight = rowHeight(f.title, device, 1.4);
    m.dateHeight = rowHeight(f.date, device, 1.6);
    m.lineHeight = rowHeight(f.body, device, 1.3);
    m.footerHeight = rowHeight(f.footer, device, 1.2);
    // Two body lines of space between cards.
    m.cardGap = m.lineHeight * 2;
    m.titleWidth = measure(f.title);
    m.bodyWidth = measure(f.body);
    return content::layoutPrint(cards, table, kPaperText, m);
}

void paintPrintPage(QPainter &p, const content::PrintPage &page, int width)
{
    const PrintFonts f = printFonts();
    for (const PrintRow &row : page.rows) {
        p.setFont(fontFor(f, row.kind));
        const QFontMetricsF fm(p.font(), p.device());
        // The footer is centred; every other row starts at the left margin.
        double shift = 0;
        if (row.kind == PrintRow::Footer && !row.pieces.isEmpty())
            shift = (width - fm.horizontalAdvance(row.pieces.front().text)) / 2;
        for (const content::LinePiece &piece : row.pieces) {
            p.setPen(qjb::toQColor(piece.colour));
            p.drawText(QPointF(piece.x + shift, row.y + fm.ascent()), piece.text);
        }
        if (row.kind == PrintRow::Title) {
            // A rule under the title separates the cards.
            const double y = row.y + fm.height() + fm.descent() / 2;
            p.setPen(QPen(Qt::gray, std::max(1.0, fm.height() / 40)));
            p.drawLine(QPointF(0, y), QPointF(width, y));
        }
    }
}

int printCards(QPrinter &printer, const QVector<content::PrintCard> &cards, const QVector<content::FieldType> &table)
{
    QPainter p;
    // A printer that cannot start returns 0 pages, and nothing is laid out.
    if (!p.begin(&printer))
        return 0;
    const int width = printer.width();
    const QVector<content::PrintPage> pages = layoutOn(printer, width, printer.height(), cards, table);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            printer.newPage();
        paintPrintPage(p, pages[i], width);
    }
    p.end();
    return int(pages.size());
}

QImage renderPrintPage(const QVector<content::PrintCard> &cards, const QVector<content::FieldType> &table, QSize size,
                       int index)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A margin as a printer's printable area has one.
    const int margin = size.width() / 12;
    const int width = size.width() - 2 * margin;
    const QVector<content::PrintPage> pages = layoutOn(image, width, size.height() - 2 * margin, cards, table);
    // An index outside the laid-out pages returns the blank white image.
    if (index < 0 || index >= pages.size())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(margin, margin);
    paintPrintPage(p, pages[index], width);
    return image;
}
