#include "search/search_cache.h"

#include "engine/engine_internal.h"
#include "search/pinyin.h"
#include "search/search_cache_rows.h"

#include <QMutex>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace store
{

namespace
{

// Sealed rows (a name starting with U+0001) are searched apart, under the locks opened.
const char kColumns[] =
    "SELECT ID, 图标, 目录ID, 修改日期, 名称, 内容, 图标>=2 FROM 晴笺簿 WHERE 删除=False AND unicode(名称) IS NOT 1";

constexpr quint32 kNull = 0xFFFFFFFFu;
constexpr qint64 kOtherFolder = std::numeric_limits<qint64>::min();

std::unique_ptr<SearchCache::Row> readRow(sqlite3_stmt *st, qint64 *folder)
{
    auto r = std::make_unique<SearchCache::Row>();
    r->id = sqlite3_column_int64(st, 0);
    r->icon = sqlite3_column_int(st, 1);
    *folder = kOtherFolder;
    switch (sqlite3_column_type(st, 2)) {
    case SQLITE_INTEGER:
        r->folderKind = 1;
        *folder = sqlite3_column_int64(st, 2);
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
        r->date.setBytes(p ? p : "", size_t(sqlite3_column_bytes(st, 3)));
        break;
    }
    default:
        break;
    }
    const auto *name = sqlite3_column_text(st, 4);
    r->name = QString::fromUtf8(reinterpret_cast<const char *>(name), sqlite3_column_bytes(st, 4));
    return r;
}

SearchHit hitOf(const SearchCache::Slot &s, bool byName)
{
    const SearchCache::Row &r = *s.row;
    const int folder = r.folderKind == 1 ? int(s.folder) : r.folderKind == 2 ? int(r.folderReal) : 0;
    return SearchHit{int(r.id), r.icon, r.name, folder, byName};
}

// Past this many rows noted between two searches, reading them all again is as quick.
constexpr size_t kMostTouched = 2000;

QMutex g_lock;

// Unique among every connection's copies, so that a part of a search never goes on in another's.
quint64 nextGeneration()
{
    static std::atomic<quint64> last{0};
    return ++last;
}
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
    bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
    if (ok)
        *out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return ok;
}

void wipe(void *p, size_t n)
{
    if (p && n)
        sodium_memzero(p, n);
}

void wipe(QString &s)
{
    if (!s.isEmpty())
        wipe(s.data(), size_t(s.size()) * sizeof(QChar));
    s.clear();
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
        if (it != caches().end() && it->second == c)
            caches().erase(it);
    }
    delete c;
}

void SearchCache::touch(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *c = static_cast<SearchCache *>(sqlite3_user_data(ctx));
    if (c->everything_)
        return;
    for (int i = 0; i < argc; ++i)
        c->touched_.insert(sqlite3_value_int64(argv[i]));
    if (c->touched_.size() > kMostTouched) {
        c->everything_ = true;
        c->touched_.clear();
    }
}

void SearchCache::sealed(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *c = static_cast<SearchCache *>(sqlite3_user_data(ctx));
    for (int i = 0; i < argc; ++i)
        c->forgetText(sqlite3_value_int64(argv[i]));
}

void SearchCache::forgetText(qint64 id)
{
    // Somewhere among the rows of a copy still being made: it is made again.
    if (reading_) {
        forgetAll();
        return;
    }
    const auto it = byId_.find(id);
    if (it == byId_.end())
        return;
    Row *row = it->second.first;
    const auto pos = std::lower_bound(order_.begin(), order_.end(), *row,
                                      [](const Slot &s, const Row &key) { return before(*s.row, key); });
    if (pos == order_.end() || pos->row != row) {
        forgetAll();
        return;
    }
    wipe(arena_.data() + pos->at,
         (pos->nameBytes == kNull ? 0 : pos->nameBytes) + (pos->contentBytes == kNull ? 0 : pos->contentBytes));
    wipe(row->name);
    // The sample's tokens may be its words: taken again when next asked for.
    tokenRows_.clear();
    sampled_ = 0;
}

void SearchCache::forgetAll()
{
    wipe(arena_.data(), arena_.size());
    if (reading_)
        wipe(reading_->laid.data(), reading_->laid.size());
    for (const auto &row : owned_)
        wipe(row->name);
    reading_.reset();
    order_.clear();
    owned_.clear();
    byId_.clear();
    arena_.clear();
    garbage_ = 0;
    placeById_.clear();
    tokenRows_.clear();
    sampled_ = 0;
    touched_.clear();
    everything_ = false;
    built_ = false;
    generation_ = nextGeneration();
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
    SearchCache *c = of(db);
    if (!c || !c->usable_)
        return nullptr;
    return c->refresh() ? c : nullptr;
}

