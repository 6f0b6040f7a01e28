#pragma once
// The open card in memory: its lines, the field types that label values in them, the hit areas
// of the drawn values, and the sizes the status line reports. No widgets: widths come from a
// measuring function the caller passes in.

#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <functional>

namespace content
{

struct FieldType {
    QString 名称; // the label, upper-cased
    QString 软件; // a kind word, a program path or empty
    qint32 色彩 = 0;
    qint32 提示色 = 0;
    QString 原名; // the label as stored, for the quick-name menu
};

struct HitArea {
    int X = 0;
    int Y = 0;
    QString Software;
    QString FullValue;
    QString ShownValue;
    qint32 Colour = 0;
    qint32 HintColour = 0;
};

// Element 0 is the modification time as text; 1..n are the content lines.
using CardLines = QStringList;

// Width in whole pixels of a text in the font being drawn.
using TextWidth = std::function<int(const QString &)>;

// Upper case character by character, so that positions in it are positions in the text
// (a full upper-casing can make "ß" two letters).
QString upperSameLength(const QString &text);

// Lines of stored content: split at every CR LF; a trailing CR LF gives a last empty line.
QStringList splitContent(const QString &content);
// Lines 1..n joined with CR LF between them.
QString joinContent(const CardLines &lines);

// Size of the content as stored, in code-page-936 bytes with CR LF between lines.
qint64 contentBytes(const CardLines &lines);
// "长度:" B "字节,修改时间:" date.
QString statusText(const CardLines &lines);

// The status line as drawn: right-aligned to end at `right`, never left of `left`. When the whole
// line does not fit, a shorter form ("B字节,date", then the date alone) is drawn rather than a
// line cut at its start; a room too narrow for the date shows nothing.
struct StatusPlacement {
    QString text;
    int x = 0;
};
StatusPlacement placeStatus(const CardLines &lines, int left, int right, const TextWidth &width);

// The first n bytes of the text's code-page-936 form (never half a character) and "...".
QString cutToBytes(const QString &text, int n);

// One run of text of a drawn line.
struct LinePiece {
    int x = 0;
    QString text;
    qint32 colour = 0;
    bool value = false; // underlined field value
};

struct LineLayout {
    QVector<LinePiece> pieces;
    QVector<HitArea> areas;
};

// The label scan over one line: full is the whole line, shown the line as drawn (possibly cut).
LineLayout scanLine(const QString &full, const QString &shown, const QVector<FieldType> &table, int x, int y,
                    qint32 contentColour, const TextWidth &width);

// Geometry of the content area for a drawing area of W by H pixels.
struct AreaGeometry {
    int W = 0;
    int H = 0;
    int g() const { return W - 205; }                                        // text width of a line or the title
    int R() const { return static_cast<int>(std::floor((H - 103) / 20.0)); } // line rows
    int scrollLeft() const { return W - 176; }
    int rowTop(int k) const { return 93 + 20 * k; }
    int statusTop() const { return 93 + 20 * R(); }
};

// The rows of the body: lines v..min(v+R-1, n) with their pieces and hit areas.
struct BodyLayout {
    QVector<int> rowTops; // one per drawn line
    QVector<LineLayout> rows;
    QVector<HitArea> hitAreas; // all rows' areas, in drawing order
};

// charA is the width of "A" in the body font; scrollShown tells whether VScroll1 is shown.
BodyLayout layoutBody(const CardLines &lines, int value, const AreaGeometry &geo, bool scrollShown,
                      const QVector<FieldType> &table, qint32 contentColour, int charA, const TextWidth &width);

// The title as drawn: cut to N bytes plus "..." when wider than g.
QString shownTitle(const QString &title, int g, int charA, const TextWidth &width);

// The scroll bar for n lines and R rows.
struct ScrollSetup {
    bool visible = false;
    int max = 1;
    int largeChange = 1;
};
ScrollSetup scrollSetupFor(int n, int R);

} // namespace content
