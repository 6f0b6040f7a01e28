/*
 * Answers questions about the machine from Linux sources: statvfs for the disk, the password
 * database or USER for the user name, the boot-time clock for uptime, and the "Name: value kB"
 * lines of /proc/meminfo and /proc/self/status for memory. Each answer falls back to 0 or the
 * empty text when its source gives nothing.
 */
#include "platform/system_info.h"

#include "platform/cp936.h"

#include <QFile>
#include <QHash>

#include <cmath>

#include <pwd.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

namespace {

bool diskStat(const QString &path, struct statvfs &st)
{
    const QString p = cp936::trimBlanks(path);
    // A path that is empty after trimming fails here without a system call.
    if (p.isEmpty())
        return false;
    // QFile::encodeName gives the path in the file system's 8-bit encoding, as statvfs needs it.
    return ::statvfs(QFile::encodeName(p).constData(), &st) == 0;
}

// Fields of a "Name:   value kB" file, in bytes.
QHash<QByteArray, double> kbFields(const QString &path)
{
    QHash<QByteArray, double> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Example: "MemTotal:   16000 kB" simplifies to "16000 kB" and is stored as 16384000 bytes; a
    // value without "kB" is kept as it is.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        // Lines with no colon, or with nothing before it, carry no field.
        if (colon <= 0)
            continue;
        const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const double v = parts.value(0).toDouble(&ok);
        // Lines whose first word is not a number, such as a name or a state in /proc/self/status,
        // are skipped.
        if (ok)
            out.insert(line.left(colon), parts.value(1) == "kB" ? v * 1024 : v);
    }
    return out;
}

// Size of the user part of the address space on this architecture.
double addressSpace()
{
    // 2^47 bytes (128 TiB) for 64-bit pointers, 3 GiB otherwise.
    return sizeof(void *) == 8 ? double(1ull << 47) : double(3ull << 30);
}

} // namespace

namespace 系统信息 {

double 取磁盘可用空间(const QString &path)
{
    struct statvfs st;
    // f_bavail counts the blocks an unprivileged user may still use, f_frsize their size in bytes.
    return diskStat(path, st) ? double(st.f_bavail) * double(st.f_frsize) : 0;
}

double 取磁盘总空间(const QString &path)
{
    struct statvfs st;
    return diskStat(path, st) ? double(st.f_blocks) * double(st.f_frsize) : 0;
}

QString 取用户名()
{
    // The effective user's entry comes first; USER is only the fallback.
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

qint64 取开机毫秒()
{
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        return 0;
    // Example: 5 s and 250000000 ns give 5250 ms.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

double 取内存状态(int figure)
{
    if (figure < 0 || figure > 6)
        return 0;
    if (figure >= 5) {
        // A default of -1 tells a missing VmSize line from a real value.
        const double used = kbFields(QStringLiteral("/proc/self/status")).value("VmSize", -1);
        if (used < 0)
            return 0;
        return figure == 5 ? addressSpace() : addressSpace() - used;
    }
    const auto m = kbFields(QStringLiteral("/proc/meminfo"));
    // Without a MemAvailable line, MemFree stands in.
    const double total = m.value("MemTotal"), avail = m.value("MemAvailable", m.value("MemFree"));
    if (total <= 0)
        return 0;
    switch (figure) {
    case 0:
        // Example: total 8 GiB and 2 GiB available give 75.
        return std::round(100.0 * (total - avail) / total);
    case 1:
        return total;
    case 2:
        return avail;
    case 3:
        // Missing swap lines count as 0.
        return total + m.value("SwapTotal");
    default:
        return avail + m.value("SwapFree");
    }
}

QString 取系统信息(int figure)
{
    long v = -1;
    switch (figure) {
    case 0:
        v = ::sysconf(_SC_NPROCESSORS_ONLN);
        break;
    case 4:
    case 8:
        // Both 4 and 8 answer with the page size.
        v = ::sysconf(_SC_PAGESIZE);
        break;
    default:
        return QString();
    }
    // sysconf gives -1 when it has no answer, which becomes the empty text.
    return v > 0 ? QString::number(v) : QString();
}

} // namespace 系统信息
