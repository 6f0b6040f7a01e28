#pragma once
// The live tree as the exports see it: every entry not deleted, oldest first, locked folders only
// when the export may open them.

#include "engine/engine.h"
#include "seal/locked_path.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace transfer
{

// What an export reads: the whole tree or one entry with everything under it, and the locked
// folders it may open: those whose password is given (the tool) and those the user has opened
// in the window during this run.
struct ExportScope {
    ExportScope() = default;
    ExportScope(const QHash<int, QString> &givenPasswords) : passwords(givenPasswords) {}
    QHash<int, QString> passwords;
    QSet<int> opened;
    int top = 0; // 0: the whole tree

    bool opens(int folderId, const QString &stored) const;
    // Whether a locked folder's content may go out: the files written are then their owner's only.
    bool mayOpenLocks() const { return !opened.isEmpty() || !passwords.isEmpty(); }
};

// Whether the scope's top lies under no locked folder that the scope does not open: an entry
// under a closed lock is never exported by naming it. Throws dao::EngineError.
bool topReachable(dao::Database &db, const ExportScope &scope);

// A sealed value an export could not open: damaged, or moved from another row, column or lock.
// None of it goes out: the export writes a blank in its place and names it.
struct UnopenedValue {
    int id = 0;
    QString column; // 名称 or 内容
};
// "ID 12 的名称、ID 12 的内容", for the message that names them.
QString unopenedText(const QList<UnopenedValue> &values);
// What the window tells of them after an export.
QString unopenedMessage(const QList<UnopenedValue> &values);
// The text that goes out for a value: a sealed value that is still sealed here (its lock is open
// or it lies under none, so it will never open) becomes a blank and is added to unopened.
QString exportedValue(int id, const QString &column, const QString &value, QList<UnopenedValue> *unopened);

// A live entry reached from the top without passing a locked folder the scope does not open.
struct TreeNode {
    bool folder = false;
    QString name, content, modified;
    QList<TreeNode> children;
};

// The top entries in tree order (only the scope's top entry when it has one, none when that is
// gone); withheld counts the locked folders left out, unopened gets the values that went out
// blank. Throws dao::EngineError.
QList<TreeNode> collectTree(dao::Database &db, const ExportScope &scope, int *withheld, QList<UnopenedValue> *unopened);

// A locked folder inside a scope, with the locked folders between the scope's top and it
// (nearest last), so that a window asks for a folder only once those over it are open.
struct LockedInside {
    store::LockedFolder folder;
    QList<int> over;
};
// Every live locked folder under top (top itself included), parents before children.
// Throws dao::EngineError.
QList<LockedInside> lockedFoldersIn(dao::Database &db, int top);

} // namespace transfer
