/*
 * Makes, checks, lists and restores backups of the records database, and decides when the daily
 * one is due. make prepares the folder, takes a RunHold, clears leftover part files, creates a
 * held hidden part file and copies the source's raw bytes into it under one read transaction,
 * retrying while the source is locked. It then syncs the copy, checks it, renames it into place,
 * syncs the folder and has rotate trim the older backups under renameGuard. list finds backups by
 * the names fileNameFor and make give them, newest first. restore copies the chosen backup beside
 * the database and takes a safety backup through make before renaming the copy over the database.
 */
#include "store/backup.h"

#include "store/backup_files.h"
#include "engine/dao_database.h"
#include "engine/engine.h"
#include "engine/head_disguise.h"
#include "engine/vfs_shim.h"
#include "store/record_ops.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup
{

namespace
{

// make retries the copy this many times, but only when it fails with errLocked, sleeping 100 ms
// after each failed try but the last, so it waits about 0.4 s in all.
constexpr int kLockedAttempts = 5;

// An empty password gives an empty connect string; a password "abc" gives ";pwd=abc".
QString connectFor(const QString &password)
{
    return password.isEmpty() ? QString() : QStringLiteral(";pwd=") + password;
}

using files::native;
using files::syncPath;
using files::systemError;

// A detail is added in full-width parentheses: text "X" with detail "Y" gives "X（Y）".
QString engineText(const dao::EngineError &e)
{
    return e.detail.isEmpty() ? e.text : e.text + QStringLiteral("（") + e.detail + QStringLiteral("）");
}

// The folder exists afterwards; one this makes, and the program's own, only its owner may enter.
bool prepareFolder(const QString &folder, QString *why)
{
    QFileInfo fi(folder);
    // Only a folder made here, or one named kFolderName, is narrowed to 0700; a folder the user
    // chose under another name keeps its permissions.
    if (!fi.exists()) {
        if (!QDir().mkpath(folder)) {
            *why = QStringLiteral("无法建立备份文件夹“%1”。").arg(QDir::toNativeSeparators(folder));
            return false;
        }
        ::chmod(native(folder).constData(), 0700);
    } else if (!fi.isDir()) {
        *why = QStringLiteral("备份文件夹“%1”不是文件夹。").arg(QDir::toNativeSeparators(folder));
        return false;
    } else if (fi.fileName() == kFolderName) {
        ::chmod(native(folder).constData(), 0700);
    }
    return true;
}

bool writeAll(int fd, const char *p, qint64 n, qint64 offset)
{
    // pwrite may write fewer bytes than asked, so the loop goes on from where it stopped; EINTR is
    // retried, and a write of 0 bytes counts as failure so the loop cannot spin forever.
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, size_t(n), offset);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= w;
        offset += w;
    }
    return true;
}

// Reads errno, so it must be called straight after the failing write, before any other call can
// change it.
dao::EngineError writeError()
{
    const bool full = errno == ENOSPC || errno == EDQUOT;
    return dao::EngineError(full ? dao::errDiskFull : dao::errDiskIo,
                            full ? QStringLiteral("磁盘空间不足。") : QStringLiteral("写入备份文件没有成功。"),
                            systemError());
}

