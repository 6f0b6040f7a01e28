/*
 * Drives the 网页 page fetcher against a local HttpServer that serves canned raw responses, never
 * answers, or trickles bytes slowly, and checks bodies, headers, redirects, time-outs, downloads
 * to file and the ini-set download deadline. The WebPage fixture gives every test a 1500 ms
 * time-out and afterwards closes any open connection and resets the time-out, so state that 网页
 * keeps between calls cannot leak into the next test. Most cases call 设置网址, optionally 设置保存文件,
 * then 打开网址, then read or download, and expect 忙() to be false once finished.
 */
#include "core_app_env.h"
#include "http_server.h"
#include "online/online_settings.h"
#include "online/web_page.h"
#include "platform/cp936.h"
#include "recording_ui.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qjb::test;
using qjb::test::HttpServer;

namespace {

class WebPage : public ::testing::Test
{
protected:
    // The elapsed-time bounds below (1500 + 5000) are measured against this 1500 ms time-out.
    void SetUp() override { 网页::设置超时(1500); }
    void TearDown() override
    {
        // Closing first ends any connection a test left open, for example after 打开网址 without a
        // download.
        网页::关闭连接();
        网页::设置超时(0);
    }
    HttpServer server;
};

// Builds the NUL padding the fetcher leaves in a fixed-size body buffer, e.g. "abc" read into 500
// bytes ends with nuls(497).
QString nuls(int n) { return QString(n, QChar(0)); }

} // namespace

