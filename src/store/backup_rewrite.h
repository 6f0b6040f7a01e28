#pragma once
// Changing what the backups made before hold (a folder locked now is sealed in them too). Each
// backup is rewritten as a whole: the work is done on a hidden copy beside it, whose search
// index is then made anew and whose free pages are dropped, so that nothing the work replaced
// stays in the file; the copy is checked as a new backup is, written to disk and renamed over
// the backup in one step. A kill at any moment leaves each backup as it was or rewritten, and a
// part file that the next backup or rewrite removes.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace dao
{
class Database;
}

namespace backup
{

// The work on the open copy of one backup: true when it changed the copy, false when there was
// nothing to do there. Throws dao::EngineError when it cannot be done; its text says why.
using RewriteWork = std::function<bool(dao::Database &copy)>;

struct RewriteFailure {
    QString path;
    QString why;
};
struct RewriteReport {
    QStringList rewritten;        // changed by the work
    QList<RewriteFailure> failed; // left as they were, and why
};

// Runs the work on every backup of databasePath in folder, one after another, each on a
// connection of its own: it may run on a thread of its own while the program goes on.
RewriteReport rewriteEach(const QString &folder, const QString &databasePath, const QString &password,
                          const RewriteWork &work);

} // namespace backup