// The file's bytes as they are on disk, read through the source connection's own file handle
// under one read transaction: no writer commits meanwhile, so the copy is one committed state of
// the file, read once, and it carries the disguised head like the database itself. Free pages
// go along as the backup API took them: the engine zeroes what it frees.
void copyFile(dao::Database &src, int fd, const Progress &progress)
{
    sqlite3 *h = src.handle();
    // Straight on the connection: the read lock must be held from here to the end of the copy.
    auto readLocked = [h] {
        sqlite3_stmt *st = nullptr;
        bool ok = sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(h, "SELECT count(*) FROM sqlite_schema", -1, &st, nullptr) == SQLITE_OK &&
                  sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        return ok && sqlite3_txn_state(h, "main") == SQLITE_TXN_READ;
    };
    if (!readLocked()) {
        // The error code is read before ROLLBACK can overwrite it; busy or locked becomes
        // errLocked, which make retries.
        const int rc = sqlite3_errcode(h);
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        throw dao::EngineError(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? dao::errLocked : dao::errDiskIo,
                               QStringLiteral("读取数据库文件没有成功。"), QString::fromUtf8(sqlite3_errstr(rc)), rc);
    }
    try {
        long long size = 0;
        // The size is taken from the raw file, so the copy holds every byte on disk, not just the
        // pages the engine counts.
        if (!vfs_shim::rawSize(h, &size))
            throw dao::EngineError(dao::errDiskIo, QStringLiteral("读取数据库文件没有成功。"));
        constexpr int kChunk = 1 << 20;
        std::vector<char> buf(kChunk);
        QElapsedTimer sinceLast;
        sinceLast.start();
        for (long long at = 0; at < size; at += kChunk) {
            const int n = int(std::min<long long>(kChunk, size - at));
            if (!vfs_shim::readRaw(h, buf.data(), n, at))
                throw dao::EngineError(dao::errDiskIo, QStringLiteral("读取数据库文件没有成功。"));
            if (!writeAll(fd, buf.data(), n, at))
                throw writeError();
            // At most one report every 40 ms, scaled so that it stays below kCopied: at 50 MiB of
            // a 100 MiB file it reports 0.5 × 0.9 × 0.99 = 0.4455.
            if (progress && sinceLast.elapsed() >= 40) {
                sinceLast.restart();
                progress(std::clamp(double(at) / double(size), 0.0, 1.0) * kCopied * 0.99);
            }
        }
        // The head as a file of this size carries it, whatever the source's on disk.
        if (size >= head::kSize) {
            // buf holds the last chunk read, which is the one at offset 0 only when the file fits
            // in one chunk; a larger file has its head read again.
            head::Bytes raw{};
            std::memcpy(raw.data(), buf.data(), head::kSize);
            if (size > kChunk && !vfs_shim::readRaw(h, raw.data(), head::kSize, 0))
                throw dao::EngineError(dao::errDiskIo, QStringLiteral("读取数据库文件没有成功。"));
            const bool disguised = head::isDisguised(raw.data());
            // The head of the copy is brought to the form that shouldBeDisguised asks for a file
            // of this size and rewritten at offset 0 if needed.
            if (head::shouldBeDisguised(size) != disguised) {
                disguised ? head::restore(raw.data()) : head::disguise(raw.data());
                if (!writeAll(fd, reinterpret_cast<const char *>(raw.data()), head::kSize, 0))
                    throw writeError();
            }
        }
    } catch (...) {
        // Any failure ends the read transaction before rethrowing, so the source is not left
        // locked.
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
}

// Matches the names of fileNameFor with the optional "-N" that make adds on a clash; group 1 is
// the time stamp, group 2 the number. The base name is escaped, so dots in it match only dots.
QRegularExpression namePattern(const QString &databasePath)
{
    return QRegularExpression(QStringLiteral("^%1-(\\d{8}-\\d{6})(?:-(\\d+))?\\.TX5$")
                                  .arg(QRegularExpression::escape(QFileInfo(databasePath).completeBaseName())),
                              QRegularExpression::CaseInsensitiveOption);
}

void countEntries(Entry &e, const QString &password)
{
    try {
        dao::Database db = dao::DBEngine::OpenDatabase(e.path, false, true, connectFor(password));
        // Rows with 图标 below 2 count as folders and the rest as cards; rows marked 删除 are left
        // out.
        dao::Recordset rs = db.OpenRecordset(QStringLiteral(
            "select sum(case when 图标<2 then 1 else 0 end) as f, sum(case when 图标>=2 then 1 else 0 end) "
            "as c from 晴笺簿 where 删除=False"));
        e.folders = rs.Fields(QStringLiteral("f")).Value().toLongLong();
        e.cards = rs.Fields(QStringLiteral("c")).Value().toLongLong();
        rs.Close();
        db.Close();
    } catch (const dao::EngineError &) {
        // A backup that cannot be opened or read with the password shows -1 for both counts.
        e.folders = e.cards = -1;
    }
}

// The list is newest first; the first keep entries stay, and so does newest wherever it falls.
// With keep 2 and [A, B, newest], A and B are kept as the first two and newest as itself, so three
// files remain.
void rotate(const QString &folder, const QString &databasePath, int keep, const QString &newest)
{
    const std::lock_guard<std::mutex> guard(files::renameGuard());
    const QList<Entry> all = list(folder, databasePath);
    int kept = 0;
    for (const Entry &e : all) {
        if (e.path == newest || kept < keep) {
            ++kept;
            continue;
        }
        QFile::remove(e.path);
    }
}

} // namespace

