// Cards on printed pages: wrapping, page breaks, titles kept with their first line, field
// values in their colours and the page numbers.

#include "content/print_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace content;

namespace
{

// One unit a character: page widths are counted in characters.
int charWidth(const QString &s)
{
    // Widths are UTF-16 units, so a surrogate pair counts as two.
    return int(s.size());
}

PrintMetrics metrics(int width, int height)
{
    PrintMetrics m;
    m.width = width;
    m.height = height;
    m.titleHeight = 3;
    m.dateHeight = 2;
    m.lineHeight = 1;
    m.footerHeight = 1;
    m.cardGap = 1;
    m.titleWidth = charWidth;
    m.bodyWidth = charWidth;
    return m;
}

QString lines(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("行%1").arg(i);
    return out.join(QStringLiteral("\r\n"));
}

QString rowText(const PrintRow &r)
{
    QString t;
    for (const LinePiece &p : r.pieces)
        t += p.text;
    return t;
}

QStringList pageTexts(const PrintPage &p, PrintRow::Kind kind)
{
    QStringList out;
    for (const PrintRow &r : p.rows)
        if (r.kind == kind)
            out << rowText(r);
    return out;
}

} // namespace

TEST(PrintLayout, WrapKeepsEveryCharacterAndColourWithinTheWidth)
{
    struct Case {
        const char *name;
        QVector<LinePiece> pieces;
        int width;
        QStringList rows;
    };
    // Across pieces: "电话:" is 3 units, so "12" fills row one to 5 and the value starts at x 3. The
    // emoji case at width 2: "a" takes 1, the pair needs 2 and cannot be split, so it gets its own
    // row, then "b".
    const Case cases[] = {
        {"fits", {{0, QStringLiteral("abc"), 1, false}}, 5, {QStringLiteral("abc")}},
        {"exact", {{0, QStringLiteral("abcde"), 1, false}}, 5, {QStringLiteral("abcde")}},
        {"splits",
         {{0, QStringLiteral("abcdefghijk"), 1, false}},
         5,
         {QStringLiteral("abcde"), QStringLiteral("fghij"), QStringLiteral("k")}},
        {"across pieces",
         {{0, QStringLiteral("电话:"), 1, false}, {3, QStringLiteral("1234567"), 2, true}},
         5,
         {QStringLiteral("电话:12"), QStringLiteral("34567")}},
        {"narrower than a character",
         {{0, QStringLiteral("ab"), 1, false}},
         0,
         {QStringLiteral("a"), QStringLiteral("b")}},
        {"surrogate pair kept whole",
         {{0, QStringLiteral("a😀b"), 1, false}},
         2,
         {QStringLiteral("a"), QStringLiteral("😀"), QStringLiteral("b")}},
        {"empty line is one empty row", {}, 5, {QString()}},
    };
    for (const Case &c : cases) {
        const auto rows = wrapPieces(c.pieces, c.width, charWidth);
        QStringList texts;
        for (const auto &row : rows) {
            QString t;
            int x = 0;
            for (const LinePiece &p : row) {
                // Each piece starts where the previous one on its row ended, measured with the
                // same width function.
                EXPECT_EQ(p.x, x) << c.name;
                x += charWidth(p.text);
                t += p.text;
            }
            // Width 0 is treated as 1, so each character still gets a row.
            EXPECT_LE(x, std::max(c.width, 1)) << c.name; // a too-narrow page still takes one character
            texts << t;
        }
        EXPECT_EQ(texts, c.rows) << c.name;
    }
    // The value keeps its colour and mark on both rows.
    const auto rows =
        wrapPieces({{0, QStringLiteral("电话:"), 1, false}, {3, QStringLiteral("1234567"), 2, true}}, 5, charWidth);
    ASSERT_EQ(rows.size(), 2);
    // The split value's last piece on row one and first piece on row two both keep colour 2 and
    // the value mark.
    EXPECT_EQ(rows[0].back().colour, 2);
    EXPECT_TRUE(rows[0].back().value);
    EXPECT_EQ(rows[1].front().colour, 2);
    EXPECT_TRUE(rows[1].front().value);
}

