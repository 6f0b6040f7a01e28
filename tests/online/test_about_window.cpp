/*
 * Drives the about window as a real widget, with its outside effects swapped for recorders. The
 * fixture points QJB_APPDIR at a temporary folder that holds the ini file and PATH at an empty
 * tools folder. It also replaces the process starter, the URL opener and the QQ value opener with
 * objects that only note what they were asked to start or open. TearDown puts back the saved
 * starter, openers and PATH and unsets QJB_APPDIR. The tests check sizes and titles, which button
 * opens which address, which pictures a 2x rendering draws from, and how the system-information
 * button finds a tool on PATH.
 */
#include "content/open_value.h"
#include "controls/command.h"
#include "online/about_window.h"
#include "online/shell_open.h"
#include "online/update_logic.h"
#include "image_checks.h"
#include "recording_ui.h"
#include "qt_print.h"
#include "widget_test_env.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qjb::online;
using qjb::test::RecordingUi;

namespace {

// Records the program it is asked to start and reports success, so nothing is ever launched.
class RecordingStarter : public ProcessStarter
{
public:
    bool start(const QString &program, const QStringList &, const QString &, bool) override
    {
        started << program;
        return true;
    }
    QStringList started;
};

// A QQ client runs; the chat link is recorded.
class RecordingValueOpener : public content::ValueOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url.toString();
        return true;
    }
    // Programs land in the same list as URLs, so a test sees everything the QQ button asked for,
    // in order.
    bool startProgram(const QString &program, const QStringList &) override
    {
        opened << program;
        return true;
    }
    QVector<content::RunningProcess> processes() override { return {{42, QStringLiteral("qq")}}; }
    QString processFileName(qint64) override { return QStringLiteral("/opt/QQ/qq"); }
    QStringList opened;
};

class About : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("QJB_APPDIR", dir.path().toUtf8());
        savedPath = qgetenv("PATH");
        qputenv("PATH", tools.path().toUtf8());
        savedStarter = windowProcessStarter();
        windowProcessStarter() = &starter;
        savedOpener = urlOpener();
        // Web and mail addresses land in the fixture's list, while QQ links go to qq.opened
        // instead.
        urlOpener() = [this](const QString &address) { opened << address; };
        savedQq = qqValueOpener();
        qqValueOpener() = &qq;
    }
    void TearDown() override
    {
        qunsetenv("QJB_APPDIR");
        qputenv("PATH", savedPath);
        windowProcessStarter() = savedStarter;
        urlOpener() = savedOpener;
        qqValueOpener() = savedQq;
    }
    // The bytes are written as given, with CRLF line ends, into the folder QJB_APPDIR points to.
    // Each test writes the file before making the window it checks.
    void writeIni(const QByteArray &text)
    {
        QFile f(dir.filePath(QStringLiteral("晴笺簿.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir dir, tools;
    QByteArray savedPath;
    RecordingStarter starter;
    ProcessStarter *savedStarter = nullptr;
    std::function<void(const QString &)> savedOpener;
    QStringList opened;
    RecordingValueOpener qq;
    content::ValueOpener *savedQq = nullptr;
    RecordingUi ui;
};

} // namespace

TEST_F(About, WindowTitlesAndControls)
{
    writeIni("[在线]\r\n网址=https://example.org/\r\n邮件=maker@example.org\r\nQQ=12345678\r\n");
    AboutWindow w(nullptr, QString());
    w.show();
    EXPECT_EQ(w.size(), QSize(379, 363));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("关于 璇舸_晴笺簿"));
    EXPECT_EQ(w.lblTitle()->text(), QStringLiteral("璇舸_晴笺簿"));
    EXPECT_EQ(w.lblVersion()->text(), QStringLiteral("V5.0.387"));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.cmdOK()->geometry(), QRect(12, 334, 67, 21));
    EXPECT_EQ(w.cmdSysInfo()->Caption(), QStringLiteral("系统信息(&S)"));
    // Forty ticks of both timers move the animation off its first frame, which the following check
    // relies on.
    for (int i = 0; i < 40; ++i) {
        w.timer1Tick();
        w.timer2Tick();
    }
    EXPECT_GT(w.shownFrame(), 0);
    w.grab().save(qjb::test::screenshotDir() + QStringLiteral("/about.png"));

    AboutWindow named(nullptr, QStringLiteral("Name\r2.1"));
    EXPECT_EQ(named.lblTitle()->text(), QStringLiteral("Name"));
    EXPECT_EQ(named.lblVersion()->text(), QStringLiteral("2.1"));
}

