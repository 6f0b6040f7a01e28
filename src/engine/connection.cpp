// The connection: opening with the disguising file layer, the engine's guard over pragmas, the
// statement cache, running statements, and SQLite results told as the engine's errors.

#include "engine/engine_internal.h"
#include "engine/vfs_shim.h"

#include <QFileInfo>

#include <algorithm>

namespace dao {

// ---------------------------------------------------------------- errors

namespace {

QString sqliteMessage(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

[[noreturn]] void throwEngineError(int number, const QString &text, const QString &detail, int code)
{
    throw EngineError(number, text, detail, code);
}

} // namespace

void fail(int number, const QString &text)
{
    throw EngineError(number, text);
}

// What a user can meet is told in Chinese with the engine's own error number; SQLite's wording
// goes along as the detail, for the error report.
void failSqlite(sqlite3 *db, int rc)
{
    QString msg = sqliteMessage(db);
    if (msg.isEmpty())
        msg = QString::fromUtf8(sqlite3_errstr(rc));
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    auto fail = [&](int number, const QString &text) { throwEngineError(number, text, msg, code); };
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        fail(errNotADatabase, QStringLiteral("无法识别的数据库格式。"));
        break;
    case SQLITE_CORRUPT:
        fail(errCorrupt, QStringLiteral("数据库文件已损坏，无法读取。"));
        break;
    case SQLITE_CANTOPEN:
        fail(errCantOpen, QStringLiteral("无法打开文件。文件所在的文件夹不可写，或没有访问它的权限。"));
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        fail(errLocked, QStringLiteral("不能更新；数据库当前被其他程序锁定，请稍后再试。"));
        break;
    case SQLITE_READONLY:
        if (code == SQLITE_READONLY_DBMOVED) {
            // The open file is no longer the one under its name: writing it would go nowhere.
            const char *name = db ? sqlite3_db_filename(db, "main") : nullptr;
            if (name && *name && QFileInfo::exists(QString::fromUtf8(name)))
                fail(errReadOnly, QStringLiteral("数据库文件已被其他程序替换，不能再写入。请关闭本软件后重新打开。"));
            fail(errReadOnly, QStringLiteral("数据库文件已被删除或移走，不能再写入。请把文件放回原处，关闭本软件后重新打开。"));
        }
        if (code == SQLITE_READONLY_ROLLBACK)
            fail(errReadOnly, QStringLiteral("上次对数据库的写入没有完成，须由程序以可写方式打开一次，才能恢复后读取。"));
        fail(errReadOnly, QStringLiteral("不能更新。数据库或对象为只读。"));
        break;
    case SQLITE_AUTH:
        fail(errRefused, QStringLiteral("数据库引擎拒绝了此操作。"));
        break;
    case SQLITE_FULL:
        fail(errDiskFull, QStringLiteral("磁盘空间不足。"));
        break;
    case SQLITE_IOERR:
        fail(errDiskIo, QStringLiteral("磁盘或网络错误，读写文件没有成功。"));
        break;
    case SQLITE_NOMEM:
        fail(errOutOfResources, QStringLiteral("系统资源不足。"));
        break;
    case SQLITE_TOOBIG:
        fail(errTooBig, QStringLiteral("数据太大，字段容纳不下。"));
        break;
    case SQLITE_CONSTRAINT:
        switch (code) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_ROWID:
            fail(errDuplicateKey, QStringLiteral("由于将在索引或主关键字中产生重复的值，对表的更改没有成功。"));
            break;
        case SQLITE_CONSTRAINT_NOTNULL:
            fail(errRequiredNull, QStringLiteral("字段不能为空值（Null），此字段必须有值。"));
            break;
        default:
            fail(errValidationRule, QStringLiteral("一个或多个值不符合表的规则，更改没有成功。"));
            break;
        }
        break;
    default:
        break;
    }
    // Mistakes in the SQL the program writes; the user does not meet these.
    if (msg.startsWith(QLatin1String("no such table")))
        fail(errNoSuchTable, QStringLiteral("找不到输入表或查询。"));
    if (msg.contains(QLatin1String("already exists")))
        fail(errTableExists, QStringLiteral("表已存在。"));
    if (msg.startsWith(QLatin1String("duplicate column")))
        fail(errFieldExists, QStringLiteral("字段已定义。"));
    if (msg.startsWith(QLatin1String("no such column")))
        fail(errSyntax, QStringLiteral("字段名无效或参数不足。"));
    throwEngineError(errSyntax, QStringLiteral("SQL 语句错误。"), msg, code);
}

