// qjbtool lock / unlock: what 文件夹加锁 and 文件夹解锁 do, from the command line. The password
// is one line of standard input, so it shows in no process list and no shell history.

#include "platform/paths.h"
#include "engine/engine.h"
#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"
#include "store/backup.h"
#include "store/backup_rewrite.h"
#include "tools/held_open.h"
#include "tools/qjbtool.h"
#include "tools/write_lock.h"

#include <QDir>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace qjbtool
{

namespace
{

void say(FILE *to, const QString &s)
{
    std::fputs(s.toUtf8().constData(), to);
    std::fputc('\n', to);
}

// Reads one line from standard input, drops carriage returns and trims it, as the folder_passwords
// reader does, so "secret \r\n" gives "secret". At end of input the result is empty.
QString readPasswordLine()
{
    std::string line;
    std::getline(std::cin, line);
    QString pw = QString::fromUtf8(line);
    pw.remove(u'\r');
    return pw.trimmed(); // as the prompt compares it
}

// The icon value decides the kind: 0 is a plain folder, 1 a locked folder, and anything above 1 is
// not a folder.
struct Folder {
    bool found = false;
    int icon = 0;
    QString name, stored;
};

// found stays false when no row has the ID or when its row is marked deleted.
Folder folderOf(dao::Database &db, int id)
{
    Folder f;
    // The lock as stored: a sealed lock's content is never sealed, so the recordset gives it as is.
    dao::Recordset rs =
        db.OpenRecordset(QStringLiteral("select 名称, 图标, 内容 from 晴笺簿 where ID=? and 删除=False"), {id});
    if (!rs.Eof()) {
        f.found = true;
        f.name = rs.Fields(QStringLiteral("名称")).Value().toString();
        f.icon = rs.Fields(QStringLiteral("图标")).Value().toInt();
        f.stored = rs.Fields(QStringLiteral("内容")).Value().toString();
    }
    return f;
}

// The backups made before the lock hold the folder in the clear: sealed now as well, each one
// that cannot be is named.
void sealBackups(const QString &database, int id, const std::shared_ptr<const store::LockKeys> &keys,
                 const QString &record)
{
    const QString password = qjb::databasePassword();
    const backup::RewriteReport r =
        backup::rewriteEach(backup::configuredFolderOf(database, password), database, password,
                            [&](dao::Database &copy) { return store::sealFolderInCopy(copy, id, record, *keys); });
    if (!r.rewritten.isEmpty())
        say(stdout, QStringLiteral("folder %1 sealed in %2 backups made before").arg(id).arg(r.rewritten.size()));
    for (const backup::RewriteFailure &f : r.failed)
        say(stderr, QStringLiteral("backup not sealed, it may still hold folder %1 in the clear: %2: %3")
                        .arg(id)
                        .arg(QDir::toNativeSeparators(f.path), f.why));
}

} // namespace

// Takes FILE and a positive ID. It returns -1 for wrong arguments, 3 when the folder lock is held
// or another process has the file open, 1 for any refusal or error, and 0 when done.
int lockCommand(const QStringList &args, bool locking)
{
    bool ok = false;
    const int id = args.value(1).toInt(&ok);
    if (args.size() != 2 || !ok || id <= 0)
        return -1;
    const QString &database = args[0];
    const auto folderLock = lockFolderOf(database);
    if (!folderLock)
        return 3;
    if (const qint64 pid = processHolding(database)) {
        say(stderr, QStringLiteral("%1 refused: the database is open in process %2; close the program first")
                        .arg(locking ? QStringLiteral("lock") : QStringLiteral("unlock"))
                        .arg(pid));
        return 3;
    }
    // The password is read only after the lock and process checks pass, so a refused call consumes
    // no input.
    const QString password = readPasswordLine();
    if (password.isEmpty()) {
        say(stderr, QStringLiteral("no password on standard input"));
        return 1;
    }
    dao::Database db;
    // Filled only by a successful lock. The keys and the record are kept past db.Close so that the
    // backups are rewritten after the database itself is closed.
    struct {
        std::shared_ptr<const store::LockKeys> keys;
        QString record;
    } sealed;
    try {
        db = dao::DBEngine::OpenDatabase(database, false, false, QStringLiteral(";pwd=") + qjb::databasePassword());
        const Folder f = folderOf(db, id);
        // Rejects a missing or deleted row and any icon above 1.
        if (!f.found || f.icon > 1) {
            say(stderr, QStringLiteral("%1 is not a folder").arg(id));
            return 1;
        }
        if (locking) {
            if (f.icon == 1) {
                say(stderr, QStringLiteral("folder %1 is locked already").arg(id));
                return 1;
            }
            store::sealFolder(db, id, password);
            say(stdout, QStringLiteral("folder %1 locked; everything beneath it is sealed").arg(id));
            // The record is read again after sealFolder, so it holds the lock as now stored, not
            // the one read before.
            sealed = {store::Keyring::instance().copyOf(id), folderOf(db, id).stored};
        } else {
            if (f.icon != 1) {
                say(stderr, QStringLiteral("folder %1 is not locked").arg(id));
                return 1;
            }
            // Damage is tested before the password, so a damaged lock gets its own message instead
            // of "wrong password".
            if (文件夹锁已损坏(f.stored, id)) {
                say(stderr, 文件夹锁损坏说明(id, f.name));
                return 1;
            }
            if (!文件夹密码核对(f.stored, password)) {
                say(stderr, QStringLiteral("wrong password for folder %1").arg(id));
                return 1;
            }
            store::unsealFolder(db, id);
            say(stdout, QStringLiteral("folder %1 unlocked").arg(id));
        }
    } catch (const dao::EngineError &e) {
        say(stderr, QStringLiteral("error %1: %2").arg(e.number).arg(e.text));
        // The keyring is cleared on an engine error, as it is after success.
        store::Keyring::instance().clear();
        return 1;
    }
    db.Close();
    // Backups are sealed only after a lock, never after an unlock.
    if (sealed.keys)
        sealBackups(database, id, sealed.keys, sealed.record);
    store::Keyring::instance().clear();
    return 0;
}

} // namespace qjbtool
