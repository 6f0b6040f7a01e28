/*
 * Rewrites every backup of a database in a folder by running a caller's work on a private copy of
 * each. rewriteEach holds the folder against a backup run, clears leftover part files and hands
 * each listed backup to rewriteOne. rewriteOne copies the backup, opens the copy with the password
 * and runs the work. When the work changed something, it rebuilds the search index and compacts
 * the copy, syncs and checks it, then renames it over the backup while holding the shared rename
 * lock. Each result goes into the report: rewritten paths, or failures with their reason;
 * untouched backups appear in neither list.
 */
#include "store/backup_rewrite.h"

#include "engine/engine.h"
#include "engine/search_index.h"
#include "store/backup.h"
#include "store/backup_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace backup
{

namespace
{

// Untouched covers two cases: the work found nothing to change, or the backup vanished before the
// rename.
enum class Outcome { Rewritten, Untouched, Failed };

QString engineText(const dao::EngineError &e)
{
    // The detail is appended in full-width parentheses only when there is one: text "X" with
    // detail "Y" gives "X（Y）".
    return e.detail.isEmpty() ? e.text : e.text + QStringLiteral("（") + e.detail + QStringLiteral("）");
}

// Streams in 1 MiB chunks and returns false with the device's error text when an open fails, a
// write comes up short, or either device reports an error once the loop ends.
bool copyFile(const QString &from, const QString &to, QString *why)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return false;
    }
    // The part file exists already, made for its owner alone; opening it keeps that.
    if (!out.open(QIODevice::WriteOnly)) {
        *why = out.errorString();
        return false;
    }
    QByteArray chunk;
    // An empty chunk ends the loop both at end of file and on a read error, so the read side's
    // error is tested after the loop.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            *why = out.errorString();
            return false;
        }
    }
    // Closing flushes what QFile still buffers, so a write error may only show up here.
    out.close();
    if (in.error() != QFileDevice::NoError || out.error() != QFileDevice::NoError) {
        *why = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
        return false;
    }
    return true;
}

Outcome rewriteOne(const QString &path, const QString &password, const RewriteWork &work, QString *why)
{
    const QFileInfo fi(path);
    // The part file sits in the backup's own folder as a hidden name: /b/x.bak gives
    // /b/.x.bak.seal.part, so the later rename stays within one directory.
    const QString temp = fi.dir().filePath(u'.' + fi.fileName() + QStringLiteral(".seal.part"));
    files::PartFile hold;
    if (!hold.create(temp, why))
        return Outcome::Failed;
    // The -journal file beside the copy is removed as well, in case opening the copy left one
    // behind.
    auto drop = [&] {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
    };
    auto fail = [&](const QString &reason) {
        drop();
        *why = reason;
        return Outcome::Failed;
    };
    // The reason is scoped to the if statement, so a failure here carries the copy's own error
    // text.
    if (QString reason; !copyFile(path, temp, &reason))
        return fail(reason);
    bool changed = false;
    try {
        // The copy is opened exclusively and for writing, with the same password the backup has.
        dao::Database d = dao::DBEngine::OpenDatabase(temp, true, false, QStringLiteral(";pwd=") + password);
        changed = work(d);
        if (changed) {
            // The index made anew and the file rewritten without free pages: neither keeps a
            // trace of what the work replaced.
            store::rebuildSearchIndex(d);
            d.CompactInPlace();
        }
        d.Close();
    } catch (const dao::EngineError &e) {
        return fail(engineText(e));
    }
    // The work found nothing to change, so the copy is dropped and the backup stays byte for byte
    // as it was.
    if (!changed) {
        drop();
        return Outcome::Untouched;
    }
    // The copy reaches the disk before it replaces anything, so the rename can never expose a file
    // whose content was not yet written.
    if (!files::syncPath(temp, O_RDONLY))
        return fail(files::systemError());
    // The rewritten copy must pass the same check a new backup does; a non-empty reason means it
    // failed, and the copy is dropped.
    if (const QString reason = check(temp, password); !reason.isEmpty())
        return fail(reason);
    {
        // The lock is held across both the existence test and the rename, so no other holder of
        // this mutex can act between them.
        const std::lock_guard<std::mutex> guard(files::renameGuard());
        // Removed by the rotation meanwhile: it stays removed.
        if (!QFileInfo::exists(path)) {
            drop();
            return Outcome::Untouched;
        }
        if (::rename(files::native(temp).constData(), files::native(path).constData()) != 0)
            return fail(files::systemError());
    }
    // Syncing the folder makes the rename itself durable. Its result is ignored because the backup
    // has already been replaced.
    files::syncPath(fi.absolutePath(), O_RDONLY | O_DIRECTORY);
    return Outcome::Rewritten;
}

} // namespace

// Backups are handled one at a time, in the order list gives. A failure on one backup is recorded,
// and the others still run.
RewriteReport rewriteEach(const QString &folder, const QString &databasePath, const QString &password,
                          const RewriteWork &work)
{
    RewriteReport r;
    // After a backup under way: it may hold what the caller seals now.
    const files::RunHold running(folder);
    // Part files left by a run that was killed are cleared before new ones are made beside the
    // backups.
    files::removeLeftovers(folder, databasePath);
    for (const Entry &e : list(folder, databasePath)) {
        QString why;
        switch (rewriteOne(e.path, password, work, &why)) {
        case Outcome::Rewritten:
            r.rewritten << e.path;
            break;
        case Outcome::Failed:
            r.failed.append({e.path, why});
            break;
        case Outcome::Untouched:
            break;
        }
    }
    return r;
}

} // namespace backup
