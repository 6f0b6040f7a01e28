/*
 * Checks version reading from Windows program files and the system information helpers on the
 * running Linux machine. The version tests build small files in a temporary folder with
 * fakeProgram; the system tests only compare results with each other or with sysconf, since exact
 * values differ from machine to machine.
 */
#include "platform/system_info.h"
#include "platform/version_info.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A small file laid out as a Windows program: "MZ", then a version resource whose fixed part
// carries the given file version.
QByteArray fakeProgram(quint16 a, quint16 b, quint16 c, quint16 d, int misalign)
{
    QByteArray out("MZ");
    // The 62 filler bytes after MZ put the version header at offset 64 + misalign; a misalign of 2
    // moves it off a multiple of four.
    out.append(QByteArray(62 + misalign, '\x01'));
    auto u16 = [&](quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) { u16(v & 0xFFFF); u16(v >> 16); };
    u16(0x2E0); // length
    u16(52);    // value length
    u16(0);     // binary
    for (char ch : QByteArrayView("VS_VERSION_INFO"))
        u16(quint16(ch));
    u16(0);
    // Pads to a multiple of four from the header start: 6 header bytes, 30 name bytes and a 2-byte
    // terminator make 38, so one zero u16 is added and the signature sits 40 bytes in.
    while ((out.size() - 64 - misalign) % 4)
        u16(0);
    u32(0xFEEF04BD);
    u32(0x10000);
    // Each u32 holds two version parts, the first in the high half; (5, 0, 387, 65535) gives
    // 0x00050000 and 0x0183FFFF, read back as 5.0.387.65535.
    u32((quint32(a) << 16) | b);
    u32((quint32(c) << 16) | d);
    out.append(QByteArray(40, '\0'));
    return out;
}

} // namespace

TEST(FileVersion, FromTheVersionResourceElseEmpty)
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    EXPECT_EQ(文件版本信息::取文件版本(write(QStringLiteral("a.exe"), fakeProgram(5, 0, 387, 65535, 0))),
              QStringLiteral("5.0.387.65535"));
    // The misaligned layout still yields the version.
    EXPECT_EQ(文件版本信息::取文件版本(write(QStringLiteral("b.exe"), fakeProgram(1, 2, 3, 4, 2))),
              QStringLiteral("1.2.3.4"));
    // Not a Windows program, a program without the signature, no file, this Linux program.
    QByteArray noMz = fakeProgram(1, 2, 3, 4, 0);
    noMz[0] = 'X';
    EXPECT_EQ(文件版本信息::取文件版本(write(QStringLiteral("c.exe"), noMz)), QString());
    QByteArray noSignature = fakeProgram(1, 2, 3, 4, 0);
    noSignature.replace(QByteArray("\xBD\x04\xEF\xFE", 4), QByteArray(4, '\0'));
    EXPECT_EQ(文件版本信息::取文件版本(write(QStringLiteral("d.exe"), noSignature)), QString());
    EXPECT_EQ(文件版本信息::取文件版本(dir.filePath(QStringLiteral("missing.exe"))), QString());
    // A Linux executable has no MZ header, so the result is empty.
    EXPECT_EQ(文件版本信息::取文件版本(QStringLiteral("/proc/self/exe")), QString());
}

TEST(SystemInfo, DiskSpaceByPath)
{
    // Leading spaces in the path are accepted; a missing or blank path gives 0 instead of an
    // error.
    const double total = 系统信息::取磁盘总空间(QStringLiteral("  /"));
    const double free = 系统信息::取磁盘可用空间(QStringLiteral("/"));
    EXPECT_GT(total, 0);
    EXPECT_GT(free, 0);
    EXPECT_LE(free, total);
    EXPECT_EQ(系统信息::取磁盘总空间(QStringLiteral("/no/such/path")), 0);
    EXPECT_EQ(系统信息::取磁盘可用空间(QStringLiteral("   ")), 0);
}

TEST(SystemInfo, UserUptimeMemoryProcessor)
{
    EXPECT_FALSE(系统信息::取用户名().isEmpty());
    EXPECT_FALSE(系统信息::取用户名().endsWith(QChar(0)));
    const qint64 up = 系统信息::取开机毫秒();
    EXPECT_GT(up, 0);
    // A second call is never earlier than the first.
    EXPECT_GE(系统信息::取开机毫秒(), up);

    // Selector 0 is a percentage; the others are only compared with each other, and 7 or -1 give
    // 0.
    const double load = 系统信息::取内存状态(0);
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
    EXPECT_GT(系统信息::取内存状态(1), 0);
    EXPECT_LE(系统信息::取内存状态(2), 系统信息::取内存状态(1));
    EXPECT_GE(系统信息::取内存状态(3), 系统信息::取内存状态(1));
    EXPECT_LE(系统信息::取内存状态(6), 系统信息::取内存状态(5));
    EXPECT_EQ(系统信息::取内存状态(7), 0);
    EXPECT_EQ(系统信息::取内存状态(-1), 0);

    // Selectors 0 and 4 match sysconf's online processor count and page size; the other listed
    // selectors give an empty string.
    EXPECT_EQ(系统信息::取系统信息(0).toLong(), ::sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(系统信息::取系统信息(4).toLong(), ::sysconf(_SC_PAGESIZE));
    for (int figure : {1, 2, 3, 5, 6, 7, 9, -1})
        EXPECT_EQ(系统信息::取系统信息(figure), QString()) << figure;
}
