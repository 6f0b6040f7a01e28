/*
 * Builds the in-memory copy in two passes over the rows and keeps its lookup from ID to place. The
 * first pass (readKeys) reads each row's ID, icon, folder, date and text sizes into slots in ID
 * order, a part at a time, each part resuming after lastId_. putInOrder then sorts the slots into
 * the results' order, gives each slot its span of the one text block, and numbers places by ID.
 * The second pass (readTexts) reads the rows again and lays their lowered texts into those spans;
 * a row that no longer fits its slot is listed as stale. step() runs the passes in turn with a row
 * budget per call.
 */
#include "search/search_cache_rows.h"

#include "engine/engine_internal.h"
#include "search/pinyin.h"

#include <sodium.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace store
{

namespace
{

using Slot = SearchCache::Slot;
using Copy = SearchCache::Copy;

// NULL, then numbers (integers and reals alike), then texts, then blobs.
int groupOf(quint8 kind)
{
    // Kind 0 (NULL) gives group 0, kinds 1 and 2 both give 1, text (3) gives 2 and blob (4) gives
    // 3, so integers and reals sort among each other by value.
    return kind == 0 ? 0 : kind <= 2 ? 1 : kind - 1;
}

// Two integers are compared as qint64, so no conversion can make unequal values equal; any pair
// with a real is compared by value as long double.
int compareNumbers(const Slot &a, const Slot &b)
{
    if (a.dateKind == 1 && b.dateKind == 1) {
        const auto x = qint64(a.date), y = qint64(b.date);
        return x < y ? -1 : x > y;
    }
    const auto value = [](const Slot &s) {
        return s.dateKind == 1 ? (long double)qint64(s.date) : (long double)std::bit_cast<double>(s.date);
    };
    const long double x = value(a), y = value(b);
    return x < y ? -1 : x > y;
}

// Text and blob dates compare bytewise and then by length, so "ab" sorts before "abc"; two NULL
// dates compare equal and the order falls to the ID.
int compareDates(const Copy &c, const Slot &a, const Slot &b)
{
    const int ga = groupOf(a.dateKind), gb = groupOf(b.dateKind);
    if (ga != gb)
        return ga < gb ? -1 : 1;
    if (ga == 1)
        return compareNumbers(a, b);
    if (ga >= 2) {
        const std::string_view x = c.dateBytes(a), y = c.dateBytes(b);
        const int r = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
        if (r)
            return r < 0 ? -1 : 1;
        return x.size() < y.size() ? -1 : x.size() > y.size();
    }
    return 0;
}

// Only ASCII A to Z count: a name whose capitals all lie outside that range is not held a second
// time as written.
bool hasCapitals(const unsigned char *p, size_t n)
{
    return std::any_of(p, p + n, [](unsigned char ch) { return ch >= 'A' && ch <= 'Z'; });
}

// The row's texts as the engine gives them; a folder's content is never searched (its lock lives
// there), and so not held.
void textsOf(sqlite3_stmt *st, const unsigned char **name, quint32 *nameBytes, const unsigned char **content,
             quint32 *contentBytes)
{
    *name = sqlite3_column_type(st, 4) == SQLITE_NULL ? nullptr : sqlite3_column_text(st, 4);
    *nameBytes = *name ? quint32(sqlite3_column_bytes(st, 4)) : kNull;
    // Column 6 decides whether the content is searched; when it is zero, the content counts as
    // NULL and its size as kNull.
    const bool searched = sqlite3_column_int(st, 6) != 0;
    *content = !searched || sqlite3_column_type(st, 5) == SQLITE_NULL ? nullptr : sqlite3_column_text(st, 5);
    *contentBytes = *content ? quint32(sqlite3_column_bytes(st, 5)) : kNull;
}

// False when the statement cannot be prepared or yields no row; *out is then left as it was.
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

// The full order: rows that are not cards (icon below 2) first, then by date, then by ID. Because
// IDs differ, no two slots compare equal.
bool before(const Copy &c, const Slot &a, const Slot &b)
{
    if (a.card() != b.card())
        return !a.card();
    if (const int r = compareDates(c, a, b))
        return r < 0;
    return a.id < b.id;
}

// In the dense form the place sits at id - placesFrom; with placesFrom 100, ID 105 reads entry 5.
// An ID below placesFrom or past the table gives kNull.
quint32 Copy::placeOf(qint64 id) const
{
    if (!dense) {
        const auto it = placeOfId.find(id);
        return it == placeOfId.end() ? kNull : it->second;
    }
    const quint64 at = quint64(id) - quint64(placesFrom);
    return id >= placesFrom && at < placeById.size() ? placeById[size_t(at)] : kNull;
}

// The table is used when the ID span is under 4 × rows + 4096. With 1000 rows, IDs 1 to 5000 (span
// 4999 < 8096) use the table, while IDs 1 to 10000 (span 9999) use the map. *from* lets only slots
// appended at the end be numbered.
void Copy::number(size_t from)
{
    const bool d = !order.empty() && idHigh >= idLow &&
                   quint64(idHigh) - quint64(idLow) < 4 * quint64(order.size()) + 4096;
    if (!d) {
        // IDs spread far apart: each row's place is found through the map.
        if (dense) {
            placeById = {};
            dense = false;
            from = 0;
        }
        if (from == 0) {
            placeOfId.clear();
            placeOfId.reserve(order.size());
        }
        for (size_t i = from; i < order.size(); ++i)
            placeOfId[order[i].id] = quint32(i);
        return;
    }
    if (!dense) {
        placeOfId = {};
        dense = true;
        placeById.clear();
    }
    // The table of places by ID; a higher ID only lengthens it.
    if (placeById.empty() || placesFrom != idLow) {
        placeById.clear();
        placesFrom = idLow;
        from = 0;
    }
    // The resize fills only new entries with kNull; those already set keep their places.
    placeById.resize(size_t(quint64(idHigh) - quint64(idLow) + 1), kNull);
    for (size_t i = from; i < order.size(); ++i)
        placeById[size_t(quint64(order[i].id) - quint64(placesFrom))] = quint32(i);
}

// Zeroes the text bytes through sodium_memzero, so the stores cannot be optimised away; the block
// keeps its size.
void Copy::wipe()
{
    if (!arena.empty())
        sodium_memzero(arena.data(), arena.size());
}

// Reads columns 0 to 3 into the slot and widens idLow and idHigh for number(). A text or blob date
// is appended to c.dates, and s.date holds its offset there. The name and content pointers stay
// valid only until the statement steps again.
void readSlot(sqlite3_stmt *st, Copy &c, Slot &s, const unsigned char **name, const unsigned char **content)
{
    s = Slot{};
    s.id = sqlite3_column_int64(st, 0);
    s.icon = sqlite3_column_int(st, 1);
    switch (sqlite3_column_type(st, 2)) {
    case SQLITE_INTEGER:
        s.folderKind = 1;
        s.folder = sqlite3_column_int64(st, 2);
        break;
    case SQLITE_FLOAT:
        s.folderKind = 2;
        // A real folder is kept as its bits; folderKind 2 tells it apart from an integer with the
        // same bits.
        s.folder = std::bit_cast<qint64>(sqlite3_column_double(st, 2));
        break;
    default:
        break;
    }
    switch (sqlite3_column_type(st, 3)) {
    case SQLITE_INTEGER:
        s.dateKind = 1;
        s.date = quint64(sqlite3_column_int64(st, 3));
        break;
    case SQLITE_FLOAT:
        s.dateKind = 2;
        s.date = std::bit_cast<quint64>(sqlite3_column_double(st, 3));
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        s.dateKind = sqlite3_column_type(st, 3) == SQLITE_TEXT ? 3 : 4;
        const auto *p = static_cast<const char *>(sqlite3_column_blob(st, 3));
        const auto n = size_t(sqlite3_column_bytes(st, 3));
        s.date = c.dates.size();
        s.dateBytes = quint32(n);
        if (n)
            c.dates.insert(c.dates.end(), p, p + n);
        break;
    }
    default:
        break;
    }
    textsOf(st, name, &s.nameBytes, content, &s.contentBytes);
    // This flag decides whether the name is held a third time, as written, after the content.
    s.capitals = *name && hasCapitals(*name, s.nameBytes);
    c.idLow = std::min(c.idLow, s.id);
    c.idHigh = std::max(c.idHigh, s.id);
}

// Writes from s.at into the span putInOrder set aside: the lowered name, then the lowered content,
// then the name as written when s.capitals is set. The pinyin starts of the name and of the
// content's name lines are ORed together.
void layTexts(Copy &c, Slot &s, const unsigned char *name, const unsigned char *content)
{
    auto *out = reinterpret_cast<unsigned char *>(c.arena.data() + s.at);
    const size_t nameBytes = name ? s.nameBytes : 0, contentBytes = content ? s.contentBytes : 0;
    const char *lowered = reinterpret_cast<const char *>(out);
    s.pinyinStarts = 0;
    s.namesAt = s.namesBytes = 0;
    if (name) {
        dao::lowerAsciiBytes(name, int(nameBytes), out);
        s.pinyinStarts = pinyinStarts(std::string_view(lowered, nameBytes));
    }
    if (content) {
        dao::lowerAsciiBytes(content, int(contentBytes), out + nameBytes);
        const std::string_view text(lowered + nameBytes, contentBytes);
        const auto [at, bytes] = nameLinesSpan(text);
        s.namesAt = quint32(at);
        s.namesBytes = quint32(bytes);
        s.pinyinStarts |= pinyinStarts(text.substr(at, bytes));
    }
    if (s.capitals)
        std::memcpy(out + nameBytes + contentBytes, name, nameBytes);
}

// The reservation is min(ID span, file bytes / 64), capped at 2^28 rows. For IDs 1 to 100000 in a
// 4 MiB file this gives 65536 rows, plus an eighth and 4096, so 77824 slots. If any query fails,
// nothing is reserved.
SearchCache::Builder::Builder(sqlite3 *db, const std::atomic<bool> *cancel)
    : db_(db), cancel_(cancel), copy_(std::make_unique<Copy>())
{
    // Room for the rows, from the span of IDs and the size of the file: growing by doubling would
    // copy the slots whole several times. Memory reserved and never touched costs nothing.
    qint64 span = 0, pages = 0, pageSize = 0;
    if (scalar(db_, "SELECT coalesce((SELECT max(ID) FROM 晴笺簿) - (SELECT min(ID) FROM 晴笺簿) + 1, 0)", &span) &&
        scalar(db_, "PRAGMA page_count", &pages) && scalar(db_, "PRAGMA page_size", &pageSize)) {
        const qint64 fileBytes = std::clamp<qint64>(pages * pageSize, 0, qint64(1) << 40);
        const auto rows = size_t(std::clamp<qint64>(std::min(span, fileBytes / 64), 0, qint64(1) << 28));
        copy_->order.reserve(rows + rows / 8 + 4096);
        // A stored date is 19 or 23 bytes of text.
        copy_->dates.reserve(rows * 24);
    }
}

// Pages by ID > lastId_, so each part resumes after the last row it read; rows ≤ 0 reads
// everything at once. A full part counts as not done, so when the rows end exactly on a part, one
// more call reads none and finishes.
bool SearchCache::Builder::readKeys(qsizetype rows, qsizetype *read, bool *done)
{
    const std::string sql = std::string(kCopyColumns) + " AND ID>?1 ORDER BY ID" + (rows > 0 ? " LIMIT ?2" : "");
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(st, 1, lastId_);
    if (rows > 0)
        sqlite3_bind_int64(st, 2, rows);
    Copy &c = *copy_;
    qsizetype n = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Breaking here leaves rc at SQLITE_ROW, so a cancelled read returns false.
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            break;
        Slot s;
        const unsigned char *name, *content;
        readSlot(st, c, s, &name, &content);
        lastId_ = s.id;
        c.order.push_back(s);
        ++n;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return false;
    *read = n;
    *done = rows <= 0 || n < rows;
    return true;
}

namespace
{

// The results' order by keys side by side, without a look at the dates for most comparisons:
// folder or card, the kind of date, and a number's value or a text's first 15 bytes; rows alike
// so far are compared whole.
struct SortKey {
    quint64 a, b;
    quint32 index;
};

// In word a, the top bit holds card(), bits 60 to 62 the group, and bits 4 to 59 a text's first 7
// bytes; word b holds a number's ordered bits or text bytes 7 to 14. For the text "abc", 'a' lands
// in bits 52 to 59 of a. NULL dates leave both words at zero.
SortKey keyOf(const Copy &c, const Slot &s, size_t index)
{
    const int group = groupOf(s.dateKind);
    SortKey k{(quint64(s.card()) << 63) | (quint64(group) << 60), 0, quint32(index)};
    if (group == 1) {
        // A double's bits put in the order of its value; 0 and -0 alike.
        double d = s.dateKind == 1 ? double(qint64(s.date)) : std::bit_cast<double>(s.date);
        // -0 equals 0, so this stores +0 and both get the same key.
        if (d == 0)
            d = 0;
        const auto bits = std::bit_cast<quint64>(d);
        // Negative values have all their bits flipped, so a more negative value gets a lower key;
        // positive values get the top bit set, which puts them above every negative value. So 1.0
        // becomes 0xBFF0… and -1.0 becomes 0x400F….
        k.b = bits >> 63 ? ~bits : bits | (quint64(1) << 63);
    } else if (group > 1) {
        // A shorter text sorts first: its missing bytes count as the lowest.
        const std::string_view t = c.dateBytes(s);
        quint64 first = 0;
        for (size_t i = 0; i < 7; ++i)
            first = (first << 8) | (i < t.size() ? quint8(t[i]) : 0);
        for (size_t i = 7; i < 15; ++i)
            k.b = (k.b << 8) | (i < t.size() ? quint8(t[i]) : 0);
        k.a |= first << 4;
    }
    return k;
}

} // namespace

void SearchCache::Builder::putInOrder()
{
    Copy &c = *copy_;
    const size_t n = c.order.size();
    {
        std::vector<SortKey> keys(n);
        for (size_t i = 0; i < n; ++i)
            keys[i] = keyOf(c, c.order[i], i);
        // Keys that tie in both words, such as long texts with a shared prefix or large integers
        // that round to the same double, fall back to before(), which compares them whole.
        std::sort(keys.begin(), keys.end(), [&c](const SortKey &x, const SortKey &y) {
            if (x.a != y.a)
                return x.a < y.a;
            if (x.b != y.b)
                return x.b < y.b;
            return before(c, c.order[x.index], c.order[y.index]);
        });
        // The slots moved to their places in the same vector, a cycle at a time.
        std::vector<bool> placed(n);
        // keys[j].index is the old place of the slot that belongs at j. For indices [2,0,1], the
        // cycle from slot 0 moves old 2 to 0, old 1 to 2, and the saved first slot to 1.
        for (size_t i = 0; i < n; ++i) {
            if (placed[i])
                continue;
            const Slot first = c.order[i];
            for (size_t j = i;;) {
                placed[j] = true;
                const size_t from = keys[j].index;
                if (from == i) {
                    c.order[j] = first;
                    break;
                }
                c.order[j] = c.order[from];
                j = from;
            }
        }
    }
    // Offsets follow the sorted order, so a scan walks the text block forward.
    size_t total = 0;
    for (Slot &s : c.order) {
        s.at = total;
        total += Copy::held(s);
    }
    // Room for the rows written later, so that the first of them does not copy the whole copy
    // to grow it; memory never touched costs nothing.
    c.arena.reserve(total + total / 8 + 4096);
    // The resize zero-fills the block; a row that later proves stale keeps zero bytes until it is
    // read again.
    c.arena.resize(total);
    c.number();
}

// A second pass in ID order, restarted from the lowest ID by step(). A row is stale when it is new
// since the first pass or when its name size, content size or capitals differ from its slot; it is
// then left unlaid.
bool SearchCache::Builder::readTexts(qsizetype rows, qsizetype *read, bool *done, std::vector<qint64> *stale)
{
    const std::string sql = std::string(kCopyColumns) + " AND ID>?1 ORDER BY ID" + (rows > 0 ? " LIMIT ?2" : "");
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(st, 1, lastId_);
    if (rows > 0)
        sqlite3_bind_int64(st, 2, rows);
    Copy &c = *copy_;
    qsizetype n = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            break;
        ++n;
        const qint64 id = sqlite3_column_int64(st, 0);
        lastId_ = id;
        const unsigned char *name, *content;
        quint32 nameBytes, contentBytes;
        textsOf(st, &name, &nameBytes, &content, &contentBytes);
        const quint32 p = c.placeOf(id);
        // Written since its first read: left without texts, and read again once made.
        if (p == kNull || c.order[p].nameBytes != nameBytes || c.order[p].contentBytes != contentBytes ||
            c.order[p].capitals != (name && hasCapitals(name, nameBytes))) {
            stale->push_back(id);
            continue;
        }
        layTexts(c, c.order[p], name, content);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return false;
    *read = n;
    *done = rows <= 0 || n < rows;
    return true;
}

// With a budget of 500 and 1200 rows: two calls read 500 keys each, and the third reads 200, sorts
// and lays 300 texts. The fourth lays 500 and the fifth lays 400, fewer than 500, which is Done. A
// budget of 0 or less does everything in one call.
SearchCache::Builder::Step SearchCache::Builder::step(qsizetype rows, std::vector<qint64> *stale)
{
    qsizetype left = rows;
    if (!keysRead_) {
        qsizetype n = 0;
        bool done = false;
        if (!readKeys(rows, &n, &done))
            return Step::Failed;
        if (!done)
            return Step::More;
        putInOrder();
        keysRead_ = true;
        lastId_ = std::numeric_limits<qint64>::min();
        if (rows > 0) {
            left = rows - n;
            if (left <= 0)
                return Step::More;
        }
    }
    qsizetype n = 0;
    bool done = false;
    if (!readTexts(left, &n, &done, stale))
        return Step::Failed;
    return done ? Step::Done : Step::More;
}

} // namespace store
