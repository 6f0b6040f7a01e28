#pragma once
// The modify menu 修改菜单 of the resource list: its entries, built from one table, and
// what each does on the list. The records are changed through modify_ops.

#include "mainwin/folder_listing.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPrinter;
class QWidget;
class ResourceArea;

class ModifyMenu : public QObject
{
    Q_OBJECT
  public:
    enum Entry {
        NewFolder, NewFile, Rename, Delete, Restore, FileIcon, Lock, Copy, Move, Paste, SetHome, Print, Export,
        EntryCount
    };

    ModifyMenu(ResourceArea &area, QWidget *window);

    QMenu *menu() const { return menu_; }
    QAction *菜单(int index) const { return actions_[index]; }
    // Enables the entries that suit the selected entry's icon (-1: nothing selected).
    void followSelection(int icon);
    // The entries as at start, from the window's state.
    void startOver();
    void run(int index);

    // The text input dialog and the icon chooser; tests put scripted answers here.
    std::function<QString(const QString &defaultText, const QString &title)> askText;
    std::function<int()> chooseIcon;
    // The printer to print on, set up by the user; false when cancelled. Unset: the print dialog.
    std::function<bool(QPrinter &)> choosePrinter;

    void newFolder();
    void newFile();
    void rename();
    void remove();
    void restore();
    void fileIcon();
    void lock();
    void copy();
    void move();
    void paste();
    void setHome();
    void print();
    void exportSelected();

  private:
    // The lock rule for the entries an entry of the menu works on; false when one stays closed.
    bool reachable(const QList<ListEntry> &entries);
    // The selected entry as a one-entry list; empty when nothing is selected.
    QList<ListEntry> selected() const;
    // The selected entry for printing or export: its locks opened (a folder's own too) and an
    // open edit saved; nothing when there is none or a lock stays closed.
    std::optional<ListEntry> selectedToHandOut();
    // Asks for a name; empty when the entry should end (no answer, or a name already listed).
    QString askName(const QString &defaultText, const QString &title, bool breaksFirst);
    void addEntry(int icon, const QString &title, bool breaksFirst);
    void mark(bool forMove);
    void syncPaste();
    void busy(bool on);
    void pump();

    ResourceArea &area_;
    QWidget *window_;
    QMenu *menu_;
    QAction *actions_[EntryCount] = {};
};
