#include "search/seal_search.h"

#include "engine/engine_internal.h"
#include "crypto/keyring.h"
#include "crypto/seal.h"

#include <QHash>

#include <algorithm>

namespace store
{

namespace
{

struct Statement {
    explicit Statement(sqlite3 *h, const QString &sql) : db(h)
    {
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &st, nullptr);
        if (rc != SQLITE_OK)
            dao::failSqlite(h, rc);
    }
    ~Statement() { sqlite3_finalize(st); }
    bool row()
    {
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

struct Keyed {
    SearchHit hit;
    QString modified;
};

bool before(const Keyed &a, const Keyed &b)
{
    if (a.hit.isFolder() != b.hit.isFolder())
        return a.hit.isFolder();
    if (a.modified != b.modified)
        return a.modified < b.modified;
    return a.hit.id < b.hit.id;
}

} // namespace

QList<SearchHit> searchSealed(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                              const QSet<int> &openLocks)
{
    QList<Keyed> found;
    QSet<int> usable;
    for (int lock : openLocks) {
        if (Keyring::instance().has(lock))
            usable.insert(lock);
    }
    if (usable.isEmpty())
        return {};
    sqlite3 *h = handleOf(db);
    Statement st(h,
                 QStringLiteral("SELECT ID, 图标, 名称, 内容, 修改日期, 目录ID FROM 晴笺簿 WHERE 删除=0 AND unicode(名称)=1") +
                     (folderId ? QStringLiteral(" AND 目录ID=%1").arg(*folderId) : QString()));
    const QString pattern = u'*' + text + u'*';
    const QString nameColumn = QStringLiteral("名称"), contentColumn = QStringLiteral("内容");
    while (st.row()) {
        const QString sealedName = st.text(2);
        if (!usable.contains(seal::sealedLock(sealedName)))
            continue;
        const int id = sqlite3_column_int(st.st, 0), icon = sqlite3_column_int(st.st, 1);
        QString name;
        if (seal::openText(id, nameColumn, sealedName, &name) != seal::Opened::Done)
            continue; // damaged: never a hit
        const bool byName = dao::jetLike(name, pattern);
        bool hit = byName;
        // A folder's own content is never searched, as in the scan.
        if (!hit && !namesOnly && icon >= 2 && sqlite3_column_type(st.st, 3) != SQLITE_NULL) {
            QString content;
            hit = seal::openText(id, contentColumn, st.text(3), &content) == seal::Opened::Done &&
                  dao::jetLike(content, pattern);
        }
        if (hit)
            found.append({{id, icon, name, sqlite3_column_int(st.st, 5), byName}, st.text(4)});
    }
    std::sort(found.begin(), found.end(), before);
    QList<SearchHit> out;
    out.reserve(found.size());
    for (const Keyed &k : found)
        out.append(k.hit);
    return out;
}

QList<SearchHit> mergeHits(dao::Database &db, const QList<SearchHit> &plain, const QList<SearchHit> &sealed)
{
    if (sealed.isEmpty())
        return plain;
    QList<Keyed> all;
    QString ids;
    for (const QList<SearchHit> *list : {&plain, &sealed}) {
        for (const SearchHit &h : *list) {
            all.append({h, QString()});
            ids += (ids.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(h.id);
        }
    }
    QHash<int, QString> modified;
    Statement st(
        handleOf(db),
        QStringLiteral("SELECT ID, 修改日期 FROM 晴笺簿 WHERE ID IN (SELECT value FROM json_each('[%1]'))").arg(ids));
    while (st.row())
        modified.insert(sqlite3_column_int(st.st, 0), st.text(1));
    for (Keyed &k : all)
        k.modified = modified.value(k.hit.id);
    std::stable_sort(all.begin(), all.end(), before);
    QList<SearchHit> out;
    out.reserve(all.size());
    for (const Keyed &k : all)
        out.append(k.hit);
    return out;
}

} // namespace store
