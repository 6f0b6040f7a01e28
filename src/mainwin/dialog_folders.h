#pragma once
// Where the window's file dialogs open: in the folder the user last chose a file or folder in,
// while it exists, else in the documents folder. Never in the data folder, which an installed
// program keeps hidden. The folder is kept per user in the registry store.

#include <QString>

namespace qjb {

// The folder the next dialog opens in, ending without "/".
QString dialogStartFolder();
// The user chose this file (its folder is kept) or folder (kept itself).
void rememberDialogChoice(const QString &chosen);
// The documents folder (XDG_DOCUMENTS_DIR); the home folder when there is none.
QString documentsFolder();

} // namespace qjb
