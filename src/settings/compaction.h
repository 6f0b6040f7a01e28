#pragma once
// Compacting the records database in place while the program runs, through the open connection
// and SQLite's own locks (VACUUM): the file keeps its inode and mode, other programs that have it
// open stay sound, and the old content stays whole until the new is complete. The temporary
// file of earlier versions is only ever removed.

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

// Compacts the database at path through the open connection (opened first when it is not).
// A leftover temporary file from an earlier run is removed first. A failure is reported (a
// database that other programs keep busy with a message of its own) and changes nothing.
CompactionResult 优化数据库(const QString &path, const QString &password, const CompactionProgress &progress = {});

// The message for a database that other programs keep busy.
extern const QString kCompactBusy;

// Removes the temporary file an interrupted compaction left beside path. Call only when no
// compaction can be running: when this program opens the database for writing at start-up.
// False when it is there and cannot be removed.
bool 清除压缩残留(const QString &path);

} // namespace settings
