// The card model without a window: label scan, sizes, cutting, scroll rules, line operations
// and the skin pieces.

#include "content/card_model.h"
#include "content/line_ops.h"
#include "content/skin.h"
#include "store/template_db.h"

#include <QRegion>

#include <gtest/gtest.h>

using namespace content;

namespace
{

// Six pixels a byte of the code page: tests need no fonts.
int fakeWidth(const QString &s)
{
    int w = 0;
    // Characters below 0x80 count 6 pixels and all others 12, as two bytes: "电话:" is 12 + 12 + 6 =
    // 30.
    for (QChar c : s)
        w += c.unicode() < 0x80 ? 6 : 12;
    return w;
}

QVector<FieldType> defaultTable()
{
    QVector<FieldType> out;
    // Each entry's first member is the label made upper case by upperSameLength and its last the
    // label as stored; the "lower case" case expects lower-case labels in the text to match.
    for (const store::DefaultFieldType &d : store::defaultFieldTypes(QStringLiteral("网页")))
        out.push_back({upperSameLength(d.label), d.software, d.colour, d.hintColour, d.label});
    return out;
}

struct Area {
    QString shown, full, software;
};

struct ScanCase {
    const char *name;
    QString line;
    QString shown; // empty: the line itself
    // true scans against an empty table instead of the default one.
    bool emptyTable;
    std::vector<Area> areas;
};

class LabelScan : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(LabelScan, FindsTheValues)
{
    const ScanCase &c = GetParam();
    const QVector<FieldType> table = c.emptyTable ? QVector<FieldType>{} : defaultTable();
    const QString shown = c.shown.isEmpty() ? c.line : c.shown;
    // The scan starts at x 12 on a row at y 93; every area must report that y.
    const LineLayout got = scanLine(c.line, shown, table, 12, 93, 0x123456, fakeWidth);
    ASSERT_EQ(got.areas.size(), qsizetype(c.areas.size())) << c.name;
    for (size_t i = 0; i < c.areas.size(); ++i) {
        EXPECT_EQ(got.areas[i].ShownValue, c.areas[i].shown) << c.name << " area " << i;
        EXPECT_EQ(got.areas[i].FullValue, c.areas[i].full) << c.name << " area " << i;
        EXPECT_EQ(got.areas[i].Software, c.areas[i].software) << c.name << " area " << i;
        EXPECT_EQ(got.areas[i].Y, 93);
    }
    // The pieces put together give back the drawn text, each one where the previous ended.
    QString joined;
    // Pieces are checked from the same start x 12 passed to scanLine, each one advancing by its
    // fakeWidth.
    int x = 12;
    for (const LinePiece &p : got.pieces) {
        EXPECT_EQ(p.x, x) << c.name;
        joined += p.text;
        x += fakeWidth(p.text);
    }
    EXPECT_EQ(joined, shown) << c.name;
}

// kWeb is also the argument defaultTable passes to store::defaultFieldTypes.
const QString kWeb = QStringLiteral("网页"), kPhone = QStringLiteral("电话"), kMail = QStringLiteral("邮件");

// In the cut-line case the scan gets the full line and the shown line separately: ShownValue is
// taken from the shown text, "12345...", while FullValue keeps all ten digits. The last case shows
// tab, CR and NUL staying inside a value, which ends at the blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelScan,
    ::testing::Values(
        ScanCase{"two areas",
                 QStringLiteral("电话:123 手机:456"),
                 {},
                 false,
                 {{QStringLiteral("123"), QStringLiteral("123"), kPhone},
                  {QStringLiteral("456"), QStringLiteral("456"), kPhone}}},
        ScanCase{"earliest label wins",
                 QStringLiteral("网址:http://www.a.com/X"),
                 {},
                 false,
                 {{QStringLiteral("http://www.a.com/X"), QStringLiteral("http://www.a.com/X"), kWeb}}},
        ScanCase{"E-mail before Mail",
                 QStringLiteral("E-mail:a@b.cn"),
                 {},
                 false,
                 {{QStringLiteral("a@b.cn"), QStringLiteral("a@b.cn"), kMail}}},
        ScanCase{"table order on a tie",
                 QStringLiteral("http://www.a.com"),
                 {},
                 false,
                 {{QStringLiteral("www.a.com"), QStringLiteral("www.a.com"), kWeb}}},
        ScanCase{"label at the end", QStringLiteral("公司电话:"), {}, false, {{QString(), QString(), kPhone}}},
        ScanCase{"lower case",
                 QStringLiteral("qq:123 mail:x@y"),
                 {},
                 false,
                 {{QStringLiteral("123"), QStringLiteral("123"), QStringLiteral("ＱＱ")},
                  {QStringLiteral("x@y"), QStringLiteral("x@y"), kMail}}},
        ScanCase{"empty table", QStringLiteral("电话:123"), {}, true, {}},
        ScanCase{"no label", QStringLiteral("just text"), {}, false, {}},
        ScanCase{"cut line",
                 QStringLiteral("电话:1234567890"),
                 QStringLiteral("电话:12345..."),
                 false,
                 {{QStringLiteral("12345..."), QStringLiteral("1234567890"), kPhone}}},
        ScanCase{"tabs NUL and CR stay in the value",
                 QStringLiteral("电话:1\t2\r3") + QChar(0) + QStringLiteral("4 x"),
                 {},
                 false,
                 {{QStringLiteral("1\t2\r3") + QChar(0) + u'4', QStringLiteral("1\t2\r3") + QChar(0) + u'4', kPhone}}}),
    [](const ::testing::TestParamInfo<ScanCase> &i) {
        // gtest takes only letters, digits and underscores in a parameter name, so every other
        // character becomes '_', e.g. "E-mail before Mail" gives "E_mail_before_Mail".
        std::string s = i.param.name;
        for (char &ch : s)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(LabelScanGeometry, ValuesStartAfterTheirLabels)
{
    const LineLayout got = scanLine(QStringLiteral("电话:123 手机:456"), QStringLiteral("电话:123 手机:456"),
                                    defaultTable(), 12, 113, 0, fakeWidth);
    ASSERT_EQ(got.areas.size(), 2);
    // 12 start + "电话" 24 + ":" 6 = 42: a value begins right after its label's colon.
    EXPECT_EQ(got.areas[0].X, 12 + 2 * 12 + 6);
    // 42 + "123" 18 + blank 6 + "手机" 24 + ":" 6 = 96.
    EXPECT_EQ(got.areas[1].X, got.areas[0].X + 3 * 6 + 6 + 2 * 12 + 6);
    // Colour and HintColour come from the table entry whose label matched, so the two labels give
    // different colours.
    EXPECT_EQ(got.areas[0].Colour, store::RGB(0, 143, 158));
    EXPECT_EQ(got.areas[0].HintColour, store::RGB(255, 0, 255));
    EXPECT_EQ(got.areas[1].Colour, store::RGB(176, 118, 0));
}

TEST(LabelScanGeometry, EmptyLabelInTheTableDoesNotHang)
{
    QVector<FieldType> table = defaultTable();
    // An empty label matches at every position; the scan must still advance and report only the 电话
    // value.
    table.prepend({QString(), kWeb, 0, 0, QString()});
    const LineLayout got =
        scanLine(QStringLiteral("a 电话:1"), QStringLiteral("a 电话:1"), table, 12, 93, 0, fakeWidth);
    ASSERT_EQ(got.areas.size(), 1);
    EXPECT_EQ(got.areas[0].FullValue, QStringLiteral("1"));
}

TEST(CardText, SplitAndJoinRoundTrip)
{
    for (const QString &content :
         {QStringLiteral("a\r\nb"), QStringLiteral("a\r\n"), QString(), QStringLiteral("a\rb\nc\r\n\r\nd")}) {
        // Index 0 holds a header that joinContent leaves out; the lines after it must rebuild the
        // content exactly, CR, LF and CR LF breaks alike.
        CardLines lines{QStringLiteral("date")};
        lines += splitContent(content);
        // Even empty content splits into one line, so in every case here CardLines holds the
        // header and at least one line.
        EXPECT_GE(lines.size(), 2);
        EXPECT_EQ(joinContent(lines), content);
    }
    // A trailing CR LF leaves an empty last line.
    EXPECT_EQ(splitContent(QStringLiteral("a\r\n")), (QStringList{QStringLiteral("a"), QString()}));
}

TEST(CardText, StatusLineCountsCodePageBytes)
{
    struct Case {
        QStringList lines;
        qint64 bytes;
    };
    // Bytes count the lines after the header, plus 2 for each break between them: {"ab", "中"} is 2
    // + 2 + 2 = 6, and {"a", "", "b"} is 1 + 0 + 1 + 2 × 2 = 6.
    const Case cases[] = {
        {{QString()}, 0},
        {{QStringLiteral("ab"), QStringLiteral("中")}, 6},
        {{QStringLiteral("a"), QString(), QStringLiteral("b")}, 6},
        {{QStringLiteral("中文"), QStringLiteral("地址：")}, 4 + 2 + 6},
        {{QString::fromUtf8("é\xF0\x9F\x98\x80")}, 3}, // outside the code page: "?" each
    };
    for (const Case &c : cases) {
        CardLines lines{QStringLiteral("2026/1/2 3:04:05")};
        lines += c.lines;
        EXPECT_EQ(contentBytes(lines), c.bytes) << c.lines.join(u'|').toStdString();
    }
    // The byte count of the lines after the header goes before 字节, and the header itself after
    // 修改时间:.
    EXPECT_EQ(statusText({QStringLiteral("2026/1/2 3:04:05"), QStringLiteral("ab"), QStringLiteral("中")}),
              QStringLiteral("长度:6字节,修改时间:2026/1/2 3:04:05"));
}

// Right-aligned at its end; where the whole line has no room, a shorter form, never a line that
// starts left of the card (6 pixels a character here).
TEST(CardText, StatusLineTakesTheLongestFormThatFits)
{
    // Width here is 6 pixels a character, and the card's left edge passed to placeStatus is 5.
    const CardLines lines{QStringLiteral("2026/1/2 3:04:05"), QStringLiteral("ab"), QStringLiteral("中")};
    const TextWidth width = [](const QString &s) { return 6 * int(s.size()); };
    const QString whole = statusText(lines);
    const struct {
        int right;
        QString text;
    } cases[] = {
        {400, whole},
        {5 + 6 * int(whole.size()), whole},
        {4 + 6 * int(whole.size()), QStringLiteral("6字节,2026/1/2 3:04:05")},
        {5 + 6 * 16, QStringLiteral("2026/1/2 3:04:05")},
        {4 + 6 * 16, QString()},
    };
    // 5 + 6 × length fits the whole text exactly; one pixel less drops to the count-and-header
    // form; 5 + 6 × 16 fits only the 16-character header; one pixel less leaves an empty text
    // placed at right.
    for (const auto &c : cases) {
        const StatusPlacement p = placeStatus(lines, 5, c.right, width);
        EXPECT_EQ(p.text, c.text) << c.right;
        // The text ends at right in every case, so an empty text puts x at right.
        EXPECT_EQ(p.x + width(p.text), c.right) << c.right;
        EXPECT_GE(p.x, 5) << c.right;
    }
}

TEST(CardText, CutsToWholeCharacters)
{
    // Whole characters are kept while they fit in n bytes: with 3, "中" uses 2 and "文" would make
    // 4, so only "中" stays before "...".
    EXPECT_EQ(cutToBytes(QStringLiteral("中文abc"), 3), QStringLiteral("中..."));
    EXPECT_EQ(cutToBytes(QStringLiteral("中文abc"), 4), QStringLiteral("中文..."));
    EXPECT_EQ(cutToBytes(QStringLiteral("中文abc"), 5), QStringLiteral("中文a..."));
    EXPECT_EQ(cutToBytes(QStringLiteral("abc"), 0), QStringLiteral("..."));
    // A character outside the code page is kept, not turned into "?".
    EXPECT_EQ(cutToBytes(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                           "bc"),
                         2),
              QString::fromUtf8("a\xF0\x9F\x98\x80..."));
}

TEST(CardText, TitleIsCutOnlyWhenTooWide)
{
    // A title within the width comes back unchanged; the long one gets 5 bytes, which hold 很长 (4)
    // but not 很长的 (6).
    EXPECT_EQ(shownTitle(QStringLiteral("短"), 100, 6, fakeWidth), QStringLiteral("短"));
    // g = 30, "A" 6 wide: 5 bytes.
    EXPECT_EQ(shownTitle(QStringLiteral("很长的名字"), 30, 6, fakeWidth), QStringLiteral("很长..."));
}

TEST(Body, DrawsTheVisibleRowsAndCutsWideLines)
{
    CardLines lines{QStringLiteral("d")};
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("电话:%1").arg(i);
    lines[5] = QStringLiteral("电话:") + QString(200, u'9');
    const AreaGeometry geo{400, 303}; // R = 10, g = 195
    ASSERT_EQ(geo.R(), 10);
    const BodyLayout body = layoutBody(lines, 3, geo, true, defaultTable(), 0, 6, fakeWidth);
    ASSERT_EQ(body.rows.size(), 10);
    // Row tops step by 20 from 93, so the tenth row is at 93 + 9 × 20.
    EXPECT_EQ(body.rowTops.front(), 93);
    EXPECT_EQ(body.rowTops.back(), 93 + 180);
    ASSERT_EQ(body.hitAreas.size(), 10);
    EXPECT_EQ(body.hitAreas[0].FullValue, QStringLiteral("3"));
    // Line 5: N = 195 / 6 = 32 bytes with the scroll bar shown.
    EXPECT_EQ(body.hitAreas[2].ShownValue, QString(27, u'9') + QStringLiteral("..."));
    EXPECT_EQ(body.hitAreas[2].FullValue, QString(200, u'9'));
    // Without the scroll bar two more bytes fit.
    const BodyLayout wide = layoutBody(lines, 3, geo, false, defaultTable(), 0, 6, fakeWidth);
    // With the bar hidden 34 bytes fit, so 29 digits.
    EXPECT_EQ(wide.hitAreas[2].ShownValue, QString(29, u'9') + QStringLiteral("..."));
    // The last screen may hold fewer lines than rows.
    EXPECT_EQ(layoutBody(lines, 27, geo, true, defaultTable(), 0, 6, fakeWidth).rows.size(), 4);
}

TEST(Scroll, SetUpAndMoves)
{
    struct Case {
        int n, R;
        bool visible;
        int max;
    };
    // In every case here max is n − 3 and the bar shows once n + 2 exceeds R: 8 + 2 = 10 still
    // fits 10 rows, 9 + 2 = 11 does not; LargeChange is always R, one screen.
    for (const Case &c : {Case{8, 10, false, 5}, Case{9, 10, true, 6}, Case{30, 14, true, 27}, Case{1, 0, true, -2}}) {
        const ScrollSetup s = scrollSetupFor(c.n, c.R);
        EXPECT_EQ(s.visible, c.visible) << c.n << "/" << c.R;
        EXPECT_EQ(s.max, c.max);
        EXPECT_EQ(s.largeChange, c.R);
    }
    // Down: the value grows once the box reaches the third row from the bottom.
    EXPECT_EQ(valueAfterDown(1, 8, 10), 1);
    EXPECT_EQ(valueAfterDown(1, 9, 10), 2);
    // Up: shrinks when the box comes within two rows of the top, never below 1.
    EXPECT_EQ(valueAfterUp(5, 6), 4);
    EXPECT_EQ(valueAfterUp(5, 7), 5);
    EXPECT_EQ(valueAfterUp(1, 1), 1);
    // The box is put above the view, in a row, or below the rows.
    EXPECT_EQ(boxTopForLine(3, 4, 10), -400);
    EXPECT_EQ(boxTopForLine(4, 4, 10), 91);
    EXPECT_EQ(boxTopForLine(13, 4, 10), 91 + 180);
    EXPECT_EQ(boxTopForLine(14, 4, 10), 20 * 10 + 191);
}

TEST(LineOps, SplitJoinRemoveAppend)
{
    CardLines l{QStringLiteral("d"), QStringLiteral("x"), QStringLiteral("abcdef"), QStringLiteral("z")};
    // The text argument stands for the edit box and replaces the stored line before the cut; caret
    // 3 splits "abcdef" into "abc" and "def".
    splitLine(l, 2, QStringLiteral("abcdef"), 3);
    EXPECT_EQ(l, (CardLines{QStringLiteral("d"), QStringLiteral("x"), QStringLiteral("abc"), QStringLiteral("def"),
                            QStringLiteral("z")}));
    // Joining with the previous line puts a blank between them and returns the caret at the old
    // start of the line, 3 + 1 = 4.
    EXPECT_EQ(joinWithPrevious(l, 3, QStringLiteral("def")), 4);
    EXPECT_EQ(l, (CardLines{QStringLiteral("d"), QStringLiteral("x"), QStringLiteral("abc def"), QStringLiteral("z")}));
    // The text "xy" replaces the stored "x" before the join; joining with the next line adds no
    // blank and returns caret 2, the end of "xy".
    EXPECT_EQ(joinWithNext(l, 1, QStringLiteral("xy")), 2);
    EXPECT_EQ(l, (CardLines{QStringLiteral("d"), QStringLiteral("xyabc def"), QStringLiteral("z")}));
    removeLine(l, 1);
    EXPECT_EQ(l, (CardLines{QStringLiteral("d"), QStringLiteral("z")}));
    // An index past the size adds nothing; index 2, equal to the size, appends one empty line.
    EXPECT_FALSE(appendLineAt(l, 3));
    EXPECT_TRUE(appendLineAt(l, 2));
    EXPECT_EQ(l, (CardLines{QStringLiteral("d"), QStringLiteral("z"), QString()}));
    // A caret past the end splits at the end.
    splitLine(l, 1, QStringLiteral("z"), 9);
    EXPECT_EQ(l[1], QStringLiteral("z"));
    EXPECT_EQ(l[2], QString());
}

TEST(LineOps, QuickNameReplacesTheSelection)
{
    int caret = -1;
    // Arguments are text, selection start, selection length and name; the caret lands after the
    // name, 1 + 7 = 8.
    EXPECT_EQ(insertName(QStringLiteral("abc"), 1, 0, QStringLiteral("E-mail:"), &caret), QStringLiteral("aE-mail:bc"));
    EXPECT_EQ(caret, 8);
    // The selection "bc" is replaced, caret 1 + 3 = 4.
    EXPECT_EQ(insertName(QStringLiteral("abcd"), 1, 2, QStringLiteral("QQ:"), &caret), QStringLiteral("aQQ:d"));
    EXPECT_EQ(caret, 4);
    // A selection beyond an empty text still inserts at 0, caret after the three characters.
    EXPECT_EQ(insertName(QString(), 5, 5, QStringLiteral("电话:"), &caret), QStringLiteral("电话:"));
    EXPECT_EQ(caret, 3);
}

TEST(Skin, PiecesCoverTheAreaFromTheImage)
{
    for (auto [W, H] : {std::pair{600, 400}, std::pair{341, 196}, std::pair{1600, 1000}}) {
        const QVector<SkinPiece> pieces = skinPieces(W, H);
        // Pieces numbered up to 10 must cover the body below y 88, and those numbered up to 2 or
        // from 11 the 88-pixel banner; every source rectangle lies inside the skin image.
        ASSERT_EQ(pieces.size(), 12);
        QRegion body, banner;
        for (const SkinPiece &p : pieces) {
            EXPECT_TRUE(QRect(0, 0, kSkinWidth, kSkinHeight).contains(p.source)) << p.number;
            if (p.number <= 10)
                body += p.destination;
            if (p.number <= 2 || p.number >= 11)
                banner += p.destination;
        }
        // No hole in the body, nor in the banner above it.
        EXPECT_TRUE((QRegion(0, 88, W, H - 88) - body).isEmpty()) << W << "x" << H;
        EXPECT_TRUE((QRegion(0, 0, W, 88) - banner).isEmpty()) << W << "x" << H;
        // For 600 × 400: pieces[1] is (148, 0, 280, 88), pieces[3] is (437, 88, 167, 291) and
        // pieces[11] is (400, 0, 200, 88).
        EXPECT_EQ(pieces[1].destination, QRect(148, 0, W - 320, 88));
        EXPECT_EQ(pieces[3].destination, QRect(W - 163, 88, 167, H - 109));
        EXPECT_EQ(pieces[11].destination, QRect(W - 200, 0, 200, 88));
    }
}

} // namespace
