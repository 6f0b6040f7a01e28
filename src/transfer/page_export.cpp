/*
 * Writes the collected tree of folders and cards, either as a folder of Markdown files or as one
 * self-contained HTML page, together with helpers for portable file names and HTML escaping.
 * exportMarkdown gets the tree from collectTree and makes the target folder when missing.
 * writeMarkdownTree then recurses, giving each item a unique safe name within its folder and
 * writing each card as a heading, its date and escaped lines, before syncTree. exportHtml reads
 * the field types from 项, turns each into a kind with fieldKind, and has htmlTree render nested
 * lists whose card lines go through scanLine, so values become links through linkFor.
 */
#include "transfer/page_export.h"

#include "content/card_model.h"
#include "content/field_scan.h"
#include "content/open_value.h"
#include "store/template_db.h"
#include "transfer/export_file.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QUrl>

#include <functional>

namespace transfer
{

QString safeFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString s;
    for (QChar c : name)
        s += (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c)) ? QChar(u'_') : c;
    // Most file systems take 255 units of their own: UTF-16 on Windows, UTF-8 bytes on Linux
    // (a Chinese character is 3 of them); room is left for " (n)" and ".md".
    constexpr int kMaxUnits = 100, kMaxBytes = 200;
    // Truncated first in UTF-16 units, then chopped until the UTF-8 size fits. For example, 100
    // Chinese characters are 300 bytes and end at 66 characters, or 198 bytes.
    if (s.size() > kMaxUnits)
        s.truncate(kMaxUnits);
    while (s.toUtf8().size() > kMaxBytes)
        s.chop(1);
    // Chopping may split a surrogate pair; a lone high surrogate left at the end is removed.
    if (!s.isEmpty() && s.back().isHighSurrogate()) // never half a character
        s.chop(1);
    // Trimmed after truncating, so a cut that ends on a dot or blank is cleaned too.
    while (!s.isEmpty() && (s.back() == u'.' || s.back() == u' '))
        s.chop(1);
    while (!s.isEmpty() && s.front() == u' ')
        s.remove(0, 1);
    // A leading dot hides the file, and "." or ".." would name another folder.
    for (qsizetype i = 0; i < s.size() && s[i] == u'.'; ++i)
        s[i] = u'_';
    // Input of only dots and blanks ends empty here; for example, "..." becomes "_".
    if (s.isEmpty())
        return QStringLiteral("_");
    // Device names are reserved with any extension after them.
    const QString stem = s.left(s.indexOf(u'.') < 0 ? s.size() : s.indexOf(u'.')).trimmed().toUpper();
    static const QStringList devices = [] {
        QStringList d{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL"),
                      QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        for (int i = 0; i <= 9; ++i)
            d << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        return d;
    }();
    if (devices.contains(stem))
        s.prepend(u'_');
    return s;
}

QString uniqueFileName(const QString &safeName, const QString &suffix, QSet<QString> *taken)
{
    QString name = safeName + suffix;
    // Compared in lower case for case-insensitive file systems. With "note.md" taken, "Note" and
    // ".md" give "Note (2).md".
    for (int n = 2; taken->contains(name.toLower()); ++n)
        name = safeName + QStringLiteral(" (%1)").arg(n) + suffix;
    taken->insert(name.toLower());
    return name;
}

QString htmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        // Both quote kinds are encoded, so the text can go into an attribute quoted either way.
        case u'\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