TEST_F(WebPage, BodiesAndContentLengthRules)
{
    struct Case {
        const char *path;
        QByteArray raw;
        QString expected;
    };
    // The body goes out as CP936 bytes, so the expected text checks that the fetcher decodes from
    // that code page.
    const QByteArray chinese = cp936::encode(QStringLiteral("你好，世界"));
    const Case cases[] = {
        {"/plain", HttpServer::response("hello"), QStringLiteral("hello")},
        {"/cp936", HttpServer::response(chinese), QStringLiteral("你好，世界")},
        {"/empty", HttpServer::response(""), QString()},
        // No length: read as 500 bytes, the rest of the buffer stays NUL.
        {"/nolength", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc", QStringLiteral("abc") + nuls(497)},
        // Shorter than declared: what came, padded; longer: cut at the declared length.
        {"/short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabcd", QStringLiteral("abcd") + nuls(6)},
        {"/long", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabcdef", QStringLiteral("abc")},
        {"/garbage", "HTTP/1.1 200 OK\r\nContent-Length: x9\r\nConnection: close\r\n\r\nabc", QString()},
        {"/negative", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\nConnection: close\r\n\r\nabc", QString()},
        // An error page is still a page.
        {"/missing", HttpServer::response("missing", "404 Not Found"), QStringLiteral("missing")},
    };
    // Every path is registered before the first fetch, so each request finds its response.
    for (const Case &c : cases)
        server.serve(c.path, c.raw);
    for (const Case &c : cases) {
        const QString got = 网页::读取网页(server.url(QString::fromLatin1(c.path)));
        EXPECT_EQ(got, c.expected) << c.path;
        // A plain read must never leave a connection open, whatever the body looked like.
        EXPECT_FALSE(网页::忙()) << c.path;
    }
}

TEST_F(WebPage, RedirectsAreFollowedButNotInALoop)
{
    server.serve("/target", HttpServer::response("arrived"));
    // /hop redirects once to /target, while /loop redirects to itself forever.
    server.serve("/hop", "HTTP/1.1 302 Found\r\nLocation: /target\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    server.serve("/loop", "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(网页::读取网页(server.url(QStringLiteral("/hop"))), QStringLiteral("arrived"));
    QElapsedTimer t;
    t.start();
    // The self-redirect must give up with kCannotConnect within the time bound rather than hang;
    // at least two hits on /loop show it was followed before giving up.
    EXPECT_EQ(网页::读取网页(server.url(QStringLiteral("/loop"))), 网页::kCannotConnect);
    EXPECT_LT(t.elapsed(), 1500 + 5000);
    EXPECT_GE(server.targets.count("/loop"), 2);
}

TEST_F(WebPage, DeadAndBrokenServersEndWithinTheTimeOut)
{
    server.silent("/silent");
    server.serve("/cut", "HTTP/1.1 200");
    server.trickle("/slow", HttpServer::response(QByteArray(200, 'x')), 40);
    // Grows filler headers past 10 MiB, so only a reader that caps header size ends in time.
    QByteArray huge = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; huge.size() < 10 * 1024 * 1024; ++i)
        huge += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'f') + "\r\n";
    huge += "Content-Length: 2\r\nConnection: close\r\n\r\nok";
    server.serve("/huge", huge);

    struct Case {
        const char *path;
        bool mustFail;
    };
    // Only /slow may succeed; each case must end within the bound, close the connection and keep
    // 头文本 at 1024 characters or fewer.
    for (const Case &c : {Case{"/silent", true}, Case{"/cut", true}, Case{"/slow", false}, Case{"/huge", true}}) {
        QElapsedTimer t;
        t.start();
        const QString got = 网页::读取网页(server.url(QString::fromLatin1(c.path)));
        EXPECT_LT(t.elapsed(), 1500 + 5000) << c.path;
        if (c.mustFail) {
            EXPECT_EQ(got, 网页::kCannotConnect) << c.path;
        }
        EXPECT_FALSE(网页::忙()) << c.path;
        EXPECT_LE(网页::头文本().size(), 1024) << c.path;
    }
    // Port 1 and a file: URL must both give kCannotConnect.
    EXPECT_EQ(网页::读取网页(QStringLiteral("http://127.0.0.1:1/")), 网页::kCannotConnect);
    EXPECT_EQ(网页::读取网页(QStringLiteral("file:///etc/passwd")), 网页::kCannotConnect);
}

TEST_F(WebPage, HeaderTextAndHeaderValues)
{
    server.serve("/h", "HTTP/1.1 200 OK\r\nServer: tiny/1.0\r\nContent-Type: text/plain\r\nDate: Sat, 01 Jan 2000 "
                       "00:00:00 GMT\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    // 读取网页头 returns the header lines joined with ▲, with no NUL padding, and closes afterwards.
    const QString raw = 网页::读取网页头(server.url(QStringLiteral("/h")));
    EXPECT_TRUE(raw.startsWith(QStringLiteral("HTTP/1.1 200 OK▲"))) << raw.toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("▲Server: tiny/1.0▲"))) << raw.toStdString();
    EXPECT_FALSE(raw.contains(QChar(0)));
    EXPECT_FALSE(网页::忙());

    网页::设置网址(server.url(QStringLiteral("/h")));
    // 打开网址 keeps the connection open, so 取头信息 can match header names whatever their case; an
    // absent name gives "0" and an empty name returns 头文本, which here still holds NULs.
    网页::打开网址();
    ASSERT_TRUE(网页::忙());
    EXPECT_EQ(网页::取头信息(QStringLiteral("server")), QStringLiteral("tiny/1.0"));
    EXPECT_EQ(网页::取头信息(QStringLiteral("Content-Type")), QStringLiteral("text/plain"));
    EXPECT_EQ(网页::取头信息(QStringLiteral("DATE")), QStringLiteral("Sat, 01 Jan 2000 00:00:00 GMT"));
    EXPECT_EQ(网页::取头信息(QStringLiteral("CONTENT-LENGTH")), QStringLiteral("2"));
    EXPECT_EQ(网页::取头信息(QStringLiteral("X-Other")), QStringLiteral("0"));
    EXPECT_EQ(网页::取头信息(QString()), 网页::头文本());
    EXPECT_TRUE(网页::头文本().contains(QChar(0)));
    网页::关闭连接();
    // Once closed, every lookup falls back to "0".
    EXPECT_EQ(网页::取头信息(QStringLiteral("SERVER")), QStringLiteral("0"));

    // A failed open leaves nothing open.
    网页::设置网址(QStringLiteral("http://127.0.0.1:1/"));
    网页::打开网址();
    EXPECT_FALSE(网页::忙());
}

TEST_F(WebPage, DownloadToFileWritesOnlyAWholeBody)
{
    QTemporaryDir dir;
    QByteArray body;
    for (int i = 0; i < 2500; ++i)
        body += char('a' + i % 26);
    server.serve("/file", HttpServer::response(body));
    // Declares 5000 bytes but sends only 2000, a body that never arrives whole.
    server.serve("/broken", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + body.left(2000));
    server.serve("/gone", HttpServer::response("gone", "404 Not Found"));
    server.trickle("/slow", HttpServer::response(QByteArray(3000, 's')), 2);

    RecordingUi ui;
    // Each download takes the whole sequence: address, target file, open, then 下载到文件.
    auto download = [&](const char *path, const QString &target) {
        网页::设置网址(server.url(QString::fromLatin1(path)));
        网页::设置保存文件(target);
        网页::打开网址();
        return 网页::下载到文件();
    };
    const QString good = dir.filePath(QStringLiteral("好.bin"));
    EXPECT_EQ(download("/file", good), 0);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), body);
    EXPECT_FALSE(网页::忙());

    // A cut-short body and a 404 page must both leave no file at the target.
    for (const char *path : {"/broken", "/gone"}) {
        const QString target = dir.filePath(QString::fromLatin1(path).mid(1));
        download(path, target);
        EXPECT_FALSE(QFile::exists(target)) << path;
    }
    // Stopped from a window event between two pieces.
    QTimer::singleShot(50, [] { 网页::关闭连接(); });
    download("/slow", dir.filePath(QStringLiteral("slow")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("slow"))));
    // Only the good file remains, so no temporary or partial file is left behind either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("好.bin")});
    EXPECT_TRUE(ui.messages.empty());

    // An existing target: No keeps it, Yes replaces it.
    ui.answers = {qjb::vbNo, qjb::vbYes};
    download("/gone", good);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("目标文件以存在是否覆盖!"));
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("提示"));
    EXPECT_EQ(ui.messages[0].flags, qjb::vbYesNo | qjb::vbInformation);
    EXPECT_FALSE(网页::忙());
    server.serve("/other", HttpServer::response("other"));
    download("/other", good);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("other"));

    // Nothing open: nothing written.
    网页::设置保存文件(dir.filePath(QStringLiteral("none")));
    // With no connection open the call returns 0 and creates nothing.
    EXPECT_EQ(网页::下载到文件(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none"))));
}

TEST_F(WebPage, EveryDownloadEndsAtItsDeadline)
{
    // Each byte comes well within the idle time-out, the whole body takes seconds.
    const QByteArray body(1000, 's');
    // 1000 bytes trickled slowly cannot finish inside the 600 ms deadline set next.
    server.trickle("/slow", HttpServer::response(body), 2);
    网页::设置下载时限(600);
    QTemporaryDir dir;

    网页::设置网址(server.url(QStringLiteral("/slow")));
    网页::设置保存文件(dir.filePath(QStringLiteral("slow")));
    网页::打开网址();
    EXPECT_EQ(网页::下载到文件(), 0);
    EXPECT_FALSE(网页::忙());
    // Not even a hidden or temporary file may survive a download stopped by its deadline.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    QFile sink(dir.filePath(QStringLiteral("fetched")));
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    // With the 600 ms deadline still set, this fetch into the sink stops with kDeadlinePassed.
    const qjb::online::FetchResult got = qjb::online::fetch(server.url(QStringLiteral("/slow")), 1 << 20, &sink);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.why, qjb::online::kDeadlinePassed);
    const qjb::online::FetchResult whole =
        qjb::online::fetch(server.url(QStringLiteral("/slow")), 1 << 20, nullptr, 0, 20000);
    EXPECT_TRUE(whole.ok) << whole.why.toStdString();
    EXPECT_EQ(whole.body, body);
    // Resetting keeps the short deadline from reaching later tests.
    网页::设置下载时限(0);
}

