#pragma once
// Hybrid logical clock stamps: milliseconds, a counter and the device, as fixed-width text that
// sorts the way the stamps are ordered. A stamp is always above every stamp the device has seen.

#include <QString>

namespace qjbsync
{

class Clock
{
  public:
    Clock(QString device, const QString &last) : device_(std::move(device)) { observe(last); }
    // A new stamp, above everything seen so far.
    QString next();
    // Takes a received stamp into account.
    void observe(const QString &stamp);
    QString last() const;

  private:
    QString device_;
    qint64 ms_ = 0;
    quint32 counter_ = 0;
};

// The device a stamp comes from.
inline QString stampDevice(const QString &stamp) { return stamp.mid(20); }
// Milliseconds since the epoch a stamp carries.
qint64 stampMs(const QString &stamp);

} // namespace qjbsync
