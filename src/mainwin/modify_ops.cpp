#include "mainwin/modify_ops.h"

#include "mainwin/window_state.h"
#include "platform/ui.h"
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "seal/locked_path.h"
#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"
#include "store/record_ops.h"
#include "engine/transaction.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <sqlite3.h>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <optional>
#include <vector>

namespace modify {

namespace {

dao::Database &db()
{
    return DAO数据库::db();
}

void run(const Pump &pump)
{
    if (pump)
        pump();
}

QString stripBreaks(QString s)
{
    s.remove(QStringLiteral("\r\n"));
    s.remove(u'\r');
    s.remove(u'\n');
    s.remove(QChar(0));
    return s;
}

struct Row {
    int id = 0;
    QString name;
    int icon = 0;
    QString content;
};

Row rowFrom(const dao::Recordset &rs)
{
    return {rs.Fields(QStringLiteral("ID")).Value().toInt(), rs.Fields(QStringLiteral("名称")).Value().toString(),
            rs.Fields(QStringLiteral("图标")).Value().toInt(), rs.Fields(QStringLiteral("内容")).Value().toString()};
}

// A copy of a locked folder is locked with the same password. A sealed one gets a key of its
// own, wrapped under the same password's key, which the source's open lock gives.
bool copyLock(int newId, const Row &source)
{
    if (source.icon != 1)
        return true;
    QString content = source.content.isEmpty() ? QStringLiteral(" ") : source.content;
    if (store::seal::isLockRecord(content)) {
        if (!store::Keyring::instance().has(source.id) && !askLockedFolder({source.id, source.name, content}))
            return false;
        content = store::seal::copyLockRecord(content, newId);
        if (content.isEmpty())
            return false;
    }
    return 更新文件(newId, QString(), 1, content) != 0;
}

int deleteBelow(int folderId, const Pump &pump, QSet<int> &seen)
{
    run(pump);
    if (seen.contains(folderId))
        return 0;
    seen.insert(folderId);
    dao::Recordset locked =
        db().OpenRecordset(QStringLiteral("select ID from 晴笺簿 where 目录ID=? AND 图标=1"), {folderId});
    if (!locked.Eof())
        return 1;
    locked.Close();
    db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where 目录ID=?"), {folderId});
    db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {folderId});
    QList<int> subfolders;
    dao::Recordset rs = db().OpenRecordset(QStringLiteral("select ID from 晴笺簿 where 目录ID=? AND 图标=0"), {folderId});
    while (!rs.Eof()) {
        subfolders.append(rs.Fields(QStringLiteral("ID")).Value().toInt());
        rs.MoveNext();
    }
    rs.Close();
    for (int id : subfolders) {
        if (deleteBelow(id, pump, seen) == 1)
            return 1;
    }
    return 0;
}

bool copyFolder(int source, int target, const Pump &pump, QSet<int> &seen)
{
    run(pump);
    if (seen.contains(source))
        return false;
    seen.insert(source);
    QList<Row> rows;
    dao::Recordset rs =
        db().OpenRecordset(QStringLiteral("select * from 晴笺簿 where 删除=False and 目录ID=?"), {source});
    while (!rs.Eof()) {
        rows.append(rowFrom(rs));
        rs.MoveNext();
    }
    rs.Close();
    for (const Row &r : rows) {
        if (r.icon >= 2) {
            if (新建文件记录(target, r.name, r.icon, r.content) == 0)
                return false;
            continue;
        }
        const int copy = 新建文件夹记录(target, r.name);
        const bool copied = copy != 0 && copyLock(copy, r) && copyFolder(r.id, copy, pump, seen);
        // The copy's key was needed only to seal what went into it.
        store::Keyring::instance().forget(copy);
        if (!copied)
            return false;
    }
    return true;
}

} // namespace

QString cleanName(const QString &answer, NameOrder order)
{
    if (order == NameOrder::BreaksFirst)
        return stripBreaks(answer).trimmed();
    return stripBreaks(answer.trimmed());
}

