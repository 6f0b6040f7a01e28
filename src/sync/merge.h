#pragma once
// Merges other devices' segments into this database: fields by last writer, moves through the
// move log, and a card's text that loses to a change made without it becomes a conflict copy.

#include "sync/replica.h"

namespace qjbsync
{

struct MergeCounts {
    int received = 0;
    int conflicts = 0;
    int skippedMoves = 0;
};

// `segments`: each device's next segments in order. `copies` gets the rows made as conflict
// copies (still to be sent).
void merge(Replica &r, const std::vector<Segment> &segments, MergeCounts *counts, QSet<qint64> *copies);

} // namespace qjbsync
