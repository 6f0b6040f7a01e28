// Compaction in place: SQLite's VACUUM rewrites the open file under its exclusive lock, through
// its journal, so no other connection can write meanwhile, the file keeps its inode and mode,
// and a failure or a kill leaves the old content whole. A compacted copy put back afterwards
// would drop whatever another program committed between the copy and the put-back.

#include "engine/engine_internal.h"

#include <QFileInfo>

#include <algorithm>

namespace dao {

namespace {

struct ProgressWatch {
    const std::function<void(double)> *progress;
    double expected; // callbacks a file of this size takes, about
    long calls = 0;
};

int onVacuumProgress(void *p)
{
    auto *w = static_cast<ProgressWatch *>(p);
    ++w->calls;
    if (w->calls % 16 == 0) {
        // The work is not known in advance: approaches 1 without reaching it.
        const double x = w->calls / w->expected;
        (*w->progress)(std::min(0.99, x / (1.0 + x)));
    }
    return 0;
}

} // namespace

void Database::CompactInPlace(const std::function<void(double)> &progress)
{
    Connection &c = checked(conn_);
    sqlite3 *db = c.handle();
    if (c.transDepth > 0 || !sqlite3_get_autocommit(db))
        fail(errGeneric, QStringLiteral("事务进行中，不能压缩数据库。"));
    if (sqlite3_db_readonly(db, "main") != 0)
        fail(errReadOnly, QStringLiteral("不能更新。数据库或对象为只读。"));
    ProgressWatch watch{&progress, std::max(1.0, QFileInfo(c.path).size() / 4096.0)};
    if (progress)
        sqlite3_progress_handler(db, 1000, onVacuumProgress, &watch);
    try {
        runAll(c, QStringLiteral("VACUUM"), {});
    } catch (...) {
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        c.forgetSchemaFacts();
        throw;
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    c.forgetSchemaFacts();
    // The head takes the form for the new size, should that have changed it.
    TouchHead();
}

} // namespace dao
