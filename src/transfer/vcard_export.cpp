/*
 * Writes each card that holds a contact value as a vCard 4.0 contact. exportVcard collects the
 * scope's cards and field types and builds the type table that the window's field scan uses. It
 * reads each content line into labelled fields and turns each field through property into a TEL,
 * EMAIL, URL, IMPP or ADR line; a line that holds more than contacts also goes to NOTE. vcardText
 * escapes text values, and folded keeps each written line within 75 bytes. A card that yields no
 * property is skipped, and an engine error ends the export with ok false.
 */
#include "transfer/vcard_export.h"

#include "content/field_scan.h"
#include "transfer/csv_export.h"
#include "transfer/page_export.h"

#include <QIODevice>

namespace transfer
{

namespace
{

// Folded so that no line is longer than 75 bytes, never inside a UTF-8 character.
QByteArray folded(const QString &line)
{
    // Width counts bytes, and the lead byte decides a character's length. A 3-byte character at
    // width 73 would reach 76, so it starts a new line; that line begins with a space, and 74
    // content bytes fit beside it.
    const QByteArray u = line.toUtf8();
    QByteArray out;
    int width = 0, limit = 75;
    for (int i = 0; i < u.size();) {
        int n = 1;
        const unsigned char c = static_cast<unsigned char>(u[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        if (width + n > limit) {
            out += "\r\n ";
            width = 0;
            limit = 74; // the leading space counts
        }
        out += u.mid(i, n);
        width += n;
        i += n;
    }
    // Every line, the last included, ends in CR LF.
    return out + "\r\n";
}

// The property a labelled value gives, or empty when its kind is none of a contact's.
QString property(const QString &label, const QString &kind, const QString &value)
{
    // A blank value gives nothing. exportVcard then treats its line as more than contacts and
    // keeps it in NOTE.
    if (value.trimmed().isEmpty())
        return {};
    if (content::isPhoneKind(kind)) {
        // The kinds the import turns back into the same label.
        const auto names = [&label](std::initializer_list<const char16_t *> words) {
            for (const char16_t *w : words)
                if (label.contains(QString::fromUtf16(w)))
                    return true;
            return false;
        };
        QStringList types;
        // Work is tried before home, so a label naming both 单位 and 家 gets only work. The second
        // type is always one of cell, fax, pager or voice; e.g. 办公手机 gives TYPE=work,cell.
        if (names({u"办公", u"单位", u"工作"}))
            types << QStringLiteral("work");
        else if (names({u"住宅", u"家"}))
            types << QStringLiteral("home");
        types << (names({u"手机"})   ? QStringLiteral("cell")
                  : names({u"传真"}) ? QStringLiteral("fax")
                  : names({u"寻呼"}) ? QStringLiteral("pager")
                                     : QStringLiteral("voice"));
        return QStringLiteral("TEL;VALUE=text;TYPE=%1:%2").arg(types.join(u','), vcardText(value));
    }
    if (kind == QStringLiteral("邮件"))
        return QStringLiteral("EMAIL:") + vcardText(value);
    if (kind == QStringLiteral("网页")) {
        // A URI: a value written without a scheme is a web address.
        QString v = value;
        while (v.startsWith(u'/'))
            v.remove(0, 1);
        return QStringLiteral("URL:") + (value.contains(QStringLiteral("://")) ? value : QStringLiteral("http://") + v);
    }
    // A kind of ＱＱ or a label starting with QQ in any case qualifies. The value follows the x-qq:
    // scheme as it is.
    if (kind == QStringLiteral("ＱＱ") || label.startsWith(QStringLiteral("QQ"), Qt::CaseInsensitive))
        return QStringLiteral("IMPP;X-SERVICE-TYPE=QQ:x-qq:") + value;
    // The whole value goes in the street component; the other six components stay empty.
    if (label.startsWith(QStringLiteral("地址")))
        return QStringLiteral("ADR:;;%1;;;;").arg(vcardText(value));
    return {};
}

} // namespace

// Backslash is escaped first, so that the backslashes added afterwards are not doubled. CR LF is
// replaced before a lone LF, so that one line break gives one \n and not a stray CR.
QString vcardText(const QString &value)
{
    QString v = value;
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u',', QStringLiteral("\\,"));
    v.replace(u';', QStringLiteral("\\;"));
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    v.replace(u'\n', QStringLiteral("\\n"));
    return v;
}

VcardResult exportVcard(dao::Database &db, QIODevice &out, const ExportScope &scope)
{
    VcardResult r;
    try {
        QList<FieldTypeRow> types;
        const QList<CardRow> cards = collectCards(db, scope, &r.withheld, &r.unopened, &types);
        QVector<content::FieldType> table;
        for (const FieldTypeRow &t : types)
            table.push_back({content::upperSameLength(t.name), fieldKind(t.name, t.kind), 0, 0, t.name});
        for (const CardRow &c : cards) {
            QStringList props, notes;
            for (const QString &line : content::splitContent(c.content)) {
                if (line.trimmed().isEmpty())
                    continue;
                // Every contact value gives a property; a line with other text or more values
                // goes whole into NOTE as well, so that reading it back gives the line again.
                const content::LineFields f = content::fieldsInLine(line, table);
                // An address is the rest of its line, blanks and all.
                const bool addressLast =
                    !f.fields.isEmpty() && f.fields.back().label.startsWith(QStringLiteral("地址"));
                // A line stays out of NOTE only when it holds exactly one field with nothing but
                // blanks after it; an address takes the rest of the line as its value. Below, the
                // line also needs that field to give a property, with nothing but blanks before
                // its label.
                bool contactsOnly = f.fields.size() == 1 && (addressLast || f.tail.trimmed().isEmpty());
                for (const content::LineField &field : f.fields) {
                    const bool last = &field == &f.fields.back();
                    // Only the last field can take the tail, so only an address at the end of its
                    // line takes in the rest of the line.
                    const QString p = property(field.label, table[field.type].软件,
                                               last && addressLast ? field.value + f.tail : field.value);
                    // field.before ends with the label, so chopping the label's length leaves only
                    // the text before it on the line.
                    if (p.isEmpty() || !field.before.chopped(field.label.size()).trimmed().isEmpty())
                        contactsOnly = false;
                    if (!p.isEmpty())
                        props << p;
                }
                if (!contactsOnly)
                    notes << line.trimmed();
            }
            // A card with no contact property is neither written nor counted.
            if (props.isEmpty())
                continue;
            QByteArray card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
            card += folded(QStringLiteral("FN:") + vcardText(c.name));
            for (const QString &p : props)
                card += folded(p);
            if (!notes.isEmpty())
                card += folded(QStringLiteral("NOTE:") + vcardText(notes.join(u'\n')));
            if (!c.folder.isEmpty())
                card += folded(QStringLiteral("CATEGORIES:") + vcardText(c.folder));
            card += "END:VCARD\r\n";
            out.write(card);
            ++r.contacts;
        }
    } catch (const dao::EngineError &e) {
        r.error = e.text;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace transfer
