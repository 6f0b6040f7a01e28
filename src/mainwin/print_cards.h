#pragma once
// What printing an entry of the resource list puts on paper, read from the store.

#include "content/print_layout.h"

#include <QVector>

// The card itself, or a folder's cards in the list's order (its subfolders are not printed).
// Throws dao::EngineError.
QVector<content::PrintCard> cardsToPrint(int id);