SearchCache *SearchCache::of(sqlite3 *db)
{
    {
        QMutexLocker lock(&g_lock);
        auto it = caches().find(db);
        if (it != caches().end())
            return it->second;
    }
    auto *c = new SearchCache(db);
    if (sqlite3_create_function_v2(db, "qjb_search_sealed", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, c, sealed, nullptr,
                                   nullptr, nullptr) != SQLITE_OK) {
        delete c;
        return nullptr;
    }
    // The function lives as long as the connection, and takes the cache with it at the close.
    if (sqlite3_create_function_v2(db, "qjb_search_touch", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, c, touch, nullptr,
                                   nullptr, destroy) != SQLITE_OK)
        return nullptr; // destroy has been called
    QMutexLocker lock(&g_lock);
    caches()[db] = c;
    return c;
}

bool SearchCache::makeTriggers()
{
    return exec(db_, "CREATE TEMP TRIGGER IF NOT EXISTS qjb_search_touch_ai AFTER INSERT ON main.晴笺簿 BEGIN "
                     "SELECT qjb_search_touch(new.ID); END") &&
           exec(db_, "CREATE TEMP TRIGGER IF NOT EXISTS qjb_search_touch_ad AFTER DELETE ON main.晴笺簿 BEGIN "
                     "SELECT qjb_search_touch(old.ID); END") &&
           exec(db_, "CREATE TEMP TRIGGER IF NOT EXISTS qjb_search_touch_au AFTER UPDATE ON main.晴笺簿 BEGIN "
                     "SELECT qjb_search_touch(old.ID, new.ID); END") &&
           exec(db_, "CREATE TEMP TRIGGER IF NOT EXISTS qjb_search_sealed_au AFTER UPDATE OF 名称 ON main.晴笺簿 "
                     "WHEN unicode(new.名称) IS 1 AND unicode(old.名称) IS NOT 1 BEGIN "
                     "SELECT qjb_search_sealed(old.ID); END");
}

