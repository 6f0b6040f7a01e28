#pragma once
// The search over sealed rows. SQL and the search index never see them; under the locks opened
// in this run their opened names and contents are matched in memory with the engine's own LIKE,
// and the hits merged into the list's order, so that the result is what the scan would give on
// the plain text.

#include "search/search.h"

#include <QSet>

namespace store
{

// Sealed rows, not deleted, whose lock is among `openLocks` and whose key is in the keyring,
// matching as searchScan() matches; in searchScan()'s order. Throws dao::EngineError.
QList<SearchHit> searchSealed(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                              const QSet<int> &openLocks);
// The pinyin hits (searchPinyin()) among the same rows that searchSealed() does not list, in its
// order; *matched*, when given, gets for each hit what its letters matched. Throws dao::EngineError.
QList<SearchHit> searchPinyinSealed(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId,
                                    const QSet<int> &openLocks, QStringList *matched = nullptr);
// Both lists in searchScan()'s order (folders first, each group oldest change first, ties by
// ID), as one list in that order. Throws dao::EngineError.
QList<SearchHit> mergeHits(dao::Database &db, const QList<SearchHit> &plain, const QList<SearchHit> &sealed);

} // namespace store
