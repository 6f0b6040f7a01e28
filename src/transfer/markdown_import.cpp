/*
 * Reads one Markdown file, or a folder tree of them, into the database as folders and cards.
 * importMarkdown checks and opens the chosen path, then, inside one transaction with a bulk
 * search-index add and an EntryWriter, either reads a single card with readCard or hands the
 * folder's descriptor to TreeWriter::folder. TreeWriter lists each folder through a duplicate
 * descriptor, sorts folders before files, and opens every child relative to its parent without
 * following links. While recursing it keeps the ancestors' device and inode pairs in above to spot
 * loops. Any Fault or EngineError thrown during the walk skips the commit and becomes the result's
 * error, while left-out kinds are counted in MarkdownSkips.
 */
#include "transfer/markdown_import.h"

#include "search/search.h"
#include "transfer/text_import.h"
#include "engine/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace transfer
{

namespace
{

// Larger than any note: such a file is not one.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
// No one's notes go deeper; it also bounds the walk.
constexpr int kMaxDepth = 64;

// Drops a backslash that stands before an ASCII punctuation or symbol character and keeps that
// character. For example, `\*a\\b` gives `*a\b`. A backslash before a letter, or at the end of the
// line, stays.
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

// Carries a message from anywhere in the walk to importMarkdown's catch, which puts it in the
// result's error.
struct Fault {
    QString text;
};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Takes the errno the caller saved, so that a call made in between cannot change the message.
[[noreturn]] void unreadable(const QString &path, int error)
{
    throw Fault{QStringLiteral("《%1》无法读取：%2").arg(shown(path), QString::fromLocal8Bit(std::strerror(error)))};
}

// The suffix is what follows the last dot, compared without case, so "a.MD" and "x.tar.markdown"
// count and "README" does not.
bool isMarkdown(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix();
    return suffix.compare(QStringLiteral("md"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QStringLiteral("markdown"), Qt::CaseInsensitive) == 0;
}

// Closes its descriptor however the scope is left.
struct Fd {
    int fd;
    // A negative descriptor means the open failed, and there is nothing to close; callers test fd
    // after constructing.
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The card in an open regular file.
MarkdownCard readCard(int fd, const QString &path)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        unreadable(path, errno);
    // The size comes from fstat before any read, so an oversized file is refused without loading
    // it.
    if (st.st_size > kMaxFileBytes)
        throw Fault{QStringLiteral("文件《%1》太大，不像是笔记。").arg(shown(path))};
    QFile in;
    // DontCloseHandle leaves the descriptor to its Fd owner, which closes it once.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw Fault{QStringLiteral("文件《%1》无法读取：%2").arg(shown(path), in.errorString())};
    // Reading is bounded at one byte over the limit, however the file changes after fstat.
    const QByteArray bytes = in.read(kMaxFileBytes + 1);
    if (in.error() != QFileDevice::NoError)
        throw Fault{QStringLiteral("文件《%1》无法读取：%2").arg(shown(path), in.errorString())};
    const QString baseName = QFileInfo(path).completeBaseName();
    const DecodedText text = decodeText(bytes);
    if (!text.ok)
        throw Fault{QStringLiteral("文件《%1》%2").arg(shown(path), text.error())};
    const QStringList lines = text.text.split(u'\n');
    // Every line is checked as content before the card is built. The reported line number is
    // 1-based.
    for (int i = 0; i < lines.size(); ++i) {
        if (const QString why = unkeepableText(lines[i], TextUse::Content); !why.isEmpty())
            throw Fault{QStringLiteral("文件《%1》第 %2 行：%3").arg(shown(path)).arg(i + 1).arg(why)};
    }
    const MarkdownCard c = markdownCard(text.text, baseName);
    if (const QString why = unkeepableText(c.name, TextUse::Name); !why.isEmpty()) {
        // Named by the file (its name holds it) or by its heading, the first line with text.
        if (c.name == baseName)
            throw Fault{QStringLiteral("文件《%1》的文件名：%2").arg(shown(path), why)};
        // Finds the first non-blank line, as markdownCard does when it looks for the heading, so
        // the message points at the heading line.
        int heading = 0;
        while (heading < lines.size() && lines[heading].trimmed().isEmpty())
            ++heading;
        throw Fault{QStringLiteral("文件《%1》第 %2 行：%3").arg(shown(path)).arg(heading + 1).arg(why)};
    }
    return c;
}

// A name that is not UTF-8 would be read with stand-in characters; a folder's name becomes a
// folder's, which takes no control character (a file's is looked at when it names the card).
void checkName(const QString &path, const QString &name, const QByteArray &raw, bool folder)
{
    // Re-encoding the decoded name must give back the listed bytes; otherwise the name was not
    // read as written.
    if (QFile::encodeName(name) != raw)
        throw Fault{QStringLiteral("《%1》的名字有不是 UTF-8 的字节。").arg(shown(path))};
    // Only folders are checked here; a file's name matters only when it names the card, which
    // readCard checks.
    if (const QString why = folder ? unkeepableText(name, TextUse::Name) : QString(); !why.isEmpty())
        throw Fault{QStringLiteral("文件夹《%1》的名字：%2").arg(shown(path), why)};
}

// The walk never leaves the chosen folder: every name is looked at without following it, and
// opened relative to its folder's descriptor with links refused, so that nothing swapped in
// between leads out either. Only folders and regular .md files are read.
struct TreeWriter {
    EntryWriter &writer;
    MarkdownSkips &skipped;
    // Counts every folder and card written, for the result.
    long long entries = 0;
    QList<QPair<dev_t, ino_t>> above; // the folders over the one being read, to know a loop

    // The children of the chosen folder are read at depth 0, so the Fault comes at depth 65.
    void folder(int dirFd, const QString &path, int parentId, int depth)
    {
        if (depth > kMaxDepth)
            throw Fault{QStringLiteral("文件夹《%1》套得太深。").arg(shown(path))};
        struct Item {
            QByteArray raw;
            QString name;
            bool dir;
        };
        QList<Item> items;
        // fdopendir takes the descriptor and closedir closes it, while dirFd is still needed for
        // fstatat and openat and belongs to the caller.
        const int listFd = ::dup(dirFd);
        DIR *d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!d) {
            const int error = errno;
            if (listFd >= 0)
                ::close(listFd);
            unreadable(path, error);
        }
        // readdir returns null both at the end and on error; only a non-zero errno tells them
        // apart.
        errno = 0;
        while (const dirent *e = ::readdir(d)) {
            const QByteArray raw(e->d_name);
            if (raw == "." || raw == "..")
                continue;
            const QString name = QFile::decodeName(raw);
            if (raw.startsWith('.')) {
                ++skipped.hidden;
                continue;
            }
            struct stat st{};
            // AT_SYMLINK_NOFOLLOW stats a link itself, so links are counted and never followed.
            if (::fstatat(dirFd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                ::closedir(d);
                unreadable(path + u'/' + name, error);
            }
            if (S_ISLNK(st.st_mode))
                ++skipped.links;
            else if (S_ISDIR(st.st_mode))
                items.append({raw, name, true});
            else if (!S_ISREG(st.st_mode))
                ++skipped.special;
            else if (isMarkdown(name))
                items.append({raw, name, false});
            else
                ++skipped.other;
            // Reset before the next readdir, since the calls in this pass may have set errno.
            errno = 0;
        }
        const int listError = errno;
        ::closedir(d);
        if (listError != 0)
            unreadable(path, listError);
        // Folders come first, then names compared without case, with ties broken by case, so "b",
        // "a", "A" sort as "A", "a", "b".
        std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
            if (a.dir != b.dir)
                return a.dir;
            const int c = a.name.compare(b.name, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a.name < b.name;
        });
        for (const Item &item : items) {
            const QString itemPath = path + u'/' + item.name;
            // A bad name raises a Fault that aborts the whole import.
            checkName(itemPath, item.name, item.raw, item.dir);
            // O_DIRECTORY makes a non-folder fail with ENOTDIR. O_NONBLOCK keeps a pipe swapped in
            // for a file from blocking the open.
            Fd fd{::openat(dirFd, item.raw.constData(),
                           (item.dir ? O_DIRECTORY : O_NONBLOCK) | O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
            if (fd.fd < 0) {
                if (errno == ELOOP || errno == ENOTDIR) { // made a link since it was listed
                    ++skipped.links;
                    continue;
                }
                unreadable(itemPath, errno);
            }
            struct stat st{};
            // The type is taken again from what was opened, not from what was listed.
            if (::fstat(fd.fd, &st) != 0)
                unreadable(itemPath, errno);
            if (!item.dir) {
                if (!S_ISREG(st.st_mode)) {
                    ++skipped.special;
                    continue;
                }
                card(readCard(fd.fd, itemPath), parentId);
                continue;
            }
            // A folder whose device and inode match one of its ancestors would make the walk
            // repeat forever, so it is skipped.
            const QPair<dev_t, ino_t> key{st.st_dev, st.st_ino};
            if (above.contains(key)) {
                ++skipped.loops;
                continue;
            }
            // The folder is written before its contents, so its id is the parent of each child.
            const int id = writer.folder(parentId, item.name);
            ++entries;
            // Pushed before the recursion and popped after it, so above holds only the current
            // chain of folders.
            above.append(key);
            folder(fd.fd, itemPath, id, depth + 1);
            above.removeLast();
        }
    }
    void card(const MarkdownCard &c, int parentId)
    {
        // A card's lines are stored joined by CRLF.
        writer.card(parentId, c.name, c.lines.join(QStringLiteral("\r\n")));
        ++entries;
    }
};

} // namespace

MarkdownCard markdownCard(const QString &text, const QString &fallbackName)
{
    // Matches digits, a separator, digits, a separator, digits, then a blank or T and
    // hours:minutes with optional seconds.
    static const QRegularExpression dateLine(
        QStringLiteral("^\\d{1,4}[-/.]\\d{1,2}[-/.]\\d{1,4}[ T]\\d{1,2}:\\d{2}(:\\d{2})?$"));
    MarkdownCard c;
    c.name = fallbackName;
    // Each line's carriage return is removed, so CRLF and LF files read the same.
    QStringList raw = text.split(u'\n');
    for (QString &l : raw)
        if (l.endsWith(u'\r'))
            l.chop(1);
    qsizetype i = 0;
    while (i < raw.size() && raw[i].trimmed().isEmpty())
        ++i;
    // Only an exact "# " prefix names the card; "#x" or "## x" stays a line. An empty title keeps
    // fallbackName, but the heading line is still consumed.
    if (i < raw.size() && raw[i].startsWith(QStringLiteral("# "))) {
        const QString title = unescaped(raw[i].mid(2).trimmed());
        if (!title.isEmpty())
            c.name = title;
        ++i;
        qsizetype j = i;
        while (j < raw.size() && raw[j].trimmed().isEmpty())
            ++j;
        // The line after any blanks is unescaped before matching, since the export escapes the
        // date; a line that does not match stays in the card.
        if (j < raw.size() && dateLine.match(unescaped(raw[j].trimmed())).hasMatch())
            i = j + 1;
    }
    QString fence; // the run of ` or ~ that opened the code block being read
    for (; i < raw.size(); ++i) {
        QString l = raw[i];
        const QString lead = l.trimmed();
        if (!fence.isEmpty()) {
            // Code is its own text: backslashes and blanks stay as written.
            if (lead.startsWith(fence) && lead.count(fence.front()) == lead.size())
                fence.clear();
            c.lines << l;
            continue;
        }
        // The whole run is kept as the fence: "````python" opens "````", so a "```" inside does
        // not close it.
        if (lead.startsWith(QStringLiteral("```")) || lead.startsWith(QStringLiteral("~~~"))) {
            qsizetype n = 0;
            while (n < lead.size() && lead[n] == lead.front())
                ++n;
            fence = lead.left(n);
            c.lines << l;
            continue;
        }
        // Only a truly empty line is a paragraph end. A line of blanks falls through and is kept.
        if (l.isEmpty()) {
            // A paragraph's end is a line of the card too; none before the text.
            if (!c.lines.isEmpty())
                c.lines << QString();
            continue;
        }
        // Only two trailing blanks are taken: "a   " becomes "a ". A doubled backslash at the end
        // is left for unescaped, which reduces it to one.
        if (l.endsWith(QStringLiteral("  ")))
            l = l.left(l.size() - 2);
        else if (l.endsWith(u'\\') && !l.endsWith(QStringLiteral("\\\\")))
            l.chop(1);
        c.lines << unescaped(l);
    }
    // Drops trailing lines that are empty or only blanks, including those inside an unclosed
    // fence.
    while (!c.lines.isEmpty() && c.lines.back().trimmed().isEmpty())
        c.lines.removeLast();
    return c;
}

// Zero counts are left out, and the rest keep a fixed order. For example, 1 link and 2 other files
// give "没有读入：1 个链接，2 个不是 Markdown 的文件。".
QString skippedText(const MarkdownSkips &s)
{
    QStringList parts;
    if (s.links)
        parts << QStringLiteral("%1 个链接").arg(s.links);
    if (s.special)
        parts << QStringLiteral("%1 个管道或设备").arg(s.special);
    if (s.loops)
        parts << QStringLiteral("%1 个套回上层的文件夹").arg(s.loops);
    if (s.hidden)
        parts << QStringLiteral("%1 个隐藏的文件或文件夹").arg(s.hidden);
    if (s.other)
        parts << QStringLiteral("%1 个不是 Markdown 的文件").arg(s.other);
    return parts.isEmpty() ? QString() : QStringLiteral("没有读入：") + parts.join(QStringLiteral("，")) + u'。';
}

ImportResult importMarkdown(dao::Database &db, const QString &path, int folderId, MarkdownSkips *skipped)
{
    ImportResult r;
    // Kept local, so the caller's struct is written only on success.
    MarkdownSkips skips;
    // The chosen file or folder itself may be reached through a link: the user named it.
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        r.error = errno == ENOENT ? QStringLiteral("《%1》不存在。").arg(shown(path))
                                  : QStringLiteral("《%1》无法读取：%2")
                                        .arg(shown(path), QString::fromLocal8Bit(std::strerror(errno)));
        return r;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        r.error = QStringLiteral("《%1》不是普通的文件或文件夹。").arg(shown(path));
        return r;
    }
    try {
        // The path is opened and checked again, since it may have changed after stat.
        Fd top{::open(QFile::encodeName(path).constData(),
                      (S_ISDIR(st.st_mode) ? O_DIRECTORY : O_NONBLOCK) | O_RDONLY | O_CLOEXEC)};
        if (top.fd < 0 || ::fstat(top.fd, &st) != 0)
            unreadable(path, errno);
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            throw Fault{QStringLiteral("《%1》不是普通的文件或文件夹。").arg(shown(path))};
        dao::Transaction transaction(db);
        store::SearchIndexBulkAdd indexOnce(db);
        EntryWriter writer(db);
        // Runs before anything is written, so a bad target aborts through the catch.
        writer.checkTarget(folderId);
        TreeWriter tree{writer, skips, 0, {}};
        if (S_ISDIR(st.st_mode)) {
            // The chosen folder is an ancestor too, so a child that is that folder counts as a
            // loop.
            tree.above.append({st.st_dev, st.st_ino});
            // cleanPath removes a trailing separator, so "notes/" gives child paths such as
            // "notes/a.md".
            tree.folder(top.fd, QDir::cleanPath(path), folderId, 0);
        } else {
            tree.card(readCard(top.fd, path), folderId);
        }
        r.entries = tree.entries;
        // The index additions finish before the commit.
        indexOnce.finish();
        transaction.commit();
    } catch (const Fault &f) {
        // Nothing is committed, so no entries are reported.
        r.entries = 0;
        r.error = f.text;
        return r;
    } catch (const dao::EngineError &e) {
        r.entries = 0;
        r.error = e.text;
        return r;
    }
    if (skipped)
        *skipped = skips;
    r.ok = true;
    return r;
}

} // namespace transfer
