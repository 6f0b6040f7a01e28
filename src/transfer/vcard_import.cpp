/*
 * Reads a vCard file's bytes into cards in the database, in two phases. decodedLines strips a byte
 * order mark, joins folded and quoted-printable soft-broken lines, decodes quoted-printable values
 * and reads each line in its CHARSET or, when it has none, as the file's text. importVcard then
 * splits each logical line into name, parameters and value, groups them into Contacts between
 * BEGIN:VCARD and END, and checks every value; any Fault stops the import, with its line, before
 * the database is touched. In the second phase, inside one transaction, labelsOf reads the
 * field-type names, cardOf turns each Contact into a name, labelled lines and a folder path, and
 * an EntryWriter makes the folders and cards.
 */
#include "transfer/vcard_import.h"

#include "engine/transaction.h"
#include "search/search.h"

#include "content/field_scan.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace transfer
{

namespace
{

// For N, ADR, ORG, CATEGORIES and GEO, importVcard stores the value with its backslash escapes
// still in place, so that components() and listParts() can split it at unescaped separators.
struct Prop {
    QString name;       // upper case, without a group
    QStringList params; // upper case
    QString value;      // unescaped
};

struct Contact {
    // The file line of the contact's BEGIN:VCARD; a file that ends before END:VCARD reports its
    // fault there.
    int line = 0;
    QList<Prop> props;
};

// Removes backslash escapes: "\n" or "\N" becomes a line break and any other escaped character
// stands for itself, so "a\,b\\c" gives "a,b\c". A lone backslash at the end is kept.
QString unescape(const QString &v)
{
    QString out;
    for (int i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar n = v[++i];
            out += n == u'n' || n == u'N' ? QChar(u'\n') : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

// A value split at unescaped *sep*, each part unescaped and trimmed.
QStringList splitUnescaped(const QString &raw, QChar sep)
{
    // Starts with one empty part, so an empty value gives one empty string and ";;" gives three.
    QStringList out{QString()};
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size()) {
            // The escape pair is copied whole so that an escaped separator does not split; it is
            // unescaped only after splitting. For example, "A\;B;C" gives "A;B" and "C".
            out.back() += raw.mid(i, 2);
            ++i;
        } else if (raw[i] == sep) {
            out << QString();
        } else {
            out.back() += raw[i];
        }
    }
    for (QString &c : out)
        c = unescape(c).trimmed();
    return out;
}

// The components of a structured value, split at unescaped semicolons.
QStringList components(const QString &raw)
{
    return splitUnescaped(raw, u';');
}

// The label written before each kind of value in a card line: a default from labelsOf unless a
// field type in the database supplies its name.
struct Labels {
    QString phone, mobile, fax, mail, web, qq, address, postcode;
    QString workPhone, homePhone, pager; // empty when no field type names them
};

Labels labelsOf(dao::Database &db)
{
    Labels l{QStringLiteral("电话:"), QStringLiteral("手机:"), QStringLiteral("传真:"),  QStringLiteral("邮件:"),
             QStringLiteral("网址:"), QStringLiteral("QQ:"),   QStringLiteral("地址："), QStringLiteral("邮编：")};
    // Each slot takes the name of the first matching field type only; the slot's address is what
    // marks it taken.
    QSet<QString *> taken;
    auto take = [&](QString &slot, const QString &name) {
        if (!taken.contains(&slot)) {
            slot = name;
            taken.insert(&slot);
        }
    };
    // Each field type's name and its kind; the kind decides which slot the name can fill.
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("select 名称,软件 from 项"));
    for (; !rs.Eof(); rs.MoveNext()) {
        const QString name = rs.Fields(QStringLiteral("名称")).Value().toString().trimmed();
        const QString kind = rs.Fields(QStringLiteral("软件")).Value().toString().trimmed();
        const auto has = [&](std::initializer_list<const char16_t *> words) {
            for (const char16_t *w : words)
                if (name.contains(QString::fromUtf16(w), Qt::CaseInsensitive))
                    return true;
            return false;
        };
        // Telephone types are sorted by words in their names, and the first group that matches
        // wins: a name that holds both a work word and a mobile word goes to workPhone.
        if (content::isPhoneKind(kind)) {
            if (has({u"办公", u"单位", u"工作"}))
                take(l.workPhone, name);
            else if (has({u"住宅", u"家"}))
                take(l.homePhone, name);
            else if (has({u"寻呼", u"传呼", u"BP"}))
                take(l.pager, name);
            else if (has({u"手机"}))
                take(l.mobile, name);
            else if (has({u"传真"}))
                take(l.fax, name);
            else
                take(l.phone, name);
        } else if (kind == QStringLiteral("邮件")) {
            take(l.mail, name);
        } else if (kind == QStringLiteral("网页") && !name.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) {
            take(l.web, name);
        } else if (kind == QStringLiteral("ＱＱ")) {
            take(l.qq, name);
        } else if (name.startsWith(QStringLiteral("地址"))) {
            take(l.address, name);
        } else if (name.startsWith(QStringLiteral("邮编"))) {
            take(l.postcode, name);
        }
    }
    return l;
}

// Thrown only while the file is read; line is 1-based and names the file line the fault is
// reported against.
struct Fault {
    int line;
    QString text;
};

// The CHARSET a property's parameters name, upper case; empty when none.
QByteArray charsetOf(const QByteArray &head)
{
    // The first piece is the property name, and every other piece is tested; "CHARSET=" is eight
    // characters, so "TEL;CHARSET=gbk" gives "GBK".
    for (const QByteArray &p : head.split(';')) {
        const QByteArray t = p.trimmed().toUpper();
        if (t.startsWith("CHARSET="))
            return t.mid(8);
    }
    return {};
}

// The converter for a CHARSET that address books write; an invalid one for any other.
QStringDecoder decoderFor(const QByteArray &charset)
{
    // Aliases that name the same encoding map to one codec; ASCII names are read as UTF-8, which
    // covers them.
    static const QHash<QByteArray, const char *> names{
        {"UTF-8", "UTF-8"},           {"UTF8", "UTF-8"},        {"US-ASCII", "UTF-8"},
        {"ASCII", "UTF-8"},           {"GB18030", "GB18030"},   {"GBK", "GB18030"},
        {"GB2312", "GB18030"},        {"CP936", "GB18030"},     {"WINDOWS-936", "GB18030"},
        {"EUC-CN", "GB18030"},        {"BIG5", "Big5"},         {"BIG5-HKSCS", "Big5-HKSCS"},
        {"ISO-8859-1", "ISO-8859-1"}, {"LATIN1", "ISO-8859-1"}, {"WINDOWS-1252", "windows-1252"},
    };
    const char *name = names.value(charset);
    // Each value is decoded on its own, so a stateless decoder is enough; an unlisted charset
    // gives an invalid decoder, which decodedLines turns into a fault.
    return name ? QStringDecoder(name, QStringDecoder::Flag::Stateless) : QStringDecoder();
}

bool quotedPrintable(const QByteArray &head)
{
    // Matches anywhere in the head, so both vCard 2.1's bare QUOTED-PRINTABLE and
    // ENCODING=QUOTED-PRINTABLE count.
    return head.toUpper().contains("QUOTED-PRINTABLE");
}

// A quoted-printable line ending in "=" goes on in the next line; colon > 0 requires a property
// name before the value.
bool softBreak(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && line.endsWith('=') && quotedPrintable(line.left(colon));
}

// The bytes a quoted-printable value stands for; a line break in them becomes the escape "\n",
// so that the value stays on its line.
QByteArray fromQuotedPrintable(const QByteArray &v)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    QByteArray out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        // Only "=" followed by two hex digits is decoded ("=41" gives "A"); any other "=", such as
        // one near the end, is kept as it is.
        if (v[i] == '=' && i + 2 < v.size() && hex(v[i + 1]) >= 0 && hex(v[i + 2]) >= 0) {
            out += char(hex(v[i + 1]) * 16 + hex(v[i + 2]));
            i += 2;
        } else {
            out += v[i];
        }
    }
    // CRLF is replaced first so that it becomes one escape rather than two; unescape later turns
    // the escape back into a line break.
    out.replace("\r\n", "\\n");
    out.replace('\n', "\\n");
    out.replace('\r', "\\n");
    return out;
}