int indexOfName(const QList<ListEntry> &entries, const QString &name)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name)
            return i;
    }
    return -1;
}

QString existsMessage(const QString &name)
{
    return QStringLiteral("“") + name + QStringLiteral(" ”已存在,请用其它名字");
}

int 删除选取的记录(int folderId, const Pump &pump)
{
    QSet<int> seen;
    return deleteBelow(folderId, pump, seen);
}

Outcome deleteEntries(const QList<ListEntry> &marked, const Pump &pump)
{
    try {
        db().Execute(QStringLiteral("Delete from 晴笺簿 where 删除=True"));
        // All flags of this delete or none: a locked folder found late undoes the earlier ones.
        dao::Transaction t(db());
        for (const ListEntry &e : marked) {
            run(pump);
            bool locked = e.icon == 1;
            if (e.icon >= 2)
                db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {e.id});
            else if (e.icon == 0)
                locked = 删除选取的记录(e.id, pump) == 1;
            if (locked) {
                qjb::MsgBox(kDeleteLockedMessage, qjb::vbOKOnly);
                return Outcome::Refused;
            }
        }
        t.commit();
        return Outcome::Done;
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("删除失败！"), e);
        return Outcome::Failed;
    }
}

bool restoreDeleted()
{
    try {
        db().Execute(QStringLiteral("update 晴笺簿 set 删除=False where 删除=True"));
        return true;
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("恢复删除失败！"), e);
        return false;
    }
}

bool 复制项目(int id, int targetFolderId, const Pump &pump)
{
    run(pump);
    try {
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿 where 删除=False and ID=?"), {id});
        if (rs.Eof())
            return false;
        const Row r = rowFrom(rs);
        rs.Close();
        if (r.icon >= 2)
            return 新建文件记录(targetFolderId, r.name, r.icon, r.content) != 0;
        const int copy = 新建文件夹记录(targetFolderId, r.name);
        QSet<int> seen;
        const bool copied = copy != 0 && copyLock(copy, r) && copyFolder(id, copy, pump, seen);
        store::Keyring::instance().forget(copy);
        return copied;
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("复制失败！"), e);
        return false;
    }
}

bool 复制目录(int sourceFolderId, int targetFolderId, const Pump &pump)
{
    try {
        QSet<int> seen;
        return copyFolder(sourceFolderId, targetFolderId, pump, seen);
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("复制失败！"), e);
        return false;
    }
}

Outcome paste(const EntryClipboard &clip, int targetFolderId, const Pump &pump)
{
    try {
        for (int id : clip.ids) {
            if (isSelfOrAncestor(id, targetFolderId)) {
                qjb::MsgBox(kPasteIntoItselfMessage, qjb::vbOKOnly);
                return Outcome::Refused;
            }
        }
        dao::Transaction t(db());
        if (clip.mode == EntryClipboard::Move) {
            // Sealed anew with the key of the lock it comes under, or opened out of a lock.
            store::moveEntries(db(), clip.ids, targetFolderId);
        } else {
            for (int id : clip.ids) {
                if (!复制项目(id, targetFolderId, pump))
                    return Outcome::Failed; // the guard takes back what was copied before
            }
        }
        t.commit();
        return Outcome::Done;
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("粘贴失败！"), e);
        return Outcome::Failed;
    }
}

bool askFolderPassword(int id, const QString &name)
{
    QString stored;
    try {
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {id});
        if (rs.Eof())
            return false;
        stored = rs.Fields(QStringLiteral("内容")).Value().toString();
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("无法读文件内容！"), e);
        return false;
    }
    return askLockedFolder({id, name, stored});
}

