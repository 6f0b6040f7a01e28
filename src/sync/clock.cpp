/*
 * Stamps are 12 hex digits of milliseconds, 8 of counter, then the device, so text order follows
 * (ms, counter). next takes the wall time when it is ahead and otherwise bumps the counter.
 * observe only ever raises the state and ignores strings shorter than 20 characters.
 */
#include "sync/clock.h"

#include <QDateTime>

namespace qjbsync
{

qint64 stampMs(const QString &stamp)
{
    return QStringView(stamp).left(12).toLongLong(nullptr, 16);
}

QString Clock::next()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now > ms_) {
        ms_ = now;
        counter_ = 0;
    } else {
        ++counter_;
    }
    return last();
}

void Clock::observe(const QString &stamp)
{
    if (stamp.size() < 20)
        return;
    const qint64 ms = stampMs(stamp);
    const quint32 c = QStringView(stamp).mid(12, 8).toUInt(nullptr, 16);
    if (ms > ms_ || (ms == ms_ && c > counter_)) {
        ms_ = ms;
        counter_ = c;
    }
}

QString Clock::last() const
{
    return QStringLiteral("%1%2").arg(ms_, 12, 16, QLatin1Char('0')).arg(counter_, 8, 16, QLatin1Char('0')) + device_;
}

} // namespace qjbsync
