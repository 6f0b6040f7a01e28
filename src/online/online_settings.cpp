/*
 * Reads the online settings from the data folder's ini section, trimmed, and turns them into a
 * checked site root and clamped time limits.
 */
#include "online/online_settings.h"

#include "platform/ini.h"
#include "platform/paths.h"

#include <algorithm>

namespace qjb::online {

namespace {

QString setting(const QString &key)
{
    // A missing key reads as an empty string, which the callers below treat as not set.
    return readIniValue(appDir() + kSettingsIni, kOnlineSection, key).value_or(QString()).trimmed();
}

} // namespace

QString normaliseSiteRoot(const QString &text)
{
    const QString t = text.trimmed();
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return QString();
    if (url.hasQuery() || url.hasFragment())
        return QString();
    // The trimmed input text is returned rather than the URL's own rendering, so its spelling is
    // kept.
    return t.endsWith(u'/') ? t : t + u'/';
}

QString siteRoot() { return normaliseSiteRoot(setting(QStringLiteral("网址"))); }

int requestTimeoutMs()
{
    bool ok = false;
    const int seconds = setting(QStringLiteral("超时")).toInt(&ok);
    // Text such as "abc" or "0" falls back to 15000 ms, and "900" is capped to 600000 ms.
    if (!ok || seconds < 1)
        return kDefaultTimeoutSeconds * 1000;
    return std::min(seconds, 600) * 1000;
}

int downloadDeadlineMs()
{
    bool ok = false;
    const int seconds = setting(QStringLiteral("下载时限")).toInt(&ok);
    if (!ok || seconds < 1)
        return kDefaultDownloadDeadlineSeconds * 1000;
    // The cap is a day, 86400 s; "0" or unreadable text gives 1800000 ms.
    return std::min(seconds, 24 * 3600) * 1000;
}

QString makerEmail() { return setting(QStringLiteral("邮件")); }
QString makerQq() { return setting(QStringLiteral("QQ")); }

QUrl urlFromEncoded(const QByteArray &encoded) { return QUrl::fromEncoded(encoded, QUrl::StrictMode); }

} // namespace qjb::online
