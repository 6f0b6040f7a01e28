#pragma once

#include <QString>

#include <optional>

namespace qjb {

// One value of an INI file; nullopt when the file, the section or the key is missing.
// Section and key names compare without regard to Latin case. The file is read as UTF-8,
// or as code page 936 when it is not valid UTF-8.
std::optional<QString> readIniValue(const QString &path, const QString &section, const QString &key);

} // namespace qjb
