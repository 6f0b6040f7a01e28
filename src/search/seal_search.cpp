/*
 * Searches the sealed rows whose locks are open, both by a LIKE pattern and by pinyin, and merges
 * sealed hits into plain ones. OpenedRows steps one statement over the sealed rows and opens each
 * name, and on demand the content, with keyring keys. The two searches filter those rows and sort
 * their hits with before(). mergeHits reads every hit's modification date back from the table so
 * that plain and sealed hits share one order.
 */
#include "search/seal_search.h"

#include "engine/engine_internal.h"
#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "search/pinyin.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <string>

namespace store
{

namespace
{

// Owns one prepared statement: a failed prepare throws, and the destructor finalizes it.
struct Statement {
    explicit Statement(sqlite3 *h, const QString &sql) : db(h)
    {
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &st, nullptr);
        if (rc != SQLITE_OK)
            dao::failSqlite(h, rc);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(st); }
    bool row()
    {
        // Any result other than a row or done throws; false means the rows are used up.
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            dao::failSqlite(db, rc);
        return rc == SQLITE_ROW;
    }
    QString text(int c) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                 sqlite3_column_bytes(st, c));
    }
    sqlite3 *db;
    sqlite3_stmt *st = nullptr;
};

sqlite3 *handleOf(dao::Database &db)
{
    sqlite3 *h = db.isOpen() ? db.handle() : nullptr;
    if (!h)
        dao::fail(dao::errGeneric, QStringLiteral("数据库已关闭。"));
    return h;
}

// A hit paired with its stored modification date, the key before() sorts on.
struct Keyed {
    SearchHit hit;
    QString modified;
};

// Folders come first, then older modification dates compared as text, then lower IDs.
bool before(const Keyed &a, const Keyed &b)
{
    if (a.hit.isFolder() != b.hit.isFolder())
        return a.hit.isFolder();
    if (a.modified != b.modified)
        return a.modified < b.modified;
    return a.hit.id < b.hit.id;
}

// The sealed rows not deleted under the locks among `openLocks` whose key is in the keyring,
// each name opened in memory; a damaged one is passed over, never a hit.
class OpenedRows
{
  public:
    OpenedRows(dao::Database &db, std::optional<int> folderId, const QSet<int> &openLocks)
    {
        // Only locks listed as open that also have keys in the keyring are used; with none, no
        // statement is prepared and next() yields nothing.
        for (int lock : openLocks) {
            if (Keyring::instance().has(lock))
                usable_.insert(lock);
        }
        if (usable_.isEmpty())
            return;
        // Selects undeleted rows whose name starts with code point 1; the folder filter is an
        // integer written into the SQL text.
        st_.emplace(handleOf(db),
                    QStringLiteral(
                        "SELECT ID, 图标, 名称, 内容, 修改日期, 目录ID FROM 晴笺簿 WHERE 删除=0 AND unicode(名称)=1") +
                        (folderId ? QStringLiteral(" AND 目录ID=%1").arg(*folderId) : QString()));
    }
    bool next()
    {
        // Rows under an unusable lock, or whose name fails to open, are skipped silently; name_
        // holds the current row's opened name.
        while (st_ && st_->row()) {
            const QString sealedName = st_->text(2);
            if (usable_.contains(seal::sealedLock(sealedName)) &&
                seal::openText(id(), QStringLiteral("名称"), sealedName, &name_) == seal::Opened::Done)
                return true;
        }
        return false;
    }
    // These accessors read the current row, so they hold only after next() returned true.
    int id() const { return sqlite3_column_int(st_->st, 0); }
    int icon() const { return sqlite3_column_int(st_->st, 1); }
    const QString &name() const { return name_; }
    QString modified() const { return st_->text(4); }
    int folder() const { return sqlite3_column_int(st_->st, 5); }
    // A card's content opened; nothing for a folder's own (where its lock lives), none or damaged.
    std::optional<QString> content() const
    {
        QString plain;
        // A row with 图标 below 2, a NULL content or a content that fails to open gives nullopt.
        if (icon() < 2 || sqlite3_column_type(st_->st, 3) == SQLITE_NULL ||
            seal::openText(id(), QStringLiteral("内容"), st_->text(3), &plain) != seal::Opened::Done)
            return std::nullopt;
        return plain;
    }

  private:
    QSet<int> usable_;
    std::optional<Statement> st_;
    QString name_;
};