namespace
{

// One line of Markdown text that shows as written: the characters Markdown acts on inside a line
// escaped, and a line start that would make a heading, a list or a quote.
QString markdownText(const QString &line)
{
    // Each character is escaped by a backslash. markdownCard's unescaped removes every one of
    // these again, so an exported line imports as written.
    static const QString special = QStringLiteral("\\`*_[]<>|~");
    QString out;
    for (QChar c : line) {
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    // The backslash goes before the first occurrence of the leading character, which is the
    // marker, since # + - = are not escaped above. For example, "  - item" becomes "  \- item".
    const QString lead = out.trimmed();
    if (lead.startsWith(u'#') || lead.startsWith(u'+') || lead.startsWith(u'-') || lead.startsWith(u'=')) {
        out.insert(out.indexOf(lead.front()), u'\\');
    } else if (!lead.isEmpty() && lead.front().isDigit()) {
        qsizetype i = out.indexOf(lead.front());
        while (i < out.size() && out[i].isDigit())
            ++i;
        if (i < out.size() && (out[i] == u'.' || out[i] == u')'))
            out.insert(i, u'\\');
    }
    return out;
}

// A line break in a name would break a heading or a file name.
QString oneLine(const QString &s)
{
    QString t = s;
    t.replace(u'\r', u' ').replace(u'\n', u' ');
    return t.trimmed();
}

// Every folder and file made new (nothing written through a link or over an existing file),
// every write and close checked; owner-only ones when the export holds an opened locked folder.
bool writeMarkdownTree(const QList<TreeNode> &nodes, const QString &dir, bool ownerOnly, PageResult &r)
{
    // One set per folder, shared by folders and files: two cards named "a" give "a.md" and "a
    // (2).md".
    QSet<QString> taken;
    for (const TreeNode &n : nodes) {
        if (n.folder) {
            const QString name = uniqueFileName(safeFileName(oneLine(n.name)), QString(), &taken);
            // The first failure stops the whole export, with the helper's message in r.error.
            if (!makeNewFolder(dir + u'/' + name, ownerOnly, &r.error) ||
                !writeMarkdownTree(n.children, dir + u'/' + name, ownerOnly, r))
                return false;
            continue;
        }
        const QString name = uniqueFileName(safeFileName(oneLine(n.name)), QStringLiteral(".md"), &taken);
        // The heading, a blank line, the date, then a blank line: the layout that markdownCard
        // reads back as name and skipped date line.
        QString text = QStringLiteral("# ") + markdownText(oneLine(n.name)) + QStringLiteral("\n\n") +
                       markdownText(n.modified) + QStringLiteral("\n\n");
        const QStringList lines = content::splitContent(n.content);
        for (const QString &line : lines)
            text += markdownText(line) + QStringLiteral("  \n"); // a hard break keeps the lines apart
        if (!writeNewFile(dir + u'/' + name, text.toUtf8(), ownerOnly, &r.error))
            return false;
        // Counted only after the file is written.
        ++r.cards;
    }
    return true;
}

} // namespace

QString fieldKind(const QString &label, const QString &software)
{
    const QString web = QStringLiteral("网页");
    const QString s = software.trimmed();
    // Checked first, on the trimmed software, so " 邮件 " gives "邮件".
    static const QStringList named = {web, QStringLiteral("邮件"), QStringLiteral("电话"), QStringLiteral("ＱＱ"),
                                      QStringLiteral("文件")};
    if (named.contains(s))
        return s;
    // Built once, from the default field types whose software is 网页, in upper case for comparison
    // without case.
    static const QStringList webLabels = [&web] {
        QStringList labels;
        for (const store::DefaultFieldType &t : store::defaultFieldTypes(web))
            if (t.software == web)
                labels << t.label.toUpper();
        return labels;
    }();
    // Both the label and the software must match. Otherwise the trimmed software is returned as it
    // is.
    if (webLabels.contains(label.trimmed().toUpper()) &&
        (content::isProgramSoftware(s) || s == QStringLiteral("http://")))
        return web;
    return s;
}

namespace
{

// The href a value of this kind opens, or empty when it opens nothing a page may link to.
QString linkFor(const QString &kind, const QString &value)
{
    // A blank value opens nothing.
    if (value.trimmed().isEmpty())
        return {};
    QUrl url;
    if (kind == QStringLiteral("网页")) {
        url = QUrl(content::webAddress(value.trimmed()), QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        // Any scheme other than http or https gives no link.
        if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
            return {};
    } else if (kind == QStringLiteral("邮件")) {
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(value.trimmed());
    } else if (content::isPhoneKind(kind)) {
        url.setScheme(QStringLiteral("tel"));
        url.setPath(content::dialNumber(value));
    } else {
        return {};
    }
    // An invalid URL gives no link. The fully encoded href is HTML-escaped again by htmlLine.
    if (!url.isValid())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

QString htmlLine(const QString &line, const QVector<content::FieldType> &table)
{
    // Value pieces pair in order with the areas scanLine found; the index area advances only on
    // values.
    const content::LineLayout l = content::scanLine(line, line, table, 0, 0, 0, [](const QString &) { return 0; });
    QString out;
    int area = 0;
    for (const content::LinePiece &p : l.pieces) {
        if (!p.value) {
            out += htmlEscaped(p.text);
            continue;
        }
        // value() gives a default area when the index runs past the list. Its empty value makes
        // linkFor return empty, so the piece is a plain span.
        const content::HitArea &a = l.areas.value(area++);
        const QString href = linkFor(a.Software, a.FullValue);
        if (href.isEmpty())
            out += QStringLiteral("<span class=\"v\">") + htmlEscaped(p.text) + QStringLiteral("</span>");
        else
            out += QStringLiteral("<a href=\"") + htmlEscaped(href) + QStringLiteral("\">") + htmlEscaped(p.text) +
                   QStringLiteral("</a>");
    }
    return out;
}

// Recursing inside the folder's li nests its ul, so the page's indentation follows the tree.
void htmlTree(const QList<TreeNode> &nodes, const QVector<content::FieldType> &table, QString &out, PageResult &r)
{
    out += QStringLiteral("<ul>\n");
    for (const TreeNode &n : nodes) {
        if (n.folder) {
            out += QStringLiteral("<li class=\"folder\"><span class=\"name\">") + htmlEscaped(n.name) +
                   QStringLiteral("</span>\n");
            htmlTree(n.children, table, out, r);
            out += QStringLiteral("</li>\n");
            continue;
        }
        out += QStringLiteral("<li class=\"card\"><h3>") + htmlEscaped(n.name) + QStringLiteral("</h3>\n<p class=\"date\">") +
               htmlEscaped(n.modified) + QStringLiteral("</p>\n<div class=\"lines\">\n");
        for (const QString &line : content::splitContent(n.content))
            out += QStringLiteral("<p>") + htmlLine(line, table) + QStringLiteral("</p>\n");
        out += QStringLiteral("</div></li>\n");
        // Cards are counted as they are rendered.
        ++r.cards;
    }
    out += QStringLiteral("</ul>\n");
}

} // namespace

PageResult exportMarkdown(dao::Database &db, const QString &dir, const ExportScope &scope)
{
    PageResult r;
    try {
        const QList<TreeNode> top = collectTree(db, scope, &r.withheld, &r.unopened);
        // Owner-only files when the scope may open locked folders.
        const bool ownerOnly = scope.mayOpenLocks();
        // An existing folder is written into as it is; only a missing one is made new.
        if (!QFileInfo::exists(dir)) {
            QDir().mkpath(QFileInfo(dir).absolutePath()); // a failure is named by the next step
            if (!makeNewFolder(dir, ownerOnly, &r.error))
                return r;
        }
        // syncTree runs only after every write has succeeded.
        r.ok = writeMarkdownTree(top, dir, ownerOnly, r) && syncTree(dir, &r.error);
    } catch (const dao::EngineError &e) {
        r.error = e.text;
    }
    return r;
}

PageResult exportHtml(dao::Database &db, QIODevice &out, const ExportScope &scope)
{
    PageResult r;
    try {
        const QList<TreeNode> top = collectTree(db, scope, &r.withheld, &r.unopened);
        QVector<content::FieldType> table;
        // Each field type's raw name goes to 原名, an uppercased copy to 名称, and its kind to 软件, for
        // scanLine.
        dao::Recordset t = db.OpenRecordset(QStringLiteral("select 名称,软件 from 项"));
        for (; !t.Eof(); t.MoveNext()) {
            content::FieldType ft;
            ft.原名 = t.Fields(QStringLiteral("名称")).Value().toString();
            ft.名称 = content::upperSameLength(ft.原名);
            // The page links by the kind, whatever program the field type starts.
            ft.软件 = fieldKind(ft.原名, t.Fields(QStringLiteral("软件")).Value().toString());
            table.push_back(ft);
        }
        t.Close();
        QString page = QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"zh\">\n<head>\n<meta charset=\"utf-8\">\n<title>晴笺簿</title>\n"
            "<style>\n"
            "body{font-family:sans-serif;margin:2em;color:#222}\n"
            "ul{list-style:none;padding-left:1.2em}\n"
            "li.folder>.name{font-weight:bold}\n"
            "li.card{border:1px solid #ccc;border-radius:4px;margin:.5em 0;padding:.2em .8em}\n"
            "li.card h3{margin:.3em 0}\n"
            ".date{color:#888;font-size:.85em;margin:0}\n"
            ".lines p{margin:.15em 0;white-space:pre-wrap}\n"
            ".v,a{color:#06c}\n"
            "</style>\n</head>\n<body>\n<h1>晴笺簿</h1>\n");
        htmlTree(top, table, page, r);
        page += QStringLiteral("</body>\n</html>\n");
        // A negative count is the device's failure, reported by its errorString.
        if (out.write(page.toUtf8()) < 0) {
            r.error = out.errorString();
            return r;
        }
        r.ok = true;
    } catch (const dao::EngineError &e) {
        r.error = e.text;
    }
    return r;
}

} // namespace transfer
