#pragma once
// The window's part in exports: which entry, and its lock rule for the locked folders inside.

#include "mainwin/folder_locks.h"
#include "transfer/transfer_files.h"

#include <QString>

// The stored name of an entry, blanks trimmed; empty when it cannot be read.
QString entryName(int id);

// An export of the open database from top (0: the whole tree), named name, whose locked
// folders are asked through locks as opening them is.
transfer::ExportRequest windowExportRequest(int top, const QString &name, FolderLocks &locks);
