// Form1's start-up on Timer3 and its closing steps.
#include "mainwin/form1.h"

#include "content/content_area.h"
#include "content/field_types.h"
#include "controls/windowlimits.h"
#include "legacy/upgrade.h"
#include "mainwin/pages.h"
#include "mainwin/pages_text.h"
#include "mainwin/resource_area.h"
#include "mainwin/search_menu.h"
#include "mainwin/startup_steps.h"
#include "mainwin/sync_runner.h"
#include "mainwin/transfer_actions.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "engine/search_index.h"
#include "store/backup.h"
#include "engine/dao_database.h"

#ifdef QJB_HAVE_ONLINE
#include "online/about_window.h"
#include "online/update_check.h"
#endif
#ifdef QJB_HAVE_SETTINGS
#include "controls/vlist.h"
#include "settings/settings_page.h"
#include "settings/tasks_page.h"
#include "settings/compaction.h"
#endif

#include <QCloseEvent>
#include <QThread>
#include <QFileInfo>
#include <QScreen>
#include <QFrame>

#include <atomic>
#include <memory>

namespace qjb {

std::function<bool(QWidget *)> Form1::defaultUpdateCheck()
{
    // A packaged program is updated by the package manager.
#if defined(QJB_HAVE_ONLINE) && !defined(QJB_PACKAGED)
    return [](QWidget *window) { return online::runUpdateCheck(34, window, true); };
#else
    return [](QWidget *) { return false; };
#endif
}

void Form1::addPages()
{
#ifdef QJB_HAVE_SETTINGS
    settingsPage = new SettingsPage(nullptr);
    pages->setPageContent(设置页, settingsPage);
    connect(settingsPage, &SettingsPage::listColourChanged, this, [this](qint32 colour) {
        resource->list()->文本色(colour);
        resource->list()->显示();
    });
    connect(settingsPage, &SettingsPage::contentColoursChanged, this, [this](qint32 title, qint32 content) {
        Picture1->setColours(title, content);
        Picture1->显示();
    });
    connect(settingsPage, &SettingsPage::fieldTypesChanged, this, [this] { loadFieldTypes(); });
    connect(settingsPage, &SettingsPage::closeRequested, pages, &PageArea::hidePages);
    tasksPage = new TasksPage(nullptr);
    pages->setPageContent(任务页, tasksPage);
    connect(tasksPage, &TasksPage::databaseReopened, this, [this](bool replaced) {
        if (replaced)
            startOverOnRestoredFile();
        else if (state.CurrentFolderId >= 0 && !resource->showingSearch())
            resource->加载文件表(state.CurrentFolderId);
    });
    tasksPage->beforeRestore = [this] { return storeEditsBeforeRestore(); };
    tasksPage->openLockedFolder = [this](int id) { return state.locks.open(id, FolderLocks::Reach::Contents); };
    tasksPage->currentFolder = [this]() -> QPair<int, QString> {
        const int id = state.CurrentFolderId > 0 ? state.CurrentFolderId : 0;
        return {id, id ? entryName(id) : QString()};
    };
    // Without a database nothing can go on; the page has said where the data is.
    connect(tasksPage, &TasksPage::reopenFailed, this, [this] { end(); });
#endif
}

void Form1::loadFieldTypes()
{
    const auto types = content::读取项表();
    Picture1->setFieldTypes(types);
#ifdef QJB_HAVE_SETTINGS
    if (settingsPage)
        settingsPage->setFieldTypes(types);
#endif
    Picture1->显示();
}

窗口设置 Form1::applyStoredSettings()
{
    const 窗口设置 s = 读窗口设置();
    resource->applySettings(s.目录色, s.样式, s.最前面);
    Picture1->setColours(s.标题色, s.内容色);
#ifdef QJB_HAVE_SETTINGS
    if (settingsPage)
        settingsPage->setColours(s.目录色, s.内容色, s.标题色);
#endif
    return s;
}

bool Form1::storeEditsBeforeRestore()
{
    // The exchange writes through a connection of its own: it ends before the file is replaced.
    if (sync)
        sync->finishNow();
    resource->searchMenu()->cancelSearch();
    Picture1->打开内容(-1); // a changed text-mode edit is asked about
    Picture1->保存();
    return !Picture1->有未保存修改() ||
           MsgBox(QStringLiteral("卡片“") + Picture1->CardTitle() + QStringLiteral("”的修改未能保存：") + CRLF + CRLF +
                      Picture1->未保存原因() + CRLF + CRLF + QStringLiteral("仍要恢复并放弃这些修改吗？"),
                  vbYesNo | vbExclamation) == vbYes;
}

void Form1::startOverOnRestoredFile()
{
    // The card goes first: listing anything would save it into the restored file.
    Picture1->放弃卡片();
    resource->startOver();
#ifdef QJB_HAVE_SETTINGS
    settingsPage->startOver();
#endif
    // The window keeps its size and place: they are the user's arrangement of the screen, and
    // closing stores them anyway.
    applyStoredSettings();
    loadFieldTypes();
    resource->home();
    // The restored file may be behind the other machines: it catches up now.
    if (sync)
        sync->syncNow(false);
}

void Form1::showAbout()
{
#ifdef QJB_HAVE_ONLINE
    online::showAbout(this);
#endif
}

void Form1::end()
{
    ended_ = true;
    Timer3.stop();
    if (结束程序)
        结束程序();
}

void Form1::startUp()
{
    Timer3.stop();
    ensureBuilt();
    if (更新检查 && 更新检查(this)) {
        end();
        return;
    }
    复制模板(AppDir, templateFile());
    if (DAO数据库::打开数据库(AppDir + kDatabaseFile, databasePassword(), true) != 0) {
        end();
        return;
    }
#ifdef QJB_HAVE_SETTINGS
    // No compaction can be running before the window has started: a copy one left behind goes.
    settings::清除压缩残留(AppDir + kDatabaseFile);
#endif

    const 窗口设置 s = applyStoredSettings();
    placeAtStart(s.宽 / kTwipsPerPixel, s.高 / kTwipsPerPixel);

    loadFieldTypes();

    if (QFileInfo::exists(AppDir + QStringLiteral("通讯数据.TX4")))
        升级旧版数据(AppDir);

    // The limit counts the frame, which the system adds around the client area.
    const QSize frame = frameGeometry().size() - size();
    SetWindowLimits(this, 0, 0, std::max(0, kMinWindowWidth - frame.width()),
                    std::max(0, kMinWindowHeight - frame.height()));

    // Frame1 takes its colour, RGB(120, 208, 244), when the content area builds it.

    started_ = true;
    layoutWindow();
    state.setCurrentFolder(-1);
    if (pages->shownPage() >= 0)
        pages->hidePages();
    else
        resource->home();

    鼠标滚轮1.sethWndCapture(this);
    鼠标滚轮1.EnableWheel();
    Frame2->hide();
    // The list's keys work at once, without a Tab to reach it first.
    resource->list()->setFocus(Qt::OtherFocusReason);
    // The window is whole: it reaches the screen before the pages no one sees yet are built.
    repaint();
    addPages();
#ifdef QJB_HAVE_SETTINGS
    settingsPage->setColours(s.目录色, s.内容色, s.标题色);
    settingsPage->setFieldTypes(Picture1->fieldTypes());
#endif
    checkSearchIndexLater();
    startSync();
    emit startedUp();
}

void Form1::checkSearchIndexLater()
{
    if (readOnlyData() || indexCheck_)
        return;
    auto agree = std::make_shared<std::atomic<bool>>(true);
    indexCheck_ = QThread::create([path = AppDir + kDatabaseFile, password = databasePassword(), agree] {
        *agree = store::searchIndexCountsAgree(path, password);
    });
    connect(indexCheck_, &QThread::finished, this, [this, agree] {
        indexCheck_->deleteLater();
        indexCheck_ = nullptr;
        if (!*agree && DAO数据库::已打开())
            store::ensureSearchIndex(DAO数据库::db());
    });
    indexCheck_->start(QThread::LowPriority);
}

void Form1::setVisible(bool visible)
{
    if (visible && !placedBeforeShowing_ && !isVisible()) {
        placedBeforeShowing_ = true;
        placeBeforeShowing();
    }
    QWidget::setVisible(visible);
}

void Form1::placeBeforeShowing()
{
    // Read only, nothing written or kept open: the update check still comes before anything is
    // touched. Start-up reads the settings again once the file is open and places the window
    // with its frame, which is known only once it is shown.
    const QSize stored = 读存储窗口尺寸(AppDir + kDatabaseFile, databasePassword());
    placeAtStart(stored.width() / kTwipsPerPixel, stored.height() / kTwipsPerPixel);
}

void Form1::placeAtStart(int storedWidth, int storedHeight)
{
    QScreen *screen = this->screen();
    const bool stored = storedWidth || storedHeight;
    if (stored)
        resize(storedWidth ? storedWidth : width(), storedHeight ? storedHeight : height());
    // A size set by the caller is kept when nothing is stored; the first start's size placed
    // before showing is placed again with the frame.
    if (!screen || (!stored && size() != QSize(kDesignWidth, kDesignHeight) && size() != firstStartSize_))
        return;
    const QRect available = screen->availableGeometry();
    // The frame the system adds around the client area, known once the window is shown (none
    // before).
    const QMargins frame = !isVisible() ? QMargins()
                                        : QMargins(geometry().left() - frameGeometry().left(),
                                                   geometry().top() - frameGeometry().top(),
                                                   frameGeometry().right() - geometry().right(),
                                                   frameGeometry().bottom() - geometry().bottom());
    QRect client = geometry();
    if (!stored) {
        // Nothing of the user's stored yet: a size that suits the screen, centred on it.
        client = firstStartGeometry(QSize(kDesignWidth, kDesignHeight), available);
        firstStartSize_ = client.size();
    }
    // A size stored on a larger screen, or at a smaller scale, shrinks to this one; the whole
    // window is put on the screen.
    const QRect placed = placeOnScreen(client.marginsAdded(frame), available).marginsRemoved(frame);
    resize(placed.size());
    // move() places the frame; the client area sits inside it.
    move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

void Form1::closeEvent(QCloseEvent *e)
{
    if (closed_ || ended_ || !started_) {
        Timer3.stop();
        e->accept();
        return;
    }
    if (busy_) {
        // A copy, delete or paste is running and lets window events in between its steps: the
        // database must outlive it. The window closes once the work has ended.
        closeWhenIdle_ = true;
        e->ignore();
        return;
    }
    if (state.locks.backups.running()) {
        // Backups are being sealed: the window waits for that to end and be told, then closes.
        waitingForBackups_ = true;
        closeWhenIdle_ = true;
        ShowBusy();
        e->ignore();
        return;
    }
    closed_ = true;
    // A changed text-mode edit would be lost with the window: ask about it as switching cards does.
    Picture1->打开内容(-1);
    Picture1->保存();
    // An edit the database would not take is dropped only when the user says so; that one
    // question is then the only message of the close.
    const bool asked = Picture1->有未保存修改();
    if (asked &&
        MsgBox(QStringLiteral("卡片“") + Picture1->CardTitle() + QStringLiteral("”的修改未能保存：") + CRLF + CRLF +
                   Picture1->未保存原因() + CRLF + CRLF + QStringLiteral("仍要关闭并放弃这些修改吗？"),
               vbYesNo | vbExclamation, QStringLiteral("关闭")) != vbYes) {
        closed_ = false;
        e->ignore();
        return;
    }
    if (!asked && sync && !syncedAtClose_ && !sync->folder().isEmpty() && DAO数据库::已打开() && !readOnlyData()) {
        // The last changes go to the other machines before the window closes.
        syncedAtClose_ = true;
        closed_ = false;
        waitingForSync_ = true;
        closeWhenIdle_ = true;
        ShowBusy();
        sync->syncNow(false);
        e->ignore();
        return;
    }
    if (DAO数据库::已打开()) {
        // A database opened for reading only takes no closing writes, so no false failures.
        if (!readOnlyData()) {
            // Storing the window's size is no reason for a backup: count the user's changes first.
            [[maybe_unused]] const long long changes = backup::changesSinceOpen();
            关闭时存储(width() * kTwipsPerPixel, height() * kTwipsPerPixel, resource->listStyle(), asked);
#ifdef QJB_HAVE_SETTINGS
            if (tasksPage)
                tasksPage->关闭时备份(changes);
#endif
        }
        DAO数据库::关闭数据库();
    }
    鼠标滚轮1.DisableWheel();
    e->accept();
}

} // namespace qjb