// The file's logical lines in text, each with the number of the line it starts on. A line is
// unfolded while still bytes, so that a character cut by the fold comes whole; one whose
// CHARSET names its encoding is read in it, the others as the file's text is. Bytes that read
// in neither, and a CHARSET not known, are faults of the line.
QList<QPair<int, QString>> decodedLines(const QByteArray &bytes)
{
    // The byte order mark is taken off before splitting and put back in front of plain, so that
    // decodeText still sees it.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    // Split at LF only; a CR left at the end of a line is chopped below.
    const QList<QByteArray> raw = (marked ? bytes.mid(3) : bytes).split('\n');
    QList<QPair<int, QByteArray>> unfolded;
    for (int i = 0; i < raw.size(); ++i) {
        QByteArray l = raw[i];
        if (l.endsWith('\r'))
            l.chop(1);
        // After a soft break the next raw line is joined as it is, even when empty or starting
        // with a blank, because the "=" already marks it as a continuation.
        if (!unfolded.isEmpty() && softBreak(unfolded.back().second)) {
            unfolded.back().second.chop(1); // "=" at the end: the value goes on in the next line
            unfolded.back().second += l;
        } else if ((l.startsWith(' ') || l.startsWith('\t')) && !unfolded.isEmpty()) {
            unfolded.back().second += l.mid(1);
        } else if (!l.isEmpty()) {
            unfolded.append({i + 1, l});
        }
    }
    // Quoted-printable values as their bytes, before any CHARSET reads them.
    for (auto &[n, l] : unfolded) {
        // The first colon ends the head, so colons in the value stay in the value.
        const qsizetype colon = l.indexOf(':');
        if (colon > 0 && quotedPrintable(l.left(colon)))
            l = l.left(colon + 1) + fromQuotedPrintable(l.mid(colon + 1));
    }
    // The lines without a CHARSET are read together, as one text is.
    QByteArray plain = marked ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    QList<int> plainAt; // index into unfolded of each line of plain
    for (int i = 0; i < unfolded.size(); ++i) {
        const QByteArray &l = unfolded[i].second;
        const qsizetype colon = l.indexOf(':');
        if (colon > 0 && !charsetOf(l.left(colon)).isEmpty())
            continue;
        plain += l + '\n';
        plainAt << i;
    }
    const DecodedText text = decodeText(plain);
    if (!text.ok) {
        // text.line counts lines of plain; plainAt and then unfolded turn it into the file line,
        // and value() keeps a number out of range from indexing past either list.
        const int at = unfolded.value(plainAt.value(text.line - 1)).first;
        throw Fault{at, text.problem};
    }
    // Taken by index in step with plainAt, so the decoded text must keep one line per line of
    // plain; the extra empty piece after the last "\n" is never used.
    const QStringList plainLines = text.text.split(u'\n');
    QList<QPair<int, QString>> lines;
    // Walks unfolded in file order and takes the next plain line whenever plainAt names this
    // index, so both kinds of line come back in their original order.
    for (int i = 0, next = 0; i < unfolded.size(); ++i) {
        const auto &[n, l] = unfolded[i];
        if (next < plainAt.size() && plainAt[next] == i) {
            lines.append({n, plainLines[next++]});
            continue;
        }
        const qsizetype colon = l.indexOf(':');
        // Any line that gets here has a colon and a CHARSET, since every other line went into
        // plain.
        const QByteArray charset = charsetOf(l.left(colon));
        QStringDecoder dec = decoderFor(charset);
        if (!dec.isValid())
            throw Fault{n, QStringLiteral("不认识字符集 CHARSET=%1，不能读取。").arg(QString::fromLatin1(charset))};
        // Only the value is decoded in the named charset; the head is read as UTF-8 below.
        const QString value = dec.decode(l.mid(colon + 1));
        if (dec.hasError())
            throw Fault{n, QStringLiteral("有不是 %1 的字节。").arg(QString::fromLatin1(charset))};
        lines.append({n, QString::fromUtf8(l.left(colon + 1)) + value});
    }
    return lines;
}

