#pragma once
// The update check the main window runs first at start-up.

class QWidget;

namespace qjb::online {

// Runs the whole check with the main window's handle; true when the updater has taken over to
// update and the program must end at once. Gives the keyboard focus back to the main window.
bool runUpdateCheck(int productNumber, QWidget *mainWindow, bool flag);

} // namespace qjb::online
