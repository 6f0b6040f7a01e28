// What a click on a value hands to the desktop and to started programs.

#include "content/open_value.h"
#include "recording_opener.h"
#include "recording_ui.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace content;
using qjb::test::RecordingOpener;

namespace
{

// Both FullValue and ShownValue get the same text, so each expectation holds whichever of the two
// the opener reads.
HitArea area(const QString &software, const QString &value)
{
    HitArea a;
    a.Software = software;
    a.FullValue = value;
    a.ShownValue = value;
    return a;
}

TEST(WebAddress, KeepsSchemesAndPathCase)
{
    struct Case {
        const char *value, *address;
    };
    const Case cases[] = {
        {"WWW.ABC.COM", "http://www.abc.com"},
        {"http://www.abc.com", "http://www.abc.com"},
        {"HTTP://WWW.ABC.COM/Path/File.HTML", "http://www.abc.com/Path/File.HTML"},
        {"https://Www.Abc.com/A?B=C", "https://www.abc.com/A?B=C"},
        {"ftp://FTP.X.ORG", "ftp://ftp.x.org"},
        {"//www.abc.com", "http://www.abc.com"},
        {"/www.abc.com/Q", "http://www.abc.com/Q"},
        {"", "http://"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(webAddress(QString::fromUtf8(c.value)), QString::fromUtf8(c.address)) << c.value;
}

TEST(Open, EachKindGoesToItsHandler)
{
    struct Case {
        QString software, value;
        QStringList urls, programs;
        QStringList arguments;
    };
    const QList<Case> cases = {
        {QStringLiteral("网页"), QStringLiteral("WWW.ABC.COM"), {QStringLiteral("http://www.abc.com")}, {}, {}},
        {QStringLiteral("网页"), QStringLiteral("//a.cn/X"), {QStringLiteral("http://a.cn/X")}, {}, {}},
        {QStringLiteral("邮件"), QStringLiteral("Li@Abc.com"), {QStringLiteral("mailto:Li@Abc.com")}, {}, {}},
        {QStringLiteral("电话"), QStringLiteral(" 010-1234 "), {QStringLiteral("tel:010-1234")}, {}, {}},
        {QStringLiteral("文件"), QStringLiteral("/opt/x/Setup.EXE"), {}, {QStringLiteral("/opt/x/Setup.EXE")}, {}},
        {QStringLiteral("文件"),
         QStringLiteral("/home/a/readme.txt"),
         {QStringLiteral("file:///home/a/readme.txt")},
         {},
         {}},
        {QStringLiteral("/usr/bin/viewer -open"),
         QStringLiteral("a.txt;rm -rf ~"),
         {},
         {QStringLiteral("/usr/bin/viewer")},
         {QStringLiteral("-open"), QStringLiteral("a.txt;rm -rf ~")}},
        {QStringLiteral("C:\\Tools\\viewer.exe -open"),
         QStringLiteral("x y"),
         {},
         {QStringLiteral("C:\\Tools\\viewer.exe")},
         {QStringLiteral("-open"), QStringLiteral("x y")}},
        // A program path with blanks is kept between quotes, with or without arguments after it.
        {QStringLiteral("\"/opt/My Browser/web\" "),
         QStringLiteral("www.a.cn"),
         {},
         {QStringLiteral("/opt/My Browser/web")},
         {QStringLiteral("www.a.cn")}},
        {QStringLiteral("\"/opt/My Browser/web\" --new-window -p \"my profile\""),
         QStringLiteral("www.a.cn"),
         {},
         {QStringLiteral("/opt/My Browser/web")},
         {QStringLiteral("--new-window"), QStringLiteral("-p"), QStringLiteral("my profile"),
          QStringLiteral("www.a.cn")}},
        {QStringLiteral("\"C:\\Program Files\\web.exe\""),
         QStringLiteral("x"),
         {},
         {QStringLiteral("C:\\Program Files\\web.exe")},
         {QStringLiteral("x")}},
        {QStringLiteral("\"web\" -x"), QStringLiteral("1"), {}, {}, {}},
        {QStringLiteral("\"\""), QStringLiteral("1"), {}, {}, {}},
        {QStringLiteral(" "), QStringLiteral("1"), {}, {}, {}},
        {QString(), QStringLiteral("1"), {}, {}, {}},
        {QStringLiteral("http://"), QStringLiteral("1"), {}, {}, {}},
        {QStringLiteral("qq"), QStringLiteral("1"), {}, {}, {}},
    };
    // A fresh opener per case keeps the recorded URLs and programs of one case out of the next.
    for (const Case &c : cases) {
        RecordingOpener r;
        处理打开(area(c.software, c.value), r);
        EXPECT_EQ(r.urls, c.urls) << c.software.toStdString() << " " << c.value.toStdString();
        EXPECT_EQ(r.programs, c.programs) << c.software.toStdString();
        // Arguments are compared only when a start is expected, and then only for the first start,
        // so "a.txt;rm -rf ~" must arrive as one argument, unsplit at blanks or semicolons.
        if (!c.programs.isEmpty()) {
            EXPECT_EQ(r.args.value(0), c.arguments) << c.software.toStdString();
        }
    }
}

// A relative file value names a file in the data folder, not in the folder the program was
// started from.
TEST(Open, RelativeFileValuesAreInTheDataFolder)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The data folder is taken from QJB_APPDIR, here a fresh temporary folder.
    qputenv("QJB_APPDIR", data.path().toUtf8());
    const QString elsewhere = QDir::currentPath();
    // The working folder must differ from the data folder, or resolving against either would pass.
    ASSERT_NE(QDir(elsewhere).canonicalPath(), QDir(data.path()).canonicalPath());
    RecordingOpener r;
    处理打开(area(QStringLiteral("文件"), QStringLiteral("docs/说明.txt")), r);
    处理打开(area(QStringLiteral("文件"), QStringLiteral("tools/setup.exe")), r);
    处理打开(area(QStringLiteral("文件"), QStringLiteral("/srv/a.txt")), r);
    // Unset before the ASSERTs, so an early return on failure cannot leave the variable set for
    // later tests.
    qunsetenv("QJB_APPDIR");
    // Two URLs because setup.exe is started as a program; only the .txt values reach the desktop.
    ASSERT_EQ(r.urls.size(), 2);
    EXPECT_EQ(QUrl(r.urls[0]).toLocalFile(), data.path() + QStringLiteral("/docs/说明.txt"));
    // An absolute value is used as given, not joined to the data folder.
    EXPECT_EQ(QUrl(r.urls[1]).toLocalFile(), QStringLiteral("/srv/a.txt"));
    EXPECT_EQ(r.programs, QStringList{data.path() + QStringLiteral("/tools/setup.exe")});
    // Dot segments are collapsed after joining: "/data/" + "../x/./a.txt" climbs out of /data and
    // ends as "/x/a.txt"; an empty value gives an empty path, not the folder itself.
    EXPECT_EQ(fileValuePath(QStringLiteral("../x/./a.txt"), QStringLiteral("/data/")), QStringLiteral("/x/a.txt"));
    EXPECT_EQ(fileValuePath(QString(), QStringLiteral("/data/")), QString());
}

// Whatever the kind, a value that nothing can open or start is reported once.
TEST(Open, AFailedOpenIsReportedOnce)
{
    struct Case {
        const char16_t *software, *value, *named;
    };
    const Case cases[] = {
        {u"网页", u"www.a.cn", u"http://www.a.cn"},
        {u"邮件", u"li@a.cn", u"mailto:li@a.cn"},
        {u"文件", u"/srv/missing.txt", u"/srv/missing.txt"},
        {u"文件", u"/srv/run.exe", u"/srv/run.exe"},
        {u"电话", u"010-1", u"tel:010-1"},
        {u"\"/opt/My Browser/web\" ", u"www.a.cn", u"/opt/My Browser/web"},
        {u"/usr/bin/viewer -open", u"a.txt", u"/usr/bin/viewer"},
    };
    for (const Case &c : cases) {
        qjb::test::RecordingUi ui;
        RecordingOpener r;
        // With both desktop opening and program starting made to fail, every kind reaches its
        // failure path.
        r.openResult = false;
        r.startResult = false;
        处理打开(area(QString::fromUtf16(c.software), QString::fromUtf16(c.value)), r);
        const std::string tag = QString::fromUtf16(c.software).toStdString();
        // Exactly one attempt per value: a failure is not retried through the other handler.
        EXPECT_EQ(r.urls.size() + r.programs.size(), 1) << tag;
        ASSERT_EQ(ui.messages.size(), 1u) << tag;
        EXPECT_TRUE(ui.messages[0].text.contains(QString::fromUtf16(c.named))) << ui.messages[0].text.toStdString();
        EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("无法"))) << tag;
        EXPECT_EQ(ui.messages[0].flags, qjb::vbExclamation) << tag;
    }
    // Nothing is said when the handler took the value.
    qjb::test::RecordingUi ui;
    // A second opener whose results are left as constructed; the handler takes the value and no
    // message follows.
    RecordingOpener r;
    处理打开(area(QStringLiteral("网页"), QStringLiteral("www.a.cn")), r);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Open, QQFoundByANameThatContainsIt)
{
    qjb::test::RecordingUi ui;
    RecordingOpener r;
    // The started program sits in the folder of pid 20, so the entry with a recorded path whose
    // name merely contains QQ is used, not the exact name at pid 30.
    r.running = {{4, QStringLiteral("bash")}, {20, QStringLiteral("MyQQ.exe")}, {30, QStringLiteral("QQ.exe")}};
    r.paths[20] = QStringLiteral("C:\\Program Files\\Tencent\\MyQQ.exe");
    处理打开(area(QStringLiteral("ＱＱ"), QStringLiteral("12345")), r);
    ASSERT_EQ(r.programs, QStringList{QStringLiteral("C:\\Program Files\\Tencent\\Timwp.exe")});
    const QString link = r.args.value(0).value(0);
    // The chat link goes to the started program as its first argument, with the number placed in
    // the Uin field.
    EXPECT_TRUE(link.startsWith(QStringLiteral("tencent://Message/?Menu=yes&Exe=&Uin=12345&websiteName=")))
        << link.toStdString();
    EXPECT_TRUE(link.endsWith(QStringLiteral("&info=yes")));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Open, LinuxClientGoesThroughTheDesktopAndTheNumberStaysData)
{
    qjb::test::RecordingUi ui;
    RecordingOpener r;
    // A client found at a Unix path is reached by handing the link to the desktop, so nothing is
    // started.
    r.running = {{77, QStringLiteral("qq")}};
    r.paths[77] = QStringLiteral("/opt/QQ/qq");
    打开QQ会话(QStringLiteral("1&Exe=evil"), r);
    ASSERT_EQ(r.urls.size(), 1);
    EXPECT_TRUE(r.programs.isEmpty());
    // The number is percent-encoded, so its & and = cannot add a second Exe field to the link.
    EXPECT_TRUE(r.urls[0].contains(QStringLiteral("Uin=1%26Exe%3Devil&websiteName="))) << r.urls[0].toStdString();
    EXPECT_EQ(r.urls[0].count(QStringLiteral("Exe=")), 1);
}

