#include "transfer/vcard_import.h"

#include "search/search.h"
#include "engine/transaction.h"

#include <QHash>
#include <QStringDecoder>

namespace transfer
{

namespace
{

struct Prop {
    QString name;       // upper case, without a group
    QStringList params; // upper case
    QString value;      // unescaped
};

struct Contact {
    int line = 0;
    QList<Prop> props;
};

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

// The components of a structured value, split at unescaped semicolons.
QStringList components(const QString &raw)
{
    QStringList out{QString()};
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size()) {
            out.back() += raw.mid(i, 2);
            ++i;
        } else if (raw[i] == u';') {
            out << QString();
        } else {
            out.back() += raw[i];
        }
    }
    for (QString &c : out)
        c = unescape(c).trimmed();
    return out;
}

struct Labels {
    QString phone, mobile, fax, mail, web, qq, address;
};

Labels labelsOf(dao::Database &db)
{
    Labels l{QStringLiteral("电话:"), QStringLiteral("手机:"), QStringLiteral("传真:"), QStringLiteral("邮件:"),
             QStringLiteral("网址:"), QStringLiteral("QQ:"),   QStringLiteral("地址：")};
    bool phone = false, mobile = false, fax = false, mail = false, web = false, qq = false, address = false;
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("select 名称,软件 from 项"));
    for (; !rs.Eof(); rs.MoveNext()) {
        const QString name = rs.Fields(QStringLiteral("名称")).Value().toString().trimmed();
        const QString kind = rs.Fields(QStringLiteral("软件")).Value().toString().trimmed();
        auto take = [&](bool &done, QString &slot) {
            if (!done) {
                slot = name;
                done = true;
            }
        };
        if (kind == QStringLiteral("电话")) {
            if (name.contains(QStringLiteral("手机")))
                take(mobile, l.mobile);
            else if (name.contains(QStringLiteral("传真")))
                take(fax, l.fax);
            else
                take(phone, l.phone);
        } else if (kind == QStringLiteral("邮件")) {
            take(mail, l.mail);
        } else if (kind == QStringLiteral("网页") && !name.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) {
            take(web, l.web);
        } else if (kind == QStringLiteral("ＱＱ")) {
            take(qq, l.qq);
        } else if (name.startsWith(QStringLiteral("地址"))) {
            take(address, l.address);
        }
    }
    return l;
}

struct Fault {
    int line;
    QString text;
};

// The CHARSET a property's parameters name, upper case; empty when none.
QByteArray charsetOf(const QByteArray &head)
{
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
    static const QHash<QByteArray, const char *> names{
        {"UTF-8", "UTF-8"},           {"UTF8", "UTF-8"},        {"US-ASCII", "UTF-8"},
        {"ASCII", "UTF-8"},           {"GB18030", "GB18030"},   {"GBK", "GB18030"},
        {"GB2312", "GB18030"},        {"CP936", "GB18030"},     {"WINDOWS-936", "GB18030"},
        {"EUC-CN", "GB18030"},        {"BIG5", "Big5"},         {"BIG5-HKSCS", "Big5-HKSCS"},
        {"ISO-8859-1", "ISO-8859-1"}, {"LATIN1", "ISO-8859-1"}, {"WINDOWS-1252", "windows-1252"},
    };
    const char *name = names.value(charset);
    return name ? QStringDecoder(name, QStringDecoder::Flag::Stateless) : QStringDecoder();
}

// The file's logical lines in text, each with the number of the line it starts on. A line is
// unfolded while still bytes, so that a character cut by the fold comes whole; one whose
// CHARSET names its encoding is read in it, the others as the file's text is. Bytes that read
// in neither, and a CHARSET not known, are faults of the line.
QList<QPair<int, QString>> decodedLines(const QByteArray &bytes)
{
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    const QList<QByteArray> raw = (marked ? bytes.mid(3) : bytes).split('\n');
    QList<QPair<int, QByteArray>> unfolded;
    for (int i = 0; i < raw.size(); ++i) {
        QByteArray l = raw[i];
        if (l.endsWith('\r'))
            l.chop(1);
        if ((l.startsWith(' ') || l.startsWith('\t')) && !unfolded.isEmpty())
            unfolded.back().second += l.mid(1);
        else if (!l.isEmpty())
            unfolded.append({i + 1, l});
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
        const int at = unfolded.value(plainAt.value(text.line - 1)).first;
        throw Fault{at, text.problem};
    }
    const QStringList plainLines = text.text.split(u'\n');
    QList<QPair<int, QString>> lines;
    for (int i = 0, next = 0; i < unfolded.size(); ++i) {
        const auto &[n, l] = unfolded[i];
        if (next < plainAt.size() && plainAt[next] == i) {
            lines.append({n, plainLines[next++]});
            continue;
        }
        const qsizetype colon = l.indexOf(':');
        const QByteArray charset = charsetOf(l.left(colon));
        QStringDecoder dec = decoderFor(charset);
        if (!dec.isValid())
            throw Fault{n, QStringLiteral("不认识字符集 CHARSET=%1，不能读取。").arg(QString::fromLatin1(charset))};
        const QString value = dec.decode(l.mid(colon + 1));
        if (dec.hasError())
            throw Fault{n, QStringLiteral("有不是 %1 的字节。").arg(QString::fromLatin1(charset))};
        lines.append({n, QString::fromUtf8(l.left(colon + 1)) + value});
    }
    return lines;
}

} // namespace

