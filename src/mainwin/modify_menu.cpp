/*
 * Builds the modify menu from a table of captions, list shortcuts and handler pointers, and runs
 * each entry through run(), which checks that the entry is enabled and that the data may change,
 * then calls the handler under a wait cursor. followSelection and startOver enable entries from
 * the selected entry's icon and the window state. The handlers share one pattern: check the folder
 * locks through reachable or mayList, ask the user, call a record or modify operation, then update
 * the list, the parallel ItemIds and the state. Long work is wrapped in busy(true/false) and
 * handed pump so the window keeps repainting.
 */
#include "mainwin/modify_menu.h"

#include "controls/command.h"
#include "controls/icon_chooser.h"
#include "controls/inputdialog.h"
#include "controls/progress_window.h"
#include "controls/vlist.h"
#include "mainwin/modify_ops.h"
#include "mainwin/resource_area.h"
#include "mainwin/window_state.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "store/record_ops.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>

#include <memory>

namespace {

// One row per menu entry. Rows must stay in the order of ModifyMenu's entry constants, because
// run() and followSelection index both this table and actions_ by those constants.
struct EntrySpec {
    const char16_t *caption;
    QKeyCombination key; // the list's shortcut, shown beside the entry; none when empty
    void (ModifyMenu::*handler)();
};

// A default-constructed combination means the entry has no shortcut; the constructor compares each
// row's key against it.
constexpr QKeyCombination kNoKey{};

const EntrySpec kEntries[ModifyMenu::EntryCount] = {
    {u"新建文件夹", Qt::CTRL | Qt::SHIFT | Qt::Key_N, &ModifyMenu::newFolder},
    {u"新建文件", Qt::CTRL | Qt::Key_N, &ModifyMenu::newFile},
    {u"重命名", QKeyCombination(Qt::Key_F2), &ModifyMenu::rename},
    {u"删除", QKeyCombination(Qt::Key_Delete), &ModifyMenu::remove},
    {u"恢复删除", Qt::CTRL | Qt::Key_Z, &ModifyMenu::restore},
    {u"文件图标", kNoKey, &ModifyMenu::fileIcon},
    {u"文件夹加锁", kNoKey, &ModifyMenu::lock},
    {u"复制", Qt::CTRL | Qt::Key_C, &ModifyMenu::copy},
    {u"移动", Qt::CTRL | Qt::Key_X, &ModifyMenu::move},
    {u"粘贴", Qt::CTRL | Qt::Key_V, &ModifyMenu::paste},
    {u"设为主页", kNoKey, &ModifyMenu::setHome},
    {u"打印", Qt::CTRL | Qt::Key_P, &ModifyMenu::print},
    {u"输出", kNoKey, &ModifyMenu::exportSelected},
};

} // namespace

ModifyMenu::ModifyMenu(ResourceArea &area, QWidget *window) : QObject(&area), area_(area), window_(window)
{
    menu_ = new QMenu(window);
    menu_->setObjectName(QStringLiteral("修改菜单"));
    for (int i = 0; i < EntryCount; ++i) {
        actions_[i] = menu_->addAction(QString::fromUtf16(kEntries[i].caption));
        // i is captured by value, so each action runs its own row.
        connect(actions_[i], &QAction::triggered, this, [this, i] { run(i); });
        if (kEntries[i].key != kNoKey) {
            // The same action on the list: its key runs the entry only while the list has the
            // focus, and the menu shows the key beside the entry.
            actions_[i]->setShortcut(QKeySequence(kEntries[i].key));
            // With WidgetShortcut, the key fires only while VList1, the widget the action is added
            // to below, has the focus.
            actions_[i]->setShortcutContext(Qt::WidgetShortcut);
            area.VList1->addAction(actions_[i]);
        }
    }
    // askName checks that these replaceable calls are set before using them.
    askText = [this](const QString &defaultText, const QString &title) {
        return qjb::InputDialog::InputBX(defaultText, title, QString(), window_);
    };
    chooseIcon = [this] {
        return qjb::Form4::选择图标(area_.VList1, area_.Command3[1]->复选值(), window_);
    };
    startOver();
}

