// What a click on a value hands to the desktop and to started programs.

#include "content/open_value.h"
#include "recording_ui.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace content;

namespace
{

class RecordingOpener : public ValueOpener
{
  public:
    bool openUrl(const QUrl &url) override
    {
        urls << url.toString(QUrl::FullyEncoded);
        return openResult;
    }
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        programs << program;
        args << arguments;
        return startResult;
    }
    QVector<RunningProcess> processes() override { return running; }
    QString processFileName(qint64 pid) override { return paths.value(pid); }

    QStringList urls, programs;
    QList<QStringList> args;
    QVector<RunningProcess> running;
    QHash<qint64, QString> paths;
    bool openResult = true, startResult = true;
};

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
        {QStringLiteral(" "), QStringLiteral("1"), {}, {}, {}},
        {QString(), QStringLiteral("1"), {}, {}, {}},
        {QStringLiteral("http://"), QStringLiteral("1"), {}, {}, {}},
        {QStringLiteral("qq"), QStringLiteral("1"), {}, {}, {}},
    };
    for (const Case &c : cases) {
        RecordingOpener r;
        处理打开(area(c.software, c.value), r);
        EXPECT_EQ(r.urls, c.urls) << c.software.toStdString() << " " << c.value.toStdString();
        EXPECT_EQ(r.programs, c.programs) << c.software.toStdString();
        if (!c.programs.isEmpty()) {
            EXPECT_EQ(r.args.value(0), c.arguments) << c.software.toStdString();
        }
    }
}

TEST(Open, QQFoundByANameThatContainsIt)
{
    qjb::test::RecordingUi ui;
    RecordingOpener r;
    r.running = {{4, QStringLiteral("bash")}, {20, QStringLiteral("MyQQ.exe")}, {30, QStringLiteral("QQ.exe")}};
    r.paths[20] = QStringLiteral("C:\\Program Files\\Tencent\\MyQQ.exe");
    处理打开(area(QStringLiteral("ＱＱ"), QStringLiteral("12345")), r);
    ASSERT_EQ(r.programs, QStringList{QStringLiteral("C:\\Program Files\\Tencent\\Timwp.exe")});
    const QString link = r.args.value(0).value(0);
    EXPECT_TRUE(link.startsWith(QStringLiteral("tencent://Message/?Menu=yes&Exe=&Uin=12345&websiteName=")))
        << link.toStdString();
    EXPECT_TRUE(link.endsWith(QStringLiteral("&info=yes")));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Open, LinuxClientGoesThroughTheDesktopAndTheNumberStaysData)
{
    qjb::test::RecordingUi ui;
    RecordingOpener r;
    r.running = {{77, QStringLiteral("qq")}};
    r.paths[77] = QStringLiteral("/opt/QQ/qq");
    打开QQ会话(QStringLiteral("1&Exe=evil"), r);
    ASSERT_EQ(r.urls.size(), 1);
    EXPECT_TRUE(r.programs.isEmpty());
    EXPECT_TRUE(r.urls[0].contains(QStringLiteral("Uin=1%26Exe%3Devil&websiteName="))) << r.urls[0].toStdString();
    EXPECT_EQ(r.urls[0].count(QStringLiteral("Exe=")), 1);
}

TEST(Open, NoClientTellsTheUser)
{
    qjb::test::RecordingUi ui;
    RecordingOpener r;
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
    r.openResult = false;
    打开QQ会话(QStringLiteral("1"), r);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("打开QQ会话时发生错误，原因：\r\n\r\n")));
    EXPECT_EQ(ui.messages[0].flags, qjb::vbExclamation);
}

} // namespace
