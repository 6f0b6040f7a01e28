/*
 * Checks the window-free logic behind the about window: how the title and version are split from a
 * command line, the fixed text lines and the sentence about the data folder, the frame and scroll
 * counters, and the search for a system-information tool. Each test drives plain functions or
 * small value types directly. The data-place test changes HOME, XDG_DATA_HOME and QJB_APPDIR and
 * restores them at the end, but only puts back the ones that held a value.
 */
#include "online/about_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qjb::online;

TEST(AboutModel, TitlesFromTheCommandLine)
{
    struct Case {
        QString line, caption, title, version;
    };
    // The line is split at its first carriage return only, so "a\rb\rc" keeps "b\rc" as the
    // version. A line without one gives placeholder texts. An empty line is the only case that
    // sets a caption and uses the program's own title and version.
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
    const QStringList lines = aboutLines({DataPlace::Portable, QStringLiteral("/opt/qjb/")});
    // There are always fourteen lines, and only the last two are blank.
    ASSERT_EQ(lines.size(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(lines[i].isEmpty(), i == 12 || i == 13) << i;
}

// The data sentence says how this run chose its folder and names the folder.
TEST(AboutModel, TheDataSentenceFollowsTheModeAndNamesTheFolder)
{
    QTemporaryDir home, chosen;
    // The originals are saved first so the environment can be restored after the test.
    const QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME"), oldDir = qgetenv("QJB_APPDIR");
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");

    // A set QJB_APPDIR wins over everything else, and the folder comes back with a trailing slash
    // added.
    qputenv("QJB_APPDIR", chosen.path().toUtf8());
    DataPlace place = currentDataPlace();
    EXPECT_EQ(place.mode, DataPlace::Chosen);
    EXPECT_EQ(place.folder, chosen.path() + u'/');
    qunsetenv("QJB_APPDIR");
    // The test program's folder holds no data and no installed template: a portable run.
    place = currentDataPlace();
    EXPECT_EQ(place.mode, DataPlace::Portable);
    EXPECT_EQ(place.folder, QCoreApplication::applicationDirPath() + u'/');

    struct Case {
        DataPlace place;
        const char16_t *sentence;
    };
    for (const Case &c : {Case{{DataPlace::Portable, QStringLiteral("/opt/qjb/")}, u"程序所在的文件夹"},
                          Case{{DataPlace::Installed, QStringLiteral("~/.local/share/晴笺簿/")}, u"用户数据文件夹"},
                          Case{{DataPlace::Chosen, QStringLiteral("/media/u/资料/")}, u"QJB_APPDIR"}}) {
        const QStringList lines = aboutLines(c.place);
        EXPECT_TRUE(lines[7].contains(QString::fromUtf16(c.sentence))) << lines[7].toStdString();
        if (c.place.mode != DataPlace::Portable)
            EXPECT_FALSE(lines[7].contains(QStringLiteral("程序"))) << lines[7].toStdString();
        EXPECT_EQ(lines[8], c.place.folder);
    }
    qputenv("HOME", oldHome);
    if (!oldData.isEmpty())
        qputenv("XDG_DATA_HOME", oldData);
    if (!oldDir.isEmpty())
        qputenv("QJB_APPDIR", oldDir);
}

TEST(AboutModel, FrameAnimationCycle)
{
    FrameAnimation a;
    std::vector<int> drawn;
    // There are 193 ticks in all: 72 forward, 24 paused, 25 backward starting from frame 24, then
    // 48 more backward and 24 paused. After that, frame and phase are both back at 0 and the next
    // tick starts the cycle over.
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
    // Each line takes 15 ticks; after 15 × 14 = 210 ticks both the pixel and the line counters are
    // back at 0.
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
    // An empty folder gives an empty result. Once an executable named ksysguard is present, its
    // full path is returned.
    EXPECT_EQ(findSystemInfoTool({dir.path()}), QString());
    const QString tool = dir.filePath(QStringLiteral("ksysguard"));
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    EXPECT_EQ(findSystemInfoTool({dir.path()}), tool);
}
