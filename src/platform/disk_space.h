#pragma once

#include <QString>

namespace qjb
{

// Free and total bytes of the file system that holds the path; 0 when it cannot be asked.
double diskFreeBytes(const QString &path);
double diskTotalBytes(const QString &path);

} // namespace qjb