bool SearchCache::refresh()
{
    qint64 data = 0, schema = 0;
    if (!scalar(db_, "PRAGMA data_version", &data) || !scalar(db_, "PRAGMA schema_version", &schema))
        return false;
    // Another connection's commit or a changed table is seen by no trigger of ours.
    if (!built_ || everything_ || data != dataVersion_ || schema != schemaVersion_) {
        built_ = false;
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
    return touched_.empty() || reread();
}

void SearchCache::append(std::unique_ptr<Row> r, const unsigned char *name, int nameBytes, const unsigned char *content,
                         int contentBytes)
{
    Slot slot;
    slot.at = arena_.size();
    slot.row = r.get();
    slot.id = r->id;
    idLow_ = std::min(idLow_, r->id);
    idHigh_ = std::max(idHigh_, r->id);
    slot.nameBytes = name ? quint32(nameBytes) : kNull;
    slot.contentBytes = content ? quint32(contentBytes) : kNull;
    arena_.resize(arena_.size() + size_t(std::max(nameBytes, 0)) + size_t(std::max(contentBytes, 0)));
    auto *out = reinterpret_cast<unsigned char *>(arena_.data() + slot.at);
    if (name)
        dao::lowerAsciiBytes(name, nameBytes, out);
    const char *lowered = reinterpret_cast<const char *>(out);
    if (name)
        slot.pinyinStarts = pinyinStarts(std::string_view(lowered, size_t(nameBytes)));
    if (content) {
        dao::lowerAsciiBytes(content, contentBytes, out + std::max(nameBytes, 0));
        const std::string_view text(lowered + std::max(nameBytes, 0), size_t(contentBytes));
        const auto [at, bytes] = nameLinesSpan(text);
        slot.namesAt = quint32(at);
        slot.namesBytes = quint32(bytes);
        slot.pinyinStarts |= pinyinStarts(text.substr(at, bytes));
    }
    pending_ = slot;
    byId_[r->id] = {r.get(), owned_.size()};
    owned_.push_back(std::move(r));
}

namespace
{

// The row's texts as the engine gives them; a folder's content is never searched (its lock lives
// there), and so not held.
void textsOf(sqlite3_stmt *st, const unsigned char **name, int *nameBytes, const unsigned char **content,
             int *contentBytes)
{
    *name = sqlite3_column_type(st, 4) == SQLITE_NULL ? nullptr : sqlite3_column_text(st, 4);
    *nameBytes = *name ? sqlite3_column_bytes(st, 4) : 0;
    const bool searched = sqlite3_column_int(st, 6) != 0;
    *content = !searched || sqlite3_column_type(st, 5) == SQLITE_NULL ? nullptr : sqlite3_column_text(st, 5);
    *contentBytes = *content ? sqlite3_column_bytes(st, 5) : 0;
}

} // namespace

void SearchCache::startRead()
{
    touched_.clear();
    everything_ = false;
    built_ = false;
    sampled_ = 0;
    tokenRows_.clear();
    placeById_.clear();
    idLow_ = std::numeric_limits<qint64>::max();
    idHigh_ = std::numeric_limits<qint64>::min();
    generation_ = nextGeneration();
    order_.clear();
    owned_.clear();
    byId_.clear();
    arena_.clear();
    garbage_ = 0;
    reading_ = std::make_unique<Reading>();
    // Room for what the read will hold, from the span of IDs and the size of the file: growing by
    // doubling would copy a large copy whole, in one part, several times. Memory reserved and
    // never touched costs nothing.
    qint64 span = 0, pages = 0, pageSize = 0;
    if (scalar(db_, "SELECT coalesce((SELECT max(ID) FROM 晴笺簿) - (SELECT min(ID) FROM 晴笺簿) + 1, 0)", &span) &&
        scalar(db_, "PRAGMA page_count", &pages) && scalar(db_, "PRAGMA page_size", &pageSize)) {
        const qint64 fileBytes = std::clamp<qint64>(pages * pageSize, 0, qint64(1) << 40);
        const auto rows = size_t(std::clamp<qint64>(std::min(span, fileBytes / 64), 0, qint64(1) << 28));
        reading_->inIdOrder.reserve(rows);
        owned_.reserve(rows);
        // The map's table is written as it is made: held to what a file of this size holds.
        byId_.reserve(std::min(rows, size_t(fileBytes / 512)));
        arena_.reserve(size_t(fileBytes));
    }
}

bool SearchCache::readPart(qsizetype rows, bool *done)
{
    // Read in ID order, then laid out again in the results' order, so that a search reads its
    // texts one after the other.
    const std::string sql = std::string(kColumns) + " AND ID>?1 ORDER BY ID" + (rows > 0 ? " LIMIT ?2" : "");
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(st, 1, reading_->lastId);
    if (rows > 0)
        sqlite3_bind_int64(st, 2, rows);
    qsizetype n = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        qint64 folder;
        std::unique_ptr<Row> r = readRow(st, &folder);
        reading_->lastId = r->id;
        const unsigned char *name, *content;
        int nameBytes, contentBytes;
        textsOf(st, &name, &nameBytes, &content, &contentBytes);
        append(std::move(r), name, nameBytes, content, contentBytes);
        pending_.folder = folder;
        reading_->inIdOrder.push_back(pending_);
        ++n;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return false;
    *done = rows <= 0 || n < rows;
    return true;
}

bool SearchCache::layPart(qsizetype rows)
{
    Reading &r = *reading_;
    const size_t end = rows > 0 ? std::min(r.inIdOrder.size(), r.laidRows + size_t(rows)) : r.inIdOrder.size();
    for (; r.laidRows < end; ++r.laidRows) {
        Slot &slot = r.inIdOrder[r.laidRows];
        const size_t n =
            (slot.nameBytes == kNull ? 0 : slot.nameBytes) + (slot.contentBytes == kNull ? 0 : slot.contentBytes);
        const quint64 at = r.laid.size();
        r.laid.insert(r.laid.end(), arena_.begin() + qsizetype(slot.at), arena_.begin() + qsizetype(slot.at + n));
        slot.at = at;
    }
    if (r.laidRows < r.inIdOrder.size())
        return false;
    arena_.swap(r.laid);
    order_.swap(r.inIdOrder);
    reading_.reset();
    number();
#ifdef __GLIBC__
    // The read's passing buffers go back to the system instead of staying with the process.
    malloc_trim(0);
#endif
    return true;
}

void SearchCache::finishRead()
{
    while (!reading_->sorted)
        sortPart(0);
    layPart(0);
}

bool SearchCache::rebuild()
{
    startRead();
    bool done = false;
    if (!readPart(0, &done)) {
        reading_.reset();
        owned_.clear();
        byId_.clear();
        arena_.clear();
        return false;
    }
    finishRead();
    return true;
}

bool SearchCache::prepare(sqlite3 *db, qsizetype rows)
{
    // No file, or one in a transaction: left to the first search rather than asked again and again.
    if (!db || !sqlite3_get_autocommit(db))
        return true;
    SearchCache *c = of(db);
    if (!c || !c->usable_)
        return true;
    if (c->built_) {
        if (!c->sampled_)
            c->sampleTokens();
        return true;
    }
    qint64 data = 0, schema = 0;
    if (!scalar(db, "PRAGMA data_version", &data) || !scalar(db, "PRAGMA schema_version", &schema))
        return true;
    // Begun anew when another connection committed or the schema changed since it began.
    if (!c->reading_ || data != c->dataVersion_ || schema != c->schemaVersion_) {
        if (!c->makeTriggers() || !scalar(db, "PRAGMA schema_version", &schema))
            return true;
        c->startRead();
        c->dataVersion_ = data;
        c->schemaVersion_ = schema;
    }
    Reading &r = *c->reading_;
    if (!r.read) {
        bool done = false;
        if (!c->readPart(std::max<qsizetype>(rows, 1), &done)) {
            c->reading_.reset();
            return true; // the first search tries again
        }
        r.read = done;
        return false; // put in order by the next parts
    }
    if (!r.sorted) {
        c->sortPart(std::max<qsizetype>(rows, 1));
        return false;
    }
    if (!c->layPart(std::max<qsizetype>(rows, 1)))
        return false;
    c->built_ = true;
    return false; // the sample of tokens next
}

std::vector<SearchCache::Slot>::iterator SearchCache::slotOf(const Row &row)
{
    auto pos = std::lower_bound(order_.begin(), order_.end(), row,
                                [](const Slot &s, const Row &key) { return before(*s.row, key); });
    Q_ASSERT(pos != order_.end() && pos->row == &row);
    return pos;
}

bool SearchCache::reread()
{
    sqlite3_stmt *st = nullptr;
    const std::string sql = std::string(kColumns) + " AND ID=?1";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    generation_ = nextGeneration();
    bool ok = true;
    // Only the rows from the first place a row left or took need new numbers.
    size_t from = order_.size();
    for (const qint64 id : touched_) {
        if (auto it = byId_.find(id); it != byId_.end()) {
            auto [row, index] = it->second;
            auto pos = slotOf(*row);
            const size_t held =
                (pos->nameBytes == kNull ? 0 : pos->nameBytes) + (pos->contentBytes == kNull ? 0 : pos->contentBytes);
            // Left behind wiped: what a row was before must not outlast it, should it be sealed.
            wipe(arena_.data() + pos->at, held);
            wipe(row->name);
            garbage_ += qint64(held);
            from = std::min(from, size_t(pos - order_.begin()));
            if (const quint64 at = quint64(id) - quint64(placesFrom_); id >= placesFrom_ && at < placeById_.size())
                placeById_[size_t(at)] = kNull;
            order_.erase(pos);
            byId_.erase(it);
            // The last owned row takes the place of this one.
            if (index + 1 != owned_.size()) {
                owned_[index] = std::move(owned_.back());
                byId_[owned_[index]->id].second = index;
            }
            owned_.pop_back();
        }
        sqlite3_bind_int64(st, 1, id);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            qint64 folder;
            std::unique_ptr<Row> r = readRow(st, &folder);
            const Row &key = *r;
            const unsigned char *name, *content;
            int nameBytes, contentBytes;
            textsOf(st, &name, &nameBytes, &content, &contentBytes);
            append(std::move(r), name, nameBytes, content, contentBytes);
            pending_.folder = folder;
            const auto to = std::upper_bound(order_.begin(), order_.end(), key,
                                             [](const Row &k, const Slot &s) { return before(k, *s.row); });
            from = std::min(from, size_t(to - order_.begin()));
            order_.insert(to, pending_);
        } else if (rc != SQLITE_DONE) {
            ok = false;
        }
        sqlite3_reset(st);
        if (!ok)
            break;
    }
    sqlite3_finalize(st);
    touched_.clear();
    number(from);
    // Texts of rows written since the last full read are held out of order and beside dropped
    // ones: past half the memory, everything is read again.
    if (!ok || garbage_ * 2 > qint64(arena_.size()))
        built_ = false;
    return ok;
}

