/*
 * Edits the card's line list in place for the in-place editor and computes where the edit box and
 * the scroll bar go; the functions check no ranges of j themselves.
 */
#include "content/line_ops.h"

#include <algorithm>

namespace content
{

void splitLine(CardLines &lines, int j, const QString &boxText, int caret)
{
    caret = std::clamp(caret, 0, static_cast<int>(boxText.size()));
    lines[j] = boxText.left(caret);
    lines.insert(j + 1, boxText.mid(caret));
}

int joinWithPrevious(CardLines &lines, int j, const QString &boxText)
{
    // For line j-1 "ab" and box text "cd", the line becomes "ab cd" and the caret is 3, at the
    // start of "cd".
    const int caret = static_cast<int>(lines[j - 1].size()) + 1;
    lines[j - 1] = lines[j - 1] + u' ' + boxText;
    lines.removeAt(j);
    return caret;
}

int joinWithNext(CardLines &lines, int j, const QString &boxText)
{
    lines[j] = boxText + lines[j + 1];
    lines.removeAt(j + 1);
    return static_cast<int>(boxText.size());
}

void removeLine(CardLines &lines, int j)
{
    lines.removeAt(j);
}

bool appendLineAt(CardLines &lines, int j)
{
    if (j != lines.size())
        return false;
    lines.append(QString());
    return true;
}

QString insertName(const QString &text, int start, int length, const QString &name, int *caret)
{
    start = std::clamp(start, 0, static_cast<int>(text.size()));
    // The length is clamped so that the replaced span never runs past the end of the text.
    length = std::clamp(length, 0, static_cast<int>(text.size()) - start);
    if (caret)
        *caret = start + static_cast<int>(name.size());
    return text.left(start) + name + text.mid(start + length);
}

int valueAfterDown(int value, int j, int R)
{
    return j >= value + R - 2 ? value + 1 : value;
}

int valueAfterUp(int value, int j)
{
    return (value > 1 && j < value + 2) ? value - 1 : value;
}

int boxTopForLine(int j, int value, int R)
{
    const int d = j - value;
    if (d < 0)
        return -400;
    // Lines past the last shown row are placed 100 pixels lower than the row step would put them.
    // With value 3, j 5 and R 10, d is 2 and the top is 131.
    return d <= R - 1 ? 20 * d + 91 : 20 * d + 191;
}

} // namespace content
