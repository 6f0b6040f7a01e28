/*
 * Drives the error report window through its two stages with a recording UI, a local HTTP server
 * and a replaced URL opener, so no real box, site or browser is touched. Each test gets a fresh
 * temporary folder named by QJB_APPDIR, and a site exists only when setSite writes one there.
 * Submission goes through command 2, the forum page through command 3 and copying through command
 * 4, while commands 1 and 5 close the window. ui.messages and opened record what the user would
 * have seen or had opened.
 */
#include "controls/command.h"
#include "http_server.h"
#include "online/error_report.h"
#include "online/report_text.h"
#include "online/shell_open.h"
#include "online/web_page.h"
#include "platform/cp936.h"
#include "recording_ui.h"
#include "qt_print.h"
#include "widget_test_env.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qjb::online;
using qjb::test::HttpServer;
using qjb::test::RecordingUi;

namespace {

// A program folder of its own, with or without the maker's site in 晴笺簿.ini.
class ReportWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the settings lookup at this test's own folder, so whether a site exists depends
        // only on what the test writes there.
        qputenv("QJB_APPDIR", dir.path().toUtf8());
        // TearDown sets this back to 0, so the 2000 given here holds only for the current test.
        网页::设置超时(2000);
        // The previous opener is kept so TearDown can restore it; the replacement captures this
        // fixture and must not outlive it.
        savedOpener = urlOpener();
        // Every address the window asks to open lands in opened instead of a browser, so tests can
        // check it or its emptiness.
        urlOpener() = [this](const QString &address) { opened << address; };
    }
    void TearDown() override
    {
        qunsetenv("QJB_APPDIR");
        网页::设置超时(0);
        urlOpener() = savedOpener;
    }
    void setSite(const QString &root)
    {
        // Writes UTF-8 with CRLF line ends: one [在线] section holding a single 网址 key. An ASSERT
        // failure here returns only from this helper, so the calling test goes on without a site.
        QFile f(dir.filePath(QStringLiteral("晴笺簿.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((QStringLiteral("[在线]\r\n网址=") + root + QStringLiteral("\r\n")).toUtf8());
    }
    void fill(ErrorReportWindow &w)
    {
        // The reason carries an ampersand, so submission has to encode it rather than let it split
        // the query.
        w.报告(QStringLiteral("480"), QStringLiteral("DAO数据库"), QStringLiteral("打开数据库"),
               QStringLiteral("文件被锁定 & 无法读取"));
    }

    QTemporaryDir dir;
    RecordingUi ui;
    QStringList opened;
    std::function<void(const QString &)> savedOpener;
};

} // namespace

TEST_F(ReportWindow, TwoStagesWithTheirControls)
{
    ErrorReportWindow w;
    fill(w);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("发生了意外的错误"));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // The edit shows the display text with CRLF reduced to LF, so the expected text is turned the
    // same way before comparing.
    EXPECT_EQ(w.text1()->toPlainText(), reportDisplayText(w.state()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(w.height(), ErrorReportWindow::kFirstHeight);
    EXPECT_TRUE(w.frame1()->isVisible());
    EXPECT_EQ(w.command(6)->Caption(), QStringLiteral("我要提交出错信息给璇舸"));
    EXPECT_EQ(w.command(5)->Caption(), QStringLiteral("知道了，我自己处理，不必麻烦璇舸"));
    // The submission fields lie outside the first stage's window.
    EXPECT_GE(w.command(2)->geometry().top(), ErrorReportWindow::kFirstHeight);
    w.grab().save(qjb::test::screenshotDir() + QStringLiteral("/error_report_first.png"));

    // Command 6 opens the second stage: the window grows to 372, the first frame hides, and the
    // name, contact and description boxes show their defaults.
    w.command6Click();
    EXPECT_EQ(w.height(), 372);
    EXPECT_FALSE(w.frame1()->isVisible());
    EXPECT_EQ(w.text2(0)->text(), QStringLiteral("匿名"));
    EXPECT_EQ(w.text2(1)->text(), QString());
    EXPECT_EQ(w.text3()->toPlainText(), QStringLiteral("描述"));
    struct Tip {
        int n;
        const char16_t *caption, *tip;
    };
    // Each second-stage button is checked for caption and tooltip, and its bottom edge must lie
    // within the grown window so none is clipped.
    for (const Tip &t : {Tip{2, u"提交出错信息", u"自己能处理的，无需提交"}, Tip{3, u"查看网页", u"查看提交到的网页"},
                         Tip{4, u"复制", u"复制出错信息到系统粘贴板。"}, Tip{1, u"关闭", u"这些错误自己能处理，无需璇舸处理。"}}) {
        EXPECT_EQ(w.command(t.n)->Caption(), QString::fromUtf16(t.caption));
        EXPECT_EQ(w.command(t.n)->toolTip(), QString::fromUtf16(t.tip));
        EXPECT_LE(w.command(t.n)->geometry().bottom(), w.height());
    }
    w.grab().save(qjb::test::screenshotDir() + QStringLiteral("/error_report_second.png"));
    // Command 1 hides the window.
    w.command1Click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ReportWindow, OneSubmissionPerWindowWithItsBoxes)
{
    HttpServer server;
    // An empty 200 answer is what counts as a successful submission.
    server.serve("/sjtt.asp", HttpServer::response(""));
    setSite(server.root());
    ErrorReportWindow w;
    fill(w);
    w.command6Click();
    w.text2(0)->setText(QStringLiteral("小王"));
    // Success shows one OK-only box and disables command 2, so a second click neither sends nor
    // shows anything.
    w.command2Click();
    ASSERT_EQ(server.targets.size(), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, submitSuccessText());
    EXPECT_EQ(ui.messages[0].flags, qjb::vbOKOnly);
    EXPECT_FALSE(w.command(2)->isEnabled());
    w.command2Click();
    EXPECT_EQ(server.targets.size(), 1);
    EXPECT_EQ(ui.messages.size(), 1u);

    // A refusal from the site ends in the failure box; no site at all says so instead.
    server.serve("/sjtt.asp", HttpServer::response("already"));
    // A new window starts with command 2 enabled and is submitted without opening the second
    // stage, so submitting does not depend on the stage.
    ErrorReportWindow refused;
    fill(refused);
    refused.command2Click();
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, submitFailureText());
    // With the INI gone the third window finds no site, shows the no-site text and sends nothing,
    // leaving the server at two requests.
    QFile::remove(dir.filePath(QStringLiteral("晴笺簿.ini")));
    ErrorReportWindow noSite;
    fill(noSite);
    noSite.command2Click();
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[2].text, noSiteSubmitText());
    EXPECT_EQ(server.targets.size(), 2);
}

