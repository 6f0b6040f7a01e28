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

// Past this many rows noted between two searches, reading them all again is as quick.
constexpr size_t kMostTouched = 2000;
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

} // namespace

quint64 nextGeneration()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

void trimHeap()
{
#ifdef __GLIBC__
    // The read's passing buffers go back to the system instead of staying with the process.
    malloc_trim(0);
#endif
}

qsizetype SearchCache::rows() const
{
    return copy_ ? qsizetype(copy_->order.size()) : 0;
}

qint64 SearchCache::textBytes() const
{
    return copy_ ? qint64(copy_->arena.size()) : 0;
}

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
    // Made aside meanwhile: wiped from it the moment it is taken in, before anything reads it.
    if (aside_)
        sealedAside_.insert(id);
    // Somewhere among the rows of a copy still being made: it is made again.
    if (reading_) {
        forgetAll();
        return;
    }
    if (!copy_)
        return;
    const quint32 p = copy_->placeOf(id);
    if (p == kNull)
        return;
    const Slot &s = copy_->order[p];
    wipe(copy_->arena.data() + s.at, Copy::held(s));
    // The sample's tokens may be its words: taken again when next asked for.
    tokenRows_.clear();
    sampled_ = 0;
}

void SearchCache::forgetAll()
{
    if (copy_)
        copy_->wipe();
    if (reading_ && reading_->copy())
        reading_->copy()->wipe();
    reading_.reset();
    copy_.reset();
    tokenRows_.clear();
    sampled_ = 0;
    // A copy made aside still needs the rows written since it began.
    if (!aside_) {
        touched_.clear();
        everything_ = false;
    }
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
    // While made aside, searches go through SQL rather than wait for it or make a second one.
    if (c->aside_ && !c->takeAside())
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

void SearchCache::startRead()
{
    if (copy_)
        copy_->wipe();
    if (reading_ && reading_->copy())
        reading_->copy()->wipe();
    copy_.reset();
    reading_.reset();
    trimHeap();
    touched_.clear();
    everything_ = false;
    built_ = false;
    sampled_ = 0;
    tokenRows_.clear();
    generation_ = nextGeneration();
    reading_ = std::make_unique<Builder>(db_);
    ++fullReads_;
}

bool SearchCache::rebuild()
{
    // Both reads see the same rows.
    if (!exec(db_, "BEGIN"))
        return false;
    startRead();
    std::vector<qint64> stale;
    Builder::Step s;
    while ((s = reading_->step(0, &stale)) == Builder::Step::More) {
    }
    exec(db_, "COMMIT");
    if (s != Builder::Step::Done) {
        reading_->copy()->wipe();
        reading_.reset();
        return false;
    }
    copy_ = reading_->take();
    reading_.reset();
    trimHeap();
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
    if (c->aside_)
        return c->takeAside();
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
    std::vector<qint64> stale;
    const Builder::Step s = c->reading_->step(std::max<qsizetype>(rows, 1), &stale);
    // Written between the parts: read again once made, as the triggers noted them.
    for (const qint64 id : stale)
        c->touched_.insert(id);
    if (s == Builder::Step::Failed) {
        c->reading_->copy()->wipe();
        c->reading_.reset();
        return true; // the first search tries again
    }
    if (s == Builder::Step::More)
        return false;
    c->copy_ = c->reading_->take();
    c->reading_.reset();
    trimHeap();
    c->built_ = true;
    return false; // the sample of tokens next
}

bool SearchCache::reread()
{
    Copy &c = *copy_;
    sqlite3_stmt *st = nullptr;
    const std::string sql = std::string(kCopyColumns) + " AND ID=?1";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    generation_ = nextGeneration();
    // The rows held are dropped first, in one pass over the order.
    std::vector<quint32> gone;
    for (const qint64 id : touched_) {
        const quint32 p = c.placeOf(id);
        if (p == kNull)
            continue;
        const Slot &s = c.order[p];
        // Left behind wiped: what a row was before must not outlast it, should it be sealed.
        wipe(c.arena.data() + s.at, Copy::held(s));
        c.garbage += qint64(Copy::held(s));
        gone.push_back(p);
        if (c.dense)
            c.placeById[size_t(quint64(id) - quint64(c.placesFrom))] = kNull;
        else
            c.placeOfId.erase(id);
    }
    std::sort(gone.begin(), gone.end());
    // Only the rows from the first place a row left or took need new numbers.
    size_t from = gone.empty() ? c.order.size() : gone.front();
    if (!gone.empty()) {
        size_t w = gone.front();
        for (size_t r = w, g = 0; r < c.order.size(); ++r) {
            if (g < gone.size() && gone[g] == r) {
                ++g;
                continue;
            }
            c.order[w++] = c.order[r];
        }
        c.order.resize(w);
    }
    // Then the rows as they are now, put in among the others in one pass from the end.
    bool ok = true;
    std::vector<Slot> fresh;
    for (const qint64 id : touched_) {
        sqlite3_bind_int64(st, 1, id);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            Slot s;
            const unsigned char *name, *content;
            readSlot(st, c, s, &name, &content);
            s.at = c.arena.size();
            c.arena.resize(c.arena.size() + Copy::held(s));
            layTexts(c, s, name, content);
            fresh.push_back(s);
        } else if (rc != SQLITE_DONE) {
            ok = false;
        }
        sqlite3_reset(st);
        if (!ok)
            break;
    }
    sqlite3_finalize(st);
    touched_.clear();
    std::sort(fresh.begin(), fresh.end(), [&c](const Slot &a, const Slot &b) { return before(c, a, b); });
    if (!fresh.empty()) {
        const size_t n = c.order.size();
        c.order.resize(n + fresh.size());
        size_t i = n, j = fresh.size(), w = c.order.size();
        while (j > 0) {
            if (i > 0 && before(c, fresh[j - 1], c.order[i - 1]))
                c.order[--w] = c.order[--i];
            else
                c.order[--w] = fresh[--j];
        }
        from = std::min(from, w);
    }
    c.number(from);
    // Texts of rows written since the last full read are held out of order and beside dropped
    // ones: past half the memory, everything is read again.
    if (!ok || c.garbage * 2 > qint64(c.arena.size()))
        built_ = false;
    return ok;
}

