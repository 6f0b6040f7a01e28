/*
 * Reports the build's version numbers and compares dotted version texts. Both leadingNumber and
 * 版本比较 read only digits, so a part such as "387beta" counts as 387 and a part with no digits as 0.
 */
#include "online/version_info.h"

#include <QStringList>

#include <limits>

namespace qjb::online {

int versionMajor() { return QJB_VERSION_MAJOR; }
int versionMinor() { return QJB_VERSION_MINOR; }
int versionRevision() { return QJB_VERSION_PATCH; }

QString currentVersionText()
{
    return QStringLiteral("%1.%2.%3").arg(versionMajor()).arg(versionMinor()).arg(versionRevision());
}

qint64 leadingNumber(const QString &text)
{
    int i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Saturate rather than wrap: a hostile header must not turn into a small or negative size.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

bool 版本比较(const QString &current, const QString &recorded)
{
    // Compares the first three parts as numbers, so "5.0.10" is newer than "5.0.9". For current
    // "5.0.387" and recorded "5.1.0", the second parts 0 and 1 differ first and the result is
    // true; equal versions return false.
    const QStringList a = current.split(u'.');
    const QStringList b = recorded.split(u'.');
    if (a.size() < 3 || b.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        const qint64 x = leadingNumber(a[i]);
        const qint64 y = leadingNumber(b[i]);
        if (x != y)
            return y > x;
    }
    return false;
}

} // namespace qjb::online
