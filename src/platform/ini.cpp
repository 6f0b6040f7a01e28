/*
 * Reads and edits INI files as a list of lines, so comments, blank lines and the order of lines
 * survive each change. load records the file's encoding, byte order mark and line ending, and save
 * writes the file back the same way through a QSaveFile. sectionRange finds the first section with
 * a given name, matched case-insensitively; the read, write, delete and list functions all work
 * only within that range. Keys are also matched case-insensitively, and only the first match
 * counts.
 */
#include "platform/ini.h"

#include "platform/cp936.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// A file as lines, with what is needed to write it back in its own form.
struct IniFile {
    QStringList lines;
    // A file that does not exist yet keeps these defaults, so it is written as UTF-8 with "\n" and
    // no byte order mark.
    QString eol = QStringLiteral("\n");
    bool cp936 = false;
    bool bom = false;
    bool exists = false;
};

// False when the file is there but cannot be read.
bool load(const QString &path, IniFile &ini)
{
    QFile f(path);
    // A missing file loads as empty with exists false; callers that only read treat that as "not
    // found".
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    ini.exists = true;
    const QByteArray raw = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(raw);
    // Any invalid UTF-8 makes the whole file count as code page 936, and that is also how it is
    // saved again.
    if (utf8.hasError()) {
        text = cp936::decode(raw);
        ini.cp936 = true;
    }
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
        ini.bom = true;
    }
    // One "\r\n" anywhere makes every line end in "\r\n" when the file is saved.
    if (text.contains(QStringLiteral("\r\n")))
        ini.eol = QStringLiteral("\r\n");
    ini.lines = text.split(u'\n');
    // The final newline would otherwise leave an empty last line; save adds a line ending after
    // every line again.
    if (!ini.lines.isEmpty() && ini.lines.last().isEmpty())
        ini.lines.removeLast();
    for (QString &line : ini.lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return true;
}

bool save(const QString &path, const IniFile &ini)
{
    QString text = ini.bom ? QString(QChar(0xFEFF)) : QString();
    for (const QString &line : ini.lines)
        text += line + ini.eol;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = ini.cp936 ? cp936::encode(text) : text.toUtf8();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(u';');
}

// The section name of a header line, or nullopt for any other line.
std::optional<QString> sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const int end = t.indexOf(u']');
    // "[ Name ] rest" gives "Name"; a header without "]" takes the rest of the line.
    return t.mid(1, end < 0 ? -1 : end - 1).trimmed();
}

bool sameName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Key and value of a "key=value" line.
std::optional<std::pair<QString, QString>> entryOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t))
        return std::nullopt;
    const int eq = t.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    // Splits at the first "=", so "a=b=c" gives key "a" and value "b=c".
    return std::make_pair(t.left(eq).trimmed(), t.mid(eq + 1).trimmed());
}

// Lines [first, end) of the first section with this name; first is -1 when it is missing.
std::pair<int, int> sectionRange(const IniFile &ini, const QString &section)
{
    int first = -1;
    for (int i = 0; i < ini.lines.size(); ++i) {
        const auto name = sectionOf(ini.lines[i]);
        if (!name)
            continue;
        // The range ends at the next header of any name, so a later section with the same name is
        // never reached. For "[A]", "k=1", "[B]", the range for A is {1, 2}.
        if (first >= 0)
            return {first, i};
        if (sameName(*name, section))
            first = i + 1;
    }
    return {first, int(ini.lines.size())};
}

bool breaksLines(const QString &s)
{
    return s.contains(u'\n') || s.contains(u'\r') || s.contains(QChar(0));
}

} // namespace

namespace qjb {

std::optional<QString> readIniValue(const QString &path, const QString &section, const QString &key)
{
    IniFile ini;
    if (!load(path, ini) || !ini.exists)
        return std::nullopt;
    const auto [first, end] = sectionRange(ini, section);
    if (first < 0)
        return std::nullopt;
    for (int i = first; i < end; ++i) {
        const auto entry = entryOf(ini.lines[i]);
        if (entry && sameName(entry->first, key))
            return entry->second;
    }
    return std::nullopt;
}

} // namespace qjb

namespace 操作INI文件的函数 {

QString 读INI值(const QString &file, const QString &section, const QString &key)
{
    const auto v = qjb::readIniValue(file, section, key);
    if (!v)
        return qjb::kIniNoRecord;
    QString text = *v;
    // NULs become blanks before trimming, and a value that ends up empty reads the same as a
    // missing one.
    text.replace(QChar(0), u' ');
    text = cp936::trimBlanks(text);
    return text.isEmpty() ? qjb::kIniNoRecord : text;
}

int 写INI值(const QString &file, const QString &section, const QString &key, const QString &value)
{
    const QString k = key.trimmed();
    const QString s = section.trimmed();
    // Rejects anything that would split the line or read back as something else: line breaks or
    // NUL, "]" in the section, "=" in the key, or a key starting with "[" or ";".
    if (s.isEmpty() || k.isEmpty() || breaksLines(section) || breaksLines(key) || breaksLines(value) ||
        s.contains(u']') || k.contains(u'=') || k.startsWith(u'[') || isComment(k))
        return 0;
    IniFile ini;
    if (!load(file, ini))
        return 0;
    const QString line = k + u'=' + value;
    const auto [first, end] = sectionRange(ini, s);
    // A missing section is added at the end of the file, and a missing file is created.
    if (first < 0) {
        ini.lines << u'[' + s + u']' << line;
    } else {
        // Starting at the header line means an empty section gets its new key right after the
        // header. Comments count as lines of the section here, so a key goes after a trailing
        // comment.
        int lastEntry = first - 1;
        bool replaced = false;
        for (int i = first; i < end && !replaced; ++i) {
            const auto entry = entryOf(ini.lines[i]);
            if (entry && sameName(entry->first, k)) {
                ini.lines[i] = line;
                replaced = true;
            } else if (!ini.lines[i].trimmed().isEmpty()) {
                lastEntry = i;
            }
        }
        // A new key goes after the section's last line, before the blank lines that part it
        // from the next section.
        if (!replaced)
            ini.lines.insert(lastEntry + 1, line);
    }
    return save(file, ini) ? 1 : 0;
}

void 删除INI节(const QString &file, const QString &section)
{
    IniFile ini;
    if (!load(file, ini) || !ini.exists)
        return;
    const auto [first, end] = sectionRange(ini, section);
    if (first < 0)
        return;
    // first - 1 is the header line, so the header and everything up to the next header go,
    // including blank lines before it.
    ini.lines.erase(ini.lines.begin() + (first - 1), ini.lines.begin() + end);
    save(file, ini);
}

int 读INI键名(const QString &file, const QString &section, QStringList &list)
{
    // Index 0 stays an empty text, so keys start at index 1 and the return value is their count. A
    // section with "a=1" and "b=2" gives {"", "a", "b"} and 2.
    list = QStringList{QString()};
    IniFile ini;
    if (!load(file, ini) || !ini.exists)
        return 0;
    const auto [first, end] = sectionRange(ini, section);
    if (first < 0)
        return 0;
    for (int i = first; i < end; ++i) {
        const auto entry = entryOf(ini.lines[i]);
        // A line such as "=x" has an empty key and is left out.
        if (entry && !entry->first.isEmpty())
            list << entry->first;
    }
    return int(list.size()) - 1;
}

} // namespace 操作INI文件的函数