// Properties whose values keep their escapes until they are split into components.
const QSet<QString> kStructured{QStringLiteral("N"), QStringLiteral("ADR"), QStringLiteral("ORG"),
                                QStringLiteral("CATEGORIES"), QStringLiteral("GEO")};

// The parts of a list value, split at unescaped commas.
QStringList listParts(const QString &raw)
{
    // Empty parts are dropped, so "a,,b" gives "a" and "b".
    QStringList out = splitUnescaped(raw, u',');
    out.removeAll(QString());
    return out;
}

// The kind words of a property: the values of TYPE, and vCard 2.1's bare parameters.
QStringList kindWords(const QStringList &params)
{
    // Parameters arrive in upper case, so "TYPE=\"work,voice\"" gives WORK and VOICE, and a bare
    // "CELL" gives CELL. Any other name=value parameter, such as CHARSET, adds nothing, while a
    // bare 2.1 word such as QUOTED-PRINTABLE does.
    QStringList out;
    for (const QString &p : params) {
        const qsizetype eq = p.indexOf(u'=');
        if (eq < 0)
            out << p.trimmed();
        else if (p.left(eq).trimmed() == QStringLiteral("TYPE"))
            for (const QString &w : p.mid(eq + 1).remove(u'"').split(u','))
                out << w.trimmed();
    }
    return out;
}

