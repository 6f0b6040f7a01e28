/*
 * Reads a file's creation, access and write times as local texts, and sets the access and write
 * times from texts taken at UTC+8. Both functions open the file first and return 0 when it cannot
 * be opened; otherwise they return 1, or 0 when something could not be read or set.
 */
#include "platform/file_times.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace qjb
{

int readFileTimes(const QString &path, QString &created, QString &accessed, QString &modified)
{
    QFile f(path);
    // Opened only to check that the file can be read; the times themselves come from QFileInfo.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QFileInfo info(path);
    const QString fmt = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    QDateTime born = info.birthTime();
    if (!born.isValid())
        born = info.lastModified(); // not every file system keeps a creation time
    const QDateTime written = info.lastModified();
    if (!written.isValid())
        return 0;
    // A time that QFileInfo could not read gives an empty text, and nothing here checks for that.
    created = born.toLocalTime().toString(fmt);
    accessed = info.lastRead().toLocalTime().toString(fmt);
    modified = written.toLocalTime().toString(fmt);
    return 1;
}

namespace
{

// "yyyy-mm-dd hh:mm:ss" taken at UTC+8.
QDateTime parseUtc8(const QString &t)
{
    bool ok[6];
    // Fields are taken at fixed positions; the separator characters are never checked, but each
    // field must be a number.
    const int y = t.mid(0, 4).toInt(&ok[0]), mo = t.mid(5, 2).toInt(&ok[1]), d = t.mid(8, 2).toInt(&ok[2]);
    const int h = t.mid(11, 2).toInt(&ok[3]), mi = t.mid(14, 2).toInt(&ok[4]), s = t.mid(17, 2).toInt(&ok[5]);
    for (bool b : ok)
        if (!b)
            return {};
    QDateTime dt(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    // A text at UTC+8 such as "… 12:00:00" becomes 04:00:00 UTC. An impossible date or time, such
    // as month 13, gives an invalid result.
    return dt.isValid() ? dt.addSecs(-8 * 3600) : QDateTime();
}

} // namespace

int setFileTimes(const QString &path, const QString &, const QString &accessed, const QString &modified)
{
    QFile f(path);
    // ExistingOnly keeps a missing file from being created just to set its times.
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return 0;
    // The creation time cannot be set on this system; an empty text leaves a time as it is.
    bool ok = true;
    if (!accessed.isEmpty()) {
        const QDateTime t = parseUtc8(accessed);
        // setFileTime runs before ok is read, so a failed access time does not stop the write time
        // from being tried.
        ok = t.isValid() && f.setFileTime(t, QFileDevice::FileAccessTime) && ok;
    }
    if (!modified.isEmpty()) {
        const QDateTime t = parseUtc8(modified);
        ok = t.isValid() && f.setFileTime(t, QFileDevice::FileModificationTime) && ok;
    }
    return ok ? 1 : 0;
}

} // namespace qjb
