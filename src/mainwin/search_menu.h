#pragma once
// The search box, its menu 搜索 with the scopes, and the filling of the list with results.

#include "mainwin/folder_listing.h"

#include <QObject>

class QAction;
class QMenu;
class ResourceArea;

class SearchMenu : public QObject
{
    Q_OBJECT
  public:
    explicit SearchMenu(ResourceArea &area);

    QMenu *menu() const { return menu_; }
    QAction *开始搜索() const { return start_; }
    QAction *搜索范围(int index) const { return scopes_[index]; }
    // The checked scope entry, 2 to 5.
    int scope() const;
    void setScope(int index);

    // Enter in the search box and 开始搜索: back afterwards goes to the top level.
    void startSearch();
    void 搜索加载文件表();
    // More rows than a list shows: past this many the first are painted before the rest is found.
    static constexpr int kFirstRows = 100;

  private:
    void paintFirstRows(const QList<ListEntry> &rows);
    ResourceArea &area_;
    QMenu *menu_;
    QAction *start_;
    QAction *scopes_[6] = {};
};
