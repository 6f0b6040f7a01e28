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
// The usage lines of one command, from the one table --help prints.
QString usageOf(const QString &command);
// export with --format; -1 when the arguments are not right.
int exportJsonCommand(const QStringList &args);

// What --help says of the folder passwords of export and search.
QString folderPasswordHelp();

// The folder passwords of export and search. "--password-fd N" reads them, one "ID=PASSWORD" a
// line, from descriptor N (0: standard input), as lock and unlock read theirs, so that they show
// in no process list. "--folder-password ID=PASSWORD" still works, with a warning on standard
// error: every user of the machine can read it through ps.
class FolderPasswordOptions
{
  public:
    // --folder-password or --password-fd.
    static bool owns(const QString &option);
    enum class Took { NotMine, Taken, Wrong };
    // One option with its value.
    Took take(const QString &option, const QString &value);
    // The passwords given: those of the command line and those read now from the descriptor to
    // its end. False, said on standard error, when a line is not "ID=PASSWORD" or the descriptor
    // is standard input that carries something else (stdinInUse).
    bool read(QHash<int, QString> *passwords, bool stdinInUse = false);

  private:
    QHash<int, QString> given_;
    int fd_ = -1; // none
    bool warned_ = false;
};

// The folder passwords given, judged against the locks they are meant for.
class FolderPasswords
{
  public:
    explicit FolderPasswords(QHash<int, QString> given) : given_(std::move(given)) {}
    // Whether an entry in folder `parent` lies under a locked folder whose password was not
    // given, or not rightly; the chains are read once for many entries. Throws dao::EngineError.
    bool closedOver(const store::FolderChains &chains, int id, int parent);
    // The given IDs that are not locked folders, whose lock is damaged or whose password is
    // wrong, so that a mistyped password is said instead of quietly leaving entries out. Throws
    // dao::EngineError.
    QList<int> wrongGiven(dao::Database &db);
    // Why wrongGiven() counted the ID.
    QString why(int id) const { return why_.value(id); }
    // The given locked folders whose lock is damaged, each named; no password is tried on them.
    // Throws dao::EngineError.
    QStringList damaged(dao::Database &db) const;

  private:
    QHash<int, QString> given_;
    QHash<int, bool> opens_;
    QHash<int, QString> why_;
};

} // namespace qjbtool
