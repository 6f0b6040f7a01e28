#pragma once
// The search under the window's search box, as the store runs it: entries not deleted whose
// name (or, unless namesOnly, a card's content) matches *text* with the engine's LIKE rules
// (* ? # [..], Latin case ignored), in one folder or everywhere. A folder's own content is never
// searched: that is where its lock lives.
//
// search() narrows the rows through the search index where the pattern's literal characters
// allow it and confirms every candidate with the same matcher, so that it gives exactly the rows
// of searchScan(), in the same order; searchScan() stays the judge it is compared with.

#include "engine/engine.h"
#include "engine/search_index.h"

#include <QList>

#include <memory>
#include <optional>

namespace store
{

struct SearchHit {
    int id = 0;
    int icon = 0;
    QString name;
    int folder = 0;      // 目录ID, 0 for none
    bool byName = false; // its name matches, not only a card's content
    bool isFolder() const { return icon < 2; }
};

} // namespace store

// Moved in memory as it is when a list of many hits grows.
Q_DECLARE_TYPEINFO(store::SearchHit, Q_RELOCATABLE_TYPE);

namespace store
{

// In the window's order: folders first, each group oldest change first (ties by ID).
// Throws dao::EngineError when the engine cannot search.
QList<SearchHit> searchScan(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId);

enum class SearchPath { Scan, Index, Order };
// The same rows as searchScan(); *path tells which way they were found.
QList<SearchHit> search(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                        SearchPath *path = nullptr);
// The first *limit* rows of search() (all of them for 0), in its order, at once even when most
// cards match: such a word is looked for along the order index, which stops at the limit
// (SearchPath::Order).
QList<SearchHit> searchFirst(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                             int limit, SearchPath *path = nullptr);
// One search on a connection that may do no other: the rows of search(), through SQL unless the
// connection already holds the copy in memory, which costs several searches to make.
QList<SearchHit> searchOnce(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                            SearchPath *path = nullptr);

// Letters, blanks and Chinese characters with at least one letter (search/pinyin.h).
bool isPinyinQuery(const QString &text);
// The setting that turns pinyin hits off in the window: "0" off, anything else on.
inline const QString kPinyinSetting = QStringLiteral("拼音查找");
// Pinyin hits (search/pinyin.h): entries that search() does not list whose name, or a card's
// name or company line ("姓名：张三", "公司：微信"), matches *text* typed as pinyin; in search()'s
// order, to be listed after its rows. Empty unless *text* is a pinyin query. *matched*, when given,
// gets for each hit the characters its letters matched, for the status line. Throws
// dao::EngineError.
QList<SearchHit> searchPinyin(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                              int limit = 0, QStringList *matched = nullptr);

// Reads the rows searches look at into memory now, so that the first search does not wait for
// it (a few hundred milliseconds at 100,000 cards): all at once, or up to *rows* more rows a
// call, true once done. Never throws: a failure leaves it to the first search.
bool prepareSearch(dao::Database &db, qsizetype rows = 0);
// The same made on a thread of its own, through a connection of its own that only reads, so that
// the caller never waits for it: called again and again from the connection's thread, true once
// made (rows written meanwhile read again). Searches meanwhile go through SQL. Never throws.
bool prepareSearchAside(dao::Database &db);

// search() gathered a part at a time, so that its caller can handle input in between: each
// next() looks at about *rows* more rows. Rows written between two parts start it again; a
// caller that drops it cancels it.
class SearchInParts
{
  public:
    SearchInParts(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId);
    ~SearchInParts();
    SearchInParts(const SearchInParts &) = delete;
    SearchInParts &operator=(const SearchInParts &) = delete;
    // True once hits() is the whole result. Throws dao::EngineError.
    bool next(qsizetype rows);
    const QList<SearchHit> &hits() const { return hits_; }

  private:
    struct State;
    dao::Database &db_;
    QString text_;
    bool namesOnly_;
    std::optional<int> folderId_;
    std::unique_ptr<State> state_;
    QList<SearchHit> hits_;
    bool done_ = false;
};

} // namespace store
