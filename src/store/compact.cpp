// Compaction in place: the compacted copy goes back into the open file through SQLite's backup,
// under the write lock, never by renaming a file that other connections hold open.

#include "store/engine_internal.h"
#include "store/vfs_shim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace dao {

namespace {

struct ProgressWatch {
    const std::function<void(double)> *progress;
    QString temp;
    double sourceSize;
    QElapsedTimer sinceLast;
};

int onVacuumProgress(void *p)
{
    auto *w = static_cast<ProgressWatch *>(p);
    if (w->sinceLast.elapsed() < 40)
        return 0;
    w->sinceLast.restart();
    // Writing the copy is the first half of the work.
    (*w->progress)(std::clamp(QFileInfo(w->temp).size() / w->sourceSize, 0.0, 1.0) * 0.5);
    return 0;
}

// Removes the temporary copy however the compaction ends.
struct TempFile {
    QString path;
    ~TempFile() { QFile::remove(path); }
};

} // namespace

void Database::CompactInPlace(const QString &temp, const QString &password,
                              const std::function<void(double)> &progress)
{
    Connection &c = checked(conn_);
    sqlite3 *db = c.handle();
    if (c.transDepth > 0 || !sqlite3_get_autocommit(db))
        fail(errGeneric, QStringLiteral("事务进行中，不能压缩数据库。"));
    if (sqlite3_db_readonly(db, "main") != 0)
        fail(errReadOnly, QStringLiteral("不能更新。数据库或对象为只读。"));
    const QString tempPath = QFileInfo(temp).absoluteFilePath();
    // Made here, empty and private, so the copy of the records is never readable by others.
    const int fd = ::open(QFile::encodeName(tempPath).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(errCantOpen, QStringLiteral("无法建立临时文件“%1”。").arg(tempPath));
    ::close(fd);
    TempFile removeAtEnd{tempPath};

    // 1. The compacted copy, read from one moment of the file under a shared lock.
    ProgressWatch watch{&progress, tempPath, double(std::max<qint64>(1, QFileInfo(c.path).size())), {}};
    watch.sinceLast.start();
    if (progress)
        sqlite3_progress_handler(db, 1000, onVacuumProgress, &watch);
    try {
        const QByteArray target = "file:" + QUrl::toPercentEncoding(tempPath, "/") + "?vfs=" +
                                  vfs_shim::plainVfsName();
        runAll(c, QStringLiteral("VACUUM INTO ?"), {QString::fromUtf8(target)});
    } catch (...) {
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        throw;
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);

    // 2. The copy must open with the same password and read whole before it replaces anything.
    Database copy = DBEngine::OpenDatabase(tempPath, false, true, QStringLiteral(";pwd=") + password);
    const QString verdict = scalar(*copy.conn_, QStringLiteral("PRAGMA quick_check")).toString();
    if (verdict != QLatin1String("ok"))
        fail(errCorrupt, QStringLiteral("压缩后的副本检查未通过：%1").arg(verdict));

    // 3. Back into this database page by page; the backup takes the write lock (waiting the busy
    // time-out for it) and commits through the journal, so a failure or a kill leaves the old
    // content whole.
    sqlite3_backup *b = sqlite3_backup_init(db, "main", copy.handle(), "main");
    if (!b)
        failSqlite(db, sqlite3_errcode(db));
    int rc;
    do {
        rc = sqlite3_backup_step(b, 256);
        if (progress && rc == SQLITE_OK) {
            const int total = std::max(1, sqlite3_backup_pagecount(b));
            progress(0.5 + 0.5 * double(total - sqlite3_backup_remaining(b)) / total);
        }
    } while (rc == SQLITE_OK);
    const int finished = sqlite3_backup_finish(b);
    c.forgetSchemaFacts();
    c.pendingIds.clear();
    copy.Close();
    if (rc != SQLITE_DONE)
        failSqlite(db, rc == SQLITE_ERROR ? finished : rc);
    if (finished != SQLITE_OK)
        failSqlite(db, finished);
    // The head takes the form for the new size, should that have changed it.
    TouchHead();
}

} // namespace dao