TEST(Open, NoClientTellsTheUser)
{
    qjb::test::RecordingUi ui;
    RecordingOpener r;
    // Neither name counts as a client here, so no link is sent and the user gets the information
    // message.
    r.running = {{4, QStringLiteral("bash")}, {5, QStringLiteral("qqmusic")}};
    打开QQ会话(QStringLiteral("1"), r);
    EXPECT_TRUE(r.urls.isEmpty());
    EXPECT_TRUE(r.programs.isEmpty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(
        ui.messages[0].text,
        QStringLiteral("非常抱歉！ 没有发现ＱＱ软件，\r\n\r\n这样是不能聊天的。\r\n\r\n如果，你确定开了ＱＱ，请将你的"
                       "\r\n\r\nＱＱ软件的文件名改成“QQ.exe”"));
    EXPECT_EQ(ui.messages[0].flags, qjb::vbInformation);
}

TEST(Open, FailedChatStartIsReported)
{
    qjb::test::RecordingUi ui;
    RecordingOpener r;
    r.running = {{9, QStringLiteral("linuxqq")}};
    // A client is found but the desktop refuses the link, which gives the error message with its
    // reason.
    r.openResult = false;
    打开QQ会话(QStringLiteral("1"), r);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("打开QQ会话时发生错误，原因：\r\n\r\n")));
    EXPECT_EQ(ui.messages[0].flags, qjb::vbExclamation);
}

} // namespace
