/*
 * Lays cards out on printed pages. wrapPieces breaks coloured pieces into rows that fit a width
 * under a caller's measuring function. layoutPrint turns each card into blocks of title rows, a
 * date row and wrapped body rows from scanLine, then places them down the pages with a running y.
 * A card's head is moved to a new page when it would not fit. Footers are added in a second pass,
 * once the page count is known.
 */
#include "content/print_layout.h"

#include <algorithm>

namespace content
{

QString pageFooter(int page, int pages)
{
    return QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages);
}

QVector<QVector<LinePiece>> wrapPieces(const QVector<LinePiece> &pieces, int width, const TextWidth &measure)
{
    // Rows start with one empty row, so empty pieces give a single empty row rather than none.
    QVector<QVector<LinePiece>> rows(1);
    int x = 0;
    for (const LinePiece &piece : pieces) {
        QString rest = piece.text;
        while (!rest.isEmpty()) {
            // The longest head of rest that fits after x; at least one character on an empty row.
            // Widths grow with the length: a binary search keeps long lines cheap.
            qsizetype n = 0;
            // This search assumes the measured width never drops as the head grows. With width
            // 100, x 40, and each character 10 wide, it finds n = 6.
            for (qsizetype lo = 1, hi = rest.size(); lo <= hi;) {
                const qsizetype mid = (lo + hi) / 2;
                if (x + measure(rest.left(mid)) <= width) {
                    n = mid;
                    lo = mid + 1;
                } else {
                    hi = mid - 1;
                }
            }
            // Never split a surrogate pair.
            if (n > 0 && n < rest.size() && rest.at(n - 1).isHighSurrogate())
                --n;
            // On an empty row at least one character, or a whole surrogate pair, is taken even if
            // it is too wide, so the loop always moves on.
            if (n == 0 && x == 0)
                n = rest.at(0).isHighSurrogate() && rest.size() > 1 ? 2 : 1;
            // Nothing fits after x: the piece continues on a new row and the search is repeated
            // from 0.
            if (n == 0) {
                rows.push_back({});
                x = 0;
                continue;
            }
            const QString head = rest.left(n);
            rows.back().push_back({x, head, piece.colour, piece.value});
            x += measure(head);
            rest = rest.mid(n);
            // After the last chunk of a piece the row stays open, so the next piece continues on
            // the same row at x.
            if (!rest.isEmpty()) {
                rows.push_back({});
                x = 0;
            }
        }
    }
    return rows;
}

namespace
{

struct Block {
    PrintRow::Kind kind;
    int height;
    QVector<LinePiece> pieces;
};

} // namespace

QVector<PrintPage> layoutPrint(const QVector<PrintCard> &cards, const QVector<FieldType> &table, qint32 textColour,
                               const PrintMetrics &m)
{
    QVector<PrintPage> pages;
    if (cards.isEmpty())
        return pages;
    // The bottom leaves at least room for a title, a date and one line, even on pages shorter than
    // the footer.
    const int bottom = std::max(m.height - m.footerHeight, m.titleHeight + m.dateHeight + m.lineHeight);
    pages.push_back({});
    int y = 0;
    auto place = [&](const Block &b) {
        // The y > 0 test places a block taller than the page on an empty page instead of opening
        // empty pages without end.
        if (y > 0 && y + b.height > bottom) {
            pages.push_back({});
            y = 0;
        }
        pages.back().rows.push_back({b.kind, y, b.pieces});
        y += b.height;
    };
    for (const PrintCard &card : cards) {
        QVector<Block> blocks;
        for (const auto &row : wrapPieces({{0, card.title, textColour, false}}, m.width, m.titleWidth))
            blocks.push_back({PrintRow::Title, m.titleHeight, row});
        blocks.push_back({PrintRow::Date, m.dateHeight, {{0, kPrintDatePrefix + card.date, textColour, false}}});
        // head counts the title rows and the date row.
        const int head = int(blocks.size());
        for (const QString &line : splitContent(card.content)) {
            const LineLayout laid = scanLine(line, line, table, 0, 0, textColour, m.bodyWidth);
            for (const auto &row : wrapPieces(laid.pieces, m.width, m.bodyWidth))
                blocks.push_back({PrintRow::Body, m.lineHeight, row});
        }
        // The title, the date and the first line stay together.
        int keep = 0;
        // The title rows, the date and the first body row are summed, or fewer blocks when the
        // card has no body.
        for (int i = 0; i < std::min<int>(head + 1, int(blocks.size())); ++i)
            keep += blocks[i].height;
        if (y > 0 && y + keep > bottom) {
            pages.push_back({});
            y = 0;
        }
        for (const Block &b : blocks)
            place(b);
        y += m.cardGap;
    }
    const int total = int(pages.size());
    for (int i = 0; i < total; ++i)
        pages[i].rows.push_back(
            {PrintRow::Footer, m.height - m.footerHeight, {{0, pageFooter(i + 1, total), textColour, false}}});
    return pages;
}

} // namespace content
