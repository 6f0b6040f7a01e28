/*
 * Tests the code-page-936 helpers and PasswordDigest, with no files or platform state involved.
 * Byte counts and truncation are measured in encoded bytes: one per ASCII character, two per
 * Chinese character. PasswordDigest gives lowercase hexadecimal MD5, and for Chinese text the
 * digest is taken over its code-page-936 bytes.
 */
#include <QCryptographicHash>
#include "platform/cp936.h"
#include "platform/passworddigest.h"

#include <gtest/gtest.h>

TEST(Cp936, RoundTripAndByteLength)
{
    const QString marker = QStringLiteral("璇舸数据库文件");
    QByteArray b = cp936::encode(marker);
    // Seven Chinese characters encode to two bytes each, 14 in all.
    EXPECT_EQ(b.size(), 14);
    EXPECT_EQ(cp936::decode(b), marker);
    EXPECT_EQ(cp936::byteLength(QStringLiteral("a中b")), 4);
    // Outside the code page: one "?" per character, also for a surrogate pair.
    EXPECT_EQ(cp936::encode(QStringLiteral("a😀b")), QByteArray("a?b"));
    EXPECT_FALSE(cp936::isRepresentable(QStringLiteral("😀")));
    EXPECT_TRUE(cp936::isRepresentable(QStringLiteral("中")));
}

TEST(Cp936, TruncateNeverSplitsADoubleByteCharacter)
{
    struct Case {
        const char16_t *text;
        int max;
        const char16_t *expected;
    } cases[] = {
        {u"abc", 2, u"ab"},     {u"中文", 3, u"中"}, {u"中文", 4, u"中文"},
        {u"a中", 2, u"a"},      {u"a中", 3, u"a中"}, {u"", 5, u""},
        {u"abc", 0, u""},       {u"€中", 2, u"€"},   // 0x80 is one byte
    };
    // truncate keeps whole characters up to max bytes: for 中文 and 3, 中 takes 2 bytes and 文 would
    // reach 4, so only 中 is kept.
    for (const auto &c : cases)
        EXPECT_EQ(cp936::truncate(QString::fromUtf16(c.text), c.max), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString() << " / " << c.max;
}

TEST(Cp936, UpperCaseTouchesLatinLettersOnly)
{
    // é is raised to É while Greek Ω and Chinese text are unchanged.
    EXPECT_EQ(cp936::upperLatin(QStringLiteral("qq:电话é")), QStringLiteral("QQ:电话É"));
    EXPECT_EQ(cp936::upperLatin(QStringLiteral("ΩΩ中")), QStringLiteral("ΩΩ中"));
}

TEST(PasswordDigest, Rfc1321Vectors)
{
    struct Case {
        const char *text, *md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PasswordDigest(QString::fromLatin1(c.text)).toStdString(), c.md5) << c.text;
    // The integer overload digests the decimal text of the number.
    EXPECT_EQ(PasswordDigest(7), PasswordDigest(QStringLiteral("7")));
    // Chinese text is digested through its code-page-936 bytes: D6 D0 for 中.
    EXPECT_EQ(PasswordDigest(QStringLiteral("中")),
              QString::fromLatin1(QCryptographicHash::hash("\xD6\xD0", QCryptographicHash::Md5).toHex()));
}