void ModifyMenu::startOver()
{
    // -1 means nothing is selected: every entry that needs a selection starts disabled.
    followSelection(-1);
    actions_[Restore]->setEnabled(area_.state().restoreEnabled);
    syncPaste();
}

// icon -1 is no selection, 0 a folder, 1 a locked folder, 2 and more a file. For example, icon 1
// enables Rename, Delete, Copy, Move, Print, Export and Lock, captioned as unlock, and disables
// FileIcon and SetHome.
void ModifyMenu::followSelection(int icon)
{
    const bool any = icon >= 0;
    for (int i : {Rename, Delete, Copy, Move, Print, Export})
        actions_[i]->setEnabled(any);
    actions_[FileIcon]->setEnabled(icon >= 2);
    actions_[SetHome]->setEnabled(icon >= 2);
    actions_[Lock]->setEnabled(icon == 0 || icon == 1);
    // For a file the Lock caption keeps its last text, but the entry is disabled.
    if (icon == 0 || icon == 1)
        actions_[Lock]->setText(icon == 1 ? QStringLiteral("文件夹解锁") : QStringLiteral("文件夹加锁"));
}

void ModifyMenu::run(int index)
{
    // An index outside the table or a disabled entry does nothing.
    if (index < 0 || index >= EntryCount || !actions_[index]->isEnabled())
        return;
    // Marking for a paste, printing and exporting write nothing; every other entry changes the data.
    if (index != Copy && index != Move && index != Print && index != Export && !qjb::mayChangeData())
        return;
    // Every handler runs under the wait cursor; handlers that show the user dialogs restore it
    // around them.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    (this->*kEntries[index].handler)();
    QApplication::restoreOverrideCursor();
}

void ModifyMenu::busy(bool on)
{
    // Either busy callback may be unset; nothing happens then.
    const auto &f = on ? area_.showBusy : area_.hideBusy;
    if (f)
        f();
}

// Handed to long operations so queued paints and events are handled between their steps.
void ModifyMenu::pump()
{
    QCoreApplication::processEvents();
}

// Reach::Entry asks only for the locks over each entry, not for a locked folder itself. The loop
// stops at the first refused entry.
bool ModifyMenu::reachable(const QList<ListEntry> &entries)
{
    for (const ListEntry &e : entries) {
        if (!area_.state().locks.open(e.id, FolderLocks::Reach::Entry))
            return false;
    }
    return true;
}

// Either the single selected entry or an empty list.
QList<ListEntry> ModifyMenu::selected() const
{
    const int i = area_.VList1->ListIndex();
    if (i < 0)
        return {};
    return {{area_.state().itemId(i), area_.VList1->List(i), area_.VList1->Get图标(i)}};
}

// An empty result means cancelled, blank after cleaning, or a duplicate. A name already in the
// current listing is reported, and that entry is selected instead.
QString ModifyMenu::askName(const QString &defaultText, const QString &title, bool breaksFirst)
{
    const QString name = modify::cleanName(askText ? askText(defaultText, title) : QString(),
                                           breaksFirst ? modify::NameOrder::BreaksFirst : modify::NameOrder::TrimFirst);
    if (name.isEmpty())
        return QString();
    const int at = modify::indexOfName(area_.entries(), name);
    if (at >= 0) {
        qjb::MsgBox(modify::existsMessage(name), qjb::vbOKOnly);
        area_.selectEntry(at);
        return QString();
    }
    return name;
}

