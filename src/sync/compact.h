#pragma once
// Folding a device's old segments into one snapshot once every other device has read past them,
// so that the sync folder keeps about the size of what it holds, not of its history.

#include "sync/segment.h"

#include <QString>

#include <functional>

namespace qjbsync
{

// Compacts this device's segments up to `lastWritten`, or, unless `now`, up to the least that
// every other device's state file says it has read, when at least `threshold` of them are not in
// a snapshot yet; a device without a state file holds it back. With `now` a reader part-way takes
// the snapshot as well, which is safe: it keeps every move and each field's newest value.
// `superseded` drops a change from the snapshot: one whose value is plain where the newest value
// is sealed, so that no plain text of a locked folder stays in it. Returns the snapshot's last
// sequence number, 0 when none was made.
qint64 compactOwn(const QString &folder, const QString &device, qint64 lastWritten, int threshold, bool now,
                  const std::function<bool(const Op &)> &superseded = {});

} // namespace qjbsync
