#include "online/update_check.h"

#include "online/update_logic.h"

#include <QWidget>

namespace qjb::online {

bool runUpdateCheck(int productNumber, QWidget *mainWindow, bool flag)
{
    // Without a main window the handle passed on is 0.
    const qint64 handle = mainWindow ? static_cast<qint64>(mainWindow->winId()) : 0;
    const int result = 更新检测(productNumber, handle, flag, defaultUpdateContext());
    // -1 means the updater was started to install, so focus is not restored.
    if (result == -1)
        return true;
    if (mainWindow) {
        mainWindow->activateWindow();
        mainWindow->setFocus();
    }
    return false;
}

} // namespace qjb::online
