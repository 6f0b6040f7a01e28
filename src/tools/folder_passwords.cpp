#include "tools/qjbtool.h"

#include "crypto/folder_lock.h"
#include "seal/locked_path.h"

#include <algorithm>

namespace qjbtool
{

bool addFolderPassword(const QString &spec, QHash<int, QString> &passwords)
{
    const int eq = spec.indexOf(u'=');
    if (eq <= 0)
        return false;
    bool ok = false;
    const int id = spec.left(eq).toInt(&ok);
    if (!ok)
        return false;
    passwords.insert(id, spec.mid(eq + 1));
    return true;
}

bool FolderPasswords::closedOver(const store::FolderChains &chains, int id, int parent)
{
    for (const store::LockedFolder &f : chains.lockedOver(id, parent)) {
        auto known = opens_.constFind(f.id);
        if (known == opens_.constEnd()) {
            // Each lock is checked once: a stored hash is slow on purpose.
            const bool right = given_.contains(f.id) && 文件夹密码核对(f.stored, given_.value(f.id));
            known = opens_.insert(f.id, right);
        }
        if (!*known)
            return true;
    }
    return false;
}

QList<int> FolderPasswords::wrongGiven(dao::Database &db)
{
    QList<int> wrong;
    for (auto it = given_.constBegin(); it != given_.constEnd(); ++it) {
        const QList<store::LockedFolder> over = store::lockedFoldersOver(db, it.key(), true);
        const bool right = !over.isEmpty() && over.first().id == it.key() && 文件夹密码核对(over.first().stored, it.value());
        opens_.insert(it.key(), right);
        if (!right)
            wrong.append(it.key());
    }
    std::sort(wrong.begin(), wrong.end());
    return wrong;
}

} // namespace qjbtool
