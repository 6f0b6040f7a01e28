#pragma once
// The entries a search looks at, held in memory in the results' order (folders first, each group
// oldest change first, ties by ID), their texts with A to Z lowered for the matcher. A search
// then costs one pass over memory, or a look at a few candidates, instead of a read of every
// row through SQL and a sort.
//
// It stays in step with the file: temporary triggers of its own connection note every row
// written, and those rows are read again before the next search; a commit by another
// connection or a change of the schema has it read everything again. It serves only outside a
// transaction, where no row can still be rolled back.

#include "store/search.h"

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dao
{
class LikePattern;
}

namespace store
{

class SearchCache
{
  public:
    // The cache of the connection, brought up to date; null when it cannot serve now (inside a
    // transaction, no rows table, or an error of the engine). Lives until the connection closes.
    static SearchCache *current(sqlite3 *db);
    // The connection's cache as it is, without reading anything; null when it has none.
    static const SearchCache *peek(sqlite3 *db);

    struct Query {
        const dao::LikePattern &like;
        bool namesOnly = false;
        std::optional<qint64> folder;
    };
    // The matching entries in order, stopping at *limit* (0: all of them). *cancelled*, when
    // given, is asked now and then, and an empty list returned once it says so.
    QList<SearchHit> scan(const Query &q, int limit, const std::function<bool()> &cancelled = {}) const;
    // The same among *ids* only (every matching entry must be among them).
    QList<SearchHit> confirm(const Query &q, const std::vector<qint64> &ids, int limit) const;

    qsizetype rows() const { return qsizetype(order_.size()); }
    // Bytes of text held (names and contents), for the benchmark's account of memory.
    qint64 textBytes() const;

    struct Row;
    ~SearchCache();

  private:
    explicit SearchCache(sqlite3 *db);
    bool refresh();
    bool rebuild();
    bool reread();
    bool makeTriggers();
    static void touch(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    static void destroy(void *cache);

    sqlite3 *db_;
    bool built_ = false;
    bool usable_ = true;
    bool everything_ = false; // too many rows noted: all are read again
    qint64 dataVersion_ = -1, schemaVersion_ = -1;
    std::unordered_set<qint64> touched_;
    std::vector<std::unique_ptr<Row>> order_;
    std::unordered_map<qint64, Row *> byId_;
};

} // namespace store
