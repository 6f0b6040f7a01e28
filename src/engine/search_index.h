#pragma once
// The search index the engine keeps beside table 晴笺簿: every write passes the engine, so the
// engine keeps the index in step (a save only notes its row) and seals nothing into it. Searching
// itself lives in search/.

#include "engine/engine.h"

namespace store
{

// The index exists in its expected form (a writing open makes it so).
bool searchIndexReady(dao::Database &db);
// Brings the index up to date with the rows written since (a save only notes its row), in a
// transaction of its own: false inside the caller's or when the file could not be written now,
// which costs searches nothing but a few candidates.
bool catchUpSearchIndex(dao::Database &db);
// Whether the index holds as many rows as the records it covers: a scan of them all, so the
// window asks it on a connection of its own (read only) once it is shown. True when the file
// cannot be read now: the next writing open checks again.
bool searchIndexCountsAgree(const QString &path, const QString &password);
// What a writing open does for the index, its count included: made anew when it does not hold.
void ensureSearchIndex(dao::Database &db);
// Drops and refills the index in one transaction; throws dao::EngineError.
void rebuildSearchIndex(dao::Database &db);
// Empty when the index covers exactly the rows it should; otherwise what is wrong. Only reads.
QString verifySearchIndex(dao::Database &db);

// Rows only added (never changed or removed) in the caller's transaction between construction and
// finish() are indexed once at the end instead of one by one: the index's triggers are held off
// meanwhile and restored by finish() in the same transaction, so a kill or a rollback leaves no
// half index. Does nothing outside a transaction or without the index.
class SearchIndexBulkAdd
{
  public:
    explicit SearchIndexBulkAdd(dao::Database &db);
    SearchIndexBulkAdd(const SearchIndexBulkAdd &) = delete;
    SearchIndexBulkAdd &operator=(const SearchIndexBulkAdd &) = delete;
    // Also on the way out of a failure, so that a transaction committed anyway keeps it whole.
    ~SearchIndexBulkAdd();
    // Throws dao::EngineError.
    void finish();

  private:
    dao::Database &db_;
    qint64 from_ = 0;
    bool paused_ = false;
};

} // namespace store
