#pragma once
// What the content area needs of the rest of the main window. The main window implements it;
// tests use a small host of their own.
//
// Beyond the path box, the search box and the resource list, the wheel needs the help page's
// scroll bar (scrollHelpPage) and the resource list's scroll position (scrollResourceList).

#include <QString>

class ContentHost
{
  public:
    virtual ~ContentHost() = default;

    // The path box Text1.
    virtual QString pathText() const = 0;
    virtual void setPathText(const QString &text) = 0;
    // The search box Text2.
    virtual QString searchText() const = 0;
    // Gives the VList1 entry whose ItemIds value is id the text name.
    virtual void setListEntryText(int id, const QString &name) = 0;
    // Whether an entry of VList1 has exactly this text.
    virtual bool hasListEntryWithText(const QString &text) const = 0;
    // Selects, raising the list's click, the entry with exactly this text; false when none.
    virtual bool selectListEntryWithText(const QString &text) = 0;
    // The page shown over the content area, 0..3, or -1 when none.
    virtual int shownPage() const = 0;
    // One wheel notch on the modify-menu help page: -1 up, +1 down.
    virtual void scrollHelpPage(int delta) = 0;
    // One wheel notch on the resource list: -1 up, +1 down.
    virtual void scrollResourceList(int delta) = 0;
    // A card was added beside the open one (a text kept from a conflict): the list shows it
    // once the current step is over.
    virtual void entryAdded(int /*id*/) {}
};
