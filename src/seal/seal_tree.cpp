#include "seal/seal_tree.h"

#include "engine/engine_internal.h"
#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "engine/transaction.h"

#include <QSet>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace store
{

namespace
{

// One statement prepared for a whole walk.
class Query
{
  public:
    Query(sqlite3 *db, const char *sql) : db_(db)
    {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr);
        if (rc != SQLITE_OK)
            dao::failSqlite(db, rc);
    }
    ~Query() { sqlite3_finalize(st_); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(int i, qint64 v)
    {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Query &bind(int i, const QVariant &v)
    {
        if (v.isNull()) {
            sqlite3_bind_null(st_, i);
        } else {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st_, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    // Bound as text, or NULL; the bytes must stay as they are until the statement has run.
    Query &bindBytes(int i, bool null, const std::string &v)
    {
        if (null)
            sqlite3_bind_null(st_, i);
        else
            sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_STATIC);
        return *this;
    }
    bool row()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        sqlite3_reset(st_);
        if (rc != SQLITE_DONE)
            dao::failSqlite(db_, rc);
        return false;
    }
    void run()
    {
        while (row()) {
        }
        sqlite3_clear_bindings(st_);
    }
    void done() { sqlite3_reset(st_); }
    qint64 integer(int c) const { return sqlite3_column_int64(st_, c); }
    bool isNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
    void bytes(int c, std::string &out) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st_, c));
        out.assign(p ? p : "", size_t(sqlite3_column_bytes(st_, c)));
    }
    QVariant text(int c) const
    {
        if (sqlite3_column_type(st_, c) == SQLITE_NULL)
            return {};
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st_, c)),
                                 sqlite3_column_bytes(st_, c));
    }

  private:
    sqlite3 *db_;
    sqlite3_stmt *st_ = nullptr;
};

sqlite3 *handleOf(dao::Database &db)
{
    sqlite3 *h = db.isOpen() ? db.handle() : nullptr;
    if (!h)
        dao::fail(dao::errGeneric, QStringLiteral("数据库已关闭。"));
    return h;
}

[[noreturn]] void refuseLocked()
{
    throw dao::EngineError(dao::errRefused, kSealLockedText);
}

// Brings a stored value to the target lock's sealing, in bytes; false when it is that already.
// out is the caller's buffer, reused from row to row.
bool resealed(const char *v, int n, qint64 rowId, std::string_view column, int target, std::string &out)
{
    if (!v)
        return false;
    const std::string_view s(v, size_t(n));
    const bool sealed = seal::isSealed(s);
    const int current = sealed ? seal::sealedLock(s) : 0;
    if (sealed && current == 0)
        throw dao::EngineError(dao::errCorrupt, kSealDamagedText + QString::number(rowId));
    if (current == target)
        return false;
    thread_local std::string plain;
    std::string_view text = s;
    if (sealed) {
        switch (seal::openInto(rowId, column, s, plain)) {
        case seal::Opened::Done:
            break;
        case seal::Opened::NoKey:
            refuseLocked();
        case seal::Opened::Damaged:
            throw dao::EngineError(dao::errCorrupt, kSealDamagedText + QString::number(rowId));
        }
        text = plain;
    }
    if (target == 0) {
        out.assign(text);
        return true;
    }
    if (!seal::sealInto(rowId, column, target, text, out))
        refuseLocked();
    return true;
}

struct RowFacts {
    bool found = false;
    qint64 parent = 0;
    int icon = 0;
    QString content;
};

RowFacts factsOf(sqlite3 *h, qint64 id)
{
    Query q(h, "SELECT 目录ID, 图标, 内容 FROM 晴笺簿 WHERE ID=?");
    q.bind(1, id);
    RowFacts f;
    if (q.row()) {
        f.found = true;
        f.parent = q.integer(0);
        f.icon = int(q.integer(1));
        f.content = q.text(2).toString();
        q.done();
    }
    return f;
}

// Plain text just sealed leaves nothing of itself in the file: the search index, whose older
// parts keep the tokens of rows taken out of it until they are merged, is merged now, in the
// sealing's transaction (freed pages are zeroed).
void dropSealedText(sqlite3 *h)
{
    if (!dao::mergeSearchIndex(h))
        dao::fail(dao::errGeneric, QStringLiteral("不能更新搜索索引。"));
}

// One entry of a walk: the lock its rows are to be sealed with (0: plain).
struct Planned {
    qint64 id;
    int target;
};

// The entry and everything beneath it with the lock each is to be sealed with, in ID order.
std::vector<Planned> planWalk(sqlite3 *h, int id, qint64 parent)
{
    Query children(h, "SELECT ID, 图标, CASE WHEN 图标=1 THEN 内容 END FROM 晴笺簿 WHERE 目录ID=?");
    const RowFacts top = factsOf(h, id);
    std::vector<Planned> out;
    std::deque<std::pair<Planned, bool>> todo{
        {{id, parent > 0 ? sealingLockIn(h, parent) : 0}, top.icon == 1 && seal::isLockRecord(top.content)}};
    QSet<qint64> seen;
    while (!todo.empty()) {
        const auto [row, ownLock] = todo.front();
        todo.pop_front();
        if (seen.contains(row.id))
            continue;
        seen.insert(row.id);
        out.push_back(row);
        const int childTarget = ownLock ? int(row.id) : row.target;
        children.bind(1, row.id);
        while (children.row()) {
            const bool lock = children.integer(1) == 1 && seal::isLockRecord(children.text(2).toString());
            todo.push_back({{children.integer(0), childTarget}, lock});
        }
    }
    std::sort(out.begin(), out.end(), [](const Planned &a, const Planned &b) { return a.id < b.id; });
    return out;
}

