#pragma once
// Further commands of the tool, each in a source file of its own.

#include "seal/locked_path.h"

#include <QHash>
#include <QStringList>

namespace dao {
class Database;
}

namespace qjbtool {

// -1 when the command is not one of the further commands.
int runExtra(const QString &command, const QStringList &args);
QString extraUsage();
// export with --format; -1 when the arguments are not right.
int exportJsonCommand(const QStringList &args);

// One "ID=PASSWORD" of --folder-password; false when it is not one.
bool addFolderPassword(const QString &spec, QHash<int, QString> &passwords);

// The passwords given on the command line, judged against the locks they are meant for.
class FolderPasswords
{
  public:
    explicit FolderPasswords(QHash<int, QString> given) : given_(std::move(given)) {}
    // Whether an entry in folder `parent` lies under a locked folder whose password was not
    // given, or not rightly; the chains are read once for many entries. Throws dao::EngineError.
    bool closedOver(const store::FolderChains &chains, int id, int parent);
    // The given IDs that are not locked folders or whose password is wrong, so that a mistyped
    // password is said instead of quietly leaving entries out. Throws dao::EngineError.
    QList<int> wrongGiven(dao::Database &db);

  private:
    QHash<int, QString> given_;
    QHash<int, bool> opens_;
};

} // namespace qjbtool
