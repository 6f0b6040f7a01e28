// Dates as the file keeps them (local time, ordered as text the way they are ordered in time)
// and as the user reads them.

#include "engine/engine.h"

#include <QDateTime>

#include <cstdio>
#include <limits>

namespace dao {

namespace {

// The offset of local time from UTC, looked up at most once a minute: asking the system for
// local time each time costs more than writing a record.
int localOffsetSeconds(qint64 utcMs)
{
    static qint64 checkedAt = std::numeric_limits<qint64>::min();
    static int offset = 0;
    if (utcMs - checkedAt > 60'000 || utcMs < checkedAt) {
        offset = QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc();
        checkedAt = utcMs;
    }
    return offset;
}

} // namespace

QDateTime nowLocal()
{
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, localOffsetSeconds(ms));
}

QString dateToStorage(const QDateTime &in)
{
    QDateTime dt = in;
    if (dt.timeSpec() == Qt::UTC ||
        (dt.timeSpec() == Qt::OffsetFromUTC && dt.offsetFromUtc() != localOffsetSeconds(dt.toMSecsSinceEpoch())))
        dt = dt.toLocalTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second(), t.msec());
    return QString::fromLatin1(buf);
}

QDateTime dateFromStorage(const QString &s)
{
    // The stored form has fixed places; anything else goes through the general parser.
    auto num = [&](int at, int len, bool &ok) {
        int v = 0;
        for (int i = at; i < at + len; ++i) {
            char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9') {
                ok = false;
                return 0;
            }
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    if (s.size() == 23 && s[4] == u'-' && s[7] == u'-' && s[10] == u' ' && s[13] == u':' && s[16] == u':' &&
        s[19] == u'.') {
        bool ok = true;
        QDate d(num(0, 4, ok), num(5, 2, ok), num(8, 2, ok));
        QTime t(num(11, 2, ok), num(14, 2, ok), num(17, 2, ok), num(20, 3, ok));
        if (ok && d.isValid() && t.isValid())
            return QDateTime(d, t);
    }
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    return dt;
}

QString generalDateText(const QDateTime &dt)
{
    // The Chinese general form, whatever locale the desktop runs in: the interface is Chinese.
    return dt.toString(QStringLiteral("yyyy/M/d H:mm:ss"));
}

} // namespace dao
