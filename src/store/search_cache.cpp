/*
 * Keeps every entry not deleted of a connection in memory, sorted as search results appear, with a
 * map from ID to row for direct lookups. current finds or makes a connection's cache and registers
 * an SQL function that temporary triggers call with each inserted, deleted or updated ID. refresh
 * then either reads everything again (after another connection's commit, a schema change or too
 * many noted IDs) or rereads only the noted IDs. scan walks the ordered rows once and confirm
 * filters a candidate list, both through the same row matcher. A process-wide map under one mutex
 * ties each connection to its cache until the connection's close destroys it.
 */
#include "store/search_cache.h"

#include "store/engine_internal.h"

#include <QMutex>

#include <algorithm>
#include <cstring>

namespace store
{

// A change date as SQLite orders it: NULL, then numbers, then texts, then blobs.
struct DateKey {
    int kind = 0; // 0 NULL, 1 number, 2 text, 3 blob
    // For a number, isInt picks i over d; the other one stays 0.
    bool isInt = false;
    qint64 i = 0;
    double d = 0;
    // Held only for text and blob dates, so number and NULL dates allocate nothing; compareDates
    // reads it only when kind is 2 or 3.
    std::unique_ptr<std::string> bytes;
};

struct SearchCache::Row {
    qint64 id = 0;
    int icon = 0;               // as the hit carries it
    bool contentSearched = false; // 图标>=2 as SQL compares it
    bool hasName = false, hasContent = false;
    int folderKind = 0; // 0 NULL or not a number, 1 integer, 2 real
    qint64 folder = 0;
    double folderReal = 0;
    DateKey date;
    QString name;
    std::string text; // the lowered name, then the lowered content
    // Where the name ends in text, so one string serves both matches: the first nameBytes bytes
    // are the name, the rest the content.
    quint32 nameBytes = 0;