QString paramValue(const QStringList &params, const QString &name)
{
    // The first parameter with that name wins; the value is everything after its first "=",
    // without quotes, and it is empty for a bare parameter.
    for (const QString &p : params)
        if (p.section(u'=', 0, 0).trimmed() == name)
            return p.section(u'=', 1).remove(u'"').trimmed();
    return {};
}

bool hasHan(const QString &text)
{
    // The ranges are the CJK ideograph blocks: the unified ideographs with Extension A, the
    // compatibility ideographs, and the supplementary planes 2 and 3.
    for (const uint c : text.toUcs4())
        if ((c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF))
            return true;
    return false;
}

// The label of a telephone by its kinds: cell, fax and pager take their field types; work and
// home theirs or go before the label as a word; a kind nothing matches is kept the same way.
QString phoneLabel(const QStringList &kinds, const Labels &l)
{
    // Words put before the label for kinds that no field type takes; an unlisted kind goes before
    // the label as it is.
    static const QHash<QString, QString> words{
        {QStringLiteral("WORK"), QStringLiteral("办公")},  {QStringLiteral("HOME"), QStringLiteral("住宅")},
        {QStringLiteral("CAR"), QStringLiteral("车载")},   {QStringLiteral("VIDEO"), QStringLiteral("视频")},
        {QStringLiteral("TEXT"), QStringLiteral("短信")},  {QStringLiteral("MSG"), QStringLiteral("短信")},
        {QStringLiteral("MAIN"), QStringLiteral("总机")},  {QStringLiteral("TEXTPHONE"), QStringLiteral("文字")},
        {QStringLiteral("PAGER"), QStringLiteral("寻呼")},
    };
    // Kinds that add no word: CELL and FAX already choose the base label, VOICE and PREF say
    // nothing, the empty word comes from an empty TYPE item, and the encodings come from vCard
    // 2.1's bare parameters.
    static const QSet<QString> silent{QStringLiteral("VOICE"),
                                      QStringLiteral("PREF"),
                                      QStringLiteral("CELL"),
                                      QStringLiteral("FAX"),
                                      QStringLiteral("INTERNET"),
                                      QString(),
                                      QStringLiteral("QUOTED-PRINTABLE"),
                                      QStringLiteral("8BIT")};
    const bool cell = kinds.contains(QStringLiteral("CELL")), fax = kinds.contains(QStringLiteral("FAX"));
    const bool pager = kinds.contains(QStringLiteral("PAGER"));
    // Mobile takes precedence over fax, and fax over an ordinary telephone.
    QString base = cell ? l.mobile : fax ? l.fax : l.phone;
    QStringList before;
    for (const QString &k : kinds) {
        if (silent.contains(k))
            continue;
        // WORK and HOME replace the base only for a landline with a field type of their own;
        // otherwise they fall through and go before the label as a word. For example, [WORK,
        // VOICE] with no work type gives the work word followed by l.phone.
        if (k == QStringLiteral("WORK") && !cell && !fax && !l.workPhone.isEmpty())
            base = l.workPhone;
        else if (k == QStringLiteral("HOME") && !cell && !fax && !l.homePhone.isEmpty())
            base = l.homePhone;
        else if (k == QStringLiteral("PAGER") && !l.pager.isEmpty())
            base = l.pager;
        else if (!before.contains(words.value(k, k)))
            before << words.value(k, k);
    }
    if (pager && !l.pager.isEmpty())
        before.removeAll(words.value(QStringLiteral("PAGER")));
    // The words go before the label with nothing between them.
    return before.join(QString()) + base;
}

