// 输出 of the modify menu: the selected card, or a folder with everything in it, in a format
// the user chooses.

#include "mainwin/modify_menu.h"
#include "mainwin/resource_area.h"
#include "mainwin/transfer_actions.h"
#include "mainwin/window_state.h"

#include <QApplication>

void ModifyMenu::exportSelected()
{
    const QList<ListEntry> entry = selected();
    if (entry.isEmpty())
        return;
    const ListEntry &e = entry.front();
    // A folder exports what it holds: its own lock is asked too.
    if (!area_.state().locks.open(e.id, e.isFolder() ? FolderLocks::Reach::Contents : FolderLocks::Reach::Entry))
        return;
    // An edit still open is part of the card.
    area_.saveCard();
    // The dialogs are the user's: the wait cursor is not.
    QApplication::restoreOverrideCursor();
    transfer::exportAsked(windowExportRequest(e.id, e.name, area_.state().locks));
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