// Without a site nothing is sent and the user is told so, with where the site is set: 晴笺簿.ini
// in the data folder, not the program's. 查看网页 says the same.
TEST_F(ReportWindow, WithoutASiteNothingIsSentAndTheDataFolderIsNamed)
{
    ErrorReportWindow w;
    fill(w);
    w.command6Click();
    // Both submit and view-page are tried; each shows one box, and neither sends a request nor
    // opens an address.
    w.command2Click();
    w.command3Click();
    ASSERT_EQ(ui.messages.size(), 2u);
    // The data folder is the QJB_APPDIR folder, expected in native separators as the user would
    // type it.
    const QString folder = QDir::toNativeSeparators(dir.path());
    for (const auto &m : ui.messages) {
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("没有设置璇舸网站的网址"))) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(folder)) << m.text.toStdString();
        EXPECT_FALSE(m.text.contains(QStringLiteral("程序目录"))) << m.text.toStdString();
    }
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("提交"))) << "says what was not done";
    EXPECT_TRUE(w.command(2)->isEnabled()) << "nothing was sent: the report can go once a site is set";
    EXPECT_TRUE(opened.isEmpty());
}

// A site that has no report page answers 404 without a body: the user is told it failed.
TEST_F(ReportWindow, AnErrorPageWithoutABodyIsAFailure)
{
    HttpServer server;
    server.serve("/sjtt.asp", HttpServer::response("", "404 Not Found"));
    setSite(server.root());
    ErrorReportWindow w;
    fill(w);
    w.command6Click();
    w.text2(1)->setText(QStringLiteral("me@x.y"));
    w.command2Click();
    ASSERT_EQ(server.targets.size(), 1);
    // The contact reaches the server as code page 936 bytes, percent-encoded, so it is compared
    // after undoing both layers.
    EXPECT_TRUE(QByteArray::fromPercentEncoding(server.targets[0]).contains(cp936::encode(QStringLiteral("me@x.y"))));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, submitFailureText());
    // Unlike the no-site case, a failed attempt still disables command 2, because the report was
    // sent once.
    EXPECT_FALSE(w.command(2)->isEnabled());
}

TEST_F(ReportWindow, ViewPageAndCopy)
{
    ErrorReportWindow w;
    fill(w);
    w.command3Click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, noSiteText());
    EXPECT_TRUE(opened.isEmpty());
    // The site is read at click time, so the same window now opens the forum page; a root without
    // a trailing slash gets one before the page path.
    setSite(QStringLiteral("https://example.org/site"));
    w.command3Click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/site/bbs/10_480.htm")});

    w.command4Click();
    // Copy puts exactly what the first-stage edit shows on the clipboard.
    EXPECT_EQ(QApplication::clipboard()->text(), w.text1()->toPlainText());
}

TEST_F(ReportWindow, ShowReturnsWhenTheUserCloses)
{
    bool sawModal = false;
    // showErrorReport blocks in a modal loop, so the check runs from a timer inside that loop. It
    // finds the active modal window, confirms it holds the action text and clicks command 5 so the
    // call can return.
    QTimer::singleShot(100, [&] {
        auto *w = qobject_cast<ErrorReportWindow *>(QApplication::activeModalWidget());
        sawModal = w && w->text1()->toPlainText().contains(QStringLiteral("打开数据库"));
        if (w)
            w->command5Click();
    });
    showErrorReport(QStringLiteral("480"), QStringLiteral("DAO数据库"), QStringLiteral("打开数据库"), QStringLiteral("x"),
                    nullptr);
    EXPECT_TRUE(sawModal);
}
