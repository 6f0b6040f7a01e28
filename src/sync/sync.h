#pragma once
// Sync between machines through a shared folder (kept in step by a file-sync program). Each
// database writes only its own files, qjbsync/<device>/<sequence>.log, and reads the others'.
// One exchange sends this database's changes since the last one and merges what the other
// devices wrote. It opens its own connection, so it can run on a worker thread; a second run
// after a kill finishes what the first left.

#include <QString>

#include <functional>

namespace qjbsync
{

struct Report {
    int sent = 0;          // changes written to this device's segments
    int received = 0;      // changes read from other devices' segments
    int conflicts = 0;     // conflict copies made
    int skippedMoves = 0;  // moves that would have put an entry under itself
    int segmentsWritten = 0;
    int segmentsRead = 0;
    bool newDevice = false; // the folder held segments this database had not written: a copy or restore
    QString device;
    QString error;
};

struct Options {
    // The database password; empty: the program's own.
    QString password;
    // Called between steps with a short text, from the thread that runs the exchange.
    std::function<void(const QString &)> progress;
    // Segments of this device that every other device has read are folded into one snapshot
    // once there are this many of them.
    int compactAfter = 16;
    // For tests: stop as a kill would, after the merge commits or after the first segment's rename.
    enum class StopAt { Never, AfterCommit, AfterRename } stopAt = StopAt::Never;
};

// One exchange. False with report->error set when it could not be done; nothing is half
// applied then.
bool exchange(const QString &dbPath, const QString &folder, Report *report, const Options &options = {});

// A line of counts, as the tool prints it.
QString summary(const Report &r);

} // namespace qjbsync