QString defaultFolder(const QString &dataDir)
{
    return QDir(dataDir).filePath(kFolderName);
}

QString configuredFolder(const QString &dataDir)
{
    // Read from the settings of the open database; a blank or all-space value means the default
    // folder.
    const QString s = 读设置(kFolderSetting).trimmed();
    return s.isEmpty() ? defaultFolder(dataDir) : s;
}

int configuredKeep()
{
    const long long n = 读数值设置(kKeepSetting);
    // Any stored number outside 1..1000, or none at all, gives kDefaultKeep.
    return n >= 1 && n <= 1000 ? int(n) : kDefaultKeep;
}

QString configuredFolderOf(const QString &databasePath, const QString &password)
{
    // The path ends with "/" as defaultFolder expects; any engine error while reading the settings
    // falls back to this folder.
    const QString beside = defaultFolder(QFileInfo(databasePath).absolutePath() + u'/');
    try {
        dao::Database db = dao::DBEngine::OpenDatabase(databasePath, false, true, connectFor(password));
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("select 内容 from 设置 where 名称=?"), {kFolderSetting});
        const QString s = rs.RecordCount() > 0 ? rs.Fields(QStringLiteral("内容")).Value().toString().trimmed() : QString();
        return s.isEmpty() ? beside : s;
    } catch (const dao::EngineError &) {
        return beside;
    }
}

bool storeSettings(const QString &folder, int keep)
{
    // The number is written only when the folder was taken.
    return 写设置(kFolderSetting, folder) != 0 && 写设置(kKeepSetting, QString::number(keep)) != 0;
}

QString fileNameFor(const QString &databasePath, const QDateTime &when)
{
    return QFileInfo(databasePath).completeBaseName() + u'-' + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".TX5");
}

