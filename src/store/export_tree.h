#pragma once
// The live tree as the exports see it: every entry not deleted, oldest first, locked folders only
// with their passwords.

#include "store/engine.h"

#include <QHash>
#include <QList>
#include <QString>

namespace transfer
{

// A live entry reached from the top without passing a locked folder whose password is not given.
struct TreeNode {
    bool folder = false;
    QString name, content, modified;
    QList<TreeNode> children;
};

// The top entries in tree order; withheld counts the locked folders left out. Throws dao::EngineError.
QList<TreeNode> collectTree(dao::Database &db, const QHash<int, QString> &folderPasswords, int *withheld);

} // namespace transfer