// resealTree's walk; true when it sealed plain text. The rows are written in ID order, one
// prepared statement, bytes as stored; those to be sealed leave the search index first, all at
// once, so that no plain value of theirs is noted or indexed by their writes.
bool resealRows(dao::Database &db, int id, const std::function<void()> &step)
{
    sqlite3 *h = handleOf(db);
    const RowFacts top = factsOf(h, id);
    if (!top.found)
        return false;
    const std::vector<Planned> plan = planWalk(h, id, top.parent);
    std::vector<qint64> sealing;
    for (const Planned &p : plan) {
        if (p.target != 0)
            sealing.push_back(p.id);
    }
    if (!dao::takeOutOfSearchIndex(h, sealing))
        dao::fail(dao::errGeneric, QStringLiteral("不能更新搜索索引。"));
    Query read(h, "SELECT 名称, 内容, 图标 FROM 晴笺簿 WHERE ID=?");
    Query write(h, "UPDATE 晴笺簿 SET 名称=?, 内容=? WHERE ID=?");
    static constexpr std::string_view kNameColumn = "名称", kContentColumn = "内容";
    std::string name, content, newName, newContent;
    bool sealedPlain = false;
    for (const Planned &p : plan) {
        if (step)
            step();
        read.bind(1, p.id);
        if (!read.row())
            continue;
        const bool nameNull = read.isNull(0), contentNull = read.isNull(1);
        read.bytes(0, name);
        read.bytes(1, content);
        const int icon = int(read.integer(2));
        read.done();
        const bool nameChanged = resealed(nameNull ? nullptr : name.data(), int(name.size()), p.id, kNameColumn,
                                          p.target, newName);
        // A locked folder's content is its lock, never sealed.
        const bool contentChanged =
            icon != 1 && resealed(contentNull ? nullptr : content.data(), int(content.size()), p.id, kContentColumn,
                                  p.target, newContent);
        if (!nameChanged && !contentChanged)
            continue;
        write.bindBytes(1, nameNull, nameChanged ? newName : name)
            .bindBytes(2, contentNull, contentChanged ? newContent : content)
            .bind(3, p.id);
        write.run();
        sealedPlain = sealedPlain || (p.target != 0 && (!seal::isSealed(name) || !seal::isSealed(content)));
    }
    // The search index notes the rows written; those opened go into it now.
    if (!dao::catchUpSearchIndex(h))
        dao::fail(dao::errGeneric, QStringLiteral("不能更新搜索索引。"));
    return sealedPlain;
}

} // namespace

void resealTree(dao::Database &db, int id, const std::function<void()> &step)
{
    if (resealRows(db, id, step))
        dropSealedText(handleOf(db));
}

void sealFolder(dao::Database &db, int id, const QString &password, const std::function<void()> &step)
{
    const QString record = seal::newLockRecord(id, password);
    if (record.isEmpty())
        dao::fail(dao::errOutOfResources, QStringLiteral("内存不足，无法加密。"));
    sealFolderWith(db, id, record, step);
}

void sealFolderWith(dao::Database &db, int id, const QString &record, const std::function<void()> &step)
{
    sqlite3 *h = handleOf(db);
    try {
        dao::Transaction t(db);
        const RowFacts f = factsOf(h, id);
        if (!f.found || f.icon > 1)
            dao::fail(dao::errNoCurrentRecord, QStringLiteral("无当前记录。"));
        // A new key over rows sealed with the old one would leave them unreadable.
        if (f.icon == 1 && seal::isLockRecord(f.content))
            dao::fail(dao::errRefused, QStringLiteral("此文件夹已经加锁。"));
        Query q(h, "UPDATE 晴笺簿 SET 图标=1, 内容=? WHERE ID=?");
        q.bind(1, record).bind(2, id);
        q.run();
        if (resealRows(db, id, step))
            dropSealedText(h);
        t.commit();
    } catch (...) {
        Keyring::instance().forget(id);
        throw;
    }
}

void unsealFolder(dao::Database &db, int id, const std::function<void()> &step)
{
    sqlite3 *h = handleOf(db);
    dao::Transaction t(db);
    const RowFacts f = factsOf(h, id);
    if (!f.found)
        dao::fail(dao::errNoCurrentRecord, QStringLiteral("无当前记录。"));
    if (f.icon == 1 && seal::isLockRecord(f.content) && !Keyring::instance().has(id))
        refuseLocked();
    Query q(h, "UPDATE 晴笺簿 SET 图标=0, 内容=? WHERE ID=?");
    q.bind(1, QVariant(QStringLiteral(" "))).bind(2, id);
    q.run();
    // The folder's own content now lies under the locks above it, as any folder's does.
    resealTree(db, id, step);
    t.commit();
    Keyring::instance().forget(id);
}

