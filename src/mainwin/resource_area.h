#pragma once
// The resource area of the main window: the list VList1 with its path box, search box and
// small buttons, the modify menu and the search menu. Decisions live in the plain classes
// (folder_listing, navigation, modify_ops, search); this class shows their results.

#include "mainwin/folder_listing.h"

#include <QObject>
#include <QString>

#include <functional>

class ContentArea;
class ModifyMenu;
class QLineEdit;
class QMenu;
class QWidget;
class SearchMenu;
class WindowState;

namespace qjb {
class Command;
class VList;
} // namespace qjb

class ResourceArea : public QObject
{
    Q_OBJECT
  public:
    // Creates the controls as children of picture1. content may be nullptr (tests).
    ResourceArea(QWidget *picture1, WindowState &state, ContentArea *content, QWidget *window);
    ~ResourceArea() override;

    // The controls' rows of the window's resize table; w and h are the drawing area's size.
    void place(int w, int h);
    // The home button with no page open, and the last step of start-up.
    void home();
    qjb::VList *list() const { return VList1; }
    int listStyle() const;
    void applySettings(qint32 listColour, int style, bool topmost);

    QString pathText() const;
    void setPathText(const QString &text);
    QString searchText() const;
    void setListEntryText(int id, const QString &name);
    bool hasListEntryWithText(const QString &text) const;
    bool selectListEntryWithText(const QString &text);

    // Set by the window: the busy strip around long operations, and a page to show.
    std::function<void()> showBusy, hideBusy;
    std::function<void(int)> openPage;

    // Lists a folder: entries, selection (which opens the newest file) and path. False, with
    // the list as it was, when a lock over the folder stays closed.
    bool 加载文件表(int folderId);
    // Puts entries into the list as a listing does and selects the first file or entry; the
    // selection raises the list's click once.
    void fill(const QList<ListEntry> &entries);
    // What the list shows, with the record behind each entry.
    QList<ListEntry> entries() const;
    // The selected entry together with the entries marked in the multiple selection.
    QList<ListEntry> markedEntries() const;
    // The list's click: the selected entry opens and the modify menu follows it.
    void 单击();
    void 双击();
    void goParent();
    void goBack();
    // Return on the list: a folder is opened as a double-click does, a card gets the focus.
    void openSelected();
    // Lists the shown folder again, keeping the selected entry where it is still listed.
    void reload();
    // The menu key: the modify menu under the selected entry (the list's corner without one).
    void popupModifyMenu();
    // Ctrl+F; Ctrl+L, which opens the path box for typing a folder's path.
    void focusSearch();
    void focusPath();
    // Return in the path box: lists the folder typed there, or says which name is missing.
    void goToTypedPath();
    // The path box shows where the user is again, read-only; the list takes the keyboard.
    void endPathEdit();
    bool editingPath() const;
    void setTopmost(bool on);
    void stepStyle();
    bool showingSearch() const;
    void selectEntry(int index);

    // The card in the content area.
    void saveCard();
    // Shows a card when every lock over it is open (asking for those still closed); otherwise
    // the content area shows no card. False when refused.
    bool showCard(int id);
    // The lock rule for listing a folder's entries.
    bool mayList(int folderId);
    // A card on screen under a folder that has just been locked is put away: what a lock
    // covers is shown only after its password.
    void hideCardBehindLocks();
    // The database file was replaced: the search, the search box, the window's state and the
    // modify menu as at start, with nothing listed. home() lists again.
    void startOver();
    // Search results beneath a folder that has just been locked leave the list at once.
    void dropEntriesBeneath(int folderId);

    ModifyMenu *modifyMenu() const { return modify_; }
    SearchMenu *searchMenu() const { return search_; }
    WindowState &state() const { return state_; }
    QWidget *window() const { return window_; }

    qjb::VList *VList1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    qjb::Command *Command8 = nullptr;
    qjb::Command *Command2 = nullptr;
    qjb::Command *Command3[3] = {nullptr, nullptr, nullptr};

  signals:
    // The list shows another folder or search result.
    void listed();

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    // The keys of the list and the window, from one table (resource_keys.cpp).
    void addKeys();
    // The path box back to what it showed, read-only.
    void dropPathEdit();
    void busy(bool on);
    // The content area's start text: shown while the top level has no entry.
    void followStartText();
    void listMouseUp(int button);
    void openCard(int id);

    WindowState &state_;
    ContentArea *content_;
    QWidget *window_;
    ModifyMenu *modify_ = nullptr;
    SearchMenu *search_ = nullptr;
    QString pathShown_; // the path box's text before Ctrl+L
};