void SearchCache::number(size_t from)
{
    const bool dense = !order_.empty() && idHigh_ >= idLow_ &&
                       quint64(idHigh_) - quint64(idLow_) < 4 * quint64(order_.size()) + 4096;
    if (!dense) {
        // IDs spread far apart: each row keeps its own place, found through the map.
        placeById_.clear();
        for (size_t i = 0; i < order_.size(); ++i)
            order_[i].row->pos = quint32(i);
        return;
    }
    // The table of places by ID; a higher ID only lengthens it.
    if (placeById_.empty() || placesFrom_ != idLow_) {
        placeById_.clear();
        placesFrom_ = idLow_;
        from = 0;
    }
    placeById_.resize(size_t(quint64(idHigh_) - quint64(idLow_) + 1), kNull);
    for (size_t i = from; i < order_.size(); ++i)
        placeById_[size_t(quint64(order_[i].id) - quint64(placesFrom_))] = quint32(i);
}

QByteArray SearchCache::heldText() const
{
    QByteArray out(arena_.data(), qsizetype(arena_.size()));
    if (reading_)
        out.append(reading_->laid.data(), qsizetype(reading_->laid.size()));
    for (const auto &row : owned_)
        out.append(reinterpret_cast<const char *>(row->name.utf16()), row->name.size() * 2);
    return out;
}