    bool card() const { return icon >= 2; }
};

namespace
{

int compareNumbers(const DateKey &a, const DateKey &b)
{
    if (a.isInt && b.isInt)
        return a.i < b.i ? -1 : a.i > b.i;
    // A mixed pair is widened to long double before comparing; e.g. integer 3 against real 2.5
    // gives 1.
    const long double x = a.isInt ? (long double)a.i : a.d, y = b.isInt ? (long double)b.i : b.d;
    return x < y ? -1 : x > y;
}

int compareDates(const DateKey &a, const DateKey &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1)
        return compareNumbers(a, b);
    if (a.kind >= 2) {
        const std::string &x = *a.bytes, &y = *b.bytes;
        // Texts and blobs compare byte by byte over the shared length, then the shorter first:
        // "ab" before "abc", and "b" after "abc".
        const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
        if (c)
            return c < 0 ? -1 : 1;
        return x.size() < y.size() ? -1 : x.size() > y.size();
    }
    return 0;
}

// The results' order: folders first, then by change date, then by ID.
bool before(const SearchCache::Row &a, const SearchCache::Row &b)
{
    // Folders sort before cards whatever their dates.
    if (a.card() != b.card())
        return !a.card();
    if (const int c = compareDates(a.date, b.date))
        return c < 0;
    return a.id < b.id;
}

bool rowBefore(const std::unique_ptr<SearchCache::Row> &a, const std::unique_ptr<SearchCache::Row> &b)
{
    return before(*a, *b);
}

// readRow reads these columns by index (0 ID, 1 图标, 2 目录ID, 3 修改日期, 4 名称, 5 内容, 6 the content
// test), and reread appends an ID filter to this text, so the order must stay.
const char kColumns[] = "SELECT ID, 图标, 目录ID, 修改日期, 名称, 内容, 图标>=2 FROM 晴笺簿 WHERE 删除=False";

std::unique_ptr<SearchCache::Row> readRow(sqlite3_stmt *st)
{
    auto r = std::make_unique<SearchCache::Row>();
    r->id = sqlite3_column_int64(st, 0);
    r->icon = sqlite3_column_int(st, 1);
    switch (sqlite3_column_type(st, 2)) {
    case SQLITE_INTEGER:
        r->folderKind = 1;
        r->folder = sqlite3_column_int64(st, 2);
        break;
    case SQLITE_FLOAT:
        r->folderKind = 2;
        r->folderReal = sqlite3_column_double(st, 2);
        break;
    default:
        break;
    }
    switch (sqlite3_column_type(st, 3)) {
    case SQLITE_INTEGER:
        r->date.kind = 1;
        r->date.isInt = true;
        r->date.i = sqlite3_column_int64(st, 3);
        break;
    case SQLITE_FLOAT:
        r->date.kind = 1;
        r->date.d = sqlite3_column_double(st, 3);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        r->date.kind = sqlite3_column_type(st, 3) == SQLITE_TEXT ? 2 : 3;
        const auto *p = static_cast<const char *>(sqlite3_column_blob(st, 3));
        // sqlite3_column_blob gives null for an empty value, so an empty text or blob becomes an
        // empty string.
        r->date.bytes = std::make_unique<std::string>(p ? p : "", size_t(sqlite3_column_bytes(st, 3)));
        break;
    }
    default:
        break;
    }
    r->contentSearched = sqlite3_column_int(st, 6) != 0;
    r->hasName = sqlite3_column_type(st, 4) != SQLITE_NULL;
    // A folder's content is never searched (its lock lives there): not held either.
    r->hasContent = r->contentSearched && sqlite3_column_type(st, 5) != SQLITE_NULL;
    const auto *name = sqlite3_column_text(st, 4);
    const int nameBytes = sqlite3_column_bytes(st, 4);
    r->name = QString::fromUtf8(reinterpret_cast<const char *>(name), nameBytes);
    std::string lowered;
    // Only A to Z are lowered; the name goes straight into text and its byte count is noted before
    // the content is lowered separately and appended.
    dao::lowerAsciiBytes(name, nameBytes, r->text);
    r->nameBytes = quint32(r->text.size());
    if (r->hasContent) {
        const auto *content = sqlite3_column_text(st, 5);
        dao::lowerAsciiBytes(content, sqlite3_column_bytes(st, 5), lowered);
        r->text += lowered;
    }
    // Drops spare capacity left by the append, since each row is kept for the cache's life.
    r->text.shrink_to_fit();
    return r;
}

bool matchesRow(const SearchCache::Row &r, const SearchCache::Query &q)
{
    if (q.folder) {
        // An integer 目录ID must equal the folder exactly, a real one must equal it as a double (5.0
        // matches folder 5), and NULL or text never matches.
        if (r.folderKind == 1 ? r.folder != *q.folder : r.folderKind != 2 || r.folderReal != double(*q.folder))
            return false;
    }
    // A NULL name never matches, as LIKE on NULL gives no match; the name is tried first, so a
    // name hit skips the content.
    if (r.hasName && q.like.matchesLowered(r.text.data(), r.nameBytes))
        return true;
    return !q.namesOnly && r.hasContent &&
           q.like.matchesLowered(r.text.data() + r.nameBytes, r.text.size() - r.nameBytes);
}

SearchHit hitOf(const SearchCache::Row &r)
{
    return SearchHit{int(r.id), r.icon, r.name};
}

// Past this many rows noted between two searches, reading them all again is as quick.
constexpr size_t kMostTouched = 2000;

// Guards only the map from connection to cache; a cache's own fields are read and written without
// it.
QMutex g_lock;
std::unordered_map<sqlite3 *, SearchCache *> &caches()
{
    static std::unordered_map<sqlite3 *, SearchCache *> m;
    return m;
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool scalar(sqlite3 *db, const char *sql, qint64 *out)
{
    sqlite3_stmt *st = nullptr;
    // False when the statement fails to prepare or gives no row; out is then left as it was.
    bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
    if (ok)
        *out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return ok;
}

} // namespace

SearchCache::SearchCache(sqlite3 *db) : db_(db) {}
SearchCache::~SearchCache() = default;

