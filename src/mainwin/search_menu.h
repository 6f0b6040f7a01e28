#pragma once
// The search box, its menu 搜索 with the scopes, and the filling of the list with results.

#include "mainwin/folder_listing.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class ResourceArea;
namespace store
{
class SearchInParts;
}

class SearchMenu : public QObject
{
    Q_OBJECT
  public:
    explicit SearchMenu(ResourceArea &area);
    ~SearchMenu() override;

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
    // Rows looked at between two turns of the event loop while the rest is found (about 10 ms).
    qsizetype partRows = 50000;
    // The rest of a search's rows are still being found (the list waits, disabled, meanwhile).
    bool searching() const { return running_ != nullptr; }
    // Drops the search still finding its rows: a new search, or another listing, takes its place.
    void cancelSearch();
    // The file was replaced: no search goes on, and the copy in memory is made again for the
    // new connection once a folder is listed, as at start.
    void startOver();

  private:
    void paintFirstRows(const QList<ListEntry> &rows);
    void continueSearch(quint64 serial);
    void prepareStep();
    // *why*: what the status line says of the pinyin hits, if any.
    void finishSearch(const QString &text, const QList<ListEntry> &rows, bool failed, const QString &why = QString());
    ResourceArea &area_;
    QMenu *menu_;
    QAction *start_;
    QAction *scopes_[6] = {};
    std::unique_ptr<store::SearchInParts> running_;
    QString runningText_;
    bool runningNamesOnly_ = false;
    std::optional<int> runningFolder_;
    quint64 serial_ = 0;
    bool prepared_ = false;
    QTimer indexTimer_;
};
