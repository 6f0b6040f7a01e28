/*
 * Pins the texts built from an error report, the way a report is submitted and how a forum address
 * is formed. kState carries an ampersand, a hash, CRLF, an equals sign and a percent sign, so
 * every character that could break a query appears in it. Submission tests run against a local
 * HTTP server and read back the exact request target it received. The last test takes the online
 * settings example straight from the README and reads it through the real settings functions.
 */
#include "core_app_env.h"
#include "http_server.h"
#include "online/online_settings.h"
#include "online/report_text.h"
#include "online/web_page.h"
#include "platform/cp936.h"
#include "platform/ui.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qjb::online;
using qjb::test::HttpServer;

namespace {

QByteArray percentDecode(const QByteArray &s) { return QByteArray::fromPercentEncoding(s); }

const ErrorReportState kState{QStringLiteral("480"), QStringLiteral("DAO数据库"),
                              QStringLiteral("打开数据库 & 读表“晴笺簿”"),
                              QStringLiteral("磁盘已满 #1\r\n第二行 a=b&c=d 100%")};

} // namespace

TEST(ReportText, DisplayText)
{
    // The display text uses CRLF throughout and keeps the reason's own line breaks and symbols
    // unchanged.
    EXPECT_EQ(reportDisplayText(kState),
              QStringLiteral("【打开数据库 & 读表“晴笺簿”】时发生了错误！\r\n\r\n错误原因如下：  \r\n\r\n磁盘已满 #1\r\n第二行 "
                             "a=b&c=d 100%\r\n\r\n发生错误的代码：  \r\n\r\nDAO数据库\r\n\r\n"));
}

TEST(ReportText, InputsAreFilteredAndCut)
{
    // The contact loses the quote, question mark and backslash, giving qq:1234. The description's
    // line break is dropped, which joins its two lines.
    const QString text = reportText(kState, QStringLiteral("张三李四王五赵六钱七孙八周九吴十"), QStringLiteral("qq:'12?3\\4"),
                                    QStringLiteral("第一行\r\n第二行"));
    // 20 bytes of the name: ten Chinese characters.
    EXPECT_TRUE(text.startsWith(QStringLiteral("提交者：张三李四王五赵六钱七<BR>联系方法：qq:1234<BR><BR>软件：璇舸_晴笺簿V5.0.387<BR><BR>")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("故障描述：<BR>第一行第二行")));
    EXPECT_TRUE(text.contains(QStringLiteral("发生错误的代码：  <BR><BR>DAO数据库<BR><BR>")));
}

