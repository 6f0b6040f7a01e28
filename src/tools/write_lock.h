#pragma once
// Commands that write take the data folder's lock first, as the program's window does, and
// refuse while a window works on the folder.

#include "instance/data_folder_lock.h"

#include <memory>

namespace qjbtool {

// The lock on the folder holding the file, held until it is destroyed; nullptr when the
// command must not go on (the reason has been printed).
std::unique_ptr<qjb::DataFolderLock> lockFolderOf(const QString &file);

} // namespace qjbtool
