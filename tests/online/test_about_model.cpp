#include "online/about_model.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qjb::online;

TEST(AboutModel, TitlesFromTheCommandLine)
{
    struct Case {
        QString line, caption, title, version;
    };
    const Case cases[] = {
        {QStringLiteral("Name\r2.1"), {}, QStringLiteral("Name"), QStringLiteral("2.1")},
        {QStringLiteral("a\rb\rc"), {}, QStringLiteral("a"), QStringLiteral("b\rc")},
        {QStringLiteral("no carriage return"), {}, QStringLiteral("应用程序标题"), QStringLiteral("版本")},
        {QString(), QStringLiteral("关于 璇舸_晴笺簿"), QStringLiteral("璇舸_晴笺簿"), QStringLiteral("V5.0.387")},
    };
    for (const Case &c : cases) {
        const AboutTitles t = aboutTitles(c.line);
        EXPECT_EQ(t.caption, c.caption);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.version, c.version);
    }
}

TEST(AboutModel, DescriptiveLines)
{
    const QStringList lines = aboutLines();
    ASSERT_EQ(lines.size(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(lines[i].isEmpty(), i == 8 || i == 12 || i == 13) << i;
}

TEST(AboutModel, FrameAnimationCycle)
{
    FrameAnimation a;
    std::vector<int> drawn;
    for (int i = 0; i < 193; ++i)
        drawn.push_back(a.tick());
    std::vector<int> expected;
    for (int r = 0; r < 3; ++r) // forward three times
        for (int f = 0; f < 24; ++f)
            expected.push_back(f);
    expected.insert(expected.end(), 24, -1); // pause
    for (int f = 24; f >= 0; --f)            // backward, the first run from frame 24
        expected.push_back(f);
    for (int r = 0; r < 2; ++r)
        for (int f = 23; f >= 0; --f)
            expected.push_back(f);
    expected.insert(expected.end(), 24, -1); // pause again
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(a.frame, 0);
    EXPECT_EQ(a.phase, 0);
    EXPECT_EQ(a.tick(), 0);
}

TEST(AboutModel, TextScrollsOnePixelATickAndRepeats)
{
    TextScroll s;
    s.tick();
    EXPECT_EQ(s.pixel, 1);
    for (int i = 1; i < 15; ++i)
        s.tick();
    EXPECT_EQ(s.pixel, 0);
    EXPECT_EQ(s.line, 1);
    for (int i = 15; i < 15 * 14; ++i)
        s.tick();
    EXPECT_EQ(s.pixel, 0);
    EXPECT_EQ(s.line, 0);
}

TEST(AboutModel, SystemInfoToolFromTheSearchPath)
{
    QTemporaryDir dir;
    EXPECT_EQ(findSystemInfoTool({dir.path()}), QString());
    const QString tool = dir.filePath(QStringLiteral("ksysguard"));
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    EXPECT_EQ(findSystemInfoTool({dir.path()}), tool);
}
