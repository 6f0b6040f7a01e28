/*
 * Turns the store's hits into list entries under the lock rule. Each result function merges the
 * sealed hits of folders opened in locks into the plain hits, then screens them: a content hit
 * under a folder still closed is dropped, and the locks are asked once per folder. The first-rows
 * variant cuts the merged list to count, and the pinyin variant also builds the status text from
 * the strings each hit matched. scopeOf turns the search menu's checked entry into namesOnly and
 * allFolders.
 */
#include "mainwin/search.h"

#include "mainwin/folder_locks.h"
#include "engine/dao_database.h"
#include "search/search.h"
#include "search/seal_search.h"
#include "store/record_ops.h"

#include <QHash>

namespace
{

bool anyLockedFolder(dao::Database &db)
{
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("select count(*) as n from 晴笺簿 where 图标=1"));
    return rs.Fields(QStringLiteral("n")).Value().toLongLong() > 0;
}

// The hits the lock rule lets through: a card under a locked folder still closed is found by
// its name only.
QList<ListEntry> screened(const QList<store::SearchHit> &hits, bool namesOnly, const FolderLocks &locks)
{
    // With namesOnly, or with no record whose 图标 is 1, nothing is screened and the locks are never
    // asked.
    const bool screen = !namesOnly && anyLockedFolder(DAO数据库::db());
    // The folders over a hit are its folder and those over that: asked once per folder.
    QHash<int, bool> closedUnder;
    QList<ListEntry> rows;
    rows.reserve(hits.size());
    for (const store::SearchHit &hit : hits) {
        if (screen && !hit.byName) {
            auto it = closedUnder.find(hit.folder);
            if (it == closedUnder.end())
                it = closedUnder.insert(hit.folder,
                                        hit.folder > 0 && locks.closedOver(hit.folder, FolderLocks::Reach::Contents));
            if (*it)
                continue;
        }
        rows.append({hit.id, hit.name, hit.icon});
    }
    return rows;
}

} // namespace

QList<ListEntry> 搜索结果条目(const QList<store::SearchHit> &plain, const QString &text, bool namesOnly,
                             std::optional<int> folderId, const FolderLocks &locks)
{
    dao::Database &db = DAO数据库::db();
    const QList<store::SearchHit> sealed = store::searchSealed(db, text, namesOnly, folderId, locks.openFolders());
    return screened(store::mergeHits(db, plain, sealed), namesOnly, locks);
}

QList<ListEntry> 搜索记录(const QString &text, bool namesOnly, std::optional<int> folderId, const FolderLocks &locks)
{
    return 搜索结果条目(store::search(DAO数据库::db(), text, namesOnly, folderId), text, namesOnly, folderId, locks);
}

QList<ListEntry> 搜索记录前几条(const QString &text, bool namesOnly, std::optional<int> folderId,
                               const FolderLocks &locks, int count, bool *complete)
{
    dao::Database &db = DAO数据库::db();
    const QList<store::SearchHit> sealed = store::searchSealed(db, text, namesOnly, folderId, locks.openFolders());
    QList<store::SearchHit> hits = store::searchFirst(db, text, namesOnly, folderId, count);
    *complete = hits.size() < count;
    // The sealed hits of opened folders take their places in the order; the first count stay.
    hits = store::mergeHits(db, hits, sealed);
    if (hits.size() > count) {
        hits.resize(count);
        *complete = false;
    }
    return screened(hits, namesOnly, locks);
}

QList<ListEntry> 拼音搜索记录(const QString &text, bool namesOnly, std::optional<int> folderId, const FolderLocks &locks,
                             QString *why)
{
    why->clear();
    if (!store::isPinyinQuery(text) || 读设置(store::kPinyinSetting).trimmed() == QStringLiteral("0"))
        return {};
    dao::Database &db = DAO数据库::db();
    QStringList matched, sealedMatched;
    const QList<store::SearchHit> plain = store::searchPinyin(db, text, namesOnly, folderId, 0, &matched);
    // The opened sealed folders' hits, as the literal search adds them.
    const QList<store::SearchHit> sealed =
        store::searchPinyinSealed(db, text, namesOnly, folderId, locks.openFolders(), &sealedMatched);
    QHash<int, QString> matchedOf;
    // matched runs in step with plain and sealedMatched with sealed; a sealed hit with the same id
    // overwrites the plain one's string.
    for (qsizetype i = 0; i < plain.size(); ++i)
        matchedOf.insert(plain[i].id, matched[i]);
    for (qsizetype i = 0; i < sealed.size(); ++i)
        matchedOf.insert(sealed[i].id, sealedMatched[i]);
    const QList<ListEntry> rows = screened(store::mergeHits(db, plain, sealed), namesOnly, locks);
    // The first few of what the letters matched, as they are listed.
    QStringList shown;
    qsizetype seen = 0;
    // seen stops once three distinct strings are shown; with 5 rows and the third string found at
    // row 4, seen is 4, below 5, so " 等" is added.
    for (; seen < rows.size() && shown.size() < 3; ++seen) {
        const QString m = matchedOf.value(rows[seen].id);
        if (!shown.contains(m))
            shown << m;
    }
    if (!rows.isEmpty())
        *why = QStringLiteral("拼音 %1：%2%3")
                   .arg(text.simplified(), shown.join(QStringLiteral("、")),
                        seen < rows.size() ? QStringLiteral(" 等") : QString());
    return rows;
}

// 2 is the current folder by name, 3 the current folder by name and content, 4 all folders by
// name; any other index, 5 included, searches all folders by name and content.
SearchScope scopeOf(int menuIndex)
{
    switch (menuIndex) {
    case 2:
        return {true, false};
    case 3:
        return {false, false};
    case 4:
        return {true, true};
    default:
        return {false, true};
    }
}
