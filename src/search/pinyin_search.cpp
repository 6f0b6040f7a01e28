/*
 * Runs a pinyin search over the rows that are not sealed: through the in-memory search cache when
 * there is one, otherwise by stepping a SQL query. Both paths take their keys from pinyinQuery and
 * a LIKE pattern of the text between asterisks. That pattern excludes rows a plain search already
 * matches. When matched is given, one matched piece of text is appended per hit.
 */
#include "search/pinyin.h"
#include "search/search.h"

#include "engine/engine_internal.h"
#include "search/search_cache.h"

#include <memory>

namespace store
{

namespace
{

// Without the copy in memory (inside a transaction): the rows read through SQL in the same order.
QList<SearchHit> pinyinBySql(dao::Database &db, std::u32string_view keys, const dao::LikePattern &like, bool namesOnly,
                             std::optional<int> folderId, int limit, QStringList *matched)
{
    // A closed database fails with the engine's generic error.
    sqlite3 *h = db.isOpen() ? db.handle() : nullptr;
    if (!h)
        dao::fail(dao::errGeneric, QStringLiteral("数据库已关闭。"));
    // Content is fetched only for rows with 图标 of 2 or more. Rows whose name starts with code
    // point 1, the ones OpenedRows reads, are left out.
    QByteArray sql = "select 图标, ID, 名称, 目录ID, case when 图标>=2 then 内容 end from 晴笺簿 "
                     "where 删除=False and unicode(名称) is not 1";
    if (folderId)
        sql += " and 目录ID=?1";
    sql += " order by 图标>=2, 修改日期, ID";
    sqlite3_stmt *raw = nullptr;
    int rc = sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &raw, nullptr);
    // The statement is finalized on every exit, the throws below included.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
    if (rc != SQLITE_OK)
        dao::failSqlite(h, rc);
    if (folderId)
        sqlite3_bind_int64(raw, 1, *folderId);
    QList<SearchHit> hits;
    std::string name, content;
    // A limit of 0 or below means no limit. Reaching the limit leaves rc at SQLITE_ROW, which the
    // check after the loop accepts.
    while ((limit <= 0 || hits.size() < limit) && (rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto *n = sqlite3_column_text(raw, 2);
        const auto *c = namesOnly ? nullptr : sqlite3_column_text(raw, 4);
        // A NULL name or content is lowered with a length of 0.
        dao::lowerAsciiBytes(n, n ? sqlite3_column_bytes(raw, 2) : 0, name);
        dao::lowerAsciiBytes(c, c ? sqlite3_column_bytes(raw, 4) : 0, content);
        std::optional<PinyinSpan> span = n ? matchPinyin(keys, name) : std::nullopt;
        const bool byName = bool(span);
        // Name lines of the content are tried only when the name gives no match.
        if (!span && c)
            span = matchPinyinInNameLines(keys, content);
        // A row the LIKE pattern matches in its name or content is skipped even when pinyin
        // matches.
        if (!span || (n && like.matchesLowered(name.data(), name.size())) ||
            (c && like.matchesLowered(content.data(), content.size())))
            continue;
        const QString shown = QString::fromUtf8(reinterpret_cast<const char *>(n), sqlite3_column_bytes(raw, 2));
        hits.append(SearchHit{sqlite3_column_int(raw, 1), sqlite3_column_int(raw, 0), shown, sqlite3_column_int(raw, 3),
                              byName});
        if (matched) {
            // span counts code points, so the piece is cut from the UTF-32 form of the shown name
            // or of the lowered content.
            const std::u32string chars =
                (byName ? shown : QString::fromUtf8(content.data(), qsizetype(content.size()))).toStdU32String();
            *matched << QString::fromStdU32String(chars.substr(size_t(span->from), size_t(span->count)));
        }
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        dao::failSqlite(h, rc);
    return hits;
}

} // namespace

bool isPinyinQuery(const QString &text)
{
    return pinyinQuery(text).has_value();
}

QList<SearchHit> searchPinyin(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                              int limit, QStringList *matched)
{
    const std::optional<std::u32string> keys = pinyinQuery(text);
    if (!keys)
        return {};
    const dao::LikePattern like(u'*' + text + u'*');
    // With no cache for the handle, or a closed database, the search falls back to SQL.
    SearchCache *cache = SearchCache::current(db.isOpen() ? db.handle() : nullptr);
    if (!cache)
        return pinyinBySql(db, *keys, like, namesOnly, folderId, limit, matched);
    const SearchCache::Query q{like, namesOnly, folderId ? std::optional<qint64>(*folderId) : std::nullopt};
    QList<SearchHit> hits;
    cache->scanPinyin(hits, matched, *keys, q, limit);
    return hits;
}

} // namespace store