TEST(PrintLayout, PagesBreakWhereTheLinesNoLongerFit)
{
    // A page of 20 units: 1 footer; a card takes 3 + 2 for its head, then one per line.
    struct Case {
        const char *name;
        QVector<int> cardLines;
        int pages;
    };
    // Of 20 units the footer takes 1, leaving 19: a head of 5 plus 14 lines fills it, and 15 lines
    // spill over. Two short cards take 7 each plus the gap (8 + 8 = 16), and the third head of 5
    // no longer fits.
    const Case cases[] = {
        {"one short card", {3}, 1}, {"fills the page exactly", {14}, 1}, {"one line over", {15}, 2},
        {"long card", {60}, 4},     {"three short cards", {2, 2, 2}, 2}, // 8 + 8 fit, the third's head does not
    };
    for (const Case &c : cases) {
        QVector<PrintCard> cards;
        for (int i = 0; i < c.cardLines.size(); ++i)
            cards.push_back({QStringLiteral("卡%1").arg(i), lines(c.cardLines[i]), QStringLiteral("2024-1-2")});
        const QVector<PrintPage> pages = layoutPrint(cards, {}, 0, metrics(40, 20));
        EXPECT_EQ(pages.size(), c.pages) << c.name;
        int body = 0;
        for (const PrintPage &p : pages) {
            for (const PrintRow &r : p.rows) {
                EXPECT_GE(r.y, 0) << c.name;
                if (r.kind != PrintRow::Footer) {
                    // Every non-footer row must end at or above unit 19, the footer's line, using
                    // the row's own height.
                    EXPECT_LE(r.y + (r.kind == PrintRow::Title ? 3 : r.kind == PrintRow::Date ? 2 : 1), 19) << c.name;
                }
                body += r.kind == PrintRow::Body;
            }
        }
        int want = 0;
        for (int n : c.cardLines)
            want += n;
        // Summing body rows over all pages checks that a break neither drops nor repeats a line.
        EXPECT_EQ(body, want) << c.name << ": every line printed once";
    }
}

// After the first card, 19 - (5 + 10 + 1) = 3 units remain: the title alone would fit, but it
// moves to page two with its date and first line.
TEST(PrintLayout, ATitleNeverEndsAPageWithoutItsFirstLine)
{
    // The first card leaves 3 units: room for the second card's title but not its date and line.
    const QVector<PrintPage> pages = layoutPrint(
        {{QStringLiteral("甲"), lines(10), QStringLiteral("d")}, {QStringLiteral("乙"), lines(2), QStringLiteral("d")}},
        {}, 0, metrics(40, 20));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pageTexts(pages[0], PrintRow::Title), QStringList{QStringLiteral("甲")});
    EXPECT_EQ(pageTexts(pages[1], PrintRow::Title), QStringList{QStringLiteral("乙")});
    // The date row carries kPrintDatePrefix before the card's date.
    EXPECT_EQ(pageTexts(pages[1], PrintRow::Date), QStringList{kPrintDatePrefix + QStringLiteral("d")});
    EXPECT_EQ(pageTexts(pages[1], PrintRow::Body), (QStringList{QStringLiteral("行1"), QStringLiteral("行2")}));
    // pageFooter(1, 2) must match the same wording spelled out for page two.
    EXPECT_EQ(pageTexts(pages[0], PrintRow::Footer), QStringList{pageFooter(1, 2)});
    EXPECT_EQ(pageTexts(pages[1], PrintRow::Footer), QStringList{QStringLiteral("第 2 页，共 2 页")});
}

TEST(PrintLayout, FieldValuesTakeTheirTypesColours)
{
    const QVector<FieldType> table = {
        {QStringLiteral("电话"), QStringLiteral("电话"), 0x0000FF, 0, QStringLiteral("电话")},
        {QStringLiteral("QQ"), QStringLiteral("ＱＱ"), 0x00FF00, 0, QStringLiteral("qq")}};
    // The row types supply per-value colours, and 0x111111 colours all other text; "qq:" matches
    // the row whose last field is "qq".
    const QVector<PrintPage> pages =
        layoutPrint({{QStringLiteral("名片"), QStringLiteral("张三 电话:123 qq:456\r\n无字段"), QStringLiteral("d")}},
                    table, 0x111111, metrics(80, 40));
    ASSERT_EQ(pages.size(), 1);
    QVector<PrintRow> body;
    for (const PrintRow &r : pages[0].rows)
        if (r.kind == PrintRow::Body)
            body << r;
    ASSERT_EQ(body.size(), 2);
    QStringList values;
    QVector<qint32> colours;
    for (const LinePiece &p : body[0].pieces) {
        if (p.value) {
            values << p.text;
            colours << p.colour;
        } else {
            // Text outside values takes the base colour passed to layoutPrint.
            EXPECT_EQ(p.colour, 0x111111);
        }
    }
    EXPECT_EQ(rowText(body[0]), QStringLiteral("张三 电话:123 qq:456"));
    EXPECT_EQ(colours, (QVector<qint32>{0x0000FF, 0x00FF00}));
    EXPECT_EQ(values.size(), 2);
    // A line with no field stays one unmarked piece.
    ASSERT_EQ(body[1].pieces.size(), 1);
    EXPECT_FALSE(body[1].pieces[0].value);
}

TEST(PrintLayout, NoCardsNoPages)
{
    // No cards give no pages at all, not a page holding only a footer.
    EXPECT_TRUE(layoutPrint({}, {}, 0, metrics(40, 20)).isEmpty());
}
