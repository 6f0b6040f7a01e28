#include "search/search_cache_rows.h"

#include <QMutex>

#include <sodium.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace store
{

namespace
{

// Rows a statement of the copy made aside reads: short enough that a writer waits little for it.
constexpr qsizetype kAsidePart = 500;
// A copy made aside that another connection's commit made stale is made again so many times.
constexpr int kAsideTries = 3;

// Set by tests only.
std::atomic<qsizetype> g_asidePart{0};
QMutex g_hookLock;
std::function<void(int)> g_afterPart;

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool scalar(sqlite3 *db, const char *sql, qint64 *out)
{
    sqlite3_stmt *st = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
    if (ok)
        *out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return ok;
}

} // namespace

// A copy being made on a thread of its own. The thread touches nothing of the cache: it hands
// over what it made, and the connection's thread takes it in.
struct SearchCache::Aside {
    std::thread thread;
    std::atomic<bool> cancel{false}, done{false};
    std::mutex lock;
    sqlite3 *reader = nullptr; // while open, for an interrupt
    std::unique_ptr<Copy> made;
    std::unique_ptr<Copy> dropped; // a stale one, wiped before the read begins
    std::vector<qint64> stale;
    bool ok = false;

    void run(std::string file)
    {
        if (dropped) {
            dropped->wipe();
            dropped.reset();
            trimHeap();
        }
        // Through the file layer the window's connection was opened with, the default since then.
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            // Short: a file held long (a compaction) fails the read, which is tried again later,
            // rather than hold a close that waits for this thread.
            sqlite3_busy_timeout(db, 500);
            // Each page is read once a pass: a small cache of its own, not the 64 MiB the
            // window's connection keeps.
            exec(db, "PRAGMA cache_size=-2048");
            {
                std::lock_guard<std::mutex> hold(lock);
                reader = db;
            }
            std::function<void(int)> afterPart;
            {
                QMutexLocker hold(&g_hookLock);
                afterPart = g_afterPart;
            }
            const qsizetype part = g_asidePart.load() > 0 ? g_asidePart.load() : kAsidePart;
            Builder b(db, &cancel);
            Builder::Step s = Builder::Step::More;
            for (int n = 1; s == Builder::Step::More && !cancel.load(); ++n) {
                s = b.step(part, &stale);
                if (afterPart)
                    afterPart(n);
            }
            if (s == Builder::Step::Done && !cancel.load()) {
                made = b.take();
                ok = true;
            } else if (b.copy()) {
                b.copy()->wipe();
            }
            std::lock_guard<std::mutex> hold(lock);
            reader = nullptr;
        }
        sqlite3_close_v2(db);
        done.store(true, std::memory_order_release);
    }
};

SearchCache::SearchCache(sqlite3 *db) : db_(db) {}

SearchCache::~SearchCache()
{
    stopAside();
    if (copy_)
        copy_->wipe();
    if (reading_ && reading_->copy())
        reading_->copy()->wipe();
}

void SearchCache::setAsideParts(qsizetype rows, std::function<void(int)> afterPart)
{
    g_asidePart.store(rows);
    QMutexLocker hold(&g_hookLock);
    g_afterPart = std::move(afterPart);
}

bool SearchCache::prepareAside(sqlite3 *db)
{
    if (!db)
        return true;
    SearchCache *c = of(db);
    if (!c || !c->usable_)
        return true;
    // Taken in outside a transaction only: the rows noted meanwhile may still be rolled back.
    if (!sqlite3_get_autocommit(db))
        return false;
    if (c->aside_)
        return c->takeAside();
    if (c->built_) {
        if (!c->sampled_)
            c->sampleTokens();
        return true;
    }
    if (c->reading_)
        return prepare(db, kAsidePart);
    c->asideTries_ = 0;
    if (!c->startAside()) {
        // No file of its own to read (a database in memory): made here a part at a time.
        return prepare(db, kAsidePart);
    }
    return false;
}

bool SearchCache::startAside(std::unique_ptr<Copy> *dropped)
{
    const char *file = sqlite3_db_filename(db_, "main");
    if (!file || !*file || !makeTriggers())
        return false;
    qint64 data = 0, schema = 0;
    if (!scalar(db_, "PRAGMA data_version", &data) || !scalar(db_, "PRAGMA schema_version", &schema))
        return false;
    forgetAll();
    // Every write of this connection from now on is noted; one of another connection changes
    // the data version, and the copy is made again.
    touched_.clear();
    everything_ = false;
    sealedAside_.clear();
    dataVersion_ = data;
    schemaVersion_ = schema;
    aside_ = std::make_unique<Aside>();
    Aside *a = aside_.get();
    if (dropped)
        a->dropped = std::move(*dropped);
    a->thread = std::thread([a, name = std::string(file)] { a->run(name); });
    return true;
}

void SearchCache::stopAside()
{
    if (!aside_)
        return;
    aside_->cancel.store(true);
    {
        std::lock_guard<std::mutex> hold(aside_->lock);
        if (aside_->reader)
            sqlite3_interrupt(aside_->reader);
    }
    aside_->thread.join();
    if (aside_->made)
        aside_->made->wipe();
    aside_.reset();
    sealedAside_.clear();
    trimHeap();
}

bool SearchCache::takeAside()
{
    if (!aside_->done.load(std::memory_order_acquire))
        return false;
    aside_->thread.join();
    std::unique_ptr<Copy> made = std::move(aside_->made);
    std::vector<qint64> stale = std::move(aside_->stale);
    const bool ok = aside_->ok;
    aside_.reset();
    const auto drop = [&] {
        if (made)
            made->wipe();
        made.reset();
        sealedAside_.clear();
        trimHeap();
    };
    qint64 data = 0, schema = 0;
    if (!scalar(db_, "PRAGMA data_version", &data) || !scalar(db_, "PRAGMA schema_version", &schema)) {
        drop();
        return true; // the first search makes it
    }
    if (!ok || data != dataVersion_ || schema != schemaVersion_ || everything_) {
        // Its read failed (the file held by a compaction), another connection wrote meanwhile, or
        // this one wrote too much: made again, aside; after a few tries the first search makes it.
        sealedAside_.clear();
        // Its texts are wiped on the new thread, not here.
        if (++asideTries_ < kAsideTries && startAside(&made))
            return false;
        drop();
        return true;
    }
    // Sealed while it was made: its texts go before anything can read them.
    for (const qint64 id : sealedAside_) {
        if (const quint32 p = made->placeOf(id); p != kNull)
            sodium_memzero(made->arena.data() + made->order[p].at, Copy::held(made->order[p]));
    }
    sealedAside_.clear();
    copy_ = std::move(made);
    built_ = true;
    generation_ = nextGeneration();
    tokenRows_.clear();
    sampled_ = 0;
    touched_.insert(stale.begin(), stale.end());
    // What this connection wrote meanwhile is read again: only those rows.
    if (!touched_.empty() && !reread())
        built_ = false;
    return true;
}


} // namespace store