// The name from N: a Chinese one family and given name together, any other in its own order
// with blanks between.
QString nameFromN(const QString &raw)
{
    // A shorter N leaves the missing components empty through value().
    const QStringList n = components(raw); // family; given; additional; prefix; suffix
    // When the family or given name holds a Han character, the parts are joined without blanks in
    // the order prefix, family, given, additional, suffix.
    if (hasHan(n.value(0) + n.value(1)))
        return n.value(3) + n.value(0) + n.value(1) + n.value(2) + n.value(4);
    // Otherwise the order is prefix, given, additional, family, suffix with empty parts dropped,
    // so "Smith;John;;Dr.;" gives "Dr. John Smith".
    QStringList parts{n.value(3), n.value(1), n.value(2), n.value(0), n.value(4)};
    parts.removeAll(QString());
    return parts.join(u' ');
}

struct ContactCard {
    QString name;
    QStringList lines;
    // Taken from the first CATEGORIES property that yields a path; each element is one folder
    // level.
    QStringList folder; // the path CATEGORIES names, from the import's folder
};

// Properties that say nothing of the person: the file's version, the program that wrote it,
// the card's identity and time.
const QSet<QString> kAboutTheFile{QStringLiteral("VERSION"), QStringLiteral("PRODID"), QStringLiteral("REV"),
                                  QStringLiteral("UID"), QStringLiteral("CLIENTPIDMAP")};

