#pragma once
// Parent changes as a replicated tree move log: moves are applied in stamp order, a late one
// undoes the later moves, is applied, and they are redone; a move that would put an entry under
// itself is skipped. Every device that has the same moves ends with the same tree.

#include "sync/replica.h"

namespace qjbsync
{

struct Move {
    QString t, gid, parent;
};

// Applies moves to the log and the entries' parents; returns how many of them were skipped.
// `changed` gets the entries whose parent changed.
int applyMoves(Replica &r, std::vector<Move> moves, QSet<QString> *changed);

// The local folder for a parent as the replicated tree has it: the top level when that entry
// is not here.
qint64 localParent(Replica &r, const QString &parentGid);

// Puts the entries' rows where the replicated tree has them.
void place(Replica &r, const QSet<QString> &gids);

} // namespace qjbsync
