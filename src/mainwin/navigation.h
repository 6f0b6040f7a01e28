#pragma once
// Where the navigation buttons take the list. Each step updates the window state and says
// which folder to list; the widget lists it.

#include <optional>

class WindowState;

struct HomeStep {
    bool list = false;   // list `folder`
    int folder = 0;
    int selectId = 0;    // then select this entry, when it is listed
};

class FolderNavigator
{
  public:
    explicit FolderNavigator(WindowState &state) : state_(state) {}

    // Command2: the parent folder; nothing at the top level.
    std::optional<int> parent();
    // Command3(0): the newest remembered folder; nothing when the history is empty.
    std::optional<int> back();
    // A double-click on a folder the user may open.
    int open(int folderId);
    // Home: the folder of the stored home entry, or the top level while search results are
    // shown or when there is no home entry. Nothing to do when already in its folder.
    HomeStep home(bool showingSearch);
    // Where home would go, changing nothing yet.
    HomeStep homeTarget(bool showingSearch) const;

  private:
    WindowState &state_;
};