SearchCache::Match SearchCache::matches(const Slot &s, const Query &q) const
{
    if (q.folder && s.folder != *q.folder) {
        const Row &r = *s.row;
        if (r.folderKind != 2 || r.folderReal != double(*q.folder))
            return Match::No;
    }
    const char *text = arena_.data() + s.at;
    if (s.nameBytes != kNull && q.like.matchesLowered(text, s.nameBytes))
        return Match::ByName;
    return !q.namesOnly && s.contentBytes != kNull &&
                   q.like.matchesLowered(text + (s.nameBytes == kNull ? 0 : s.nameBytes), s.contentBytes)
               ? Match::ByContent
               : Match::No;
}

void SearchCache::scan(QList<SearchHit> &hits, const Query &q, int limit, qsizetype from, qsizetype budget,
                       qsizetype *end) const
{
    qsizetype i = std::max<qsizetype>(from, 0);
    const qsizetype stop = budget > 0 ? std::min(rows(), i + budget) : rows();
    for (; i < stop && (limit <= 0 || hits.size() < limit); ++i) {
        const Match m = matches(order_[size_t(i)], q);
        if (m != Match::No)
            hits.append(hitOf(order_[size_t(i)], m == Match::ByName));
    }
    if (end)
        *end = i;
}

void SearchCache::scanPinyin(QList<SearchHit> &hits, QStringList *matched, std::u32string_view keys, const Query &q,
                             int limit, qsizetype from, qsizetype budget, qsizetype *end) const
{
    qsizetype i = std::max<qsizetype>(from, 0);
    const qsizetype stop = budget > 0 ? std::min(rows(), i + budget) : rows();
    const quint32 starts = pinyinStartBits(keys);
    for (; i < stop && (limit <= 0 || hits.size() < limit); ++i) {
        const Slot &s = order_[size_t(i)];
        if ((s.pinyinStarts & starts) != starts)
            continue;
        if (q.folder && s.folder != *q.folder && (s.row->folderKind != 2 || s.row->folderReal != double(*q.folder)))
            continue;
        const std::string_view name = s.nameBytes == kNull ? std::string_view()
                                                           : std::string_view(arena_.data() + s.at, s.nameBytes);
        // Only the name lines: the rest of the content is never read.
        const std::string_view content =
            q.namesOnly || s.contentBytes == kNull || !s.namesBytes
                ? std::string_view()
                : std::string_view(arena_.data() + s.at + name.size() + s.namesAt, s.namesBytes);
        std::optional<PinyinSpan> span = matchPinyin(keys, name);
        const bool byName = bool(span);
        if (!span && !content.empty())
            span = matchPinyinInNameLines(keys, content);
        // Rare: only a pinyin match is asked whether the literal result has it already.
        if (!span || matches(s, q) != Match::No)
            continue;
        hits.append(hitOf(s, byName));
        if (matched) {
            const QString text = byName ? s.row->name : QString::fromUtf8(content.data(), qsizetype(content.size()));
            const std::u32string chars = text.toStdU32String();
            *matched << QString::fromStdU32String(chars.substr(size_t(span->from), size_t(span->count)));
        }
    }
    if (end)
        *end = i;
}

