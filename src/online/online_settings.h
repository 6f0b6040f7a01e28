#pragma once
// The settings of the online services, from section [在线] of 晴笺簿.ini in the data folder.

#include <QString>
#include <QUrl>

namespace qjb::online {

inline const QString kOnlineSection = QStringLiteral("在线");

// The maker's site root (key 网址) ending with "/"; empty when it is not set or is no http or
// https address. There is no built-in site: nothing is sent anywhere unless it is set.
QString siteRoot();
// The same rule for any text, for the updater and the tests.
QString normaliseSiteRoot(const QString &text);

// Seconds a blocking web request may take (key 超时, default 15, at least 1).
int requestTimeoutMs();
inline constexpr int kDefaultTimeoutSeconds = 15;

// Seconds a whole download may take, however slowly the data keep coming (key 下载时限,
// default 1800, at least 1, at most a day).
int downloadDeadlineMs();
inline constexpr int kDefaultDownloadDeadlineSeconds = 1800;

// The maker's contact details for the about window (keys 邮件 and QQ); empty when not set.
QString makerEmail();
QString makerQq();

// Builds an address from a percent-encoded text without re-encoding it.
QUrl urlFromEncoded(const QByteArray &encoded);

} // namespace qjb::online
