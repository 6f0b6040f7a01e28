#pragma once
// The main window's shared state: the listed folder, the record behind each list entry, the
// back-history and the modify menu's clipboard. The widgets read it and listen to its signals.

#include "mainwin/folder_locks.h"

#include <QList>
#include <QObject>
#include <QString>

// Up to 100 folders to go back to, oldest first.
class FolderHistory
{
  public:
    static constexpr int kMax = 100;

    void RememberFolder(int folderId);
    // The newest remembered folder, taken off the history; -1 when it is empty.
    int back();
    int count() const { return int(ids_.size()); }
    const QList<int> &ids() const { return ids_; }

  private:
    QList<int> ids_;
};

// What 复制 or 移动 marked, for the next paste.
struct EntryClipboard {
    enum Mode { None, Copy, Move };
    Mode mode = None;
    QList<int> ids;

    // The paste entry's caption for this mode.
    QString caption() const;
    // The marked IDs as "12,7,30,".
    QString tag() const;
};

class WindowState : public QObject
{
    Q_OBJECT
  public:
    explicit WindowState(QObject *parent = nullptr);

    int CurrentFolderId = -1;
    QList<int> ItemIds;
    FolderHistory history;
    EntryClipboard clipboard;
    bool pasteEnabled = true;   // at start; after 复制/移动 marked something; off after a paste
    bool restoreEnabled = true; // at start; after a delete; off after a restore
    // The list holds search results rather than one folder's entries.
    bool searchShown = false;
    // Locked folders opened in this run.
    FolderLocks locks;

    void RememberFolder(int folderId);
    // Goes back one folder; -1 when there was nothing to go back to.
    int goBack();
    bool canGoBack() const { return history.count() > 0; }

    void setCurrentFolder(int folderId);
    void setItemIds(const QList<int> &ids);
    void markForPaste(EntryClipboard::Mode mode, const QList<int> &ids);
    void setPasteEnabled(bool on);
    void setRestoreEnabled(bool on);
    // Everything back to what a start has, locked folders closed: the file was replaced.
    void startOver();
    // The record behind list entry i; 0 when there is none.
    int itemId(int index) const { return index >= 0 && index < ItemIds.size() ? ItemIds[index] : 0; }

  signals:
    void historyChanged(bool canGoBack);
    void folderChanged(int folderId);
    void clipboardChanged();
};