namespace {

// The sealing runs on a thread of its own with a connection of its own to the file, in one
// transaction there, while the window's event loop turns with the user's input held back (the
// caller shows the busy strip and, for a large folder, the progress window): neither the key
// derivation nor a large folder's writes stall the window, and nothing else is written
// meanwhile. Each thread has a keyring of its own: the worker gets copies of the keys open here,
// and hands back those of a new lock. progress runs here every 50 ms with the entries done.
// Throws the worker's dao::EngineError.
void runSealing(int id, const std::function<void(dao::Database &, const std::function<void()> &)> &work,
                const Progress &progress, std::shared_ptr<const store::LockKeys> *keysBack = nullptr)
{
    // Without an event loop to keep turning, or inside a transaction of this connection (whose
    // write lock a second connection would wait for in vain), the sealing runs here.
    if (!QCoreApplication::instance() || !sqlite3_get_autocommit(DAO数据库::db().handle())) {
        int done = 0;
        work(DAO数据库::db(), [&done, &progress] {
            if (progress && ++done % 500 == 0)
                progress(done);
        });
        if (keysBack)
            *keysBack = store::Keyring::instance().copyOf(id);
        return;
    }
    const QString path = DAO数据库::当前路径(), password = DAO数据库::当前密码();
    std::vector<std::pair<int, std::shared_ptr<const store::LockKeys>>> keys;
    for (const int lock : store::Keyring::instance().openLocks())
        keys.emplace_back(lock, store::Keyring::instance().copyOf(lock));
    std::atomic<int> done{0};
    std::optional<dao::EngineError> failed;
    std::shared_ptr<const store::LockKeys> made;
    QThread *worker = QThread::create([&] {
        store::Keyring &ring = store::Keyring::instance();
        for (const auto &[lock, k] : keys)
            ring.put(lock, *k);
        try {
            dao::Database own = dao::DBEngine::OpenDatabase(path, false, false, QStringLiteral(";pwd=") + password);
            work(own, [&done] { ++done; });
            made = ring.copyOf(id);
            own.Close();
        } catch (const dao::EngineError &e) {
            failed = e;
        }
        ring.clear();
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer ticker;
    if (progress) {
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] { progress(done); });
        ticker.start(50);
    }
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    if (failed)
        throw *failed;
    if (keysBack)
        *keysBack = made;
}

// The folder's change time, on the window's connection once the worker has committed, so that
// this run counts the change (the backup at close asks); the lock stands whatever this does.
void stampFolder(int id, int icon)
{
    QString failure;
    更新文件(id, QString(), icon, QString(), &failure);
}

} // namespace

bool lockFolder(int id, const QString &password, const Progress &progress)
{
    try {
        std::shared_ptr<const store::LockKeys> keys;
        runSealing(
            id, [&](dao::Database &own, const std::function<void()> &step) { store::sealFolder(own, id, password, step); },
            progress, &keys);
        // As locking here left them: the caller hands them to the backups' sealing, then forgets them.
        if (keys)
            store::Keyring::instance().put(id, *keys);
        stampFolder(id, 1);
        return true;
    } catch (const dao::EngineError &e) {
        store::Keyring::instance().forget(id);
        showStoreError(QStringLiteral("无法加锁！"), e);
        return false;
    }
}

bool unlockFolder(int id, const Progress &progress)
{
    try {
        runSealing(
            id, [&](dao::Database &own, const std::function<void()> &step) { store::unsealFolder(own, id, step); },
            progress);
        stampFolder(id, 0);
        return true;
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("无法解除加锁！"), e);
        return false;
    }
}

int entriesToSeal(int id)
{
    try {
        return store::entriesBeneath(db(), id);
    } catch (const dao::EngineError &) {
        return 0; // only the progress window depends on it
    }
}

void warnBeforeFirstLock()
{
    if (读设置(kLockWarnedSetting) == QStringLiteral("1"))
        return;
    qjb::MsgBox(kForgottenPasswordMessage, qjb::vbExclamation);
    写设置(kLockWarnedSetting, QStringLiteral("1"));
}

bool setHome(int id, const QString &name)
{
    if (写设置(QStringLiteral("主页"), QString::number(id)) != 1)
        return false;
    qjb::MsgBox(QStringLiteral("“") + name + QStringLiteral(" ”设置为主页成功"), qjb::vbOKOnly);
    return true;
}

} // namespace modify
