/*
 * Builds the error texts and addresses and submits a report. reportDisplayText gives the window's
 * CRLF text, and reportText gives the <BR> version with filtered user fields. submissionAddress
 * encodes both values from code page 936 with percentEncode, and submitReport fetches that address
 * and judges the answer. The no-site texts share siteHint so both say where the site is set.
 */
#include "online/report_text.h"

#include "online/version_info.h"
#include "online/web_page.h"
#include "platform/cp936.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "engine/dao_database.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <limits>

namespace qjb::online {

QString reportDisplayText(const ErrorReportState &s)
{
    return QStringLiteral("【") + s.说明 + QStringLiteral("】时发生了错误！") + CRLF + CRLF + QStringLiteral("错误原因如下：  ") + CRLF +
           CRLF + s.errorText + CRLF + CRLF + QStringLiteral("发生错误的代码：  ") + CRLF + CRLF + s.过程 + CRLF + CRLF;
}

QString contactText(const QString &contact)
{
    // The report travels percent-encoded, so a dot is safe; without it an address is lost.
    QStringList parts = cp936::trimBlanks(contact).split(u'.');
    for (QString &part : parts)
        part = DAO数据库::过滤文本(part, std::numeric_limits<int>::max());
    const QString c = parts.join(u'.');
    // The limit counts code page 936 bytes, so 40 bytes holds as few as 20 two-byte characters.
    return cp936::byteLength(c) > 40 ? cp936::truncate(c, 40) : c;
}

QString reportText(const ErrorReportState &s, const QString &name, const QString &contact, const QString &description)
{
    // The name and description limits are passed to the filter; the contact gets its cut in
    // contactText.
    const QString n = DAO数据库::过滤文本(name, 20);
    const QString c = contactText(contact);
    const QString d = DAO数据库::过滤文本(description, 200);
    return QStringLiteral("提交者：") + n + QStringLiteral("<BR>") + QStringLiteral("联系方法：") + c + QStringLiteral("<BR><BR>") +
           QStringLiteral("软件：") + kAppTitle + u'V' + currentVersionText() + QStringLiteral("<BR><BR>") + QStringLiteral("【") +
           s.说明 + QStringLiteral("】时发生了错误！<BR>") + QStringLiteral("错误原因如下：<BR>") + s.errorText +
           QStringLiteral("<BR><BR>") + QStringLiteral("发生错误的代码：  <BR><BR>") + s.过程 + QStringLiteral("<BR><BR>") +
           QStringLiteral("故障描述：<BR>") + d;
}

QByteArray percentEncode(const QByteArray &bytes)
{
    // Each byte outside A-Z, a-z, 0-9 and "-._~" becomes three characters; a space (0x20) becomes
    // "%20".
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Every byte takes at most three output characters, so this reserve is enough for the whole
    // result.
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

QByteArray submissionAddress(const QString &root, const QString &pageId, const QString &report)
{
    // The root ends with "/" after normaliseSiteRoot, so "sjtt.asp" lands inside its folder.
    return QUrl(root, QUrl::TolerantMode).toEncoded() + "sjtt.asp?ID=" + percentEncode(cp936::encode(pageId)) + "&cn=" +
           percentEncode(cp936::encode(report));
}

QString forumAddress(const QString &root, const QString &pageId)
{
    // Only letters, digits, "_" and "-" pass, so the id cannot add a path, a query or a fragment
    // to the address.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (root.isEmpty() || !plain.match(pageId).hasMatch())
        return QString();
    return root + QStringLiteral("bbs/10_") + pageId + QStringLiteral(".htm");
}

SubmitResult submitReport(const QString &root, const QString &pageId, const QString &report)
{
    // An empty root means no site is set, so no request is made.
    if (root.isEmpty())
        return SubmitResult::Refused;
    // The site accepts with an empty body; an error status, a body or no answer is a refusal.
    const FetchResult answer = fetch(QString::fromLatin1(submissionAddress(root, pageId, report)), kMaxAnswerBytes);
    // A refused report shows the failure text in the window.
    return answer.ok && answer.body.isEmpty() ? SubmitResult::Sent : SubmitResult::Refused;
}

QString submitSuccessText()
{
    return QStringLiteral("提交成功！非常感谢您的参与！") + CRLF + CRLF + QStringLiteral("以将出错的信息提交到璇舸主页，") + CRLF + CRLF +
           QStringLiteral("你也可以上璇舸网站的论坛看你") + CRLF + CRLF + QStringLiteral("提交的信息。请等待璇舸修正错误");
}

QString submitFailureText()
{
    return QStringLiteral("提交失败！非常感谢您的参与！") + CRLF + CRLF + QStringLiteral("今天你提交过了，请等待璇舸修正错误") + CRLF + CRLF +
           QStringLiteral("不要重复提交出错信息，如果是不同的") + CRLF + CRLF + QStringLiteral("错误，请明天再提交或到璇舸网提交。");
}

namespace
{

// Where the site is set: 晴笺簿.ini in the data folder, which is the program's folder only for
// a portable program.
QString siteHint()
{
    // Native separators show the folder the way the user's file manager writes it.
    return QStringLiteral("请在数据文件夹") + CRLF + QDir::toNativeSeparators(appDir()) + CRLF +
           QStringLiteral("里的 晴笺簿.ini 的 [在线] 节写上 网址=……");
}

} // namespace

QString noSiteText()
{
    return QStringLiteral("没有设置璇舸网站的网址，不能查看网页。") + CRLF + CRLF + siteHint();
}

QString noSiteSubmitText()
{
    return QStringLiteral("没有设置璇舸网站的网址，不能提交出错信息，什么也没有发送。") + CRLF + CRLF + siteHint();
}

} // namespace qjb::online