TEST(OnlineSettings, DownloadDeadlineFromTheIni)
{
    QTemporaryDir dir;
    // The environment value is saved so the end of the test can restore or unset it.
    const QByteArray old = qgetenv("QJB_APPDIR");
    const bool had = qEnvironmentVariableIsSet("QJB_APPDIR");
    // Points the application directory at the temporary one, so the ini written below is the one
    // read.
    qputenv("QJB_APPDIR", dir.path().toUtf8());
    const int fallback = qjb::online::kDefaultDownloadDeadlineSeconds * 1000;
    struct Case {
        const char *value; // nullptr: no key
        int ms;
    };
    // Cases: a missing key, plain seconds, spaces trimmed, then 0, negative and non-numeric values
    // all falling back, and 999999 clamped to 24 h, i.e. 86,400,000 ms.
    for (const Case &c : {Case{nullptr, fallback}, Case{"30", 30000}, Case{" 45 ", 45000}, Case{"0", fallback},
                          Case{"-3", fallback}, Case{"soon", fallback}, Case{"999999", 24 * 3600 * 1000}}) {
        QFile ini(dir.filePath(QStringLiteral("晴笺簿.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The missing-key case still writes an [在线] section with an unrelated key, so only the
        // absent key causes the fallback.
        ini.write(c.value ? QByteArray("[在线]\r\n下载时限=") + c.value + "\r\n" : QByteArray("[在线]\r\n超时=5\r\n"));
        ini.close();
        EXPECT_EQ(qjb::online::downloadDeadlineMs(), c.ms) << (c.value ? c.value : "none");
        // Both accessors must agree on every case.
        EXPECT_EQ(网页::下载时限(), c.ms) << (c.value ? c.value : "none");
    }
    if (had)
        qputenv("QJB_APPDIR", old);
    else
        qunsetenv("QJB_APPDIR");
}
