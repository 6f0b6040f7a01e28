#pragma once
// Compacting the records database in place while the program runs. The new file is written
// beside the old one under a temporary name, flushed to disk and renamed over the old file in
// one step, so the old file stays whole until the new one is complete.

#include <QString>

#include <functional>

namespace settings {

inline const QString kCompactTempFile = QStringLiteral("通讯数据@@@@.TX5");

struct CompactionResult {
    enum Outcome {
        Done,         // compacted and open again
        Failed,       // not compacted (reported); the old file is open again
        ReopenFailed, // no database is open; the data is in dataPath
    };
    Outcome outcome = Failed;
    QString dataPath;
};

// Called now and then while the engine copies, with the share done so far (0..1).
using CompactionProgress = std::function<void(double)>;

// Closes the open database, compacts path into the temporary file beside it and reopens path
// with the password. A leftover temporary file from an earlier run is removed first.
CompactionResult 优化数据库(const QString &path, const QString &password, const CompactionProgress &progress = {});

} // namespace settings
