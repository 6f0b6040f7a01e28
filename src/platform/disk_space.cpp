/*
 * Reports free and total bytes of a file system through POSIX statvfs on the trimmed path,
 * multiplying block counts by the fragment size; an empty path or a failed call gives 0.
 */
#include "platform/disk_space.h"

#include <QFile>

#include <sys/statvfs.h>

namespace qjb
{

namespace
{

bool query(const QString &path, struct statvfs &s)
{
    const QString p = path.trimmed();
    return !p.isEmpty() && statvfs(QFile::encodeName(p).constData(), &s) == 0;
}

} // namespace

double diskFreeBytes(const QString &path)
{
    struct statvfs s {
    };
    // f_bfree counts every free block, including any reserved for the superuser.
    return query(path, s) ? double(s.f_bfree) * double(s.f_frsize) : 0;
}

double diskTotalBytes(const QString &path)
{
    struct statvfs s {
    };
    return query(path, s) ? double(s.f_blocks) * double(s.f_frsize) : 0;
}

} // namespace qjb
