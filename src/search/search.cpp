#include "search/search.h"

#include "engine/engine_internal.h"
#include "search/search_cache.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>

namespace store
{

namespace
{

// The scan's query, narrowed to the candidates (a JSON array of IDs) when they are given: the
// same conditions and order either way, so both give the same rows.
QList<SearchHit> run(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                     const QString &candidates, int limit = 0)
{
    // Sealed rows (a name starting with U+0001) are never found through SQL.
    const QString pattern = u'*' + text + u'*';
    QString sql = namesOnly ? QStringLiteral("select 图标, ID, 名称, 目录ID, 1 from 晴笺簿 where 删除=False")
                            : QStringLiteral("select 图标, ID, 名称, 目录ID, 名称 like ? from 晴笺簿 where 删除=False");
    sql += QStringLiteral(" and unicode(名称) is not 1");
    QVariantList params;
    if (!namesOnly)
        params << pattern;
    if (!candidates.isEmpty()) {
        sql += QStringLiteral(" and ID in (select value from json_each(?))");
        params << candidates;
    }
    if (folderId) {
        sql += QStringLiteral(" and 目录ID=?");
        params << *folderId;
    }
    if (namesOnly) {
        sql += QStringLiteral(" and (名称 like ?)");
        params << pattern;
    } else {
        sql += QStringLiteral(" and ((图标>=2 and 内容 like ?) or 名称 like ?)");
        params << pattern << pattern;
    }
    if (limit > 0) {
        // Walks the order index and stops at the limit: the same order as the split below.
        sql += QStringLiteral(" order by 图标>=2, 修改日期, ID limit ?");
        params << limit;
    } else {
        sql += QStringLiteral(" order by 修改日期, ID");
    }
    // Read straight from the statement: a recordset would keep every row of a common word.
    sqlite3 *h = db.isOpen() ? db.handle() : nullptr;
    if (!h)
        dao::fail(dao::errGeneric, QStringLiteral("数据库已关闭。"));
    sqlite3_stmt *raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
    if (rc != SQLITE_OK)
        dao::failSqlite(h, rc);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        if (v.typeId() == QMetaType::QString) {
            const QByteArray b = v.toString().toUtf8();
            rc = sqlite3_bind_text(raw, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_int64(raw, i + 1, v.toLongLong());
        }
        if (rc != SQLITE_OK)
            dao::failSqlite(h, rc);
    }
    QList<SearchHit> folders, cards;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(raw, 2));
        const SearchHit hit{sqlite3_column_int(raw, 1), sqlite3_column_int(raw, 0),
                            QString::fromUtf8(name, sqlite3_column_bytes(raw, 2)), sqlite3_column_int(raw, 3),
                            sqlite3_column_int(raw, 4) != 0};
        (hit.isFolder() ? folders : cards).append(hit);
    }
    if (rc != SQLITE_DONE)
        dao::failSqlite(h, rc);
    folders.append(std::move(cards));
    return folders;
}

// Below this many rows either way takes no time worth choosing for.
constexpr qint64 kFewRows = 1000;
// Rows looked at in order before the index is asked (at most a sixteenth): about a millisecond.
constexpr qsizetype kFirstLook = 4096;
constexpr int kMostTokens = 4;

// How few texts a character is likely in: a Chinese character is in few, a space or a digit in
// most.
int rarity(char32_t c)
{
    if (c >= 0x2E80)
        return 3;
    if (c >= 0x80)
        return 2;
    return QChar::isLetter(c) ? 1 : 0;
}

// Three characters in a row are in fewer texts than two.
int rarity(const std::u32string &token)
{
    int r = token.size() > 2 ? 2 : 0;
    for (const char32_t c : token)
        r += rarity(c);
    return r;
}

// The index's tokens every matching text holds, the likely rarest first.
std::vector<std::u32string> tokensOf(const QString &text)
{
    std::set<std::u32string> seen;
    std::vector<std::u32string> out;
    for (const std::u32string &run : dao::likeLiteralRuns(u'*' + text + u'*')) {
        dao::forEachSearchToken(run, [&](const char32_t *t, int n) {
            std::u32string token(t, size_t(n));
            if (seen.insert(token).second)
                out.push_back(std::move(token));
            return true;
        });
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const std::u32string &a, const std::u32string &b) { return rarity(a) > rarity(b); });
    return out;
}

} // namespace

QList<SearchHit> searchScan(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId)
{
    return run(db, text, namesOnly, folderId, QString());
}

