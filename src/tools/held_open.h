#pragma once

#include <QString>

namespace qjbtool
{

// The ID of another process that has the file open (the window holds its database for the
// whole run), read from /proc; 0 when there is none.
qint64 processHolding(const QString &path);

} // namespace qjbtool
