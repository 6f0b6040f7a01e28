#include "transfer/markdown_import.h"

#include "search/search.h"
#include "transfer/text_import.h"
#include "engine/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace transfer
{

namespace
{

// Larger than any note: such a file is not one.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
// Folders inside folders deeper than this are taken for a loop of links.
constexpr int kMaxDepth = 64;

QString unescaped(const QString &line)
{
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
        if (line[i] == u'\\' && next.unicode() < 0x80 && (next.isPunct() || next.isSymbol())) {
            out += line[++i];
            continue;
        }
        out += line[i];
    }
    return out;
}

struct Fault {
    QString text;
};

bool isMarkdown(const QFileInfo &f)
{
    return f.suffix().compare(QStringLiteral("md"), Qt::CaseInsensitive) == 0 ||
           f.suffix().compare(QStringLiteral("markdown"), Qt::CaseInsensitive) == 0;
}

MarkdownCard readCard(const QFileInfo &f)
{
    QFile in(f.filePath());
    if (f.size() > kMaxFileBytes)
        throw Fault{QStringLiteral("文件《%1》太大，不像是笔记。").arg(QDir::toNativeSeparators(f.filePath()))};
    if (!in.open(QIODevice::ReadOnly))
        throw Fault{
            QStringLiteral("文件《%1》无法读取：%2").arg(QDir::toNativeSeparators(f.filePath()), in.errorString())};
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw Fault{
            QStringLiteral("文件《%1》无法读取：%2").arg(QDir::toNativeSeparators(f.filePath()), in.errorString())};
    return markdownCard(decodeText(bytes), f.completeBaseName());
}

struct TreeWriter {
    EntryWriter &writer;
    long long entries = 0;

    void folder(const QDir &dir, int parentId, int depth)
    {
        if (depth > kMaxDepth)
            throw Fault{QStringLiteral("文件夹《%1》套得太深。").arg(QDir::toNativeSeparators(dir.path()))};
        const QFileInfoList items = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable,
                                                      QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &f : items) {
            if (f.fileName().startsWith(u'.'))
                continue;
            if (f.isDir()) {
                if (f.isSymLink())
                    continue; // a link may lead back up the tree
                const int id = writer.folder(parentId, f.fileName());
                ++entries;
                folder(QDir(f.filePath()), id, depth + 1);
            } else if (isMarkdown(f)) {
                card(f, parentId);
            }
        }
    }
    void card(const QFileInfo &f, int parentId)
    {
        const MarkdownCard c = readCard(f);
        writer.card(parentId, c.name, c.lines.join(QStringLiteral("\r\n")));
        ++entries;
    }
};

} // namespace

MarkdownCard markdownCard(const QString &text, const QString &fallbackName)
{
    static const QRegularExpression dateLine(
        QStringLiteral("^\\d{1,4}[-/.]\\d{1,2}[-/.]\\d{1,4}[ T]\\d{1,2}:\\d{2}(:\\d{2})?$"));
    MarkdownCard c;
    c.name = fallbackName;
    QStringList raw = text.split(u'\n');
    for (QString &l : raw)
        if (l.endsWith(u'\r'))
            l.chop(1);
    qsizetype i = 0;
    while (i < raw.size() && raw[i].trimmed().isEmpty())
        ++i;
    if (i < raw.size() && raw[i].startsWith(QStringLiteral("# "))) {
        const QString title = unescaped(raw[i].mid(2).trimmed());
        if (!title.isEmpty())
            c.name = title;
        ++i;
        qsizetype j = i;
        while (j < raw.size() && raw[j].trimmed().isEmpty())
            ++j;
        if (j < raw.size() && dateLine.match(unescaped(raw[j].trimmed())).hasMatch())
            i = j + 1;
    }
    for (; i < raw.size(); ++i) {
        QString l = raw[i];
        if (l.isEmpty())
            continue; // between paragraphs
        if (l.endsWith(QStringLiteral("  ")))
            l = l.left(l.size() - 2);
        else if (l.endsWith(u'\\') && !l.endsWith(QStringLiteral("\\\\")))
            l.chop(1);
        c.lines << unescaped(l);
    }
    while (!c.lines.isEmpty() && c.lines.back().trimmed().isEmpty())
        c.lines.removeLast();
    return c;
}

ImportResult importMarkdown(dao::Database &db, const QString &path, int folderId)
{
    ImportResult r;
    const QFileInfo top(path);
    if (!top.exists()) {
        r.error = QStringLiteral("《%1》不存在。").arg(QDir::toNativeSeparators(path));
        return r;
    }
    try {
        dao::Transaction transaction(db);
        store::SearchIndexBulkAdd indexOnce(db);
        EntryWriter writer(db);
        writer.checkTarget(folderId);
        TreeWriter tree{writer};
        if (top.isDir())
            tree.folder(QDir(path), folderId, 0);
        else
            tree.card(top, folderId);
        r.entries = tree.entries;
        indexOnce.finish();
        transaction.commit();
    } catch (const Fault &f) {
        r.entries = 0;
        r.error = f.text;
        return r;
    } catch (const dao::EngineError &e) {
        r.entries = 0;
        r.error = e.text;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace transfer