// Sorts by before() and drops the dates.
QList<SearchHit> sorted(QList<Keyed> found)
{
    std::sort(found.begin(), found.end(), before);
    QList<SearchHit> out;
    out.reserve(found.size());
    for (const Keyed &k : found)
        out.append(k.hit);
    return out;
}

std::string loweredUtf8(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    // The lowered UTF-8 form that the pinyin matchers are given.
    dao::lowerAsciiBytes(reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size()), out);
    return out;
}

} // namespace

QList<SearchHit> searchSealed(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                              const QSet<int> &openLocks)
{
    QList<Keyed> found;
    const QString pattern = u'*' + text + u'*';
    OpenedRows rows(db, folderId, openLocks);
    while (rows.next()) {
        // Content is opened only when the name misses and the search is not limited to names.
        const bool byName = dao::jetLike(rows.name(), pattern);
        bool hit = byName;
        if (!hit && !namesOnly) {
            const std::optional<QString> content = rows.content();
            hit = content && dao::jetLike(*content, pattern);
        }
        if (hit)
            found.append({{rows.id(), rows.icon(), rows.name(), rows.folder(), byName}, rows.modified()});
    }
    return sorted(std::move(found));
}

QList<SearchHit> searchPinyinSealed(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                                    const QSet<int> &openLocks, QStringList *matched)
{
    const std::optional<std::u32string> keys = pinyinQuery(text);
    if (!keys)
        return {};
    struct Found {
        Keyed keyed;
        QString matched;
    };
    QList<Found> found;
    const QString pattern = u'*' + text + u'*';
    OpenedRows rows(db, folderId, openLocks);
    while (rows.next()) {
        // Unless namesOnly, content is opened for every row, since it serves both to skip pattern
        // hits and to search name lines.
        const std::optional<QString> content = namesOnly ? std::nullopt : rows.content();
        // What searchSealed() lists is left to it.
        if (dao::jetLike(rows.name(), pattern) || (content && dao::jetLike(*content, pattern)))
            continue;
        // A name match takes precedence; name lines are searched only when the name gives no span.
        std::optional<PinyinSpan> span = matchPinyin(*keys, loweredUtf8(rows.name()));
        const bool byName = bool(span);
        std::string lowered;
        if (!span && content) {
            lowered = loweredUtf8(*content);
            span = matchPinyinInNameLines(*keys, lowered);
        }
        if (!span)
            continue;
        // The matched piece is cut by code points from the opened name or from the lowered
        // content.
        const std::u32string chars =
            (byName ? rows.name() : QString::fromUtf8(lowered.data(), qsizetype(lowered.size()))).toStdU32String();
        found.append({{{rows.id(), rows.icon(), rows.name(), rows.folder(), byName}, rows.modified()},
                      QString::fromStdU32String(chars.substr(size_t(span->from), size_t(span->count)))});
    }
    // Sorting the pairs keeps each matched piece beside its hit, so matched lines up with the
    // result.
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return before(a.keyed, b.keyed); });
    QList<SearchHit> out;
    out.reserve(found.size());
    for (const Found &f : found) {
        out.append(f.keyed.hit);
        if (matched)
            *matched << f.matched;
    }
    return out;
}

QList<SearchHit> mergeHits(dao::Database &db, const QList<SearchHit> &plain, const QList<SearchHit> &sealed)
{
    // Without sealed hits, the plain list is returned untouched, in its own order.
    if (sealed.isEmpty())
        return plain;
    QList<Keyed> all;
    QString ids;
    for (const QList<SearchHit> *list : {&plain, &sealed}) {
        for (const SearchHit &h : *list) {
            all.append({h, QString()});
            // The IDs are joined with commas into a JSON array for json_each; an ID listed twice
            // keeps both hits.
            ids += (ids.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(h.id);
        }
    }
    QHash<int, QString> modified;
    Statement st(
        handleOf(db),
        QStringLiteral("SELECT ID, 修改日期 FROM 晴笺簿 WHERE ID IN (SELECT value FROM json_each('[%1]'))").arg(ids));
    while (st.row())
        modified.insert(sqlite3_column_int(st.st, 0), st.text(1));
    // An ID with no row found gets an empty date, which sorts before any other.
    for (Keyed &k : all)
        k.modified = modified.value(k.hit.id);
    // The sort is stable, so hits with equal keys keep plain before sealed.
    std::stable_sort(all.begin(), all.end(), before);
    QList<SearchHit> out;
    out.reserve(all.size());
    for (const Keyed &k : all)
        out.append(k.hit);
    return out;
}

} // namespace store
