/*
 * Moves the window state's current folder for each navigation button and returns the folder to
 * list. parent and open first remember the folder being left, which back later takes from the
 * history; home only needs the stored home entry's folder.
 */
#include "mainwin/navigation.h"

#include "mainwin/folder_listing.h"
#include "mainwin/window_state.h"
#include "store/record_ops.h"

std::optional<int> FolderNavigator::parent()
{
    std::optional<int> up = 所在目录(state_.CurrentFolderId);
    if (!up)
        return std::nullopt;
    state_.RememberFolder(state_.CurrentFolderId);
    state_.setCurrentFolder(*up);
    return *up;
}

std::optional<int> FolderNavigator::back()
{
    if (!state_.canGoBack())
        return std::nullopt;
    const int id = state_.goBack();
    state_.setCurrentFolder(id);
    return id;
}

int FolderNavigator::open(int folderId)
{
    state_.RememberFolder(state_.CurrentFolderId);
    state_.setCurrentFolder(folderId);
    return folderId;
}

HomeStep FolderNavigator::homeTarget(bool showingSearch) const
{
    const int homeId = int(读数值设置(QStringLiteral("主页")));
    std::optional<int> folder;
    if (!showingSearch && homeId != 0)
        folder = 所在目录(homeId);
    // Search results shown, a home entry of 0, or no folder found for it all list the top level
    // (0) with nothing to select.
    if (!folder)
        return {true, 0, 0};
    // Already in the home folder: the default step has list false, so nothing is listed again.
    if (*folder == state_.CurrentFolderId)
        return {};
    return {true, *folder, homeId};
}

HomeStep FolderNavigator::home(bool showingSearch)
{
    const HomeStep step = homeTarget(showingSearch);
    if (step.list)
        state_.setCurrentFolder(step.folder);
    return step;
}