QString check(const QString &path, const QString &password)
{
    try {
        dao::Database db = dao::DBEngine::OpenDatabase(path, false, true, connectFor(password));
        // Read straight from the engine: a sealing checks backups on a thread of its own.
        QStringList lines;
        // The check reads each page about once: a small cache spares filling memory with the
        // whole file (on a thread of its own, fresh memory the system must hand out page by page).
        sqlite3_exec(db.handle(), "PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        // A negative cache_size is a size in KiB, here 2 MiB. quick_check returns a single row
        // "ok" when the file is sound, and otherwise one row for each problem.
        int rc = sqlite3_prepare_v2(db.handle(), "PRAGMA quick_check", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        // A step that ends in an error rather than SQLITE_DONE adds the engine's message, so a
        // half-finished check never passes.
        if (rc != SQLITE_DONE)
            lines << QString::fromUtf8(sqlite3_errmsg(db.handle()));
        db.Close();
        if (lines != QStringList{QStringLiteral("ok")})
            return QStringLiteral("检查没有通过：") + lines.join(QStringLiteral("；"));
    } catch (const dao::EngineError &e) {
        return engineText(e);
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    // A file shorter than the head passes this test; otherwise the head must be in the form its
    // size calls for.
    const QByteArray h = f.read(head::kSize);
    if (h.size() == head::kSize &&
        head::shouldBeDisguised(f.size()) != head::isDisguised(reinterpret_cast<const std::uint8_t *>(h.constData())))
        return QStringLiteral("文件头的形式不对。");
    return QString();
}

Result make(const QString &source, const QString &password, const QString &folder, int keep, const Progress &progress,
            const QDateTime &whenGiven)
{
    Result r;
    if (!QFileInfo(source).isFile()) {
        r.error = QStringLiteral("找不到文件“%1”。").arg(QDir::toNativeSeparators(source));
        return r;
    }
    if (!prepareFolder(folder, &r.error))
        return r;
    const QDateTime when = whenGiven.isValid() ? whenGiven : dao::nowLocal();
    QDir dir(folder);
    const QString first = fileNameFor(source, when);
    QString final = dir.filePath(first);
    // On a clash the name gets a number: "x-stamp.TX5" becomes "x-stamp-2.TX5", then "-3", and so
    // on, which namePattern reads back as the sequence.
    for (int n = 2; QFileInfo::exists(final); ++n)
        final = dir.filePath(QFileInfo(first).completeBaseName() + u'-' + QString::number(n) + QStringLiteral(".TX5"));
    // The part file is the final name hidden behind a leading dot with ".part" added, the shape
    // removeLeftovers recognizes.
    const QString part = dir.filePath(u'.' + QFileInfo(final).fileName() + QStringLiteral(".part"));
    // A sealing of the backups that starts meanwhile waits for this one to be in place.
    const files::RunHold running(folder);
    // A run killed part way leaves its part file; the next one removes it.
    files::removeLeftovers(folder, source);

    // Made empty first, so that the copy is its owner's alone from the start, and held while written.
    files::PartFile hold;
    if (!hold.create(part, &r.error))
        return r;

    // Removes the part file and returns the result with its error; the PartFile hold is let go by
    // its destructor.
    auto fail = [&](const QString &why) {
        QFile::remove(part);
        r.error = why;
        return r;
    };
    // A program that writes without pause can keep a reader out for longer than the engine
    // waits; the copy tries again a few times before it gives up.
    const int fd = ::open(native(part).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(systemError());
    // Each try opens a fresh read-only connection on the source; any error other than errLocked,
    // or a locked source on the last try, ends the backup.
    for (int attempt = 1;; ++attempt) {
        try {
            dao::Database src = dao::DBEngine::OpenDatabase(source, false, true, connectFor(password));
            copyFile(src, fd, progress);
            src.Close();
            break;
        } catch (const dao::EngineError &e) {
            if (e.number != dao::errLocked || attempt == kLockedAttempts) {
                ::close(fd);
                return fail(engineText(e));
            }
        }
        ::usleep(100 * 1000);
    }
    // Copied: the rest reads only the copy.
    if (progress)
        progress(kCopied);
    // The sync error is kept before close can change errno; when only close fails, its own error
    // is reported.
    const bool synced = ::fsync(fd) == 0;
    const QString syncWhy = synced ? QString() : systemError();
    if (::close(fd) != 0 || !synced)
        return fail(synced ? systemError() : syncWhy);
    // The copy is checked while it is still the hidden part, so a bad copy never takes a backup's
    // name.
    if (const QString why = check(part, password); !why.isEmpty())
        return fail(why);
    // rename replaces the name in one step within the folder; the folder is synced afterwards so
    // the new name survives a crash.
    if (::rename(native(part).constData(), native(final).constData()) != 0)
        return fail(systemError());
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    if (progress)
        progress(1.0);
    r.ok = true;
    r.path = final;
    // keep is at least 1, so even 0 keeps the backup just made.
    rotate(folder, source, std::max(1, keep), final);
    return r;
}

QList<Entry> list(const QString &folder, const QString &databasePath, const QString *password)
{
    const QRegularExpression re = namePattern(databasePath);
    struct Found {
        Entry e;
        int seq;
    };
    QList<Found> found;
    // NoSort, since the order comes from the sort below.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo &fi : files) {
        const QRegularExpressionMatch m = re.match(fi.fileName());
        if (!m.hasMatch())
            continue;
        Found f;
        f.e.path = fi.absoluteFilePath();
        f.e.when = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        f.e.size = fi.size();
        // No suffix counts as 1, so for the same second "-2" sorts ahead of the plain name.
        f.seq = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
        // A name that matches but holds an impossible time, such as month 13, is skipped.
        if (f.e.when.isValid())
            found.append(f);
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.e.when != b.e.when ? a.e.when > b.e.when : a.seq > b.seq;
    });
    QList<Entry> out;
    for (Found &f : found) {
        // Counting opens every backup, so it is done only when a password is given.
        if (password)
            countEntries(f.e, *password);
        out.append(f.e);
    }
    return out;
}

RestoreResult restore(const QString &backupFile, const QString &database, const QString &password,
                      const QString &safetyFolder, int keep)
{
    RestoreResult r;
    // The chosen backup is checked before anything is written.
    if (const QString why = check(backupFile, password); !why.isEmpty()) {
        r.error = QStringLiteral("备份文件“%1”不能使用：%2").arg(QDir::toNativeSeparators(backupFile), why);
        return r;
    }
    const QFileInfo current(database);
    // A journal left by a writer that died belongs to the current file; renaming another file
    // under it would have the engine play it back into the wrong file.
    if (QFileInfo(database + QStringLiteral("-journal")).size() > 0) {
        r.error = QStringLiteral("数据库上次的写入没有完成，请先用本软件打开一次数据库，再恢复。");
        return r;
    }
    // Copied beside the database first: the safety backup below may rotate the chosen one away.
    const QString temp = database + QStringLiteral(".restore.part");
    // QFile::copy does not overwrite, so a stale temporary file from an earlier run is removed
    // first.
    QFile::remove(temp);
    auto fail = [&](const QString &why) {
        QFile::remove(temp);
        r.error = why;
        return r;
    };
    if (!QFile::copy(backupFile, temp))
        return fail(QStringLiteral("无法在数据库旁写入文件：%1").arg(QDir::toNativeSeparators(temp)));
    // The copy gets the permissions of the database it replaces.
    if (current.exists())
        QFile::setPermissions(temp, QFile::permissions(database));
    if (!syncPath(temp, O_RDONLY))
        return fail(systemError());
    if (const QString why = check(temp, password); !why.isEmpty())
        return fail(QStringLiteral("复制的备份不能使用：") + why);
    if (current.exists()) {
        // make rotates safetyFolder with keep, which can remove the chosen backup; the temporary
        // copy made above no longer depends on it.
        const Result safety = make(database, password, safetyFolder, keep);
        if (!safety.ok)
            return fail(QStringLiteral("无法先备份当前的数据库：") + safety.error);
        r.safetyBackup = safety.path;
    }
    // One rename puts the checked copy in place; before it, the database is untouched.
    if (::rename(native(temp).constData(), native(database).constData()) != 0)
        return fail(systemError());
    syncPath(QFileInfo(database).absolutePath(), O_RDONLY | O_DIRECTORY);
    r.ok = true;
    return r;
}

bool backedUpOn(const QString &folder, const QString &databasePath, const QDate &day)
{
    const QList<Entry> all = list(folder, databasePath);
    // Compares the date of each backup's time stamp, as parsed from its name.
    return std::any_of(all.begin(), all.end(), [&](const Entry &e) { return e.when.date() == day; });
}

// With the count at 0 nothing is due; a count of 5 on day D sets writtenOn_ to D, and if D has no
// backup yet, triedOn_ becomes D and true is returned. Later calls that day return false even if
// that backup failed, and the next day returns false until the count changes again. backedUpToday
// is called last, so it runs only when the other tests pass.
bool DailyWatch::due(long long changesSoFar, const QDate &today, const std::function<bool()> &backedUpToday)
{
    if (changesSoFar != seen_)
        writtenOn_ = today;
    seen_ = changesSoFar;
    if (writtenOn_ != today || triedOn_ == today || backedUpToday())
        return false;
    triedOn_ = today;
    return true;
}

long long changesSinceOpen()
{
    // Counts rows changed on this connection since it was opened; 0 when no database is open.
    return DAO数据库::已打开() ? sqlite3_total_changes(DAO数据库::db().handle()) : 0;
}

Result makeOfOpen(const QString &dataDir, const QString &password, const Progress &progress)
{
    if (!DAO数据库::已打开())
        return {false, QString(), QStringLiteral("没有打开的数据库。")};
    return make(DAO数据库::当前路径(), password, configuredFolder(dataDir), configuredKeep(), progress);
}

} // namespace backup
