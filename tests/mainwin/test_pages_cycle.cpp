// The emblem's cycle, the busy strip's mark and the help pages' texts.
#include "mainwin/busy_mark.h"
#include "mainwin/emblem_cycle.h"
#include "mainwin/pages_text.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qjb;

// One cycle is 193 ticks: three rising runs of frames 0 to 23 (72), 24 blank ticks of -1, a
// falling run 24 to 0 (25), two falling runs 23 to 0 (48) and 24 more blanks.
TEST(EmblemCycle, OneCycleIs193TicksInItsPhases)
{
    QString tag;
    std::vector<int> drawn;
    for (int i = 0; i < kEmblemCycle; ++i)
        drawn.push_back(emblemTick(tag));
    EXPECT_EQ(tag, QStringLiteral("000000")) << "the cycle starts over after 193 ticks";

    std::vector<int> want;
    for (int r = 0; r < 3; ++r)
        for (int f = 0; f <= 23; ++f)
            want.push_back(f);
    want.insert(want.end(), 24, -1);
    for (int f = 24; f >= 0; --f)
        want.push_back(f);
    for (int r = 0; r < 2; ++r)
        for (int f = 23; f >= 0; --f)
            want.push_back(f);
    want.insert(want.end(), 24, -1);
    ASSERT_EQ(want.size(), size_t(kEmblemCycle));
    EXPECT_EQ(drawn, want);

    // And the next cycle is the same.
    for (int i = 0; i < kEmblemCycle; ++i)
        ASSERT_EQ(emblemTick(tag), want[size_t(i)]) << i;
}

TEST(EmblemCycle, TagIsSixDigitsAndFramesComeFromTheGrid)
{
    QString tag = QStringLiteral("023002");
    // From the tag 023002 the tick draws frame 23 and leaves the tag at 000003.
    EXPECT_EQ(emblemTick(tag), 23);
    EXPECT_EQ(tag, QStringLiteral("000003"));
    EXPECT_EQ(emblemFrameOrigin(0), QPoint(0, 0));
    EXPECT_EQ(emblemFrameOrigin(7), QPoint(86, 43));
    EXPECT_EQ(emblemFrameOrigin(24), QPoint(172, 172));
}

TEST(BusyMark, TurnsThroughFourMarksAndGoesOnWhereItStopped)
{
    QString tag;
    QString marks;
    // Each tick's text ends in its mark, turning through -, \, | and /; six ticks leave the tag at
    // 2, so the next tick goes on from there.
    for (int i = 0; i < 6; ++i)
        marks += busyText(busyTick(tag)).right(1);
    EXPECT_EQ(marks, QStringLiteral("-\\|/-\\"));
    EXPECT_EQ(tag, QStringLiteral("2"));
    EXPECT_TRUE(busyText(1).startsWith(QStringLiteral("电脑正在为您紧张的工作中，请耐心等待片刻......")));
}

TEST(HelpPages, CaptionsFollowTheScrollBar)
{
    // Caption 0 at scroll value 1 and caption 10 at scroll value 60 sit where checked; eight
    // blank-line breaks split the help text into nine parts.
    ASSERT_EQ(modifyHelpCaptions().size(), 11);
    EXPECT_EQ(modifyHelpCaptionPos(0, 1), QPoint(32, 60));
    EXPECT_EQ(modifyHelpCaptionPos(10, 60), QPoint(32, 146));
    EXPECT_EQ(helpText().count(QStringLiteral("\n\n")), 8);
    EXPECT_TRUE(helpText().startsWith(QStringLiteral("1、点击璇舸图案")));
}
