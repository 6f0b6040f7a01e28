#pragma once
// The line operations of the in-place editor, on the card's lines alone. j is a line number
// 1..n of CardLines; callers check the conditions of their key before calling.

#include "content/card_model.h"

namespace content
{

// Enter: line j keeps the text before the caret, a new line j+1 takes the rest.
void splitLine(CardLines &lines, int j, const QString &boxText, int caret);
// Backspace at the start of line j > 1: line j-1 + " " + boxText; returns the caret there.
int joinWithPrevious(CardLines &lines, int j, const QString &boxText);
// Delete at the end of line j < n: boxText + line j+1; returns the caret at the join.
int joinWithNext(CardLines &lines, int j, const QString &boxText);
// Delete in an empty line j < n.
void removeLine(CardLines &lines, int j);
// A click on row j past the last line: only j = n + 1 appends an empty line.
bool appendLineAt(CardLines &lines, int j);

// A quick name typed over the selection [start, start + length); the caret goes after it.
QString insertName(const QString &text, int start, int length, const QString &name, int *caret);

// Scroll value after the box moved down to line j (Enter, Down, Backspace's target).
int valueAfterDown(int value, int j, int R);
// Scroll value after the box moved up to line j.
int valueAfterUp(int value, int j);

// Top of the edit box for line j, or -400 above the view; R rows are shown.
int boxTopForLine(int j, int value, int R);

} // namespace content