Connection &checked(const std::shared_ptr<Connection> &c)
{
    if (!c || !c->db)
        fail(errGeneric, QStringLiteral("数据库已关闭。"));
    return *c;
}

// ---------------------------------------------------------------- the connection

qint64 Connection::highestPending(const QString &table) const
{
    qint64 top = 0;
    for (qint64 id : pendingIds.value(table))
        top = std::max(top, id);
    return top;
}

void Connection::close()
{
    if (!db)
        return;
    if (transDepth > 0)
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    transDepth = 0;
    statements.clear();
    db.reset();
}

// ---------------------------------------------------------------- statement cache

OwnedStatement StatementCache::take(const QByteArray &sql)
{
    auto found = idle_.find(std::string(sql.constData(), size_t(sql.size())));
    if (found == idle_.end() || found->second.empty())
        return nullptr;
    OwnedStatement st = std::move(found->second.back());
    found->second.pop_back();
    --count_;
    return st;
}

void StatementCache::put(OwnedStatement st)
{
    if (!st)
        return;
    sqlite3_reset(st.get());
    sqlite3_clear_bindings(st.get());
    if (count_ >= kMax)
        return; // finalized here
    idle_[std::string(sqlite3_sql(st.get()))].push_back(std::move(st));
    ++count_;
}

void StatementCache::clear()
{
    idle_.clear();
    count_ = 0;
}

void ReturnStatement::operator()(sqlite3_stmt *st) const noexcept
{
    if (!st)
        return;
    OwnedStatement owned(st);
    if (conn && conn->db)
        conn->statements.put(std::move(owned));
}

// ---------------------------------------------------------------- running statements

Stmt prepare(Connection &c, const QString &sql, const QVariantList &params, const char **tail,
             const QByteArray *utf8)
{
    QByteArray local;
    if (!utf8) {
        local = sql.toUtf8();
        utf8 = &local;
    }
    const char *t = utf8->constData() + utf8->size();
    Stmt out(c.statements.take(*utf8).release(), ReturnStatement{&c});
    if (!out) {
        sqlite3_stmt *raw = nullptr;
        int rc = sqlite3_prepare_v2(c.handle(), utf8->constData(), int(utf8->size()), &raw, &t);
        out.reset(raw);
        if (rc != SQLITE_OK)
            failSqlite(c.handle(), rc);
    }
    if (tail)
        *tail = t;
    if (!out)
        return out;
    int n = sqlite3_bind_parameter_count(out.get());
    if (n != params.size())
        fail(errSyntax, QStringLiteral("参数个数不符：需要 %1 个，给了 %2 个。").arg(n).arg(params.size()));
    for (int i = 0; i < n; ++i)
        bindValue(c.handle(), out.get(), i + 1, params[i]);
    return out;
}

long runAll(Connection &c, const QString &sql, const QVariantList &params)
{
    QByteArray utf8 = sql.toUtf8();
    const char *start = utf8.constData();
    const char *end = start + utf8.size();
    long changed = 0;
    bool first = true;
    while (start < end) {
        QByteArray piece(start, int(end - start));
        const char *tail = nullptr;
        Stmt st = prepare(c, QString(), first ? params : QVariantList(), &tail, &piece);
        first = false;
        if (!st)
            break;
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            failSqlite(c.handle(), rc);
        changed += sqlite3_changes(c.handle());
        start += (tail - piece.constData());
    }
    return changed;
}

