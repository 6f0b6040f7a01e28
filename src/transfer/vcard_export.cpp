#include "transfer/vcard_export.h"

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
    return out + "\r\n";
}

} // namespace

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
        QStringList labels;
        QHash<QString, QString> kindOf;
        for (const FieldTypeRow &t : types) {
            labels << t.name;
            kindOf.insert(t.name.toUpper(), fieldKind(t.name, t.kind));
        }
        for (const CardRow &c : cards) {
            QStringList props, notes;
            for (const auto &[label, value] : fieldsOf(c.content, labels)) {
                const QString kind = kindOf.value(label.toUpper());
                if (label.isEmpty()) {
                    notes << value;
                } else if (kind == QStringLiteral("电话")) {
                    const QString type = label.contains(QStringLiteral("手机"))   ? QStringLiteral("cell")
                                         : label.contains(QStringLiteral("传真")) ? QStringLiteral("fax")
                                                                                  : QStringLiteral("voice");
                    props << QStringLiteral("TEL;VALUE=text;TYPE=%1:%2").arg(type, vcardText(value));
                } else if (kind == QStringLiteral("邮件")) {
                    props << QStringLiteral("EMAIL:") + vcardText(value);
                } else if (kind == QStringLiteral("网页")) {
                    const bool full = value.contains(QStringLiteral("://"));
                    props << QStringLiteral("URL:") +
                                 (full || !label.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)
                                      ? value
                                      : label + value);
                } else if (kind == QStringLiteral("ＱＱ") ||
                           label.startsWith(QStringLiteral("QQ"), Qt::CaseInsensitive)) {
                    props << QStringLiteral("IMPP;X-SERVICE-TYPE=QQ:x-qq:") + value;
                } else if (label.startsWith(QStringLiteral("地址"))) {
                    props << QStringLiteral("ADR:;;%1;;;;").arg(vcardText(value));
                } else {
                    notes << label + value;
                }
            }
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
