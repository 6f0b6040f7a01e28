#pragma once
// The search under the search box. One function runs the query, so that a faster way of
// finding the same rows can take its place without the window noticing.

#include "mainwin/folder_listing.h"

#include <optional>

inline const QString kSearchFailedMessage = QStringLiteral("搜索时出错，可能有的文件长度太长，影响了搜索。") +
                                            QStringLiteral("\r\n\r\n") +
                                            QStringLiteral("你可以用（仅名称）来搜索就会没事。");

class FolderLocks;

// Entries not deleted whose name (or, unless namesOnly, a card's content) matches *text*
// with the engine's LIKE rules (* ? # [..], Latin case ignored), in one folder or, with no
// folder, everywhere. Folders first, each group oldest first. A folder's own content is never
// searched: that is where its lock lives. A card under a locked folder still closed in `locks`
// is found by its name only, so that repeated searches cannot spell out its text.
// Throws dao::EngineError when the engine cannot search.
QList<ListEntry> 搜索记录(const QString &text, bool namesOnly, std::optional<int> folderId, const FolderLocks &locks);
// The first *count* rows of 搜索记录, found at once even when most cards match; *complete tells
// whether they are all there are.
QList<ListEntry> 搜索记录前几条(const QString &text, bool namesOnly, std::optional<int> folderId,
                               const FolderLocks &locks, int count, bool *complete);

namespace store
{
struct SearchHit;
}
// The store's hits as 搜索记录 gives them: with the sealed hits of opened folders merged in and
// the lock rule applied.
QList<ListEntry> 搜索结果条目(const QList<store::SearchHit> &plain, const QString &text, bool namesOnly,
                             std::optional<int> folderId, const FolderLocks &locks);

// The entries a query of Latin letters finds by pinyin (search/pinyin.h) that 搜索记录 does not
// list, to follow its rows, under the same lock rule; *why* gets what the status line says of
// them ("拼音 zs：张三"), empty when none. Nothing when the setting 拼音查找 is off.
QList<ListEntry> 拼音搜索记录(const QString &text, bool namesOnly, std::optional<int> folderId, const FolderLocks &locks,
                             QString *why);

// The search menu's scope entries 2..5 as the arguments of 搜索记录.
struct SearchScope {
    bool namesOnly = false;
    bool allFolders = true;
};
SearchScope scopeOf(int menuIndex);