void ModifyMenu::addEntry(int icon, const QString &title, bool breaksFirst)
{
    // A new entry may only be added in a folder whose locks are open.
    if (!area_.mayList(area_.state().CurrentFolderId))
        return;
    area_.saveCard();
    qjb::VList *list = area_.VList1;
    const int sel = list->ListIndex();
    // The dialog starts from the selected entry's name, or blank when nothing is selected.
    const QString name = askName(sel >= 0 ? list->List(sel) : QString(), title, breaksFirst);
    if (name.isEmpty())
        return;
    WindowState &state = area_.state();
    // Icon 0 makes a folder record; any other icon makes a file record with " " as its content.
    const int id = icon == 0 ? 新建文件夹记录(state.CurrentFolderId, name)
                             : 新建文件记录(state.CurrentFolderId, name, icon, QStringLiteral(" "));
    // 0 means the record was not made.
    if (id == 0)
        return; // the record operation has told the user
    // The list row and ItemIds are appended together so that row i keeps mapping to ItemIds[i];
    // the new entry is last and is selected.
    list->AddItem(name, icon);
    state.ItemIds.append(id);
    list->刷新();
    area_.selectEntry(list->ListCount() - 1);
}

void ModifyMenu::newFolder()
{
    addEntry(0, QStringLiteral("输入新[文件夹]的名称"), true);
}

void ModifyMenu::newFile()
{
    addEntry(2, QStringLiteral("输入新[文件]的名称"), false);
}

void ModifyMenu::rename()
{
    qjb::VList *list = area_.VList1;
    const int i = list->ListIndex();
    if (i < 0)
        return;
    const int id = area_.state().itemId(i);
    const int icon = list->Get图标(i);
    const QString old = list->List(i);
    if (!reachable(selected()))
        return;
    // A locked folder's own lock is outside Reach::Entry, so its password is asked here; a right
    // answer opens it for the run.
    if (icon == 1) {
        if (!modify::askFolderPassword(id, old))
            return;
        area_.state().locks.opened(id);
    }
    area_.saveCard();
    const QString name = askName(old, QStringLiteral("输入新的名称"), false);
    if (name.isEmpty() || 记录更名(id, name) != 0)
        return;
    // A renamed file's card is shown again with its new name.
    if (icon >= 2)
        area_.showCard(id);
    list->List(i, name);
    list->显示();
}

void ModifyMenu::remove()
{
    const QList<ListEntry> marked = area_.markedEntries();
    if (marked.isEmpty() || !reachable(marked))
        return;
    busy(true);
    // Only a completed delete enables restore and reloads the listing.
    if (modify::deleteEntries(marked, [this] { pump(); }) == modify::Outcome::Done) {
        area_.state().setRestoreEnabled(true);
        actions_[Restore]->setEnabled(true);
        area_.加载文件表(area_.state().CurrentFolderId);
    }
    busy(false);
}

void ModifyMenu::restore()
{
    // On success the listing reloads and restore is disabled, leaving nothing to undo.
    if (!modify::restoreDeleted())
        return;
    area_.加载文件表(area_.state().CurrentFolderId);
    area_.state().setRestoreEnabled(false);
    actions_[Restore]->setEnabled(false);
}

void ModifyMenu::fileIcon()
{
    const int i = area_.VList1->ListIndex();
    if (i < 0 || area_.VList1->Get图标(i) < 2 || !chooseIcon || !reachable(selected()))
        return;
    const int icon = chooseIcon();
    // A result below 2 is not a file icon (or the chooser was cancelled), so it is ignored.
    if (icon < 2)
        return;
    area_.VList1->Set图标(i, icon);
    area_.VList1->显示();
    更新文件(area_.state().itemId(i), QString(), icon, QString());
}