namespace
{

enum class Narrowed { No, Few, Many };

// The IDs of the rows the index lets through for *text*, when there are at most *most*. With the
// copy at hand its sample tells which tokens are rare: a token most rows make costs a long read
// of the index and narrows next to nothing.
Narrowed narrow(dao::Database &db, const QString &text, qint64 most, std::vector<qint64> *ids,
                SearchCache *cache = nullptr)
{
    const std::vector<std::u32string> tokens = tokensOf(text);
    if (tokens.empty() || !searchIndexReady(db))
        return Narrowed::No;

    std::vector<double> share(tokens.size(), -1);
    if (cache) {
        for (size_t i = 0; i < tokens.size(); ++i)
            share[i] = cache->tokenShare(tokens[i]);
    }
    std::vector<size_t> order(tokens.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return share[a] < share[b]; });
    // Every matching text holds all the tokens; the rarest few narrow it enough, and the matcher
    // confirms the rest. Without a sample the likely rarest four are asked.
    QStringList terms;
    double expected = cache ? double(cache->rows()) : 0;
    for (const size_t i : order) {
        if (terms.size() == kMostTokens)
            break;
        if (!terms.isEmpty() && share[i] >= 0 && (share[i] > 0.2 || expected < double(kFewRows)))
            break;
        QString t = QString::fromStdU32String(tokens[i]);
        t.replace(u'"', QStringLiteral("\"\""));
        terms << u'"' + t + u'"';
        expected *= std::max(share[i], 0.001);
    }
    const QByteArray match = terms.join(QStringLiteral(" AND ")).toUtf8();
    sqlite3 *h = db.handle();
    sqlite3_stmt *raw = nullptr;
    // Rows written since the index was brought up to date are noted apart, and always candidates.
    if (sqlite3_prepare_v2(h,
                           "select rowid from qjb_search where qjb_search match ?1 "
                           "union all select ID from qjb_search_stale limit ?2",
                           -1, &raw, nullptr) != SQLITE_OK) {
        // An index that cannot be read is never trusted.
        return Narrowed::No;
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
    sqlite3_bind_text(raw, 1, match.constData(), int(match.size()), SQLITE_STATIC);
    sqlite3_bind_int64(raw, 2, most + 1);
    ids->clear();
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        ids->push_back(sqlite3_column_int64(raw, 0));
    if (rc != SQLITE_DONE)
        return Narrowed::No;
    std::sort(ids->begin(), ids->end());
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
    return qint64(ids->size()) > most ? Narrowed::Many : Narrowed::Few;
}

QString jsonOf(const std::vector<qint64> &ids)
{
    QByteArray out = "[";
    for (size_t i = 0; i < ids.size(); ++i)
        out += (i ? "," : "") + QByteArray::number(ids[i]);
    return QString::fromLatin1(out + ']');
}

// The rows of search() found through SQL, as inside a transaction, where the cache cannot serve.
QList<SearchHit> searchBySql(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                             int limit, SearchPath *path)
{
    Narrowed narrowed = Narrowed::No;
    std::vector<qint64> ids;
    try {
        // Each candidate costs a lookup by ID and the matcher, several times a scanned row:
        // past an eighth of the rows the scan is taken, so that no query is much slower than it.
        const qint64 rows = db.OpenRecordset(QStringLiteral("select max(ID) as n from 晴笺簿"))
                                .Fields(QStringLiteral("n"))
                                .Value()
                                .toLongLong();
        const qint64 most = rows >= kFewRows ? std::max<qint64>(rows / 8, 500) : rows + 1;
        narrowed = narrow(db, text, most, &ids);
    } catch (const dao::EngineError &) {
        narrowed = Narrowed::No;
    }
    QList<SearchHit> hits;
    if (narrowed == Narrowed::Many && !folderId && limit > 0) {
        // A word most cards hold fills a screenful from the first rows in order; a folder's own
        // rows are few and listed by its own index.
        if (path)
            *path = SearchPath::Order;
        return run(db, text, namesOnly, folderId, QString(), limit);
    }
    if (narrowed == Narrowed::Few) {
        try {
            hits = run(db, text, namesOnly, folderId, jsonOf(ids));
            if (path)
                *path = SearchPath::Index;
        } catch (const dao::EngineError &) {
            hits = searchScan(db, text, namesOnly, folderId);
        }
    } else {
        hits = searchScan(db, text, namesOnly, folderId);
    }
    if (limit > 0 && hits.size() > limit)
        hits.resize(limit);
    return hits;
}

} // namespace

QList<SearchHit> search(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                        SearchPath *path)
{
    return searchFirst(db, text, namesOnly, folderId, 0, path);
}

