#pragma once
// Segment files: one device's changes since its previous segment, written once under a
// temporary name, synced and renamed, never edited. A reader takes only a segment whose
// trailing checksum matches, so a half-copied file waits for the next exchange.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace qjbsync
{

// One change: field f of entry g set to v at stamp t, replacing the value stamped b on the
// authoring device. A null v is an absent value (a setting or field type removed).
struct Op {
    QString t, g, f;
    QString v;
    bool null = false;
    QString b;
};

struct Segment {
    QString device;
    qint64 seq = 0;
    // A snapshot stands for all the device's segments from `from` to seq; 0 for one segment.
    qint64 from = 0;
    // What the author had read of each other device (its newest stamp) when it wrote this.
    QHash<QString, QString> seen;
    std::vector<Op> ops;
};

QByteArray encode(const Segment &s);
// nullopt when the bytes are not a whole segment: wrong head, broken line, checksum missing
// or wrong.
std::optional<Segment> decode(const QByteArray &bytes);

// <folder>/qjbsync/<device>/<seq>.log
QString segmentPath(const QString &folder, const QString &device, qint64 seq);
QString deviceDir(const QString &folder, const QString &device);
// <folder>/qjbsync/<device>/snapshot-<seq>.log: the device's segments up to seq, compacted.
QString snapshotPath(const QString &folder, const QString &device, qint64 seq);
// The newest snapshot's last sequence number; 0 when there is none.
qint64 latestSnapshot(const QString &folder, const QString &device);
// <folder>/qjbsync/<device>/state.json: how far the device has read each other device.
QString statePath(const QString &folder, const QString &device);

// Writes to a temporary name beside path, syncs it, renames it over path and syncs the folder.
bool writeAtomically(const QString &path, const QByteArray &data, QString *error);

} // namespace qjbsync