QByteArray SearchCache::heldText() const
{
    QByteArray out;
    if (copy_)
        out.append(copy_->arena.data(), qsizetype(copy_->arena.size()));
    if (reading_ && reading_->copy())
        out.append(reading_->copy()->arena.data(), qsizetype(reading_->copy()->arena.size()));
    return out;
}

SearchHit SearchCache::hitOf(const Slot &s, bool byName) const
{
    const int folder = s.folderKind == 1   ? int(s.folder)
                       : s.folderKind == 2 ? int(std::bit_cast<double>(s.folder))
                                           : 0;
    QString name;
    if (s.nameBytes != kNull) {
        // The name as written: after the content when it has capitals, else the lowered one.
        const size_t at = s.capitals ? s.at + s.nameBytes + (s.contentBytes == kNull ? 0 : s.contentBytes) : s.at;
        name = QString::fromUtf8(copy_->arena.data() + at, qsizetype(s.nameBytes));
    }
    return SearchHit{int(s.id), s.icon, name, folder, byName};
}

namespace
{

bool inFolder(const SearchCache::Slot &s, qint64 folder)
{
    return s.folderKind == 1 ? s.folder == folder
                             : s.folderKind == 2 && std::bit_cast<double>(s.folder) == double(folder);
}

} // namespace

SearchCache::Match SearchCache::matches(const Slot &s, const Query &q) const
{
    if (q.folder && !inFolder(s, *q.folder))
        return Match::No;
    const char *text = copy_->arena.data() + s.at;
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
        const Slot &s = copy_->order[size_t(i)];
        const Match m = matches(s, q);
        if (m != Match::No)
            hits.append(hitOf(s, m == Match::ByName));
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
    const char *arena = copy_ ? copy_->arena.data() : nullptr;
    for (; i < stop && (limit <= 0 || hits.size() < limit); ++i) {
        const Slot &s = copy_->order[size_t(i)];
        if ((s.pinyinStarts & starts) != starts)
            continue;
        if (q.folder && !inFolder(s, *q.folder))
            continue;
        const std::string_view name =
            s.nameBytes == kNull ? std::string_view() : std::string_view(arena + s.at, s.nameBytes);
        // Only the name lines: the rest of the content is never read.
        const std::string_view content =
            q.namesOnly || s.contentBytes == kNull || !s.namesBytes
                ? std::string_view()
                : std::string_view(arena + s.at + name.size() + s.namesAt, s.namesBytes);
        std::optional<PinyinSpan> span = matchPinyin(keys, name);
        const bool byName = bool(span);
        if (!span && !content.empty())
            span = matchPinyinInNameLines(keys, content);
        // Rare: only a pinyin match is asked whether the literal result has it already.
        if (!span || matches(s, q) != Match::No)
            continue;
        hits.append(hitOf(s, byName));
        if (matched) {
            const QString text =
                byName ? hits.last().name : QString::fromUtf8(content.data(), qsizetype(content.size()));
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
    const size_t step = std::max<size_t>(1, copy_->order.size() / kSample);
    std::u32string folded;
    std::vector<quint64> tokens;
    for (size_t i = 0; i < copy_->order.size(); i += step) {
        const Slot &s = copy_->order[i];
        tokens.clear();
        const char *text = copy_->arena.data() + s.at;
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
        if (const quint32 p = copy_->placeOf(id); p != kNull)
            places.push_back(p);
    }
    if (places.size() * 32 > copy_->order.size()) {
        // Many of the rows: a mark per row put in order by one pass.
        std::vector<quint64> marks((copy_->order.size() + 63) / 64);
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
        prefetch(&copy_->order[places[i]]);
    for (size_t i = 0; i < places.size(); ++i) {
        if (i + 2 * kAhead < places.size())
            prefetch(&copy_->order[places[i + 2 * kAhead]]);
        if (i + kAhead < places.size()) {
            const Slot &ahead = copy_->order[places[i + kAhead]];
            prefetch(copy_->arena.data() + ahead.at);
            prefetch(copy_->arena.data() + ahead.at + 64);
        }
        const quint32 p = places[i];
        const Match m = matches(copy_->order[p], q);
        if (m == Match::No)
            continue;
        hits.append(hitOf(copy_->order[p], m == Match::ByName));
        if (limit > 0 && hits.size() >= limit)
            break;
    }
    return hits;
}

} // namespace store
