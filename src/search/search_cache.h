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
//
// Every text lies in one block of bytes, each row's one after the other: its name and content
// lowered, then its name as written when that has capitals. A hit's name is made from there.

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
    // transaction, no rows table, an error of the engine, or while it is made aside). Lives until
    // the connection closes.
    static SearchCache *current(sqlite3 *db);
    // Makes the connection's cache a part at a time: reads up to *rows* more rows; true once it
    // is made (or cannot be: the first search then tries). Writes between parts are caught up.
    static bool prepare(sqlite3 *db, qsizetype rows);
    // Makes it on a thread of its own through a connection of its own, and takes it in once made,
    // with the rows this connection wrote meanwhile read again: each call costs the caller next
    // to nothing. True once made (or when it cannot be: the first search then makes it).
    static bool prepareAside(sqlite3 *db);
    // For tests: the rows each part of a copy made aside reads (0: as usual), and a call on its
    // thread after each part, with the part's number from 1.
    static void setAsideParts(qsizetype rows, std::function<void(int)> afterPart);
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

    qsizetype rows() const;
    // Changes whenever a row is added, changed or dropped, never to one another copy had: a scan
    // in parts starts again then.
    quint64 generation() const { return generation_; }
    // Bytes of text held (names and contents, lowered, and names with capitals as written), for
    // the benchmark's account of memory.
    qint64 textBytes() const;
    // How often this connection read every row for it: a copy made aside and taken in, with the
    // rows written meanwhile read again, counts none.
    int fullReads() const { return fullReads_; }
    // Every text held as it lies in memory, for a look at what stays there.
    QByteArray heldText() const;

    // The hot part of a row, in order: where its texts are, its folder and what orders it.
    struct Slot {
        quint64 at = 0; // the lowered name, the lowered content after it, then the name as written
        qint64 id = 0;
        qint64 folder = 0; // an integer's value, a real's bits
        quint64 date = 0;  // a number's bits, or where a text's bytes lie among the dates
        quint32 nameBytes = 0;    // kNull when the name is NULL
        quint32 contentBytes = 0; // kNull when the content is NULL or not searched
        // The content's name lines (search/pinyin.h), in bytes from its start: all a pinyin
        // search reads of it.
        quint32 namesAt = 0, namesBytes = 0;
        quint32 pinyinStarts = 0; // of the name and the name lines (search/pinyin.h)
        quint32 dateBytes = 0;
        qint32 icon = 0;          // as the hit carries it
        quint8 folderKind = 0;    // 0 NULL or not a number, 1 integer, 2 real
        quint8 dateKind = 0;      // 0 NULL, 1 integer, 2 real, 3 text, 4 blob
        bool capitals = false;    // the name as written follows the content
        bool card() const { return icon >= 2; }
    };
    struct Copy;
    class Builder;
    struct Aside;
    ~SearchCache();

  private:
    explicit SearchCache(sqlite3 *db);
    static SearchCache *of(sqlite3 *db);
    bool refresh();
    bool rebuild();
    void startRead();
    bool reread();
    bool makeTriggers();
    // *dropped*, when given, is wiped and freed on the new thread.
    bool startAside(std::unique_ptr<Copy> *dropped = nullptr);
    bool takeAside();
    void stopAside();
    static void touch(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    static void sealed(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    static void destroy(void *cache);
    // Wipes the row's texts (the row is read again before the next search).
    void forgetText(qint64 id);
    // Wipes and drops everything held; the copy is made again.
    void forgetAll();
    enum class Match { No, ByName, ByContent };
    Match matches(const Slot &s, const Query &q) const;
    SearchHit hitOf(const Slot &s, bool byName) const;
    void sampleTokens();

    sqlite3 *db_;
    bool built_ = false;
    bool usable_ = true;
    bool everything_ = false; // too many rows noted: all are read again
    qint64 dataVersion_ = -1, schemaVersion_ = -1;
    std::unordered_set<qint64> touched_;
    std::unique_ptr<Copy> copy_;
    std::unique_ptr<Builder> reading_; // a copy being made in parts on this connection
    std::unique_ptr<Aside> aside_;     // one being made on a thread of its own
    std::unordered_set<qint64> sealedAside_; // rows sealed meanwhile: wiped from it when taken in
    int asideTries_ = 0;
    int fullReads_ = 0;

    std::unordered_map<quint64, quint32> tokenRows_; // rows of the sample making each token
    quint32 sampled_ = 0;
    quint64 generation_ = 0;
};

} // namespace store