void SearchCache::destroy(void *cache)
{
    auto *c = static_cast<SearchCache *>(cache);
    {
        QMutexLocker lock(&g_lock);
        auto it = caches().find(c->db_);
        // Erased only while the entry still points at this cache, so a newer cache registered for
        // the same handle stays.
        if (it != caches().end() && it->second == c)
            caches().erase(it);
    }
    delete c;
}

void SearchCache::touch(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *c = static_cast<SearchCache *>(sqlite3_user_data(ctx));
    // Once everything_ is set nothing more is noted until rebuild clears it.
    if (c->everything_)
        return;
    for (int i = 0; i < argc; ++i)
        c->touched_.insert(sqlite3_value_int64(argv[i]));
    // Past kMostTouched IDs the set is dropped and everything_ set, so refresh reads all rows
    // again instead of rereading many one by one.
    if (c->touched_.size() > kMostTouched) {
        c->everything_ = true;
        c->touched_.clear();
    }
}

const SearchCache *SearchCache::peek(sqlite3 *db)
{
    QMutexLocker lock(&g_lock);
    auto it = caches().find(db);
    return it == caches().end() ? nullptr : it->second;
}

SearchCache *SearchCache::current(sqlite3 *db)
{
    if (!db || !sqlite3_get_autocommit(db))
        return nullptr;
    SearchCache *c = nullptr;
    {
        QMutexLocker lock(&g_lock);
        auto it = caches().find(db);
        if (it != caches().end())
            c = it->second;
    }
    // The cache is handed to SQLite with the function, whose destroy callback frees it at the
    // connection's close.
    if (!c) {
        c = new SearchCache(db);
        // The function lives as long as the connection, and takes the cache with it at the close.
        if (sqlite3_create_function_v2(db, "qjb_search_touch", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, c, touch, nullptr,
                                       nullptr, destroy) != SQLITE_OK)
            return nullptr; // destroy has been called
        QMutexLocker lock(&g_lock);
        caches()[db] = c;
    }
    if (!c->usable_)
        return nullptr;
    // A failed refresh leaves the cache registered for a later call, but this call returns null.
    return c->refresh() ? c : nullptr;
}

bool SearchCache::makeTriggers()
{
    // The update trigger passes the old and the new ID, so a row whose ID changed is dropped under
    // the old one and read under the new.
    return exec(db_, "CREATE TEMP TRIGGER IF NOT EXISTS qjb_search_touch_ai AFTER INSERT ON main.晴笺簿 BEGIN "
                     "SELECT qjb_search_touch(new.ID); END") &&
           exec(db_, "CREATE TEMP TRIGGER IF NOT EXISTS qjb_search_touch_ad AFTER DELETE ON main.晴笺簿 BEGIN "
                     "SELECT qjb_search_touch(old.ID); END") &&
           exec(db_, "CREATE TEMP TRIGGER IF NOT EXISTS qjb_search_touch_au AFTER UPDATE ON main.晴笺簿 BEGIN "
                     "SELECT qjb_search_touch(old.ID, new.ID); END");
}

bool SearchCache::refresh()
{
    qint64 data = 0, schema = 0;
    // data_version changes when another connection commits to the file, schema_version when the
    // schema is altered.
    if (!scalar(db_, "PRAGMA data_version", &data) || !scalar(db_, "PRAGMA schema_version", &schema))
        return false;
    // Another connection's commit or a changed table is seen by no trigger of ours.
    if (!built_ || everything_ || data != dataVersion_ || schema != schemaVersion_) {
        built_ = false;
        // Triggers come before the full read, so a write after the read is noted; IF NOT EXISTS
        // keeps them from piling up on each rebuild.
        if (!makeTriggers()) {
            // A connection that cannot hold them (no rows table) is searched by SQL.
            return false;
        }
        if (!rebuild())
            return false;
        // The triggers' own creation is no change of the file's schema.
        if (!scalar(db_, "PRAGMA schema_version", &schema))
            return false;
        dataVersion_ = data;
        schemaVersion_ = schema;
        built_ = true;
        return true;
    }
    // With nothing noted the cache is already current; otherwise only the noted IDs are read
    // again.
    return touched_.empty() || reread();
}

