/*
 * Runs one exchange on an opened database. It first ensures the sync tables and a device ID, then
 * rewrites any segments that were committed but not yet written. Then, in one transaction, it
 * reads the other devices' new segments, captures local changes as a segment, merges the incoming
 * ones, and captures what the merge left dirty, such as conflict copies. Only after that commit
 * are outbox segments written to the folder, the read state published and this device's old
 * segments compacted. The outbox and the saved seq let the next run finish a run killed between
 * these steps.
 */
#include "sync/sync.h"

#include "crypto/seal.h"
#include "engine/engine.h"
#include "engine/transaction.h"
#include "platform/paths.h"
#include "sync/capture.h"
#include "sync/compact.h"
#include "sync/merge.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace qjbsync
{

namespace
{

QString newDeviceId()
{
    // A random 64-bit value written as 16 zero-padded hex digits.
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QString deviceOf(Sql &sql)
{
    return sql.one("SELECT 内容 FROM 设置 WHERE 名称=? LIMIT 1", {kDeviceSetting}).toString().trimmed();
}

void setDevice(Sql &sql, const QString &device)
{
    // Delete-then-insert leaves a single row for the setting. The dirtykv entry the setting
    // triggers just added is removed, so the device ID is not captured as a changed setting.
    sql.exec("DELETE FROM 设置 WHERE 名称=?", {kDeviceSetting});
    sql.exec("INSERT INTO 设置 (名称, 内容) VALUES (?, ?)", {kDeviceSetting, device});
    sql.exec("DELETE FROM qjb_sync_dirtykv WHERE t='s' AND name=?", {kDeviceSetting});
}

// Each other device's segments after the ones already read, in order, up to the first that is
// missing or not whole yet.
std::vector<Segment> readIncoming(const QString &folder, const QString &me, const QHash<QString, qint64> &seen)
{
    std::vector<Segment> out;
    const QDir root(QDir(folder).filePath(QStringLiteral("qjbsync")));
    // Device folders are taken in name order, and this device's own folder is skipped.
    for (const QString &dev : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (dev == me)
            continue;
        for (qint64 seq = seen.value(dev) + 1;;) {
            QFile f(segmentPath(folder, dev, seq));
            if (!f.open(QIODevice::ReadOnly)) {
                // Compacted away: a machine that joins late starts from the snapshot.
                const qint64 snap = latestSnapshot(folder, dev);
                // A snapshot is used only if it reaches at least seq. For example, with 3 read and
                // snapshot-0000000010 present, the snapshot is decoded and, if it starts at or
                // before 4, reading continues at 11.
                if (snap < seq)
                    break;
                f.setFileName(snapshotPath(folder, dev, snap));
                if (!f.open(QIODevice::ReadOnly))
                    break;
            }
            auto s = decode(f.readAll());
            // Stops at the first file that is broken, belongs to another device, ends before seq,
            // is a plain segment with a different number, or is a snapshot starting after seq
            // (which would leave a gap).
            if (!s || s->device != dev || s->seq < seq || (s->from == 0 && s->seq != seq) || s->from > seq)
                break;
            // A snapshot moves seq past every segment it covers.
            seq = s->seq + 1;
            out.push_back(std::move(*s));
        }
    }
    return out;
}

bool flushOutbox(Sql &sql, const QString &folder, const QString &device, const Options &o, Report *report)
{
    // All rows are collected before any DELETE runs, so the outbox is not changed while the SELECT
    // is stepping. ORDER BY seq writes the files in the order they were made.
    std::vector<std::pair<qint64, QByteArray>> pending;
    sqlite3_stmt *st = sql.run("SELECT seq, data FROM qjb_sync_outbox ORDER BY seq");
    while (sql.step(st))
        pending.emplace_back(sqlite3_column_int64(st, 0),
                             QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1)));
    sqlite3_reset(st);
    for (const auto &[seq, data] : pending) {
        // The committed bytes are written exactly as stored, so a rewrite after a kill gives the
        // same file.
        if (!writeAtomically(segmentPath(folder, device, seq), data, &report->error))
            return false;
        ++report->segmentsWritten;
        if (o.stopAt == Options::StopAt::AfterRename)
            return true;
        // A row leaves the outbox only after its file is in place. A failure returns early and
        // keeps that row and all later ones for the next run.
        sql.exec("DELETE FROM qjb_sync_outbox WHERE seq=?", {seq});
    }
    return true;
}

void writeState(const QString &folder, const QString &device, const QHash<QString, qint64> &seen)
{
    QJsonObject read;
    for (auto it = seen.begin(); it != seen.end(); ++it)
        read.insert(it.key(), QString::number(it.value()));
    const QByteArray data = QJsonDocument(QJsonObject{{QStringLiteral("read"), read}}).toJson(QJsonDocument::Compact);
    const QString path = statePath(folder, device);
    QFile f(path);
    // When the file already holds exactly these bytes, it is not rewritten. A failed write is not
    // reported.
    if (f.open(QIODevice::ReadOnly) && f.readAll() == data)
        return;
    QString ignored;
    writeAtomically(path, data, &ignored);
}

// Captures what changed into the outbox as segment `seq`; false when nothing did.
bool captureSegment(Replica &r, qint64 seq, Report *report)
{
    // The segment carries the current seen vector. The vector is also stored locally under this
    // device and seq, so saw can look it up later.
    Segment s{r.device, seq, 0, r.seenVector(), capture(r, seq)};
    if (s.ops.empty())
        return false;
    r.storeVector(r.device, seq, s.seen);
    // The bytes go into the outbox inside the caller's transaction and reach the folder only
    // through flushOutbox.
    r.sql.exec("INSERT OR REPLACE INTO qjb_sync_outbox VALUES (?, ?)", {seq, encode(s)});
    report->sent += int(s.ops.size());
    return true;
}

bool run(dao::Database &db, const QString &folder, Report *report, const Options &o)
{
    auto say = [&](const QString &s) {
        if (o.progress)
            o.progress(s);
    };
    Sql sql(db.handle());
    QString device;
    {
        dao::Transaction t(db);
        ensureTables(sql);
        device = deviceOf(sql);
        if (device.isEmpty()) {
            device = newDeviceId();
            setDevice(sql, device);
        }
        // The tables and the device ID are committed before any files are written under that
        // device.
        t.commit();
    }
    // Segments left by a run that was stopped after its commit go out first, byte for byte.
    if (!flushOutbox(sql, folder, device, o, report))
        return false;
    // A test stop after the first leftover segment's rename ends the run here.
    if (o.stopAt == Options::StopAt::AfterRename && report->segmentsWritten > 0)
        return true;

    dao::Transaction t(db);
    // The next sequence number to write, at least 1 for a database that has none saved.
    qint64 seq = qMax<qint64>(1, metaValue(sql, "seq").toLongLong());
    // A segment under this device's name that this database never wrote: the database is a copy
    // or was restored, so it takes a device of its own rather than write over that one's files.
    if (QFile::exists(segmentPath(folder, device, seq)) || latestSnapshot(folder, device) >= seq) {
        // The new device starts again at sequence 1 in its own folder.
        device = newDeviceId();
        setDevice(sql, device);
        seq = 1;
        report->newDevice = true;
    }
    report->device = device;
    // The clock is created from the last stamp saved under 'hlc'.
    Replica r(db.handle(), device, metaValue(sql, "hlc"));
    r.loadSeen();
    say(QStringLiteral("读取其他设备的更改"));
    // Incoming segments are read before any capture or merge. seenSeq decides where each device's
    // reading starts.
    const std::vector<Segment> incoming = readIncoming(folder, device, r.seenSeq);
    report->segmentsRead = int(incoming.size());

    say(QStringLiteral("记录本机的更改"));
    // The first capture takes the local changes made since the last run. seq moves on only when a
    // segment was actually made.
    if (captureSegment(r, seq, report))
        ++seq;
    say(QStringLiteral("合并其他设备的更改"));
    MergeCounts counts;
    QSet<qint64> copies;
    merge(r, incoming, &counts, &copies);
    report->received = counts.received;
    report->conflicts = counts.conflicts;
    report->skippedMoves = counts.skippedMoves;
    // The merge's own writes are not changes to send; conflict copies are.
    sql.exec("DELETE FROM qjb_sync_dirtykv");
    {
        // IDs are gathered before any are deleted so the table is not changed while it is being
        // read. Only rows listed in copies stay dirty for the second capture.
        sqlite3_stmt *st = sql.run("SELECT ID FROM qjb_sync_dirty");
        QList<qint64> merged;
        while (sql.step(st))
            merged << sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        for (qint64 id : std::as_const(merged))
            if (!copies.contains(id))
                sql.exec("DELETE FROM qjb_sync_dirty WHERE ID=?", {id});
    }
    // The second capture sends the conflict copies under the next sequence number.
    if (captureSegment(r, seq, report))
        ++seq;
    // seq and the clock's last stamp are saved in the same transaction as the merge and the outbox
    // rows, so a run killed after commit resumes with matching numbers.
    setMeta(sql, "seq", QString::number(seq));
    setMeta(sql, "hlc", r.clock.last());
    t.commit();
    if (o.stopAt == Options::StopAt::AfterCommit)
        return true;
    say(QStringLiteral("写入同步文件夹"));
    // A kill before or during this step leaves the segments in the outbox, and the next run's
    // first flushOutbox writes them.
    if (!flushOutbox(sql, folder, device, o, report))
        return false;
    if (o.stopAt == Options::StopAt::AfterRename)
        return true;
    writeState(folder, device, r.seenSeq);
    // Plain text that is sealed now leaves this device's files at once, not when all have read them.
    auto plainUnderSeal = [&](const Op &op) {
        // Only non-null, non-empty 名称 and 内容 values count, and a gid containing ':' is excluded.
        if (op.null || op.v.isEmpty() || op.g.contains(u':') || (op.f != QStringLiteral("名称") && op.f != QStringLiteral("内容")))
            return false;
        const QString now = sql.one("SELECT v FROM qjb_sync_fields WHERE gid=? AND f=?", {op.g, op.f}).toString();
        auto sealed = [](const QString &v) { return store::seal::isSealed(v) || store::seal::isLockRecord(v); };
        // The op holds plain text under seal when the field's current value is sealed or a lock
        // record and the op's own value is neither.
        return sealed(now) && !sealed(op.v);
    };
    // seq - 1 is the last sequence this device has used. For example, seq 8 after this run means
    // segments up to 7.
    compactOwn(folder, device, seq - 1, o.compactAfter, r.sealedSince, plainUnderSeal);
    return true;
}

} // namespace

bool exchange(const QString &dbPath, const QString &folder, Report *report, const Options &options)
{
    *report = Report{};
    if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("qjbsync")))) {
        report->error = QStringLiteral("不能使用同步文件夹 %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // An EngineError from opening or from run, including any Sql failure, becomes report->error,
    // with the detail in brackets when there is one.
    try {
        // An empty password option falls back to the program's own database password.
        const QString password = options.password.isEmpty() ? qjb::databasePassword() : options.password;
        dao::Database db = dao::DBEngine::OpenDatabase(dbPath, false, false, QStringLiteral(";pwd=") + password);
        const bool ok = run(db, folder, report, options);
        db.Close();
        return ok;
    } catch (const dao::EngineError &e) {
        report->error = e.detail.isEmpty() ? e.text : e.text + QStringLiteral("（") + e.detail + QStringLiteral("）");
        return false;
    }
}

QString summary(const Report &r)
{
    // Only the four change counts appear; segment counts, device and error are left out.
    return QStringLiteral("sent %1, received %2, conflicts %3, skipped moves %4")
        .arg(r.sent)
        .arg(r.received)
        .arg(r.conflicts)
        .arg(r.skippedMoves);
}

} // namespace qjbsync
