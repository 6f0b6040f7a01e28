/*
 * Folds one device's snapshot and the segments after it into a new snapshot file, then deletes
 * what it replaced. The upper bound is the lowest 'read' value the other devices' state files hold
 * for this device, capped at lastWritten; with now it is lastWritten. A missing or misnumbered
 * segment stops the run before anything is written.
 */
#include "sync/compact.h"

#include "sync/segment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace qjbsync
{

namespace
{
// An unopenable file yields no segment; decode decides whether the bytes form one.
std::optional<Segment> load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decode(f.readAll());
}
} // namespace

qint64 compactOwn(const QString &folder, const QString &device, qint64 lastWritten, int threshold, bool now,
                  const std::function<bool(const Op &)> &superseded)
{
    const QDir root(QDir(folder).filePath(QStringLiteral("qjbsync")));
    qint64 upTo = lastWritten;
    for (const QString &dev : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (now)
            break;
        if (dev == device)
            continue;
        QFile f(statePath(folder, dev));
        // A device folder without a readable state file blocks compaction entirely.
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        // A missing 'read' entry reads as 0, which brings upTo down to 0 and blocks compaction.
        const qint64 read =
            QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("read")).toObject().value(device).toString().toLongLong();
        upTo = qMin(upTo, read);
    }
    const qint64 done = latestSnapshot(folder, device);
    // Files a snapshot replaced but a kill left behind.
    if (done > 0) {
        const QDir own(deviceDir(folder, device));
        for (const QString &name : own.entryList({QStringLiteral("*.log")}, QDir::Files)) {
            bool number = false;
            // Only names that are a number plus '.log' count. For example, with done 20, '12.log'
            // is removed.
            const qint64 seq = QStringView(name).chopped(4).toLongLong(&number);
            if (number && seq <= done)
                QFile::remove(own.filePath(name));
        }
    }
    // Example: with done 40, upTo 55 and threshold 20, there are only 15 new segments, so nothing
    // happens unless now.
    if (upTo <= done || (!now && upTo - done < threshold))
        return 0;

    std::vector<Segment> parts;
    if (done > 0) {
        auto s = load(snapshotPath(folder, device, done));
        if (!s)
            return 0;
        parts.push_back(std::move(*s));
    }
    for (qint64 seq = done + 1; seq <= upTo; ++seq) {
        auto s = load(segmentPath(folder, device, seq));
        if (!s || s->seq != seq)
            return 0;
        parts.push_back(std::move(*s));
    }
    // The newest change of each field, every move (the move log needs them all to end the same)
    // and every removal; nothing of an entry removed for good but its removal.
    QSet<QString> gone;
    QHash<QString, const Op *> newest;
    std::vector<const Op *> keep;
    // For each gid and field, later ops in file order overwrite earlier ones in newest. Every move
    // ('p') and removal ('x') is kept.
    for (const Segment &s : parts)
        for (const Op &op : s.ops) {
            if (op.f == QLatin1String("x"))
                gone.insert(op.g);
            if (op.f == QLatin1String("p") || op.f == QLatin1String("x"))
                keep.push_back(&op);
            else
                newest.insert(op.g + u'\x1f' + op.f, &op);
        }
    for (const Op *op : std::as_const(newest))
        if (!superseded || !superseded(*op))
            keep.push_back(op);
    // from is 1, so merge accepts the snapshot from any reader whose seen number is below upTo.
    // seen comes from the last part read.
    Segment snap{device, upTo, 1, parts.back().seen, {}};
    // Every op of an entry removed for good is dropped, except its removals.
    for (const Op *op : keep)
        if (!gone.contains(op->g) || op->f == QLatin1String("x"))
            snap.ops.push_back(*op);
    std::sort(snap.ops.begin(), snap.ops.end(), [](const Op &a, const Op &b) { return a.t < b.t; });
    QString error;
    if (!writeAtomically(snapshotPath(folder, device, upTo), encode(snap), &error))
        return 0;
    // Old files go only after the new snapshot is written. A kill in between leaves segments that
    // the cleanup above removes on the next run.
    if (done > 0)
        QFile::remove(snapshotPath(folder, device, done));
    for (qint64 seq = done + 1; seq <= upTo; ++seq)
        QFile::remove(segmentPath(folder, device, seq));
    return upTo;
}

} // namespace qjbsync
