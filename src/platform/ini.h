#pragma once
// INI files in the usual "[section]" and "key=value" form. Section and key names compare
// without regard to case; a line starting with ";" is a comment. Files are read as UTF-8, or
// as code page 936 when they are not valid UTF-8, and written back in the form they came in
// (new files as UTF-8). Writes go to a temporary file that is renamed over the old one, so a
// crash never leaves half a file.

#include <QString>
#include <QStringList>

#include <optional>

namespace qjb {

// One value of an INI file; nullopt when the file, the section or the key is missing.
std::optional<QString> readIniValue(const QString &path, const QString &section, const QString &key);

// What a read returns when the file, the section or the key is missing, or the value is empty.
inline const QString kIniNoRecord = QStringLiteral("INI无记录");

} // namespace qjb

namespace 操作INI文件的函数 {

// The value with NULs turned into blanks and blanks trimmed, or "INI无记录".
QString 读INI值(const QString &file, const QString &section, const QString &key);

// Creates the file, the section and the key as needed. Non-zero on success, 0 on failure;
// names or values that would break the file's lines (line breaks, "=" or "[" in a key, "]" in
// a section) are refused.
int 写INI值(const QString &file, const QString &section, const QString &key, const QString &value);

// Removes the section with all its keys; nothing happens when it is missing.
void 删除INI节(const QString &file, const QString &section);

// The key names of a section in file order: list[0] is empty, list[1..n] the names; returns n.
int 读INI键名(const QString &file, const QString &section, QStringList &list);

} // namespace 操作INI文件的函数