QList<SearchHit> searchFirst(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                             int limit, SearchPath *path)
{
    if (path)
        *path = SearchPath::Scan;
    SearchCache *cache = SearchCache::current(db.isOpen() ? db.handle() : nullptr);
    if (!cache)
        return searchBySql(db, text, namesOnly, folderId, limit, path);
    const dao::LikePattern like(u'*' + text + u'*');
    const SearchCache::Query q{like, namesOnly, folderId ? std::optional<qint64>(*folderId) : std::nullopt};
    // A word most cards hold fills a screenful from the first rows in order, before the index
    // is asked; and what share of the rows it matches there tells whether asking it pays.
    qsizetype from = 0;
    QList<SearchHit> hits;
    cache->scan(hits, q, limit, 0, std::max<qsizetype>(1, std::min(kFirstLook, cache->rows() / 16)), &from);
    if ((limit > 0 && hits.size() >= limit) || from == cache->rows()) {
        if (path)
            *path = limit > 0 ? SearchPath::Order : SearchPath::Scan;
        return hits;
    }
    // A candidate is looked up by ID before the matcher sees it: past a quarter of the rows a
    // pass over all of them in order is as quick, and stops at the limit.
    const qint64 most = std::max<qint64>(cache->rows() / 4, kFewRows);
    std::vector<qint64> ids;
    const bool dense = qint64(hits.size()) * cache->rows() > most * from;
    const Narrowed narrowed = dense ? Narrowed::Many : narrow(db, text, most, &ids, cache);
    if (narrowed == Narrowed::Few) {
        if (path)
            *path = SearchPath::Index;
        return cache->confirm(q, ids, limit);
    }
    if (path && limit > 0)
        *path = SearchPath::Order;
    if (limit <= 0) {
        // Room for as many hits as the first rows promise, so that a common word's list is not
        // copied and grown over and over.
        hits.reserve(qsizetype(std::min<double>(double(cache->rows()),
                                                1.1 * double(hits.size()) * double(cache->rows()) / double(from))));
    }
    cache->scan(hits, q, limit, from);
    return hits;
}

QList<SearchHit> searchOnce(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                            SearchPath *path)
{
    if (SearchCache::peek(db.isOpen() ? db.handle() : nullptr))
        return search(db, text, namesOnly, folderId, path);
    if (path)
        *path = SearchPath::Scan;
    return searchBySql(db, text, namesOnly, folderId, 0, path);
}

bool prepareSearch(dao::Database &db, qsizetype rows)
{
    sqlite3 *h = db.isOpen() ? db.handle() : nullptr;
    if (rows <= 0) {
        SearchCache::current(h);
        return true;
    }
    return SearchCache::prepare(h, rows);
}

bool prepareSearchAside(dao::Database &db)
{
    return SearchCache::prepareAside(db.isOpen() ? db.handle() : nullptr);
}

struct SearchInParts::State {
    dao::LikePattern like;
    SearchCache::Query query;
    quint64 generation = 0;
    qsizetype from = 0;

    State(const QString &text, bool namesOnly, std::optional<int> folderId)
        : like(u'*' + text + u'*'), query{like, namesOnly, folderId ? std::optional<qint64>(*folderId) : std::nullopt}
    {
    }
};

SearchInParts::SearchInParts(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId)
    : db_(db), text_(text), namesOnly_(namesOnly), folderId_(folderId)
{
}

SearchInParts::~SearchInParts() = default;

bool SearchInParts::next(qsizetype rows)
{
    if (done_)
        return true;
    SearchCache *cache = SearchCache::current(db_.isOpen() ? db_.handle() : nullptr);
    if (!cache || (state_ && state_->generation != cache->generation())) {
        // Without the copy, or with rows written since the last part: all at once.
        hits_ = search(db_, text_, namesOnly_, folderId_);
        done_ = true;
        return true;
    }
    if (!state_) {
        state_ = std::make_unique<State>(text_, namesOnly_, folderId_);
        state_->generation = cache->generation();
        std::vector<qint64> ids;
        const qint64 most = std::max<qint64>(cache->rows() / 4, kFewRows);
        if (narrow(db_, text_, most, &ids, cache) == Narrowed::Few) {
            hits_ = cache->confirm(state_->query, ids, 0);
            done_ = true;
            return true;
        }
    }
    cache->scan(hits_, state_->query, 0, state_->from, std::max<qsizetype>(rows, 1), &state_->from);
    done_ = state_->from >= cache->rows();
    return done_;
}

} // namespace store
