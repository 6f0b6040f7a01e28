#pragma once
// The rows the search's copy holds, and the results' order among them: shared by the copy and
// the code that puts a read in that order.

#include "search/search_cache.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace store
{

// A change date as SQLite orders it: NULL, then numbers, then texts, then blobs.
struct DateKey {
    qint8 kind = 0; // 0 NULL, 1 number, 2 text, 3 blob
    bool isInt = false;
    union {
        qint64 i = 0;
        double d;
    };
    // A text or blob: short ones (a stored date is 19 bytes) held in place.
    quint8 shortSize = 0;
    char shortBytes[23] = {};
    std::unique_ptr<std::string> longBytes;

    void setBytes(const char *p, size_t n)
    {
        if (n <= sizeof shortBytes) {
            if (n)
                std::memcpy(shortBytes, p, n);
            shortSize = quint8(n);
        } else {
            longBytes = std::make_unique<std::string>(p, n);
        }
    }
    std::string_view bytes() const
    {
        return longBytes ? std::string_view(*longBytes) : std::string_view(shortBytes, shortSize);
    }
};

struct SearchCache::Row {
    qint64 id = 0;
    int icon = 0;       // as the hit carries it
    int folderKind = 0; // 0 NULL or not a number, 1 integer, 2 real
    double folderReal = 0;
    DateKey date;
    QString name;
    quint32 pos = 0; // its place in the results' order

    bool card() const { return icon >= 2; }
};

// The results' order by keys held side by side, without a look at each row for every
// comparison: a number date as a double (when it holds it exactly), a text date by its first
// 24 bytes (a stored date is 19 or 23); the rows themselves only decide between longer texts
// alike so far.
struct SearchCache::SortKey {
    quint8 group; // folders before cards, then NULL dates, numbers, texts, blobs
    double date;
    quint64 hi, mid, lo;
    bool longer; // a text or blob past 24 bytes
    qint64 id;
    quint32 index;
};

// The results' order: folders first, then by change date (as SQLite orders it), then by ID.
bool before(const SearchCache::Row &a, const SearchCache::Row &b);

} // namespace store