bool SearchCache::rebuild()
{
    touched_.clear();
    everything_ = false;
    order_.clear();
    byId_.clear();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, kColumns, -1, &st, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        order_.push_back(readRow(st));
    sqlite3_finalize(st);
    // A step error leaves the cache empty and unbuilt, and refresh reports the failure.
    if (rc != SQLITE_DONE) {
        order_.clear();
        return false;
    }
    // Sorted once here; reread keeps this order by binary search, which relies on before being a
    // strict total order ending in the ID.
    std::sort(order_.begin(), order_.end(), rowBefore);
    byId_.reserve(order_.size());
    for (const auto &r : order_)
        byId_[r->id] = r.get();
    return true;
}

bool SearchCache::reread()
{
    sqlite3_stmt *st = nullptr;
    const std::string sql = std::string(kColumns) + " AND ID=?1";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    for (const qint64 id : touched_) {
        if (auto it = byId_.find(id); it != byId_.end()) {
            // The old row is located by its own key: its place is the lower bound of itself in
            // order_.
            auto pos = std::lower_bound(order_.begin(), order_.end(), *it->second,
                                        [](const std::unique_ptr<Row> &r, const Row &key) { return before(*r, key); });
            Q_ASSERT(pos != order_.end() && pos->get() == it->second);
            byId_.erase(it);
            order_.erase(pos);
        }
        // If the row still exists and is not deleted, it is read back and inserted at its sorted
        // place; a row now deleted or gone is left out.
        sqlite3_bind_int64(st, 1, id);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            std::unique_ptr<Row> r = readRow(st);
            byId_[id] = r.get();
            order_.insert(std::upper_bound(order_.begin(), order_.end(), r, rowBefore), std::move(r));
        } else if (rc != SQLITE_DONE) {
            // The remaining noted IDs are skipped and built_ cleared, so the next refresh reads
            // everything again.
            ok = false;
        }
        sqlite3_reset(st);
        if (!ok)
            break;
    }
    sqlite3_finalize(st);
    touched_.clear();
    if (!ok)
        built_ = false;
    return ok;
}

QList<SearchHit> SearchCache::scan(const Query &q, int limit, const std::function<bool()> &cancelled) const
{
    QList<SearchHit> hits;
    size_t n = 0;
    for (const auto &r : order_) {
        // cancelled is asked once every 4096 rows, when the counter's low 12 bits are all zero, to
        // keep the check cheap.
        if (cancelled && (++n & 4095) == 0 && cancelled())
            return {};
        if (!matchesRow(*r, q))
            continue;
        hits.append(hitOf(*r));
        // A limit of 0 or below means no limit.
        if (limit > 0 && hits.size() >= limit)
            break;
    }
    return hits;
}

QList<SearchHit> SearchCache::confirm(const Query &q, const std::vector<qint64> &ids, int limit) const
{
    std::vector<const Row *> found;
    for (const qint64 id : ids) {
        auto it = byId_.find(id);
        if (it != byId_.end() && matchesRow(*it->second, q))
            found.push_back(it->second);
    }
    // Candidates may come in any order, so they are sorted before cutting to limit, which keeps
    // the same first hits a full scan gives.
    std::sort(found.begin(), found.end(), [](const Row *a, const Row *b) { return before(*a, *b); });
    if (limit > 0 && found.size() > size_t(limit))
        found.resize(size_t(limit));
    QList<SearchHit> hits;
    hits.reserve(qsizetype(found.size()));
    for (const Row *r : found)
        hits.append(hitOf(*r));
    return hits;
}

qint64 SearchCache::textBytes() const
{
    qint64 n = 0;
    // Counts only each row's lowered name and content bytes, not the Row structs or the map.
    for (const auto &r : order_)
        n += qint64(r->text.size());
    return n;
}

} // namespace store