// Walks the properties in file order. Field lines and note lines are gathered apart, so that a
// field already contained in a note can be dropped at the end. Binary properties are collected and
// named in notKept with the card's final name.
ContactCard cardOf(const Contact &c, const Labels &l, QStringList *notKept)
{
    ContactCard card;
    QString fromN;
    QStringList fieldLines, notes, withheld;
    // A blank value gives no line; a kept value is trimmed.
    auto field = [&](const QString &label, const QString &value) {
        if (!value.trimmed().isEmpty())
            fieldLines << label + value.trimmed();
    };
    for (const Prop &p : c.props) {
        const QString &v = p.value;
        const QStringList kinds = kindWords(p.params);
        const QString encoding = paramValue(p.params, QStringLiteral("ENCODING"));
        // The text before the first colon, in lower case: "x-qq:12345" gives "x-qq", and a value
        // without a colon gives the whole value.
        const QString scheme = v.section(u':', 0, 0).trimmed().toLower();
        // Binary is ENCODING=B or BASE64 (3.0), VALUE=BINARY, vCard 2.1's bare BASE64, or a data:
        // URI (4.0). File properties are tested first, so they are skipped without a notKept
        // entry.
        const bool binary = encoding == QStringLiteral("B") || encoding == QStringLiteral("BASE64") ||
                            paramValue(p.params, QStringLiteral("VALUE")) == QStringLiteral("BINARY") ||
                            kinds.contains(QStringLiteral("BASE64")) ||
                            v.trimmed().startsWith(QStringLiteral("data:"), Qt::CaseInsensitive);
        if (kAboutTheFile.contains(p.name)) {
            continue;
        } else if (binary) {
            withheld << p.name;
        } else if (p.name == QStringLiteral("FN")) {
            // The first FN names the card; a later FN that differs becomes a labelled line, and
            // one that is the same is dropped.
            if (card.name.isEmpty())
                card.name = v.trimmed();
            else if (v.trimmed() != card.name)
                field(QStringLiteral("姓名："), v);
        } else if (p.name == QStringLiteral("N")) {
            // Only the first N counts, and it names the card only when no FN did.
            if (fromN.isEmpty())
                fromN = nameFromN(v);
        } else if (p.name == QStringLiteral("TEL")) {
            QString number = v.trimmed();
            // A vCard 4.0 "tel:" URI prefix is removed.
            if (number.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            field(phoneLabel(kinds, l), number);
        } else if (p.name == QStringLiteral("EMAIL")) {
            // A leading "mailto:" is removed, in any case.
            field(l.mail, v.trimmed().remove(QRegularExpression(QStringLiteral("^mailto:"),
                                                                QRegularExpression::CaseInsensitiveOption)));
        } else if (p.name == QStringLiteral("URL")) {
            field(l.web, v);
        } else if (p.name == QStringLiteral("IMPP") || p.name == QStringLiteral("X-QQ") ||
                   p.name == QStringLiteral("X-WECHAT")) {
            // The service type comes upper case and unquoted; a value without a scheme or service
            // type falls back to the label "IMPP：".
            const QString service = paramValue(p.params, QStringLiteral("X-SERVICE-TYPE")).toUpper();
            // For IMPP everything after the first colon is the account, so "xmpp:a@b" gives "a@b";
            // X-QQ and X-WECHAT keep the value whole.
            const QString id = p.name == QStringLiteral("IMPP") && v.contains(u':') ? v.section(u':', 1) : v;
            // QQ is recognised by the property name, by X-SERVICE-TYPE or by the URI scheme, and
            // WeChat the same way; any other messenger is labelled by its service type, else by
            // its scheme.
            if (p.name == QStringLiteral("X-QQ") || service == QStringLiteral("QQ") ||
                scheme == QStringLiteral("x-qq") || scheme == QStringLiteral("qq"))
                field(l.qq, id);
            else if (p.name == QStringLiteral("X-WECHAT") || service == QStringLiteral("WECHAT") ||
                     service == QStringLiteral("WEIXIN") || scheme == QStringLiteral("weixin") ||
                     scheme == QStringLiteral("wechat") || scheme == QStringLiteral("x-wechat"))
                field(QStringLiteral("微信："), id);
            else
                field((service.isEmpty() ? (v.contains(u':') ? scheme.toUpper() : QStringLiteral("IMPP")) : service) +
                          QStringLiteral("："),
                      id);
        } else if (p.name == QStringLiteral("ADR")) {
            // post office box; extended; street; locality; region; postal code; country
            const QStringList a = components(v);
            QStringList parts;
            // A Chinese address goes from country down to post office box, joined without
            // separators, with the postal code on a line of its own.
            if (hasHan(a.join(QString()))) {
                for (int i : {6, 4, 3, 2, 1, 0})
                    parts << a.value(i);
                field(l.address, parts.join(QString()));
                field(l.postcode, a.value(5));
            } else {
                // Any other address keeps its own order, separated by ", ", with the postal code
                // inside it.
                for (int i : {0, 1, 2, 3, 4, 5, 6})
                    parts << a.value(i);
                parts.removeAll(QString());
                field(l.address, parts.join(QStringLiteral(", ")));
            }
        } else if (p.name == QStringLiteral("ORG")) {
            // The first component is the organisation, and the rest are its units joined with "/":
            // "Acme;Sales;;East" gives the organisation Acme and the department "Sales/East".
            QStringList units = components(v);
            const QString org = units.isEmpty() ? QString() : units.takeFirst();
            units.removeAll(QString());
            field(QStringLiteral("单位："), org);
            field(QStringLiteral("部门："), units.join(u'/'));
        } else if (p.name == QStringLiteral("CATEGORIES")) {
            // The first category of the first CATEGORIES property that yields a path becomes the
            // folder path, split at "/"; the remaining categories, and all those of later
            // properties, go on one line. For example, "Friends/School,VIP" gives the folders
            // Friends and School and a line holding VIP.
            QStringList all = listParts(v);
            if (card.folder.isEmpty() && !all.isEmpty()) {
                for (const QString &part : all.takeFirst().split(u'/'))
                    if (!part.trimmed().isEmpty())
                        card.folder << part.trimmed();
            }
            field(QStringLiteral("分组："), all.join(QStringLiteral("，")));
        } else if (p.name == QStringLiteral("NOTE")) {
            // Each note line is kept as it is, neither trimmed nor labelled.
            if (!v.trimmed().isEmpty())
                notes << v.split(u'\n');
        } else {
            // Any property not handled above gets the label listed here, or else its own name
            // followed by a colon, so X-FOO gives "X-FOO：".
            static const QHash<QString, QString> labels{
                {QStringLiteral("NICKNAME"), QStringLiteral("昵称：")},
                {QStringLiteral("TITLE"), QStringLiteral("职务：")},
                {QStringLiteral("ROLE"), QStringLiteral("角色：")},
                {QStringLiteral("BDAY"), QStringLiteral("生日：")},
                {QStringLiteral("ANNIVERSARY"), QStringLiteral("纪念日：")},
                {QStringLiteral("GEO"), QStringLiteral("坐标：")},
                {QStringLiteral("PHOTO"), QStringLiteral("照片：")},
                {QStringLiteral("LOGO"), QStringLiteral("标志：")},
                {QStringLiteral("SOUND"), QStringLiteral("声音：")},
                {QStringLiteral("KEY"), QStringLiteral("密钥：")},
            };
            // GEO is the only structured property that reaches this branch, so its escapes are
            // removed here, together with a vCard 4.0 "geo:" prefix.
            QString value = p.name == QStringLiteral("GEO") ? unescape(v) : v;
            if (p.name == QStringLiteral("GEO") && value.startsWith(QStringLiteral("geo:"), Qt::CaseInsensitive))
                value = value.mid(4);
            field(labels.value(p.name, p.name + QStringLiteral("：")), value);
        }
    }
    // The name is FN, else the name from N, else a fixed default.
    if (card.name.isEmpty())
        card.name = fromN;
    if (card.name.isEmpty())
        card.name = QStringLiteral("联系人");
    // A value our own export took from a line that goes back whole as a note is that line's.
    for (const QString &f : fieldLines) {
        // A plain substring test: the field line is dropped when any note line contains it.
        bool inNote = false;
        for (const QString &n : notes)
            inNote = inNote || n.contains(f);
        if (!inNote)
            card.lines << f;
    }
    // Notes always come after the field lines, wherever they stood in the file.
    card.lines << notes;
    for (const QString &w : withheld)
        *notKept << QStringLiteral("%1（%2）").arg(w, card.name);
    return card;
}

} // namespace

