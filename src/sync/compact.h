#pragma once
// Folding a device's old segments into one snapshot once every other device has read past them,
// so that the sync folder keeps about the size of what it holds, not of its history.

#include <QString>

namespace qjbsync
{

// Compacts this device's segments up to the least that every other device's state file says it
// has read, when at least `threshold` of them are not in a snapshot yet. A device without a
// state file holds it back. Returns the snapshot's last sequence number, 0 when none was made.
qint64 compactOwn(const QString &folder, const QString &device, int threshold);

} // namespace qjbsync
