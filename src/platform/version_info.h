#pragma once
// Version of an executable file. Windows programs carry it in their version resource; files
// without one (Linux programs among them) have none.

#include <QString>

namespace 文件版本信息 {

// "major.minor.build.revision" from the file's fixed version information, or empty.
QString 取文件版本(const QString &path);

} // namespace 文件版本信息