bool looksLikeVcard(const QByteArray &bytes)
{
    // Leading blanks and a UTF-8 byte order mark are skipped; "BEGIN:VCARD" is eleven bytes and is
    // compared in any case.
    QByteArray b = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    return b.trimmed().left(11).toUpper() == "BEGIN:VCARD";
}

VcardImportResult importVcard(dao::Database &db, const QByteArray &bytes, int folderId)
{
    // Reading and writing are separate, so any fault in the file returns before the database is
    // touched.
    VcardImportResult r;
    QList<Contact> contacts;
    try {
        const QList<QPair<int, QString>> lines = decodedLines(bytes);
        // Points into contacts. A new contact is appended only while open is null, so no live
        // pointer is left behind when the list grows.
        Contact *open = nullptr;
        for (const auto &[n, l] : lines) {
            // The first colon separates head from value; a line without a name before it is a
            // fault.
            const int colon = int(l.indexOf(u':'));
            if (colon <= 0)
                throw Fault{n, QStringLiteral("不是“名称:值”的形式。")};
            QStringList head = l.left(colon).split(u';');
            QString name = head.takeFirst().toUpper();
            // Removes a group prefix: "ITEM1.TEL" gives "TEL", and without a dot lastIndexOf gives
            // -1 and the whole name stays.
            name = name.mid(name.lastIndexOf(u'.') + 1); // a group such as item1.
            const QString value = l.mid(colon + 1);
            if (name == QStringLiteral("BEGIN") &&
                value.trimmed().compare(QStringLiteral("VCARD"), Qt::CaseInsensitive) == 0) {
                // Contacts do not nest: a second BEGIN:VCARD before END is a fault.
                if (open)
                    throw Fault{n, QStringLiteral("上一个联系人没有 END:VCARD。")};
                contacts.append(Contact{n, {}});
                open = &contacts.back();
                continue;
            }
            if (!open)
                throw Fault{n, QStringLiteral("不在 BEGIN:VCARD 与 END:VCARD 之间。")};
            // END closes the open contact whatever its value.
            if (name == QStringLiteral("END")) {
                open = nullptr;
                continue;
            }
            // Parameter values are upper-cased too, so X-SERVICE-TYPE=qq is compared as QQ.
            QStringList params;
            for (const QString &p : head)
                params << p.toUpper();
            // Structured values keep their escapes until they are split.
            const bool structured = kStructured.contains(name);
            const Prop prop{name, params, structured ? value : unescape(value)};
            // FN or N gives the name, stored trimmed: blanks and tabs around it are no loss.
            // CATEGORIES names a folder.
            const bool named =
                name == QStringLiteral("FN") || name == QStringLiteral("N") || name == QStringLiteral("CATEGORIES");
            // Every value is checked as it reads once unescaped; structured values are unescaped
            // here only for the check.
            const QString checked = structured ? unescape(prop.value) : prop.value;
            // unkeepableText returns a reason, which becomes this line's fault, or an empty string
            // when the text can be stored.
            if (const QString why =
                    unkeepableText(named ? checked.trimmed() : checked, named ? TextUse::Name : TextUse::Content);
                !why.isEmpty())
                throw Fault{n, why};
            open->props.append(prop);
        }
        // The file ended inside a contact; the fault names that contact's BEGIN line.
        if (open)
            throw Fault{open->line, QStringLiteral("这个联系人没有 END:VCARD，文件不完整。")};
        if (contacts.isEmpty())
            throw Fault{1, QStringLiteral("文件里没有联系人。")};
    } catch (const Fault &f) {
        // The error text starts with the line number; r.ok stays false.
        r.line = f.line;
        r.error = QStringLiteral("第 %1 行：%2").arg(f.line).arg(f.text);
        return r;
    }

    try {
        // commit runs only after every card is written and the index work is finished.
        dao::Transaction transaction(db);
        store::SearchIndexBulkAdd indexOnce(db);
        EntryWriter writer(db);
        // Called before anything is read from or written to the database.
        writer.checkTarget(folderId);
        const Labels labels = labelsOf(db);
        // Keys end in "/" ("Friends/", "Friends/School/"), so a folder of the same name under
        // another parent is a different key, and each path is made once per import.
        QHash<QString, int> folders; // the folders CATEGORIES named, by path
        for (const Contact &c : contacts) {
            const ContactCard card = cardOf(c, labels, &r.notKept);
            int into = folderId;
            QString path;
            // Each part is made inside the previous one, so into ends at the deepest folder.
            for (const QString &part : card.folder) {
                path += part + u'/';
                if (!folders.contains(path)) {
                    folders.insert(path, writer.folder(into, part));
                    ++r.folders;
                }
                into = folders.value(path);
            }
            // A card's lines are joined with CRLF.
            writer.card(into, card.name, card.lines.join(QStringLiteral("\r\n")));
            ++r.cards;
        }
        indexOnce.finish();
        transaction.commit();
    } catch (const dao::EngineError &e) {
        // On an engine error the import counts no cards and reports the engine's text.
        r.cards = 0;
        r.error = e.text;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace transfer
