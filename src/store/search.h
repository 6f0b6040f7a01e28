#pragma once
// The search under the window's search box, as the store runs it: entries not deleted whose
// name (or, unless namesOnly, a card's content) matches *text* with the engine's LIKE rules
// (* ? # [..], Latin case ignored), in one folder or everywhere. A folder's own content is never
// searched: that is where its lock lives.
//
// Today every query is a scan with the engine's matcher; the search index (issue 12) is to give
// the same rows faster, and the scan stays the judge it is compared with.

#include "store/engine.h"

#include <QList>

#include <optional>

namespace store {

struct SearchHit {
    int id = 0;
    int icon = 0;
    bool isFolder() const { return icon < 2; }
};

// In the window's order: folders first, each group oldest change first (ties by ID).
// Throws dao::EngineError when the engine cannot search.
QList<SearchHit> searchScan(dao::Database &db, const QString &text, bool namesOnly, std::optional<int> folderId);

} // namespace store