namespace
{

inline void prefetch(const void *p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// A token of two or three characters as one number.
quint64 tokenKey(const char32_t *t, int len)
{
    quint64 k = len > 2 ? 0 : 1ull << 63;
    for (int i = 0; i < len; ++i)
        k = (k & (1ull << 63)) | ((k << 21) & ~(1ull << 63)) | (t[i] & 0x1FFFFF);
    return k;
}

} // namespace

void SearchCache::sampleTokens()
{
    // Rows spread evenly over the copy: enough to tell a token most rows make from a rare one.
    constexpr size_t kSample = 512;
    tokenRows_.clear();
    sampled_ = 0;
    const size_t step = std::max<size_t>(1, order_.size() / kSample);
    std::u32string folded;
    std::vector<quint64> tokens;
    for (size_t i = 0; i < order_.size(); i += step) {
        const Slot &s = order_[i];
        tokens.clear();
        const char *text = arena_.data() + s.at;
        for (const quint32 n : {s.nameBytes, s.contentBytes}) {
            if (n == kNull)
                continue;
            dao::foldUtf8(reinterpret_cast<const unsigned char *>(text), int(n), folded);
            text += n;
            dao::forEachSearchToken(folded, [&](const char32_t *t, int len) {
                tokens.push_back(tokenKey(t, len));
                return true;
            });
        }
        std::sort(tokens.begin(), tokens.end());
        tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
        for (const quint64 t : tokens)
            ++tokenRows_[t];
        ++sampled_;
    }
    // An empty copy still counts as sampled.
    sampled_ = std::max<quint32>(sampled_, 1);
}

double SearchCache::tokenShare(const std::u32string &token)
{
    if (!built_)
        return -1;
    if (!sampled_)
        sampleTokens();
    const auto it = tokenRows_.find(tokenKey(token.data(), int(token.size())));
    return it == tokenRows_.end() ? 0.0 : double(it->second) / double(sampled_);
}

QList<SearchHit> SearchCache::confirm(const Query &q, const std::vector<qint64> &ids, int limit) const
{
    // In the results' order, so that the first screenful is confirmed and the rest left.
    std::vector<quint32> places;
    places.reserve(ids.size());
    for (const qint64 id : ids) {
        if (!placeById_.empty()) {
            const size_t at = size_t(quint64(id) - quint64(placesFrom_));
            if (id >= placesFrom_ && at < placeById_.size() && placeById_[at] != kNull)
                places.push_back(placeById_[at]);
        } else if (auto it = byId_.find(id); it != byId_.end()) {
            places.push_back(it->second.first->pos);
        }
    }
    if (places.size() * 32 > order_.size()) {
        // Many of the rows: a mark per row put in order by one pass.
        std::vector<quint64> marks((order_.size() + 63) / 64);
        for (const quint32 p : places)
            marks[p / 64] |= 1ull << (p % 64);
        places.clear();
        for (size_t w = 0; w < marks.size(); ++w) {
            for (quint64 bits = marks[w]; bits; bits &= bits - 1)
                places.push_back(quint32(w * 64 + size_t(std::countr_zero(bits))));
        }
    } else {
        std::sort(places.begin(), places.end());
    }
    QList<SearchHit> hits;
    // Candidates lie far apart in memory: their slots and texts are asked for a few ahead, so
    // that the waits for memory overlap instead of adding up.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < places.size() && i < kAhead; ++i)
        prefetch(&order_[places[i]]);
    for (size_t i = 0; i < places.size(); ++i) {
        if (i + 2 * kAhead < places.size())
            prefetch(&order_[places[i + 2 * kAhead]]);
        if (i + kAhead < places.size()) {
            const Slot &ahead = order_[places[i + kAhead]];
            prefetch(arena_.data() + ahead.at);
            prefetch(arena_.data() + ahead.at + 64);
        }
        const quint32 p = places[i];
        const Match m = matches(order_[p], q);
        if (m == Match::No)
            continue;
        hits.append(hitOf(order_[p], m == Match::ByName));
        if (limit > 0 && hits.size() >= limit)
            break;
    }
    return hits;
}

} // namespace store
