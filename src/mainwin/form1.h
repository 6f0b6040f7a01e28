#pragma once
// The main window. It owns the drawing area with the resource area, the pages, the emblem and
// the busy strip, runs the start-up sequence once after it is shown and the shutdown when it
// is closed. Only the splash exists at first: the rest is built once the splash is on screen
// (or by ensureBuilt), so the window shows without waiting for it.

#include "content/content_host.h"
#include "controls/focus_keeper.h"
#include "controls/wheel.h"
#include "mainwin/startup_steps.h"
#include "mainwin/window_state.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class ContentArea;
class QFrame;
class QLabel;
class QThread;
class ResourceArea;
class SettingsPage;
class SyncRunner;
class TasksPage;

namespace qjb {

class BusyStrip;
class Emblem;
class PageArea;

class Form1 : public QWidget, public ContentHost {
    Q_OBJECT
public:
    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    // The program's folder, ending with "/".
    QString AppDir;
    WindowState state;

    ContentArea *Picture1 = nullptr;
    ResourceArea *resource = nullptr;
    PageArea *pages = nullptr;
    // The settings and tasks pages' contents, when they are built in.
    SettingsPage *settingsPage = nullptr;
    TasksPage *tasksPage = nullptr;
    Emblem *emblem = nullptr;
    // Exchanges with the sync folder, once start-up is over (idle while none is set).
    SyncRunner *sync = nullptr;
    BusyStrip *Picture3 = nullptr;
    QFrame *Frame2 = nullptr;
    QLabel *Frame2Captions[2] = {nullptr, nullptr};
    QTimer Timer3;
    MouseWheel 鼠标滚轮1;

    // Ends the program at once, without the closing steps (the updater took over, or the
    // database cannot be opened). Tests replace it.
    std::function<void()> 结束程序;
    // The update check's call: true when the updater takes over.
    std::function<bool(QWidget *window)> 更新检查;

    // Builds the controls behind the splash; start-up calls it too.
    void ensureBuilt();
    bool built() const { return Picture1 != nullptr; }
    bool started() const { return started_; }
    bool ended() const { return ended_; }

    void ShowBusy();
    void HideBusy();
    bool busy() const { return busy_; }

    // Lays the controls out for the current size, as a resize does.
    void layoutWindow();
    void setVisible(bool visible) override;

    // ContentHost
    QString pathText() const override;
    void setPathText(const QString &text) override;
    QString searchText() const override;
    void setListEntryText(int id, const QString &name) override;
    bool hasListEntryWithText(const QString &text) const override;
    bool selectListEntryWithText(const QString &text) override;
    int shownPage() const override;
    void scrollHelpPage(int delta) override;
    void scrollResourceList(int delta) override;
    void entryAdded(int id) override;

signals:
    // Start-up has run to its end and the splash is gone.
    void startedUp();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void startUp();
    // The stored client size (0 for a side not stored), or the first start's size for the
    // screen; either way the whole window on the screen.
    void placeAtStart(int storedWidth, int storedHeight);
    // The size and place of the first show, so that the window is shown once, at the size
    // start-up gives it: the stored size read ahead from the data file, or the first start's.
    void placeBeforeShowing();
    void buildSplash();
    void addPages();
    static std::function<bool(QWidget *)> defaultUpdateCheck();
    void showAbout();
    void loadFieldTypes();
    // The stored colours, list style and topmost flag, as start-up applies them.
    窗口设置 applyStoredSettings();
    // Before a restore: what is still being edited goes into the file it belongs to; false
    // when the user keeps an edit that could not be stored, which cancels the restore.
    bool storeEditsBeforeRestore();
    // After a restore: nothing read from the replaced file stays, nothing of it is written, and
    // the window is what a start on the restored file makes it.
    void startOverOnRestoredFile();
    void end();
    // The search index's count, a scan of every record, checked on a thread of its own once the
    // window is shown; an index that does not hold is made anew here.
    void checkSearchIndexLater();
    // Sync: started after start-up; what came in is shown once no edit is open.
    void startSync();
    void refreshAfterSync();

    bool started_ = false;
    bool ended_ = false;
    bool closed_ = false;
    bool busy_ = false;
    bool shownOnce_ = false;
    bool placedBeforeShowing_ = false;
    QSize firstStartSize_; // placed before showing, nothing being stored
    // Closing was asked for while busy: the window closes when the work ends.
    bool closeWhenIdle_ = false;
    // Closing waits for the backups being sealed.
    bool waitingForBackups_ = false;
    // Cards came in from the sync folder and are not listed yet.
    bool syncRefreshPending_ = false;
    // Closing sends the last changes first.
    bool waitingForSync_ = false;
    bool syncedAtClose_ = false;
    // The busy strip disables the drawing area, which takes the focus away: it is given back.
    std::optional<FocusKeeper> busyFocus_;
    QThread *indexCheck_ = nullptr;
};

} // namespace qjb