TEST(ReportText, TheContactKeepsItsDots)
{
    struct Case {
        const char16_t *typed, *sent;
    };
    // The contact is trimmed, keeps dots and at signs, and is cut to 40 characters. The long case
    // has 21 letters and 20 dots, 41 characters in all, and loses its final letter.
    const Case cases[] = {
        {u"me@x.y", u"me@x.y"},
        {u"  li.si@mail.example.cn  ", u"li.si@mail.example.cn"},
        {u"qq:'12?3\\4.5", u"qq:1234.5"},
        {u"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u", u"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t."},
        {u"...", u"..."},
        {u"", u""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(contactText(QString::fromUtf16(c.typed)), QString::fromUtf16(c.sent));
        EXPECT_TRUE(reportText(kState, QStringLiteral("匿名"), QString::fromUtf16(c.typed), QString())
                        .contains(QStringLiteral("联系方法：") + QString::fromUtf16(c.sent) + QStringLiteral("<BR><BR>")));
    }
}

TEST(ReportText, AddressCarriesTheWholeReportEncodedFromCodePage936)
{
    HttpServer server;
    server.serve("/sjtt.asp", HttpServer::response(""));
    const QString report = reportText(kState, QStringLiteral("匿名"), QStringLiteral("me@x.y"), QStringLiteral("描述 & 说明 #2"));
    EXPECT_TRUE(report.contains(QStringLiteral("联系方法：me@x.y<BR>")));
    // The report page is chosen by the ID field, and the whole report travels in one query.
    EXPECT_EQ(submitReport(server.root(), kState.提交网页ID, report), SubmitResult::Sent);
    ASSERT_EQ(server.targets.size(), 1);
    const QByteArray target = server.targets.first();
    const QByteArray query = target.mid(target.indexOf('?') + 1);
    const QList<QByteArray> pairs = query.split('&');
    // Exactly two pairs show that the report's ampersands were encoded and did not split the
    // query.
    ASSERT_EQ(pairs.size(), 2) << target.constData();
    EXPECT_EQ(pairs[0], QByteArray("ID=480"));
    ASSERT_TRUE(pairs[1].startsWith("cn="));
    // The cn value is percent-decoded and then read as code page 936, and must give back the
    // report unchanged.
    EXPECT_EQ(cp936::decode(percentDecode(pairs[1].mid(3))), report);
    EXPECT_FALSE(target.contains(' '));
    EXPECT_FALSE(target.contains('#'));
}

TEST(ReportText, OnlyAnEmptySuccessfulAnswerIsASuccess)
{
    struct Case {
        QByteArray raw;
        SubmitResult result;
    };
    // A 200 or 204 with no body is Sent. Any error status, any body, a body over kMaxAnswerBytes,
    // or a body shorter than its Content-Length is Refused.
    const Case cases[] = {
        {HttpServer::response(""), SubmitResult::Sent},
        {"HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", SubmitResult::Sent},
        {HttpServer::response("", "404 Not Found"), SubmitResult::Refused},
        {HttpServer::response("", "500 Internal Server Error"), SubmitResult::Refused},
        {HttpServer::response("", "403 Forbidden"), SubmitResult::Refused},
        {HttpServer::response(cp936::encode(QStringLiteral("今天已经提交过"))), SubmitResult::Refused},
        {HttpServer::response(QByteArray(kMaxAnswerBytes + 1, ' ')), SubmitResult::Refused},
        // Cut off before the body it announced.
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n", SubmitResult::Refused},
    };
    for (const Case &c : cases) {
        HttpServer server;
        server.serve("/sjtt.asp", c.raw);
        EXPECT_EQ(submitReport(server.root(), QStringLiteral("480"), QStringLiteral("x")), c.result)
            << c.raw.left(40).constData();
        // Every case makes exactly one request, so no answer leads to a retry.
        EXPECT_EQ(server.targets.size(), 1);
    }
}

TEST(ReportText, AnswersOtherThanEmptyAreRefusals)
{
    HttpServer server;
    server.serve("/sjtt.asp", HttpServer::response(cp936::encode(QStringLiteral("今天已经提交过"))));
    EXPECT_EQ(submitReport(server.root(), QStringLiteral("480"), QStringLiteral("x")), SubmitResult::Refused);

    // Nothing listens on port 1 of the local host here, and a failed connection counts as Refused.
    EXPECT_EQ(submitReport(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("480"), QStringLiteral("x")),
              SubmitResult::Refused);
    // Nothing is sent anywhere without a configured site.
    EXPECT_EQ(submitReport(QString(), QStringLiteral("480"), QStringLiteral("x")), SubmitResult::Refused);
}

TEST(ReportText, ForumAddressAndPercentEncoding)
{
    // The page path is bbs/10_ followed by the ID and .htm under the root. An empty root, or an ID
    // with path characters, gives an empty address.
    EXPECT_EQ(forumAddress(QStringLiteral("https://example.org/"), QStringLiteral("480")),
              QStringLiteral("https://example.org/bbs/10_480.htm"));
    EXPECT_EQ(forumAddress(QString(), QStringLiteral("480")), QString());
    EXPECT_EQ(forumAddress(QStringLiteral("https://example.org/"), QStringLiteral("../x")), QString());
    // Of the 14 bytes, letters, digits, hyphen, underscore, dot and tilde stay as they are. Space,
    // ampersand, hash, CR, LF and the two high bytes become uppercase %XX.
    EXPECT_EQ(percentEncode(QByteArray("a-Z_0.~ &#\r\n\xC4\xE3", 14)), QByteArray("a-Z_0.~%20%26%23%0D%0A%C4%E3"));
}

// The README's example of the online settings, copied as it stands, is read as it says.
TEST(ReadmeExample, TheOnlineSettingsReadAsWritten)
{
    QFile readme(QStringLiteral(QJB_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    // The example is the indented block starting at the [在线] line; each line loses its four spaces
    // and gets a CRLF.
    const qsizetype start = lines.indexOf(QStringLiteral("    [在线]"));
    ASSERT_GE(start, 0);
    QByteArray ini;
    for (qsizetype i = start; i < lines.size() && lines[i].startsWith(QStringLiteral("    ")); ++i)
        ini += lines[i].mid(4).toUtf8() + "\r\n";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("晴笺簿.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ini);
    file.close();
    qputenv("QJB_APPDIR", dir.path().toUtf8());
    // All three values are read while QJB_APPDIR points at the temporary folder, before it is
    // unset.
    const QString site = siteRoot();
    const int timeout = requestTimeoutMs();
    const QString mail = makerEmail();
    qunsetenv("QJB_APPDIR");
    EXPECT_EQ(site, QStringLiteral("https://example.org/qjb/")) << ini.constData();
    EXPECT_EQ(timeout, 15000);
    EXPECT_EQ(mail, QStringLiteral("…"));
}
