#include "core_app_env.h"
#include "http_server.h"
#include "online/report_text.h"
#include "online/web_page.h"
#include "platform/cp936.h"
#include "platform/ui.h"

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
    EXPECT_EQ(reportDisplayText(kState),
              QStringLiteral("【打开数据库 & 读表“晴笺簿”】时发生了错误！\r\n\r\n错误原因如下：  \r\n\r\n磁盘已满 #1\r\n第二行 "
                             "a=b&c=d 100%\r\n\r\n发生错误的代码：  \r\n\r\nDAO数据库\r\n\r\n"));
}

TEST(ReportText, InputsAreFilteredAndCut)
{
    const QString text = reportText(kState, QStringLiteral("张三李四王五赵六钱七孙八周九吴十"), QStringLiteral("qq:'12?3\\4"),
                                    QStringLiteral("第一行\r\n第二行"));
    // 20 bytes of the name: ten Chinese characters.
    EXPECT_TRUE(text.startsWith(QStringLiteral("提交者：张三李四王五赵六钱七<BR>联系方法：qq:1234<BR><BR>软件：璇舸_晴笺簿V5.0.387<BR><BR>")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("故障描述：<BR>第一行第二行")));
    EXPECT_TRUE(text.contains(QStringLiteral("发生错误的代码：  <BR><BR>DAO数据库<BR><BR>")));
}

TEST(ReportText, AddressCarriesTheWholeReportEncodedFromCodePage936)
{
    HttpServer server;
    server.serve("/sjtt.asp", HttpServer::response(""));
    const QString report = reportText(kState, QStringLiteral("匿名"), QString(), QStringLiteral("描述 & 说明 #2"));
    EXPECT_EQ(submitReport(server.root(), kState.提交网页ID, report), SubmitResult::Sent);
    ASSERT_EQ(server.targets.size(), 1);
    const QByteArray target = server.targets.first();
    const QByteArray query = target.mid(target.indexOf('?') + 1);
    const QList<QByteArray> pairs = query.split('&');
    ASSERT_EQ(pairs.size(), 2) << target.constData();
    EXPECT_EQ(pairs[0], QByteArray("ID=480"));
    ASSERT_TRUE(pairs[1].startsWith("cn="));
    EXPECT_EQ(cp936::decode(percentDecode(pairs[1].mid(3))), report);
    EXPECT_FALSE(target.contains(' '));
    EXPECT_FALSE(target.contains('#'));
}

TEST(ReportText, AnswersOtherThanEmptyAreRefusals)
{
    HttpServer server;
    server.serve("/sjtt.asp", HttpServer::response(cp936::encode(QStringLiteral("今天已经提交过"))));
    EXPECT_EQ(submitReport(server.root(), QStringLiteral("480"), QStringLiteral("x")), SubmitResult::Refused);
    EXPECT_EQ(submitReport(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("480"), QStringLiteral("x")),
              SubmitResult::Refused);
    // Nothing is sent anywhere without a configured site.
    EXPECT_EQ(submitReport(QString(), QStringLiteral("480"), QStringLiteral("x")), SubmitResult::Refused);
}

TEST(ReportText, ForumAddressAndPercentEncoding)
{
    EXPECT_EQ(forumAddress(QStringLiteral("https://example.org/"), QStringLiteral("480")),
              QStringLiteral("https://example.org/bbs/10_480.htm"));
    EXPECT_EQ(forumAddress(QString(), QStringLiteral("480")), QString());
    EXPECT_EQ(forumAddress(QStringLiteral("https://example.org/"), QStringLiteral("../x")), QString());
    EXPECT_EQ(percentEncode(QByteArray("a-Z_0.~ &#\r\n\xC4\xE3", 14)), QByteArray("a-Z_0.~%20%26%23%0D%0A%C4%E3"));
}