bool looksLikeVcard(const QByteArray &bytes)
{
    QByteArray b = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    return b.trimmed().left(11).toUpper() == "BEGIN:VCARD";
}

VcardImportResult importVcard(dao::Database &db, const QByteArray &bytes, int folderId)
{
    VcardImportResult r;
    QList<Contact> contacts;
    try {
        const QList<QPair<int, QString>> lines = decodedLines(bytes);
        Contact *open = nullptr;
        for (const auto &[n, l] : lines) {
            const int colon = int(l.indexOf(u':'));
            if (colon <= 0)
                throw Fault{n, QStringLiteral("不是“名称:值”的形式。")};
            QStringList head = l.left(colon).split(u';');
            QString name = head.takeFirst().toUpper();
            name = name.mid(name.lastIndexOf(u'.') + 1); // a group such as item1.
            const QString value = l.mid(colon + 1);
            if (name == QStringLiteral("BEGIN") &&
                value.trimmed().compare(QStringLiteral("VCARD"), Qt::CaseInsensitive) == 0) {
                if (open)
                    throw Fault{n, QStringLiteral("上一个联系人没有 END:VCARD。")};
                contacts.append(Contact{n, {}});
                open = &contacts.back();
                continue;
            }
            if (!open)
                throw Fault{n, QStringLiteral("不在 BEGIN:VCARD 与 END:VCARD 之间。")};
            if (name == QStringLiteral("END")) {
                open = nullptr;
                continue;
            }
            QStringList params;
            for (const QString &p : head)
                params << p.toUpper();
            if (params.join(u';').contains(QStringLiteral("QUOTED-PRINTABLE")))
                throw Fault{n, QStringLiteral("不能读取 QUOTED-PRINTABLE 编码的值。")};
            const Prop prop{name, params,
                            name == QStringLiteral("N") || name == QStringLiteral("ADR") ? value : unescape(value)};
            // FN or N gives the name, stored trimmed: blanks and tabs around it are no loss.
            const bool named = name == QStringLiteral("FN") || name == QStringLiteral("N");
            const QString checked = name == QStringLiteral("N") ? unescape(prop.value) : prop.value;
            if (const QString why =
                    unkeepableText(named ? checked.trimmed() : checked, named ? TextUse::Name : TextUse::Content);
                !why.isEmpty())
                throw Fault{n, why};
            open->props.append(prop);
        }
        if (open)
            throw Fault{open->line, QStringLiteral("这个联系人没有 END:VCARD，文件不完整。")};
        if (contacts.isEmpty())
            throw Fault{1, QStringLiteral("文件里没有联系人。")};
    } catch (const Fault &f) {
        r.line = f.line;
        r.error = QStringLiteral("第 %1 行：%2").arg(f.line).arg(f.text);
        return r;
    }

    try {
        dao::Transaction transaction(db);
        store::SearchIndexBulkAdd indexOnce(db);
        EntryWriter writer(db);
        writer.checkTarget(folderId);
        const Labels labels = labelsOf(db);
        for (const Contact &c : contacts) {
            QString name;
            QStringList lines;
            for (const Prop &p : c.props) {
                const QString types = p.params.join(u';');
                if (p.name == QStringLiteral("FN")) {
                    name = p.value.trimmed();
                } else if (p.name == QStringLiteral("N") && name.isEmpty()) {
                    const QStringList parts = components(p.value);
                    name = (parts.value(0) + parts.value(1)).trimmed();
                } else if (p.name == QStringLiteral("TEL")) {
                    const QString v = p.value.trimmed().remove(QStringLiteral("tel:"), Qt::CaseInsensitive);
                    lines << (types.contains(QStringLiteral("CELL"))  ? labels.mobile
                              : types.contains(QStringLiteral("FAX")) ? labels.fax
                                                                      : labels.phone) +
                                 v;
                } else if (p.name == QStringLiteral("EMAIL")) {
                    lines << labels.mail + p.value.trimmed();
                } else if (p.name == QStringLiteral("URL")) {
                    lines << labels.web + p.value.trimmed();
                } else if (p.name == QStringLiteral("X-QQ") ||
                           (p.name == QStringLiteral("IMPP") &&
                            (types.contains(QStringLiteral("QQ")) ||
                             p.value.startsWith(QStringLiteral("x-qq:"), Qt::CaseInsensitive)))) {
                    lines << labels.qq + p.value.section(u':', -1).trimmed();
                } else if (p.name == QStringLiteral("ADR")) {
                    QStringList parts = components(p.value);
                    parts.removeAll(QString());
                    if (!parts.isEmpty())
                        lines << labels.address + parts.join(u' ');
                } else if (p.name == QStringLiteral("NOTE")) {
                    lines << p.value.split(u'\n');
                }
            }
            if (name.isEmpty())
                name = QStringLiteral("联系人");
            writer.card(folderId, name, lines.join(QStringLiteral("\r\n")));
            ++r.cards;
        }
        indexOnce.finish();
        transaction.commit();
    } catch (const dao::EngineError &e) {
        r.cards = 0;
        r.error = e.text;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace transfer
