#pragma once
// Turns the rows the triggers noted as changed into changes to send: each field that differs
// from what was last sent or merged gets a new stamp.

#include "sync/replica.h"

namespace qjbsync
{

// The changes since the last capture, to go into segment `seq`; the noted rows are cleared.
std::vector<Op> capture(Replica &r, qint64 seq);

} // namespace qjbsync
