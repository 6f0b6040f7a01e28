/*
 * Downloads files over HTTP or HTTPS through one network manager and writes each to its target
 * once its reply is complete. Names, states and replies are parallel lists with one slot per
 * download; slot 0 is a placeholder, so real downloads start at index 1. When no slot is left
 * running, the failed names are reported together and the lists are reset.
 */
#include "online/download_control.h"

#include "online/web_page.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

namespace qjb::online {

DownloadControl::DownloadControl(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // Requests go direct, ignoring any system proxy.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

DownloadControl::~DownloadControl()
{
    if (m_names.size() > 1)
        CancelAllDownload();
}

void DownloadControl::下载文件(const QString &网址, const QString &保存的文件, int AsyncReadOptions)
{
    Q_UNUSED(AsyncReadOptions);
    const QUrl url(网址.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // Bad input starts nothing and emits no signal: a scheme other than HTTP or HTTPS, a missing
    // host or an empty target is dropped.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https") || 保存的文件.isEmpty())
        return;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("QingJianBu"));
    // Redirects may not move from HTTPS to HTTP, and at most 10 are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    // A dead server ends as a failed request instead of running for ever.
    request.setTransferTimeout(网页::超时());
    QNetworkReply *reply = m_manager->get(request);
    // The transfer time-out catches a silent server only; one that trickles meets this deadline.
    auto *limit = new QTimer(reply);
    // The timer is a child of the reply, so it is deleted along with the reply.
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(网页::下载时限());
    m_names.append(保存的文件);
    m_states.append(kRunning);
    m_replies.append(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 done, qint64 total) {
        const int i = m_replies.indexOf(reply);
        // Slot 0, replies not in the list and unknown totals report no progress.
        if (i > 0 && total > 0)
            emit QJB_DOWNLOAD_PROGRESS(done, total, m_names[i]);
    });
}

void DownloadControl::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    const int i = m_replies.indexOf(reply);
    if (i <= 0)
        return;
    m_replies[i] = nullptr;
    const QString name = m_names[i];
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    const QByteArray bytes = ok ? reply->readAll() : QByteArray();
    const QByteArray declared = reply->rawHeader("Content-Length");
    // A declared Content-Length must equal the bytes received, so a cut-off body counts as failed;
    // without the header the size is not checked.
    if (ok && !declared.isEmpty())
        ok = declared.trimmed().toLongLong() == bytes.size();
    if (ok) {
        // The whole file is replaced at once; a failed write leaves the old one.
        QSaveFile file(name);
        ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    m_states[i] = ok ? kAllData : kFailed;
    if (ok)
        emit QJB_DOWNLOAD_DONE(bytes.size(), name);
    else
        emit QJB_DOWNLOAD_FAILED(name);

    // A handler may have cancelled everything meanwhile.
    if (m_states.size() <= 1)
        return;
    // Any slot still running means more results are due, so the summary waits.
    for (int k = 1; k < m_states.size(); ++k) {
        if (m_states[k] != kAllData && m_states[k] != kFailed)
            return;
    }
    // The list begins with one empty entry, so failed names start at index 1 like the slots.
    QStringList notDownloaded{QString()};
    for (int k = 1; k < m_states.size(); ++k) {
        if (m_states[k] == kFailed)
            notDownloaded.append(m_names[k]);
    }
    CancelAllDownload();
    emit QJB_DOWNLOAD_ALL_DONE(notDownloaded);
}

bool DownloadControl::CancelAllDownload()
{
    const QVector<QNetworkReply *> running = m_replies;
    m_names = QStringList{QString()};
    m_states = QVector<int>{0};
    m_replies = QVector<QNetworkReply *>{nullptr};
    for (QNetworkReply *r : running) {
        if (!r)
            continue;
        // Disconnecting before abort keeps the finished signal that abort raises from running
        // finished() against the fresh lists.
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    return true;
}

} // namespace qjb::online