void openGivenLocks(dao::Database &db, const QHash<int, QString> &passwords)
{
    sqlite3 *h = handleOf(db);
    for (auto it = passwords.constBegin(); it != passwords.constEnd(); ++it) {
        const RowFacts f = factsOf(h, it.key());
        if (f.found && f.icon == 1 && seal::isLockRecord(f.content) && seal::lockRecordFolder(f.content) == it.key())
            seal::openLock(f.content, it.value());
    }
}

void moveEntry(dao::Database &db, int id, int targetFolderId)
{
    moveEntries(db, {id}, targetFolderId);
}

void moveEntries(dao::Database &db, const QList<int> &ids, int targetFolderId)
{
    Query q(handleOf(db), "UPDATE 晴笺簿 SET 目录ID=? WHERE ID=?");
    bool sealedPlain = false;
    for (const int id : ids) {
        q.bind(1, targetFolderId).bind(2, id);
        q.run();
        sealedPlain = resealRows(db, id, {}) || sealedPlain;
    }
    if (sealedPlain)
        dropSealedText(handleOf(db));
}

namespace
{
// Every entry beneath the folder at any depth, deleted ones included.
QSet<qint64> rowsBeneath(sqlite3 *h, int id)
{
    Query children(h, "SELECT ID FROM 晴笺簿 WHERE 目录ID=?");
    QSet<qint64> seen{id};
    std::deque<qint64> todo{id};
    while (!todo.empty()) {
        children.bind(1, todo.front());
        todo.pop_front();
        while (children.row()) {
            const qint64 child = children.integer(0);
            if (seen.contains(child))
                continue;
            seen.insert(child);
            todo.push_back(child);
        }
    }
    seen.remove(id);
    return seen;
}
} // namespace

int entriesBeneath(dao::Database &db, int id)
{
    return int(rowsBeneath(handleOf(db), id).size());
}

bool sealFolderInCopy(dao::Database &copy, int id, const QString &record, const LockKeys &keys)
{
    sqlite3 *h = handleOf(copy);
    const RowFacts f = factsOf(h, id);
    if (!f.found || f.icon > 1)
        dao::fail(dao::errNoCurrentRecord, QStringLiteral("备份里没有这个文件夹。"));
    // Sealed there already: by this lock or an earlier one of the folder, or by a lock over it.
    if ((f.icon == 1 && seal::isLockRecord(f.content)) || (f.parent > 0 && sealingLockIn(h, f.parent) != 0))
        return false;
    Keyring &ring = Keyring::instance();
    const bool had = ring.has(id);
    ring.put(id, keys);
    try {
        sealFolderWith(copy, id, record);
    } catch (...) {
        if (had)
            ring.put(id, keys); // a failed sealing forgets the key
        throw;
    }
    if (!had)
        ring.forget(id);
    QSet<qint64> ours = rowsBeneath(h, id);
    ours.insert(id);
    for (const SealFinding &x : checkSealing(copy)) {
        if (ours.contains(x.id))
            dao::fail(dao::errCorrupt,
                      QStringLiteral("加密后的检查没有通过：ID %1 %2：%3").arg(x.id).arg(x.column, x.problem));
    }
    return true;
}

QList<SealFinding> checkSealing(dao::Database &db)
{
    sqlite3 *h = handleOf(db);
    QList<SealFinding> out;
    Query all(h, "SELECT ID, 目录ID, 图标, 名称, 内容 FROM 晴笺簿 ORDER BY ID");
    QHash<qint64, int> lockIn; // folder -> sealing lock, remembered along the way
    while (all.row()) {
        const qint64 id = all.integer(0), parent = all.integer(1);
        const int icon = int(all.integer(2));
        auto it = lockIn.constFind(parent);
        const int lock = it != lockIn.constEnd() ? *it : (parent > 0 ? sealingLockIn(h, parent) : 0);
        lockIn.insert(parent, lock);
        const QVariant values[2] = {all.text(3), all.text(4)};
        const QString columns[2] = {QStringLiteral("名称"), QStringLiteral("内容")};
        for (int c = 0; c < 2; ++c) {
            if (c == 1 && icon == 1)
                continue;
            const QString v = values[c].toString();
            if (!seal::isSealed(v)) {
                if (lock != 0 && !v.trimmed().isEmpty())
                    out.append({int(id), columns[c], QStringLiteral("加密文件夹下有未加密的内容")});
                continue;
            }
            if (!seal::wellFormed(v))
                out.append({int(id), columns[c], QStringLiteral("密文格式不对")});
            else if (seal::sealedLock(v) != lock)
                out.append({int(id), columns[c], QStringLiteral("密文不属于所在的加密文件夹")});
        }
        if (icon == 1 && 文件夹锁已损坏(values[1].toString(), int(id)))
            out.append({int(id), columns[1], 文件夹锁损坏说明(int(id), values[0].toString())});
    }
    return out;
}

} // namespace store