TEST_F(About, ButtonsOpenTheMakersAddresses)
{
    writeIni("[在线]\r\n网址=https://example.org/\r\n邮件=maker@example.org\r\nQQ=12345678\r\n");
    AboutWindow w;
    w.show();
    // Pressing the buttons in this order maps them to what they open: 3 opens the web address, 1
    // the mail link and 2 the QQ link.
    w.command(3)->clickByKey();
    w.command(1)->clickByKey();
    w.command(2)->clickByKey();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QStringLiteral("https://example.org/"));
    // The mail link arrives percent-encoded, so it is decoded before comparing.
    EXPECT_EQ(QUrl::fromPercentEncoding(opened[1].toUtf8()), QStringLiteral("mailto:maker@example.org?subject=关于璇舸_晴笺簿"));
    ASSERT_EQ(qq.opened.size(), 1);
    EXPECT_TRUE(qq.opened[0].startsWith(QStringLiteral("tencent://message/?Menu=yes&Exe=&Uin=12345678&"), Qt::CaseInsensitive))
        << qq.opened[0].toStdString();
    EXPECT_TRUE(ui.messages.empty());

    // Nothing set, or something that is no plain address: a note, and nothing is opened.
    writeIni("[在线]\r\n邮件=a@b.c?cc=x@y.z\r\nQQ=1;rm\r\n");
    opened.clear();
    AboutWindow unset;
    unset.show();
    unset.command(3)->clickByKey();
    unset.command(1)->clickByKey();
    unset.command(2)->clickByKey();
    EXPECT_TRUE(opened.isEmpty());
    // The count stays at the one link from before, so the refused QQ number opened nothing new.
    EXPECT_EQ(qq.opened.size(), 1);
    // One note per button, because none of the three values was usable.
    EXPECT_EQ(ui.messages.size(), 3u);
}

// The background and the frame sheet are drawn anew at twice the size, and the window on a 2x
// device shows them from those; on a 1x device from the 1x pictures.
TEST_F(About, DenseDeviceDrawsFromTheDoublePictures)
{
    AboutWindow w;
    struct Picture {
        const char *name;
        QPoint at;   // where the window shows it
        QRect shown; // the part probed, in the picture's 1x pixels
    };
    // The frame sheet is a grid five cells wide with 80-pixel cells. Frame 7, for example, sits at
    // (160, 80).
    const int f = w.shownFrame();
    const QPoint frame((f % 5) * 80, (f / 5) * 80);
    const Picture pictures[] = {
        {"about_background", QPoint(0, 52), QRect(0, 52, 270, 18)},
        {"about_frames", QPoint(280, 0), QRect(frame, QSize(75, 75))},
    };
    // one2 has twice the pixels of one1 but a device pixel ratio of 2, so both render the window
    // at the same logical size.
    QImage one2(w.size() * 2, QImage::Format_ARGB32), one1(w.size(), QImage::Format_ARGB32);
    one2.setDevicePixelRatio(2);
    w.render(&one2);
    w.render(&one1);
    EXPECT_TRUE(one2.save(qjb::test::screenshotDir() + QStringLiteral("/about_2x.png")));
    for (const Picture &pic : pictures) {
        const QImage one = QImage(QStringLiteral(":/online/%1.png").arg(QLatin1String(pic.name))).convertToFormat(QImage::Format_ARGB32);
        const QImage two = QImage(QStringLiteral(":/online/%1_2x.png").arg(QLatin1String(pic.name))).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(two.size(), one.size() * 2) << pic.name;
        // More than one pixel in a thousand of the 2x picture must differ from a plain enlargement
        // of the 1x one.
        EXPECT_GT(qjb::test::pixelsApartFromEnlargement(one, two), two.width() * two.height() / 1000) << pic.name << ": sharper than an enlargement (mostly plain sky and white)";
        const qjb::test::Probe dense =
            qjb::test::probeDouble(one2, pic.at * 2, one, pic.shown.topLeft(), two, pic.shown.topLeft() * 2, pic.shown.size());
        ASSERT_GT(dense.detail, 100) << pic.name;
        EXPECT_GT(dense.same, dense.detail * 9 / 10) << pic.name << " from the 2x picture";
        int same = 0;
        for (int y = 0; y < pic.shown.height(); ++y)
            for (int x = 0; x < pic.shown.width(); ++x)
                same += (one1.pixel(pic.at + QPoint(x, y)) & 0xFFFFFF) == (one.pixel(pic.shown.topLeft() + QPoint(x, y)) & 0xFFFFFF);
        EXPECT_GT(same, pic.shown.width() * pic.shown.height() * 9 / 10) << pic.name << " at 1x from the 1x picture";
    }
}

TEST_F(About, SystemInformation)
{
    AboutWindow w;
    w.show();
    // With PATH pointing at an empty folder no tool is found, so one note appears and nothing is
    // started.
    w.StartSysInfo();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("此时系统信息不可用"));
    EXPECT_TRUE(starter.started.isEmpty());

    const QString tool = tools.filePath(QStringLiteral("gnome-system-monitor"));
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    // An empty executable with a known tool name is enough to be picked and started, and no
    // further note appears.
    w.cmdSysInfo()->clickByKey();
    EXPECT_EQ(starter.started, QStringList{tool});
    EXPECT_EQ(ui.messages.size(), 1u);
}
