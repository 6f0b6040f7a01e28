#include "online/version_info.h"

#include <gtest/gtest.h>

using namespace qjb::online;

TEST(Version, CurrentVersionIsThePlainDottedNumbers)
{
    EXPECT_EQ(currentVersionText(), QStringLiteral("5.0.387"));
}

TEST(Version, ComparisonTable)
{
    struct Case {
        const char16_t *current, *recorded;
        bool newer;
    };
    const Case cases[] = {
        {u"5.0.387", u"5.0.388", true},
        {u"5.0.387", u"5.0.387", false},
        {u"5.0.387", u"5.0.386", false},
        {u"5.0.387", u"5.1", false},       // two parts
        {u"5.0.387", u"5.0.387.9", false}, // parts after the third ignored
        {u"9.9.9", u"10.0.0", true},       // numbers, not text
        {u"5.0.387", u"5.1.0", true},
        {u"5.0.387", u"6.0.0", true},
        {u"5.9.999", u"5.10.0", true},
        {u"5.0.387", u"4.99.999", false},
        {u"5.0.387", u"abc.def.ghi", false}, // letters read as 0
        {u"5.0.387", u"5.0.388abc", true},   // as far as the part reads as a number
        {u"5.0", u"5.0.388", false},         // the current version too short
        {u"5.0.387", u"", false},
        {u"5.0.387", u"5..388", true}, // an empty part reads as 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(版本比较(QString::fromUtf16(c.current), QString::fromUtf16(c.recorded)), c.newer)
            << QString::fromUtf16(c.current).toStdString() << " vs " << QString::fromUtf16(c.recorded).toStdString();
}

TEST(Version, LeadingNumberSaturatesInsteadOfWrapping)
{
    EXPECT_EQ(leadingNumber(QStringLiteral(" 42abc")), 42);
    EXPECT_EQ(leadingNumber(QStringLiteral("x1")), 0);
    EXPECT_EQ(leadingNumber(QStringLiteral("99999999999999999999999")), std::numeric_limits<qint64>::max());
}
