#pragma once
// The entries a search looks at, held in memory in the results' order (folders first, each group
// oldest change first, ties by ID), their texts with A to Z lowered for the matcher. A search
// then costs one pass over memory, or a look at a few candidates, instead of a read of every
// row through SQL and a sort.
//
// It stays in step with the file: temporary triggers of its own connection note every row
// written, and those rows are read again before the next search; a commit by another
// connection or a change of the schema has it read everything again. It serves only outside a
// transaction, where no row can still be rolled back. A row being sealed has its texts wiped
// from memory at once, in the sealing's own statement.

#include "search/search.h"

#include <sqlite3.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // Makes the connection's cache a part at a time: reads up to *rows* more rows; true once it
    // is made (or cannot be: the first search then tries). Writes between parts are caught up.
    static bool prepare(sqlite3 *db, qsizetype rows);
    // The connection's cache as it is, without reading anything; null when it has none.
    static const SearchCache *peek(sqlite3 *db);

    struct Query {
        const dao::LikePattern &like;
        bool namesOnly = false;
        std::optional<qint64> folder;
    };
    // Appends to *hits* the matching entries in order from row *from* on, until *hits* holds
    // *limit* (0: no limit) or *budget* rows were looked at (0: no budget); *end*, when given,
    // tells the row to go on from, rows() once all were looked at.
    void scan(QList<SearchHit> &hits, const Query &q, int limit, qsizetype from = 0, qsizetype budget = 0,
              qsizetype *end = nullptr) const;
    // The entries matching *keys* as pinyin (search/pinyin.h) by name or, unless q.namesOnly, by a
    // card's name line, that q.like does not match (the literal result lists those), as scan()
    // gives them; *matched* gets each hit's characters that matched.
    void scanPinyin(QList<SearchHit> &hits, QStringList *matched, std::u32string_view keys, const Query &q,
                    int limit, qsizetype from = 0, qsizetype budget = 0, qsizetype *end = nullptr) const;
    // The matching entries among *ids* only (every matching entry must be among them), in order.
    QList<SearchHit> confirm(const Query &q, const std::vector<qint64> &ids, int limit) const;

    // The share of rows (0 to 1) whose texts make the index token *token*, estimated from a
    // sample of the rows taken once the copy is made; -1 before then.
    double tokenShare(const std::u32string &token);

    qsizetype rows() const { return qsizetype(order_.size()); }
    // Changes whenever a row is added, changed or dropped, never to one another copy had: a scan
    // in parts starts again then.
    quint64 generation() const { return generation_; }
    // Bytes of text held (names and contents, lowered), for the benchmark's account of memory.
    qint64 textBytes() const { return qint64(arena_.size()); }
    // Every text held as it lies in memory (the lowered texts, then the names the hits carry, in
    // UTF-16), for a look at what stays there.
    QByteArray heldText() const;

    struct Row;
    struct SortKey;
    ~SearchCache();

  private:
    explicit SearchCache(sqlite3 *db);
    static SearchCache *of(sqlite3 *db);
    bool refresh();
    bool rebuild();
    void startRead();
    bool readPart(qsizetype rows, bool *done);
    // After the read: the rows put in order in one step, their texts laid out in that order a
    // part at a time (true once all are), so that no part holds the caller long.
    bool sortPart(qsizetype rows);
    bool layPart(qsizetype rows);
    void finishRead();
    bool reread();
    bool makeTriggers();
    static void touch(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    static void sealed(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    static void destroy(void *cache);
    // Wipes the row's texts (the row is read again before the next search).
    void forgetText(qint64 id);
    // Wipes and drops everything held; the copy is made again.
    void forgetAll();

    sqlite3 *db_;
    bool built_ = false;
    bool usable_ = true;
    bool everything_ = false; // too many rows noted: all are read again
    qint64 dataVersion_ = -1, schemaVersion_ = -1;
    std::unordered_set<qint64> touched_;
    // The hot part of a row, in order: where its texts are and its folder.
  public:
    struct Slot {
        quint64 at = 0;           // the lowered name in arena_, the lowered content after it
        quint32 nameBytes = 0;    // kNull when the name is NULL
        quint32 contentBytes = 0; // kNull when the content is NULL or not searched
        qint64 folder = 0;        // kOtherFolder when not an integer: the row tells
        Row *row = nullptr;
        qint64 id = 0; // the row's, at hand for numbering
        // The content's name lines (search/pinyin.h), in bytes from its start: all a pinyin
        // search reads of it.
        quint32 namesAt = 0, namesBytes = 0;
        quint32 pinyinStarts = 0; // of the name and the name lines (search/pinyin.h)
    };

  private:
    void append(std::unique_ptr<Row> r, const unsigned char *name, int nameBytes, const unsigned char *content,
                int contentBytes);
    enum class Match { No, ByName, ByContent };
    Match matches(const Slot &s, const Query &q) const;
    std::vector<Slot>::iterator slotOf(const Row &row);
    // Numbers the rows from *from* on (all when the IDs' table must be made anew).
    void number(size_t from = 0);
    Slot pending_; // the slot of the row append() took last
    struct Reading {
        std::vector<Slot> inIdOrder; // in the results' order once sorted
        qint64 lastId = std::numeric_limits<qint64>::min();
        bool read = false, sorted = false;
        // Putting them in order: keys made for the first keyed rows, sorted in runs of run keys
        // (the first runsSorted keys), runs merged into merged up to mergeAt.
        std::vector<SortKey> keys, merged;
        size_t keyed = 0, run = 0, runsSorted = 0, mergeAt = 0;
        size_t aAt = 0, bAt = 0; // how far the pair at mergeAt is merged
        bool inPair = false;
        std::vector<Slot> gathered; // the rows in order, the first of them so far
        bool byRows = false; // a date no key holds: sorted by the rows themselves
        std::vector<char> laid; // the texts in the results' order, the first laidRows rows'
        size_t laidRows = 0;
    };
    std::unique_ptr<Reading> reading_; // a copy being made in parts

    void sampleTokens();
    // The place in order_ of each ID from idLow_ on (kNull where none), made with the numbering;
    // empty when the IDs are spread too thin for it. A candidate is then found in one step.
    std::vector<quint32> placeById_;
    qint64 placesFrom_ = 0; // the ID placeById_[0] stands for
    qint64 idLow_ = std::numeric_limits<qint64>::max(), idHigh_ = std::numeric_limits<qint64>::min();
    std::unordered_map<quint64, quint32> tokenRows_; // rows of the sample making each token
    quint32 sampled_ = 0;

    std::vector<char> arena_;
    qint64 garbage_ = 0; // bytes of arena_ no row uses any more
    quint64 generation_ = 0;
    std::vector<Slot> order_;
    std::vector<std::unique_ptr<Row>> owned_;
    std::unordered_map<qint64, std::pair<Row *, size_t>> byId_; // row and its index in owned_
};

} // namespace store
