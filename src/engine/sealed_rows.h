#pragma once
// Which lock seals a row: every write through a recordset asks, so the engine answers it.

#include <QtGlobal>

struct sqlite3;

namespace store
{

// The lock whose key seals the rows directly in this folder: the folder itself or the nearest
// folder above it that holds a sealed lock; 0 when none. A lock made before sealing (a hash)
// seals nothing. Throws dao::EngineError.
int sealingLockIn(sqlite3 *db, qint64 folderId);

} // namespace store