void ModifyMenu::lock()
{
    qjb::VList *list = area_.VList1;
    const int i = list->ListIndex();
    // Only folders (icon 0 or 1) reach this point; icon 1 is unlocked and icon 0 is locked.
    if (i < 0 || list->Get图标(i) > 1 || !reachable(selected()))
        return;
    const int id = area_.state().itemId(i);
    const QString name = list->List(i);
    int icon = 0;
    // Everything beneath is sealed or opened in one transaction on a worker of its own while the
    // window repaints with the user's input held back: the busy strip shows, and a large folder
    // the progress window.
    const bool locking = list->Get图标(i) != 1;
    std::unique_ptr<qjb::Jdzs> progress;
    // The step callback does nothing while no progress window is up.
    const modify::Progress step = [&progress](int done) {
        if (progress)
            progress->过程(done);
    };
    auto showProgress = [&] {
        const int total = modify::entriesToSeal(id);
        // Folders with fewer entries than lockProgressFrom show only the busy strip.
        if (total < modify::lockProgressFrom)
            return;
        progress = std::make_unique<qjb::Jdzs>(window_);
        progress->设置(locking ? QStringLiteral("文件夹加锁") : QStringLiteral("文件夹解锁"), 0, total, false);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->show();
    };
    if (list->Get图标(i) == 1) {
        if (!modify::askFolderPassword(id, name))
            return;
        busy(true);
        showProgress();
        const bool done = modify::unlockFolder(id, step);
        // The progress window closes before busy(false), whatever the outcome.
        progress.reset();
        busy(false);
        if (!done)
            return;
    } else {
        modify::warnBeforeFirstLock();
        // The new password is trimmed, so a blank answer or a cancel stops the lock.
        const QString password = qjb::ui().passwordPrompt(modify::kSetPasswordTitle, name, QString()).trimmed();
        if (password.isEmpty())
            return;
        busy(true);
        showProgress();
        const bool done = modify::lockFolder(id, password, step);
        progress.reset();
        busy(false);
        if (!done)
            return;
        icon = 1;
    }
    // The backups made before still hold it in the clear: sealed too, while the window goes on.
    if (icon == 1)
        area_.state().locks.backups.start(id, name);
    // Locked anew or unlocked: either way the next lock must be asked for.
    area_.state().locks.forget(id);
    // A card shown from under the folder may now sit behind a closed lock.
    area_.hideCardBehindLocks();
    list->Set图标(i, icon);
    list->显示();
    followSelection(icon);
    // After locking, entries beneath the folder that are listed elsewhere are removed from the
    // window.
    if (icon == 1)
        area_.dropEntriesBeneath(id);
}

void ModifyMenu::mark(bool forMove)
{
    const QList<ListEntry> marked = area_.markedEntries();
    if (marked.isEmpty() || !reachable(marked))
        return;
    // Only the ids are kept; paste checks the locks again, since the entries may have been locked
    // since marking.
    area_.state().markForPaste(forMove ? EntryClipboard::Move : EntryClipboard::Copy, idsOf(marked));
    syncPaste();
}

void ModifyMenu::copy()
{
    mark(false);
}

void ModifyMenu::move()
{
    mark(true);
}

void ModifyMenu::syncPaste()
{
    const WindowState &state = area_.state();
    // The Paste entry mirrors the clipboard's caption, tag and enabled state.
    actions_[Paste]->setText(state.clipboard.caption());
    actions_[Paste]->setData(state.clipboard.tag());
    actions_[Paste]->setEnabled(state.pasteEnabled);
}

void ModifyMenu::paste()
{
    WindowState &state = area_.state();
    // What was marked may have been locked since; nothing leaves a closed lock.
    if (!area_.mayList(state.CurrentFolderId))
        return;
    for (int id : state.clipboard.ids) {
        if (!state.locks.open(id, FolderLocks::Reach::Entry))
            return;
    }
    // A move into a lock merges the search index too, which takes a while on a large file.
    busy(true);
    const modify::Outcome outcome = modify::paste(state.clipboard, state.CurrentFolderId, [this] { pump(); });
    busy(false);
    // A refused paste keeps the clipboard and the listing as they are; otherwise the folder
    // reloads and paste is disabled.
    if (outcome == modify::Outcome::Refused)
        return;
    area_.加载文件表(state.CurrentFolderId);
    state.setPasteEnabled(false);
    syncPaste();
}

void ModifyMenu::setHome()
{
    const int i = area_.VList1->ListIndex();
    // Only a file (icon 2 or more) whose locks are open can be made the home entry.
    if (i < 0 || area_.VList1->Get图标(i) < 2 || !reachable(selected()))
        return;
    modify::setHome(area_.state().itemId(i), area_.VList1->List(i));
}
