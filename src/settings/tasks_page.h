#pragma once
// The tasks page: compacting the records database. The window frames the page; the page
// paints nothing of its own.

#include "settings/compaction.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace qjb {
class Command;
}

class TasksPage : public QWidget {
    Q_OBJECT
public:
    explicit TasksPage(QWidget *parent);

    // The database to compact; by default the open one (else the program's own) with the
    // configured password.
    void setDatabase(const QString &path, const QString &password);

    // Files larger than this show the progress window while they are compacted.
    qint64 progressWindowFrom = 16 * 1024 * 1024;

    QLabel *title, *explanation, *laterNote;
    qjb::Command *Command16;

    // The click's work, for callers and tests that do not go through the button.
    settings::CompactionResult 优化数据库();

signals:
    void databaseReopened();
    // No database could be opened after the compaction. The page has told the user where the
    // data is; the window ends.
    void reopenFailed(const QString &where);

private:
    QString path_, password_;
};
