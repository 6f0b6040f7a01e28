// Form1's part of the sync: the runner started and stopped with the window, and the cards that
// came in put on screen without disturbing an edit.
#include "mainwin/form1.h"

#include "content/content_area.h"
#include "mainwin/pages.h"
#include "mainwin/resource_area.h"
#include "mainwin/sync_runner.h"

#include <QLineEdit>

#ifdef QJB_HAVE_SETTINGS
#include "settings/settings_page.h"
#include "settings/sync_setting.h"
#include "settings/tasks_page.h"
#endif

namespace qjb {

void Form1::startSync()
{
#ifdef QJB_HAVE_SETTINGS
    if (sync)
        return;
    sync = new SyncRunner(this);
    sync->mayRun = [this] {
        // Closing waits for its last exchange under the busy strip.
        return started_ && (waitingForSync_ || (!closed_ && !busy_ && !(tasksPage && tasksPage->backupRunning())));
    };
    connect(sync, &SyncRunner::exchanged, this, [this](const qjbsync::Report &r) {
        settingsPage->setSyncState(sync->stateLine());
        if (r.received > 0 || r.conflicts > 0) {
            syncRefreshPending_ = true;
            refreshAfterSync();
        }
    });
    connect(sync, &SyncRunner::polled, this, &Form1::refreshAfterSync);
    connect(sync, &SyncRunner::idle, this, [this] {
        if (!waitingForSync_)
            return;
        waitingForSync_ = false;
        HideBusy(); // and closes, as asked
    });
    connect(settingsPage, &SettingsPage::syncFolderChanged, sync, &SyncRunner::setFolder);
    connect(settingsPage, &SettingsPage::syncNowRequested, sync, [this] { sync->syncNow(true); });
    sync->setFolder(settings::syncFolder());
#endif
}

void Form1::entryAdded(int)
{
    // Listed after the save that made it: a listing now would open cards in the middle of it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (started_ && !closed_)
                resource->reload();
        },
        Qt::QueuedConnection);
}

void Form1::refreshAfterSync()
{
    if (!syncRefreshPending_ || !started_ || closed_ || busy_)
        return;
    // A line being edited, a text-mode edit or one that could not be stored stays as it is; the
    // list and the card follow once it is put away.
    if (!Picture1->Text->isHidden() || Picture1->textModeShown() || Picture1->有未保存修改())
        return;
    syncRefreshPending_ = false;
    applyStoredSettings();
    loadFieldTypes();
    resource->reload();
}

} // namespace qjb