QVariant scalar(Connection &c, const QString &sql, const QVariantList &params)
{
    Stmt st = prepare(c, sql, params);
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW)
        return readColumn(st.get(), 0, Kind::Plain);
    if (rc != SQLITE_DONE)
        failSqlite(c.handle(), rc);
    return {};
}

// ---------------------------------------------------------------- opening

namespace {

int authorizer(void *user, int action, const char *a1, const char *a2, const char *, const char *)
{
    auto *conn = static_cast<Connection *>(user);
    if (action != SQLITE_PRAGMA || conn->internalPragmas || !a1)
        return SQLITE_OK;
    QByteArray name = QByteArray(a1).toLower();
    if (!a2)
        return SQLITE_OK; // reading a pragma is always fine
    QByteArray value = QByteArray(a2).toLower().trimmed();
    // The head of the file must stay what the disguise expects.
    if (name == "page_size")
        return SQLITE_DENY;
    if (name == "journal_mode" && value != "delete" && value != "'delete'" && value != "\"delete\"")
        return SQLITE_DENY;
    return SQLITE_OK;
}

} // namespace

void pragma(Connection &c, const char *sql)
{
    c.internalPragmas = true;
    char *err = nullptr;
    int rc = sqlite3_exec(c.handle(), sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    c.internalPragmas = false;
    if (rc != SQLITE_OK)
        failSqlite(c.handle(), rc);
}

std::shared_ptr<Connection> openConnection(const QString &path, int flags)
{
    vfs_shim::install();
    auto c = std::make_shared<Connection>();
    c->path = QFileInfo(path).absoluteFilePath();
    // URI names are understood (a compaction names its plain destination by one); a path
    // never starts with "file:" because it is absolute.
    sqlite3 *raw = nullptr;
    int rc = sqlite3_open_v2(c->path.toUtf8().constData(), &raw, flags | SQLITE_OPEN_URI, nullptr);
    c->db.reset(raw);
    if (rc != SQLITE_OK)
        failSqlite(raw, rc);
    sqlite3_extended_result_codes(raw, 0);
    sqlite3_busy_timeout(raw, 3000);
    rc = registerLike(raw);
    if (rc == SQLITE_OK)
        rc = registerSearchTokenizer(raw);
    if (rc != SQLITE_OK)
        failSqlite(raw, rc);
    sqlite3_set_authorizer(raw, authorizer, c.get());
    return c;
}

// Nothing here writes to the file: it is only read until it is known to be one of this
// engine's (page size 4096, rollback journal).
void configure(Connection &c, bool readOnly)
{
    // Reading the header here is also what tells a database from any other file.
    pragma(c, "PRAGMA schema_version");
    int pageSize = scalar(c, QStringLiteral("PRAGMA page_size")).toInt();
    if (pageSize != kPageSize)
        fail(errNotADatabase, QStringLiteral("无法识别的数据库格式。"));
    // A file in write-ahead mode is another program's: switching it back would be a write.
    if (scalar(c, QStringLiteral("PRAGMA journal_mode")).toString().compare(QLatin1String("delete"),
                                                                           Qt::CaseInsensitive) != 0)
        fail(errNotADatabase, QStringLiteral("无法识别的数据库格式。"));
    if (!readOnly)
        pragma(c, "PRAGMA journal_mode=DELETE");
    pragma(c, "PRAGMA temp_store=MEMORY");
    // Freed space is zeroed: text sealed in place or deleted leaves no readable trace in the file.
    pragma(c, "PRAGMA secure_delete=ON");
    pragma(c, "PRAGMA synchronous=FULL");
    // Up to 64 MiB of pages kept: a search over 100,000 cards reads them from memory.
    pragma(c, "PRAGMA cache_size=-65536");
}

} // namespace dao
