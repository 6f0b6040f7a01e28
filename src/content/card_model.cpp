/*
 * Lays out a card for drawing without widgets. Each visible line is cut to fit by its
 * code-page-936 byte count, then scanLine splits it into plain runs and underlined field values
 * with hit areas. The status line and title shrink to fit the measured widths, and scrollSetupFor
 * sizes the scroll bar from the line and row counts.
 */
#include "content/card_model.h"

#include "content/field_scan.h"

#include "platform/cp936.h"

namespace content
{

QStringList splitContent(const QString &content)
{
    return content.split(QStringLiteral("\r\n"));
}

QString joinContent(const CardLines &lines)
{
    return lines.mid(1).join(QStringLiteral("\r\n"));
}

qint64 contentBytes(const CardLines &lines)
{
    qint64 sum = 0;
    // Each line counts its bytes plus 2 for CR LF, and the last separator is taken off: lines "ab"
    // and "中" give 2+2 + 2+2 - 2 = 6.
    for (int j = 1; j < lines.size(); ++j)
        sum += cp936::byteLength(lines[j]) + 2;
    return sum > 0 ? sum - 2 : sum;
}

QString statusText(const CardLines &lines)
{
    return QStringLiteral("长度:") + QString::number(contentBytes(lines)) + QStringLiteral("字节,修改时间:") +
           (lines.isEmpty() ? QString() : lines[0]);
}

StatusPlacement placeStatus(const CardLines &lines, int left, int right, const TextWidth &width)
{
    const QString date = lines.isEmpty() ? QString() : lines[0];
    const QString forms[] = {statusText(lines),
                             QString::number(contentBytes(lines)) + QStringLiteral("字节,") + date, date};
    // Forms are tried longest first: with left 0, right 100 and widths 120, 80 and 40, the second
    // form is drawn at x 20.
    for (const QString &text : forms) {
        const int w = width(text);
        if (right - w >= left)
            return {text, right - w};
    }
    return {QString(), right};
}

QString cutToBytes(const QString &text, int n)
{
    // Walks the text itself, so that characters the code page lacks stay as they are and
    // positions in the cut text are positions in the whole line.
    qsizetype i = 0;
    int used = 0;
    while (i < text.size()) {
        const qsizetype step = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // ASCII costs one byte without asking the code page, and a surrogate pair is measured as
        // one character. With n 3, "a中b" keeps "a中" (1 + 2 bytes) and gives "a中...".
        const int bytes = text[i].unicode() < 0x80 ? 1 : cp936::byteLength(text.mid(i, step));
        if (used + bytes > n)
            break;
        used += bytes;
        i += step;
    }
    return text.left(i) + QStringLiteral("...");
}

QString upperSameLength(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = c.toUpper();
    return out;
}

LineLayout scanLine(const QString &fullLine, const QString &shown, const QVector<FieldType> &table, int x, int y,
                    qint32 contentColour, const TextWidth &width)
{
    LineLayout out;
    QString rest = shown;
    QString full = fullLine;
    for (;;) {
        qsizetype best = -1;
        const int which = findLabel(labelKey(rest), table, 0, &best);
        if (which < 0) {
            if (!rest.isEmpty())
                out.pieces.push_back({x, rest, contentColour, false});
            return out;
        }
        const FieldType &ft = table[which];
        const qsizetype end = best + ft.名称.size();
        const QString head = rest.left(end);
        rest = rest.mid(end);
        // full is cut by the same amounts as rest, so a hit area carries the whole value even when
        // the shown line ends partway through it.
        full = full.mid(end);
        const QString value = rest.left(valueLength(rest, ft.软件, table));
        const QString fullValue = full.left(valueLength(full, ft.软件, table));
        rest = rest.mid(value.size());
        full = full.mid(fullValue.size());
        if (!head.isEmpty())
            out.pieces.push_back({x, head, contentColour, false});
        const int x2 = x + width(head);
        out.pieces.push_back({x2, value, ft.色彩, true});
        out.areas.push_back({x2, y, ft.软件, fullValue, value, ft.色彩, ft.提示色});
        x = x2 + width(value);
        if (rest.isEmpty())
            return out;
    }
}

QString shownTitle(const QString &title, int g, int charA, const TextWidth &width)
{
    if (width(title) <= g)
        return title;
    // N is how many bytes fit at the width of "A": with g 200 and charA 8, the title is cut to 25
    // bytes plus "...".
    const int n = charA > 0 ? g / charA : 0;
    return cutToBytes(title, n);
}

BodyLayout layoutBody(const CardLines &lines, int value, const AreaGeometry &geo, bool scrollShown,
                      const QVector<FieldType> &table, qint32 contentColour, int charA, const TextWidth &width)
{
    BodyLayout body;
    const int g = geo.g();
    int n = charA > 0 ? g / charA : 0;
    // Without the scroll bar, two more bytes fit on each line.
    if (!scrollShown)
        n += 2;
    const int last = static_cast<int>(lines.size()) - 1;
    const int R = geo.R();
    // Rows start at the scroll value, which is at least 1 so the date in element 0 is never drawn,
    // and stop after R rows or at the last line.
    const int v = value < 1 ? 1 : value;
    for (int j = v; j <= last && j <= v + R - 1; ++j) {
        const int y = geo.rowTop(j - v);
        const QString &full = lines[j];
        const QString shown = width(full) > g ? cutToBytes(full, n) : full;
        LineLayout row = scanLine(full, shown, table, 12, y, contentColour, width);
        body.hitAreas += row.areas;
        body.rowTops.push_back(y);
        body.rows.push_back(std::move(row));
    }
    return body;
}

ScrollSetup scrollSetupFor(int n, int R)
{
    ScrollSetup s;
    // The bar shows when n exceeds R - 2: with n 10 and R 8 it shows, with a max of 7 and a page
    // of 8.
    s.visible = R - 2 < n;
    s.max = n - 3;
    s.largeChange = R;
    return s;
}

} // namespace content
