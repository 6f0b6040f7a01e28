/*
 * Finds the labelled fields of a line. labelKey turns the line into a key of the same length,
 * findLabel finds in it the earliest label of the field-type table, and valueLength measures the
 * value that follows; fieldsInLine repeats this from the end of each value and keeps the rest as
 * the tail. Positions found in the key are used directly on the original line, which works only
 * because the key keeps one character for each character of the text. Values of the phone software
 * may run on across blanks between digit groups.
 */
#include "content/field_scan.h"

#include <algorithm>

namespace content
{

QString labelKey(const QString &text)
{
    QString out = text;
    // QChar::toUpper maps one UTF-16 unit to one unit, so the key keeps the text's length;
    // QString::toUpper could make it longer (as with ß) and shift every later position.
    for (QChar &c : out)
        c = c == u'：' ? QChar(u':') : c.toUpper();
    return out;
}

bool isPhoneKind(const QString &software)
{
    return software.trimmed() == QStringLiteral("电话");
}

int findLabel(const QString &key, const QVector<FieldType> &table, qsizetype from, qsizetype *at)
{
    qsizetype best = -1;
    int which = -1;
    for (int i = 0; i < table.size(); ++i) {
        if (table[i].名称.isEmpty())
            continue; // an empty label would match everywhere and never move on
        const qsizetype p = key.indexOf(labelKey(table[i].名称), from);
        // The test is strictly less than, so on equal positions the earlier table entry is kept.
        if (p >= 0 && (best < 0 || p < best)) {
            best = p;
            which = i;
        }
    }
    if (at)
        *at = best;
    return which;
}

namespace
{

bool digitLike(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'(' || c == u')';
}

// A group a telephone value runs on into: digits with hyphens, dots or brackets among them.
bool digitGroup(const QString &word)
{
    if (word.isEmpty() || !digitLike(word.front()))
        return false;
    for (QChar c : word)
        if (!digitLike(c) && c != u'-' && c != u'.')
            return false;
    return true;
}

} // namespace

qsizetype valueLength(const QString &after, const QString &software, const QVector<FieldType> &table)
{
    // Outside the phone case the value stops at the first ASCII space: "123 abc" gives 3, and a
    // text with no space gives its whole length.
    qsizetype end = after.indexOf(u' ');
    if (end < 0)
        end = after.size();
    if (!isPhoneKind(software))
        return end;
    const QString key = labelKey(after);
    // The next label ends the value, even without a blank before it.
    qsizetype label = -1;
    // The search starts at 1, so a label at the very start of after cannot give the value a length
    // of zero.
    if (findLabel(key, table, 1, &label) < 0)
        label = after.size();
    end = std::min(end, label);
    // Each pass steps over one blank that has a digit-like character on both sides. For "139 0000
    // 1111 X": end 3, then 8, then 13; the blank before "X" is not followed by a digit, so 13 is
    // returned. A double blank stops at once because the character after the first blank is a
    // blank.
    while (end + 1 < after.size() && after[end] == u' ' && digitLike(after[end + 1]) && end > 0 &&
           digitLike(after[end - 1])) {
        qsizetype next = after.indexOf(u' ', end + 1);
        if (next < 0)
            next = after.size();
        next = std::min(next, label);
        // A label right after the blank, or a group holding any character other than digits,
        // brackets, hyphens or dots, ends the value before the blank.
        if (next <= end + 1 || !digitGroup(after.mid(end + 1, next - end - 1)))
            break;
        end = next;
    }
    return end;
}

QString dialNumber(const QString &value)
{
    QString out;
    // isSpace drops every kind of whitespace, so "+86 139" dials as "+86139".
    for (QChar c : value)
        if (!c.isSpace())
            out += c;
    return out;
}

LineFields fieldsInLine(const QString &line, const QVector<FieldType> &table)
{
    LineFields out;
    const QString key = labelKey(line);
    qsizetype from = 0;
    for (;;) {
        qsizetype at = -1;
        const int which = findLabel(key, table, from, &at);
        if (which < 0)
            break;
        // The table name has the same length as its match in the key, so this is where the label
        // ends in the line as well.
        const qsizetype labelEnd = at + table[which].名称.size();
        const qsizetype n = valueLength(line.mid(labelEnd), table[which].软件, table);
        out.fields.append({which, line.mid(from, labelEnd - from), line.mid(at, labelEnd - at), line.mid(labelEnd, n)});
        // Empty names are skipped in findLabel, so from always moves past at least the label and
        // the loop ends. For "TEL:123 x" with label "TEL:", the field is before "TEL:", value
        // "123", and the tail is " x".
        from = labelEnd + n;
    }
    out.tail = line.mid(from);
    return out;
}

} // namespace content
