/*
 * Runs one blocking HTTP request at a time from the user-interface thread and exposes its header
 * text, its body, and a piece-by-piece copy into a file. There is also a separate whole-body fetch
 * for the updater. openRequest resets the shared State, starts a GET on the shared manager and
 * waits until a non-redirect status arrives; 读取网页, 读取网页头, 打开网址 and 下载到文件 all build on it. Because
 * events still run while waiting, a request started meanwhile replaces the one being waited on,
 * and every wait compares its reply with st().reply to notice that. After a time-out the network
 * manager is let go rather than deleted.
 */
#include "online/web_page.h"

#include "online/online_settings.h"
#include "online/version_info.h"
#include "platform/cp936.h"
#include "platform/ui.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

namespace 网页 {

// Shared by openRequest and fetch as the limit on redirects Qt follows by itself.
constexpr int kMaxRedirects = 10;
QNetworkAccessManager &manager();
void retireManager();

namespace {

// Cap on the header text, counted in QChars including the NUL separators.
constexpr int kHeaderChars = 1024;
// The read size of 下载到文件, and also how many bytes must be waiting before a piece is taken.
constexpr int kPiece = 1024;

// The state of the module's one request. busy is set by openRequest and cleared by 关闭连接. reply is
// a QPointer, so it becomes null once Qt deletes the reply. An override of 0 means the settings
// value is used.
struct State {
    bool busy = false;
    QPointer<QNetworkReply> reply;
    QString headerText;
    QString address;
    QString targetFile;
    int timeoutOverride = 0;
    int deadlineOverride = 0;
};

State &st()
{
    static State s;
    return s;
}

} // namespace

namespace {
// A QPointer, so it also becomes null if the application object deletes the manager, after which
// manager() creates a new one.
QPointer<QNetworkAccessManager> g_manager;
} // namespace

QNetworkAccessManager &manager()
{
    // Lives with the application object, so that it is never used after the application is gone.
    if (!g_manager) {
        // Requires an application object; openRequest and fetch both check for one before calling
        // this.
        g_manager = new QNetworkAccessManager(QCoreApplication::instance());
        g_manager->setProxy(QNetworkProxy::NoProxy);
    }
    return *g_manager;
}

void retireManager()
{
    // After a time-out the manager's network thread may still be busy (Qt parses a flood of
    // headers very slowly), and deleting it would wait for that thread. It is let go instead,
    // and later requests get a fresh one.
    if (g_manager) {
        // Detaching it from the application object means the manager is not deleted when the
        // application shuts down.
        g_manager->setParent(nullptr);
        g_manager = nullptr;
    }
}

namespace {

// While the current status is one of these, Qt is still following a redirect, so headersIn keeps
// waiting.
bool isRedirectStatus(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// Waits in a local event loop until done() holds, the reply goes away or the deadline passes.
// User input stays queued while waiting unless the caller lets it through.
template <class Done>
bool waitFor(QNetworkReply *reply, Done done, QDeadlineTimer deadline,
             QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents)
{
    // The guard notices when the reply is deleted. Comparing it with st().reply notices when 关闭连接
    // or a newer request has taken over; either case ends the wait with false.
    QPointer<QNetworkReply> guard(reply);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Any of these signals, or the timer, ends one pass of the local loop, after which done() and
    // the deadline are checked again.
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    while (true) {
        if (!guard || guard != st().reply)
            return false;
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        // At least 1 ms, so that a deadline just about to expire still runs one short pass instead
        // of starting a timer with 0.
        timer.start(std::max<qint64>(1, deadline.remainingTime()));
        loop.exec(flags);
    }
}

QString buildHeaderText(QNetworkReply *reply)
{
    // Builds the text read by 头文本 and 取头信息, for example "HTTP/1.1 200 OK\0Content-Length: 12\0\0".
    // The status line is first, each header follows as "Name: value", every line ends in NUL, and
    // a final extra NUL is added when there is room.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const bool http2 = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    QString text = (http2 ? QStringLiteral("HTTP/2 ") : QStringLiteral("HTTP/1.1 ")) + QString::number(status);
    if (!reason.isEmpty())
        text += u' ' + reason;
    text += QChar(0);
    for (const auto &pair : reply->rawHeaderPairs()) {
        // The size is checked before each header is added, so the last header may run past the
        // cap; left() then cuts the text to exactly kHeaderChars.
        if (text.size() >= kHeaderChars)
            break;
        text += QString::fromLatin1(pair.first) + QStringLiteral(": ") + QString::fromLatin1(pair.second) + QChar(0);
    }
    if (text.size() < kHeaderChars)
        text += QChar(0);
    return text.left(kHeaderChars);
}

// Opens the request; "" when the server answered with a status line and headers.
QString openRequest(const QString &address, QDeadlineTimer deadline)
{
    // Any request still open is aborted first; this is how a new request replaces the previous
    // one.
    关闭连接();
    State &s = st();
    s.busy = true;
    s.headerText.clear();
    if (!QCoreApplication::instance()) {
        关闭连接();
        return kCannotCreate;
    }
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // Only absolute http or https addresses with a host go out; anything else fails without
    // touching the network.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        关闭连接();
        return kCannotConnect;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("QingJianBu"));
    // Every request goes to the network, and the answer is kept out of any cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // HTTP/1.1 keeps the header names as the server writes them, which the header lookup expects.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects from https to http are refused; Qt reports them as InsecureRedirectError, which is
    // caught below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QNetworkReply *reply = manager().get(request);
    s.reply = reply;

    // Done once the reply has finished, or once a final, non-redirect status has arrived. The body
    // is left unread.
    auto headersIn = [reply] {
        if (reply->isFinished())
            return true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && !isRedirectStatus(status.toInt());
    };
    const bool answered = waitFor(reply, headersIn, deadline);
    if (s.reply != reply)
        return kCannotConnect; // replaced by a request made meanwhile, which closed this one
    // The deadline passed with no answer; the manager may still be busy, so it is retired.
    if (!answered) {
        关闭连接();
        retireManager();
        return kCannotConnect;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    // A missing status means no answer came at all. A status that is still a redirect means the
    // redirect limit ended the chain. A 4xx or 5xx answer passes here, and its status line goes
    // into the header text.
    if (!status.isValid() || error == QNetworkReply::TooManyRedirectsError ||
        error == QNetworkReply::InsecureRedirectError || isRedirectStatus(status.toInt())) {
        关闭连接();
        return kCannotConnect;
    }
    s.headerText = buildHeaderText(reply);
    return QString();
}

// Each call starts a fresh deadline 超时() milliseconds from now.
QDeadlineTimer newDeadline() { return QDeadlineTimer(超时()); }

} // namespace

int 超时() { return st().timeoutOverride > 0 ? st().timeoutOverride : qjb::online::requestTimeoutMs(); }
// Negative values become 0, which restores the settings value.
void 设置超时(int milliseconds) { st().timeoutOverride = std::max(0, milliseconds); }
int 下载时限() { return st().deadlineOverride > 0 ? st().deadlineOverride : qjb::online::downloadDeadlineMs(); }
void 设置下载时限(int milliseconds) { st().deadlineOverride = std::max(0, milliseconds); }
bool 忙() { return st().busy; }
QString 头文本() { return st().headerText; }
void 设置网址(const QString &address) { st().address = address; }
void 设置保存文件(const QString &path) { st().targetFile = path; }

void 关闭连接()
{
    State &s = st();
    s.busy = false;
    if (QNetworkReply *r = s.reply) {
        // s.reply is cleared before the abort, so every wait on this reply sees it replaced and
        // returns false. disconnect() drops the waits' connections before abort emits its signals,
        // and the reply is deleted later because a wait on it may still be on the stack.
        s.reply = nullptr;
        r->disconnect();
        r->abort();
        r->deleteLater();
    }
}

QString 取头信息(const QString &name)
{
    State &s = st();
    // A closed request reports "0", and any reply left over is closed as well.
    if (!s.busy) {
        关闭连接();
        return QStringLiteral("0");
    }
    if (s.headerText.isEmpty())
        return QStringLiteral("0");
    const QString upper = name.toUpper();
    if (upper.isEmpty())
        return s.headerText;
    struct Field {
        const char16_t *upper;
        const char16_t *exact;
        int skip;
    };
    // skip is the length of the exact header name plus ": ", for example 14 + 2 = 16 for
    // "Content-Length". The lookup is case-sensitive and finds the first place the exact spelling
    // occurs anywhere in the text; the value runs to the next NUL.
    static const Field fields[] = {{u"CONTENT-LENGTH", u"Content-Length", 16}, {u"CONTENT-TYPE", u"Content-Type", 14},
                                   {u"DATE", u"Date", 6},
                                   {u"LAST-MODIFIED", u"Last-Modified", 15},
                                   {u"SERVER", u"Server", 8}};
    for (const Field &f : fields) {
        if (upper != QStringView(f.upper))
            continue;
        const int at = s.headerText.indexOf(QStringView(f.exact));
        // A missing Content-Length reads as "500", so 读取网页 then takes in at most 500 bytes of a
        // body without one.
        if (at < 0)
            return upper == u"CONTENT-LENGTH" ? QStringLiteral("500") : QString();
        const int from = at + f.skip;
        const int end = s.headerText.indexOf(QChar(0), from);
        return s.headerText.mid(from, end < 0 ? -1 : end - from);
    }
    return QStringLiteral("0");
}

QString 读取网页(const QString &address)
{
    const QDeadlineTimer deadline = newDeadline();
    const QString failure = openRequest(address, deadline);
    if (!failure.isEmpty())
        return failure;
    State &s = st();
    QNetworkReply *reply = s.reply;
    if (!s.busy || !reply) {
        关闭连接();
        return QString();
    }
    // The declared length sizes the buffer, capped so that a hostile header cannot exhaust memory.
    const qint64 length = std::min(qjb::online::leadingNumber(取头信息(QStringLiteral("CONTENT-LENGTH"))), kMaxBodyBytes);
    if (length <= 0) {
        关闭连接();
        return QString();
    }
    QByteArray buffer(length, '\0');
    qint64 got = 0;
    // Reads straight into the buffer after the bytes already there. It is done when the buffer is
    // full, or when the reply has finished and nothing more is waiting.
    auto fill = [&] {
        const qint64 n = reply->read(buffer.data() + got, length - got);
        if (n > 0)
            got += n;
        return got >= length || (reply->isFinished() && reply->bytesAvailable() == 0);
    };
    const bool whole = waitFor(reply, fill, deadline);
    // Only a reply that is still this call's own is closed; one replaced meanwhile has already
    // been closed by its successor.
    if (s.reply == reply) {
        关闭连接();
        if (!whole)
            retireManager();
    }
    // When some bytes arrived, the whole buffer is decoded.
    if (got <= 0)
        return QString();
    return cp936::decode(buffer);
}

QString 读取网页头(const QString &address)
{
    const QString failure = openRequest(address, newDeadline());
    QString result = failure.isEmpty() ? st().headerText : failure;
    // The NUL separators become "▲", as in "HTTP/1.1 200 OK▲Date: …▲▲".
    result.replace(QChar(0), QStringLiteral("▲"));
    关闭连接();
    return result;
}

// The result is dropped; success shows afterwards as 忙() true and a non-empty 头文本().
void 打开网址() { openRequest(st().address, newDeadline()); }

long 下载到文件()
{
    State &s = st();
    QNetworkReply *reply = s.reply;
    // Needs a request left open by 打开网址.
    if (!s.busy || !reply) {
        关闭连接();
        return 0;
    }
    const QString target = s.targetFile;
    // An existing target is overwritten only after a Yes in the message box; any other answer
    // closes the request.
    if (QFileInfo::exists(target) &&
        qjb::MsgBox(QStringLiteral("目标文件以存在是否覆盖!"), qjb::vbYesNo | qjb::vbInformation, QStringLiteral("提示")) !=
            qjb::vbYes) {
        关闭连接();
        return 0;
    }
    // Written beside the target and renamed at the end: a failed copy never leaves half a file.
    QSaveFile file(target);
    if (target.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        关闭连接();
        return 0;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status and declared length are taken once, before the loop; the final check compares the
    // declared length with the bytes written.
    const QByteArray declared = reply->rawHeader("Content-Length");
    qint64 written = 0;
    bool complete = false;
    QPointer<QNetworkReply> guard(reply);
    const QDeadlineTimer overall(下载时限());
    while (true) {
        // The time-out counts from the last piece, so that a long download on a live line goes
        // on, but never past the download's deadline.
        QDeadlineTimer wait = newDeadline();
        // Whichever of the per-piece time-out and the overall deadline ends first bounds this
        // wait.
        if (overall.deadlineNSecs() < wait.deadlineNSecs())
            wait = overall;
        const bool ready = waitFor(
            reply, [reply] { return reply->bytesAvailable() >= kPiece || reply->isFinished(); }, wait);
        if (!ready || !guard || s.reply != reply) {
            // Only this call's own time-out retires the manager; a reply closed or replaced from
            // elsewhere does not.
            if (!ready && guard && s.reply == reply)
                retireManager();
            break;
        }
        const QByteArray piece = reply->read(kPiece);
        if (!piece.isEmpty()) {
            if (file.write(piece) != piece.size())
                break;
            written += piece.size();
        }
        // Window events run between pieces. A handler that calls 关闭连接 clears busy, and one that
        // starts another request replaces s.reply; the check below stops the copy in both cases.
        QCoreApplication::processEvents();
        if (!s.busy || !guard || s.reply != reply)
            break;
        if (reply->isFinished() && reply->bytesAvailable() == 0) {
            bool lengthOk = true;
            // The left side of && runs first, so toLongLong sets lengthOk before it is read. A
            // declared "1234" needs exactly 1234 bytes written; a value that is not a number fails
            // the check.
            if (!declared.isEmpty())
                lengthOk = declared.trimmed().toLongLong(&lengthOk) == written && lengthOk;
            complete = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 && lengthOk;
            break;
        }
    }
    // QSaveFile puts the file in place only on commit; cancelWriting discards what was written,
    // and any earlier file at the target stays as it was.
    if (complete)
        complete = file.commit();
    else
        file.cancelWriting();
    if (s.reply == reply)
        关闭连接();
    return 0;
}

} // namespace 网页

namespace qjb::online {

// Uses its own reply and never touches State, so the 网页 functions and this fetch do not replace
// each other. It shares only the manager with them.
FetchResult fetch(const QString &address, qint64 maxBytes, QIODevice *sink, int timeoutMs, int deadlineMs)
{
    FetchResult result;
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!QCoreApplication::instance() || !url.isValid() || url.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https")) {
        result.why = 网页::kCannotConnect;
        return result;
    }
    const int timeout = timeoutMs > 0 ? timeoutMs : 网页::超时();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("QingJianBu"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(网页::kMaxRedirects);
    // Qt's transfer time-out ends a request after this long with no data; the limit timer below
    // bounds the whole request.
    request.setTransferTimeout(timeout);
    QNetworkReply *reply = 网页::manager().get(request);
    qint64 total = 0;
    bool tooBig = false, writeFailed = false, overdue = false;
    QEventLoop loop;
    // The time-out only catches a silent server; this ends one that trickles.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        overdue = true;
        reply->abort();
    });
    limit.start(deadlineMs > 0 ? deadlineMs : 网页::下载时限());
    // Runs on each readyRead. With maxBytes 100, parts of 60 and then 50 bytes bring the total to
    // 110, so the reply is aborted as too big. The size is checked before the part is written, so
    // the sink or body never gets more than maxBytes.
    auto drain = [&] {
        const QByteArray part = reply->readAll();
        total += part.size();
        if (total > maxBytes) {
            tooBig = true;
            reply->abort();
            return;
        }
        if (sink) {
            if (sink->write(part) != part.size()) {
                writeFailed = true;
                reply->abort();
            }
        } else {
            result.body += part;
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished needs no loop; the drain below collects what it holds.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    limit.stop();
    // Picks up data still waiting after the last readyRead; it is skipped after an abort of this
    // call's own.
    if (!tooBig && !writeFailed && !overdue)
        drain();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray declared = reply->rawHeader("Content-Length");
    bool lengthOk = true;
    if (!declared.isEmpty())
        lengthOk = declared.trimmed().toLongLong(&lengthOk) == total && lengthOk;
    // Reasons are chosen in this order: deadline, size, write failure, then the answer itself. A
    // clean 3xx–5xx answer gives "服务器回答 404"-style text, no status at all gives kCannotConnect,
    // and any other failure is incomplete.
    if (overdue)
        result.why = kDeadlinePassed;
    else if (tooBig)
        result.why = QStringLiteral("文件太大");
    else if (writeFailed)
        result.why = QStringLiteral("不能写入文件");
    else if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300 || !lengthOk)
        result.why = reply->error() == QNetworkReply::NoError && status >= 300
                         ? QStringLiteral("服务器回答 %1").arg(status)
                         : (status == 0 ? 网页::kCannotConnect : QStringLiteral("下载不完整"));
    else
        result.ok = true;
    // Both the transfer time-out and the deadline abort end as OperationCanceledError. The aborts
    // for size and write failure are excluded, so only a stalled or overdue request retires the
    // manager.
    const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError && !tooBig && !writeFailed;
    reply->deleteLater();
    if (timedOut)
        网页::retireManager();
    if (!result.ok)
        result.body.clear();
    return result;
}

} // namespace qjb::online
