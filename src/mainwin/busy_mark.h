#pragma once
// The busy strip's turning mark, kept in Timer2's tag as the mark's number 1..4.

#include <QString>

namespace qjb {

// One tick: the next mark number (1 after 4 or an empty tag), stored back in the tag.
int busyTick(QString &tag);
// The strip's text with mark n.
QString busyText(int n);

} // namespace qjb
