/*
 * Holds the main window's folder, list, back-history and clipboard state. Setters that change what
 * the widgets show emit the matching signal, while setItemIds and setRestoreEnabled change their
 * value without a signal. startOver puts every part back to its starting value and emits each of
 * the three signals once, so listeners redraw.
 */
#include "mainwin/window_state.h"

#include <QStringList>

void FolderHistory::RememberFolder(int folderId)
{
    // At 100 entries the oldest goes first, so remembering a 101st folder pushes out the first
    // one.
    if (ids_.size() >= kMax)
        ids_.removeFirst();
    ids_.append(folderId);
}

int FolderHistory::back()
{
    if (ids_.isEmpty())
        return -1;
    return ids_.takeLast();
}

QString EntryClipboard::caption() const
{
    switch (mode) {
    case Copy:
        return QStringLiteral("粘贴·复制");
    case Move:
        return QStringLiteral("粘贴·移动");
    default:
        return QStringLiteral("粘贴");
    }
}

QString EntryClipboard::tag() const
{
    QString t;
    for (int id : ids)
        t += QString::number(id) + u',';
    // Every ID is followed by a comma, so [12, 7] gives "12,7," and an empty list gives nothing.
    return t;
}

WindowState::WindowState(QObject *parent) : QObject(parent) {}

void WindowState::RememberFolder(int folderId)
{
    history.RememberFolder(folderId);
    emit historyChanged(true);
}

int WindowState::goBack()
{
    const int id = history.back();
    // Sent after the take, so it tells whether any folder is still left to go back to.
    emit historyChanged(canGoBack());
    return id;
}

void WindowState::setCurrentFolder(int folderId)
{
    CurrentFolderId = folderId;
    emit folderChanged(folderId);
}

void WindowState::setItemIds(const QList<int> &ids)
{
    ItemIds = ids;
}

void WindowState::markForPaste(EntryClipboard::Mode mode, const QList<int> &ids)
{
    clipboard.mode = mode;
    clipboard.ids = ids;
    pasteEnabled = true;
    emit clipboardChanged();
}

void WindowState::setPasteEnabled(bool on)
{
    pasteEnabled = on;
    emit clipboardChanged();
}

void WindowState::setRestoreEnabled(bool on)
{
    restoreEnabled = on;
}

void WindowState::startOver()
{
    // The IDs held here name rows of the replaced file; in the restored one they may be others.
    locks.forgetAll();
    searchShown = false;
    restoreEnabled = true;
    ItemIds.clear();
    history = FolderHistory();
    emit historyChanged(false);
    clipboard = EntryClipboard();
    setPasteEnabled(true);
    setCurrentFolder(-1);
}
