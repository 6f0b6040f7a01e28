#pragma once
// The texts and addresses of the error report, and its submission, apart from the window.

#include <QByteArray>
#include <QString>

namespace qjb::online {

struct ErrorReportState {
    QString 提交网页ID; // program number on the maker's site
    QString 过程;       // module where the error occurred
    QString 说明;       // what was being done
    QString errorText;  // the system's text of the error
};

// What the window shows about the error.
QString reportDisplayText(const ErrorReportState &state);

// The contact as sent: filtered like the other fields except that its dots stay, cut to 40 bytes.
QString contactText(const QString &contact);

// The report sent: name, contact and description are filtered and cut to 20, 40 and 200 bytes.
QString reportText(const ErrorReportState &state, const QString &name, const QString &contact,
                   const QString &description);

// Every byte but the unreserved ones as %XX.
QByteArray percentEncode(const QByteArray &bytes);
// root + "sjtt.asp?ID=" + id + "&cn=" + the report, both values percent-encoded from code page 936.
QByteArray submissionAddress(const QString &root, const QString &pageId, const QString &report);
// root + "bbs/10_" + id + ".htm"; empty when the id is not a plain word.
QString forumAddress(const QString &root, const QString &pageId);

enum class SubmitResult { Sent, Refused };
// A refusal text is short; a longer answer is not the site's.
inline constexpr qint64 kMaxAnswerBytes = 64 * 1024;
// Sends the report to the configured site. Only a 2xx answer with an empty body is a success;
// no site set counts as refused.
SubmitResult submitReport(const QString &root, const QString &pageId, const QString &report);

QString submitSuccessText();
QString submitFailureText();
// No site set: for 查看网页, and for 提交出错信息, which then sends nothing. Both say where
// the site is set.
QString noSiteText();
QString noSiteSubmitText();

} // namespace qjb::online
