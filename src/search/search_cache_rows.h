#pragma once
// What the search's copy holds, the results' order among its rows, and the making of it: shared
// by the copy and the code that reads the rows and puts them in that order.

#include "search/search_cache.h"

#include <atomic>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace store
{

constexpr quint32 kNull = 0xFFFFFFFFu;

struct SearchCache::Copy {
    std::vector<Slot> order;
    std::vector<char> arena;
    std::vector<char> dates; // change dates held as text or blob
    // The place in order of each ID from placesFrom on (kNull where none), made with the
    // numbering; or, when the IDs are spread too thin for it, the map.
    std::vector<quint32> placeById;
    qint64 placesFrom = 0;
    std::unordered_map<qint64, quint32> placeOfId;
    bool dense = true;
    qint64 idLow = std::numeric_limits<qint64>::max(), idHigh = std::numeric_limits<qint64>::min();
    qint64 garbage = 0; // bytes of arena no row uses any more

    static size_t held(const Slot &s)
    {
        const size_t name = s.nameBytes == kNull ? 0 : s.nameBytes;
        return name + (s.contentBytes == kNull ? 0 : s.contentBytes) + (s.capitals ? name : 0);
    }
    std::string_view dateBytes(const Slot &s) const { return {dates.data() + s.date, s.dateBytes}; }
    quint32 placeOf(qint64 id) const;
    // Numbers the rows from *from* on (all when the IDs' table must be made anew).
    void number(size_t from = 0);
    // Wipes every text held.
    void wipe();
};

// The results' order: folders first, then by change date (as SQLite orders it), then by ID.
bool before(const SearchCache::Copy &c, const SearchCache::Slot &a, const SearchCache::Slot &b);

// The rows read into a copy: first what orders each row and how long its texts are, in ID order;
// then the rows put in order, each text's place known; then the texts, read again in ID order,
// written straight to their places. No text is ever held twice, and no read holds the file
// long: each part is one statement of its own, so that writers get in between.
class SearchCache::Builder
{
  public:
    Builder(sqlite3 *db, const std::atomic<bool> *cancel = nullptr);
    enum class Step { More, Done, Failed };
    // Reads up to *rows* more rows (0: all that are left); rows whose texts changed between the
    // two reads go to *stale*, left without texts, to be read again.
    Step step(qsizetype rows, std::vector<qint64> *stale);
    std::unique_ptr<Copy> take() { return std::move(copy_); }
    Copy *copy() { return copy_.get(); }

  private:
    bool readKeys(qsizetype rows, qsizetype *read, bool *done);
    bool readTexts(qsizetype rows, qsizetype *read, bool *done, std::vector<qint64> *stale);
    void putInOrder();
    sqlite3 *db_;
    const std::atomic<bool> *cancel_;
    std::unique_ptr<Copy> copy_;
    qint64 lastId_ = std::numeric_limits<qint64>::min();
    bool keysRead_ = false;
};

// Reads one row of the copy's columns into *s* (what orders it, its texts' sizes); its texts as
// the engine gives them in *name* and *content*.
void readSlot(sqlite3_stmt *st, SearchCache::Copy &c, SearchCache::Slot &s, const unsigned char **name,
              const unsigned char **content);
// Writes the row's texts at s.at, and what a pinyin search reads of them.
void layTexts(SearchCache::Copy &c, SearchCache::Slot &s, const unsigned char *name, const unsigned char *content);

// Unique among every connection's copies, so that a part of a search never goes on in another's.
quint64 nextGeneration();
// The read's passing buffers given back to the system.
void trimHeap();

// Sealed rows (a name starting with U+0001) are searched apart, under the locks opened.
inline constexpr char kCopyColumns[] =
    "SELECT ID, 图标, 目录ID, 修改日期, 名称, 内容, 图标>=2 FROM 晴笺簿 WHERE 删除=False AND unicode(名称) IS NOT 1";

} // namespace store
