// 输出 of the modify menu: the selected card, or a folder with everything in it, in a format
// the user chooses.

#include "mainwin/modify_menu.h"
#include "mainwin/resource_area.h"
#include "mainwin/transfer_actions.h"
#include "mainwin/window_state.h"

#include <QApplication>

void ModifyMenu::exportSelected()
{
    const std::optional<ListEntry> entry = selectedToHandOut();
    if (!entry)
        return;
    const ListEntry &e = *entry;
    // The dialogs are the user's: the wait cursor is not.
    QApplication::restoreOverrideCursor();
    transfer::exportAsked(windowExportRequest(e.id, e.name, area_.state().locks));
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
