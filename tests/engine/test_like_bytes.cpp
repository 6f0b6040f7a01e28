// The matcher turns texts down by a byte search for the pattern's literal piece before it
// decodes anything: it must give exactly what matching the decoded text gives, for every text.

#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace
{

bool fast(const QByteArray &text, const QString &pattern)
{
    return dao::likeBytes(reinterpret_cast<const unsigned char *>(text.constData()), int(text.size()), pattern);
}

bool plain(const QByteArray &text, const QString &pattern)
{
    return dao::likeBytesPlainly(reinterpret_cast<const unsigned char *>(text.constData()), int(text.size()), pattern);
}

TEST(LikeBytes, FoldingAndMalformedBytes)
{
    struct Case {
        QByteArray text;
        QString pattern;
        bool match;
    };
    const Case cases[] = {
        // Ɓ folds to ɓ, so ɓ cannot be looked for as its own bytes; İ keeps its dot.
        {QStringLiteral("ƁOOK").toUtf8(), QStringLiteral("*ɓoo*"), true},
        {QStringLiteral("İstanbul").toUtf8(), QStringLiteral("*istan*"), false},
        {QStringLiteral("ȺB").toUtf8(), QStringLiteral("*ⱥb"), true},
        {QStringLiteral("CAFÉ au lait").toUtf8(), QStringLiteral("*café*"), true},
        {QStringLiteral("ABC").toUtf8(), QStringLiteral("*abc*"), true},
        // Eight bytes at a time: the letters' neighbours and high bytes stay as they are.
        {QStringLiteral("@[`{ÀÁ中ABCDEFGHIJKLMNOPQRSTUVWXYZ").toUtf8(), QStringLiteral("*@[[]`{àá中abcdefghijklmnopqrstuvwxyz"), true},
        {QStringLiteral("@@@@@@@@@@@@@@@@").toUtf8(), QStringLiteral("*```*"), false},
        {QStringLiteral("[[[[[[[[[[[[[[[[").toUtf8(), QStringLiteral("*{{{*"), false},
        {QStringLiteral("ABD").toUtf8(), QStringLiteral("*abc*"), false},
        {QStringLiteral("电话号码").toUtf8(), QStringLiteral("*话号*"), true},
        {QStringLiteral("电话号码").toUtf8(), QStringLiteral("*话?码"), true},
        {QStringLiteral("电话号码").toUtf8(), QStringLiteral("话号*"), false},
        // An overlong form is no character: C1 81 is not an A.
        {QByteArray("x\xC1\x81y"), QStringLiteral("*xay*"), false},
        {QByteArray("x\xC1\x81y"), QStringLiteral("x??y"), true},
        // A lead byte without its continuation does not swallow the next character.
        {QByteArray("\xC3"
                    "Abc"),
         QStringLiteral("*abc*"), true},
        {QByteArray("\xE4\xB8"
                    "ab"),
         QStringLiteral("??ab"), true},
        {QByteArray("\xE0\x80\x80z"), QStringLiteral("???z"), true},
        {QByteArray("nul\0inside", 10), QStringLiteral("*l?i*"), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fast(c.text, c.pattern), c.match)
            << c.text.toHex().toStdString() << " like " << c.pattern.toStdString();
        EXPECT_EQ(plain(c.text, c.pattern), c.match)
            << c.text.toHex().toStdString() << " like " << c.pattern.toStdString() << " (decoded)";
    }
}

TEST(LikeBytes, RandomTextsAgreeWithTheDecodingMatcher)
{
    QRandomGenerator rng(5150);
    // Characters that fold, that others fold to, wildcards, and bytes that make no character.
    const QStringList chars = {
        QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("i"), QStringLiteral("I"),  QStringLiteral("İ"),
        QStringLiteral("é"), QStringLiteral("É"), QStringLiteral("Ɓ"), QStringLiteral("ɓ"),  QStringLiteral("Ⱥ"),
        QStringLiteral("ⱥ"), QStringLiteral("s"), QStringLiteral("ſ"), QStringLiteral("中"), QStringLiteral("文"),
        QStringLiteral("1"), QStringLiteral("7"), QStringLiteral(" "), QStringLiteral("😀"),  QStringLiteral("\uFFFD"),
        QStringLiteral("z"), QStringLiteral("Z"), QStringLiteral("@"), QStringLiteral("["), QStringLiteral("`"),
        QStringLiteral("{"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")};
    const QList<QByteArray> junk = {
        QByteArray("\x80"),         QByteArray("\xC3"), QByteArray("\xC1\x81"),         QByteArray("\xE0\x80\x80"),
        QByteArray("\xED\xA0\x80"), QByteArray("\xFF"), QByteArray("\xF0\x8F\xBF\xBF"), QByteArray(1, '\0')};
    const QStringList wild = {QStringLiteral("*"),     QStringLiteral("?"),     QStringLiteral("#"),
                              QStringLiteral("[a-c]"), QStringLiteral("[!中]"), QStringLiteral("[")};
    int matched = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        const int len = rng.bounded(12);
        for (int i = 0; i < len; ++i)
            text += rng.bounded(8) == 0 ? junk[rng.bounded(junk.size())] : chars[rng.bounded(chars.size())].toUtf8();
        QString pattern;
        const int plen = 1 + rng.bounded(4);
        for (int i = 0; i < plen; ++i) {
            if (rng.bounded(6) == 0)
                pattern += wild[rng.bounded(wild.size())];
            else if (rng.bounded(3) == 0 && text.size() > 0)
                pattern += QString::fromUtf8(text.mid(rng.bounded(text.size()), 1 + rng.bounded(3)));
            else
                pattern += chars[rng.bounded(chars.size())];
        }
        if (rng.bounded(4) != 0)
            pattern = u'*' + pattern + u'*';
        const bool want = plain(text, pattern);
        ASSERT_EQ(fast(text, pattern), want) << text.toHex().toStdString() << " like " << pattern.toStdString();
        matched += want;
    }
    EXPECT_GT(matched, 1500) << matched << ": the texts are too unlike the patterns to test anything";
}

// The byte search tries sixteen places at a time: a needle must be found at every place of a
// long text, at the ends of those blocks and at the text's end, among near misses.
TEST(LikeBytes, TheNeedleIsFoundAtEveryPlaceOfALongText)
{
    const QString needles[] = {QStringLiteral("ab"),
                               QStringLiteral("中文"),
                               QStringLiteral("a中b"),
                               QStringLiteral("话号码"),
                               QStringLiteral("abcdefghijklmnopq"),
                               QStringLiteral("aa")};
    int found = 0;
    for (const QString &n : needles) {
        const QByteArray needle = n.toUtf8();
        // Near misses: the needle without its last byte, and without its first.
        const QByteArray fillers[] = {QByteArray("x"), needle.left(needle.size() - 1), needle.mid(1)};
        for (const QByteArray &filler : fillers) {
            for (int len = 0; len < 72; ++len) {
                QByteArray base;
                while (base.size() < len)
                    base += filler;
                base.truncate(len);
                for (int at = -1; at + needle.size() <= len; ++at) {
                    QByteArray text = base;
                    if (at >= 0)
                        text.replace(at, needle.size(), needle);
                    const QString pattern = u'*' + n + u'*';
                    const bool want = plain(text, pattern);
                    ASSERT_EQ(fast(text, pattern), want)
                        << text.toHex().toStdString() << " like " << pattern.toStdString();
                    if (at >= 0) {
                        ASSERT_TRUE(want) << text.toHex().toStdString();
                        ++found;
                    }
                    // As the search's copy holds texts: upper-case letters already lowered.
                    const dao::LikePattern compiled(pattern.toUpper());
                    ASSERT_EQ(compiled.matchesLowered(text.constData(), size_t(text.size())), want)
                        << text.toHex().toStdString() << " like " << pattern.toUpper().toStdString();
                }
            }
        }
    }
    EXPECT_GT(found, 1000);
}

} // namespace
