// Databases: running SQL, handing out recordsets and table definitions, transactions, the
// head of the file; and the engine that opens, creates and compacts them.

#include "engine/engine_internal.h"
#include "engine/head_disguise.h"
#include "engine/vfs_shim.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace dao {

// ---------------------------------------------------------------- database

Database::Database() = default;
Database::~Database() = default;
Database::Database(Database &&) noexcept = default;
Database &Database::operator=(Database &&) noexcept = default;

bool Database::isOpen() const
{
    return conn_ && conn_->db;
}

QString Database::Name() const
{
    return conn_ ? conn_->path : QString();
}

sqlite3 *Database::handle() const
{
    return conn_ ? conn_->handle() : nullptr;
}

long Database::Execute(const QString &sql, const QVariantList &params)
{
    Connection &c = checked(conn_);
    static const QRegularExpression alterColumn(QStringLiteral("^\\s*alter\\s+table\\s+.+\\s+alter\\s+column\\s"),
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::DotMatchesEverythingOption);
    if (alterColumn.match(sql).hasMatch())
        fail(errAlterColumn, QStringLiteral("此数据库引擎不能更改已有字段的类型。"));
    conn_->forgetSchemaFacts();
    return runAll(c, sql, params);
}

std::vector<TableDef> Database::TableDefs()
{
    Connection &c = checked(conn_);
    sqlite3 *db = c.handle();
    Stmt st = prepare(c,
                      QStringLiteral("SELECT name FROM sqlite_schema WHERE type='table' AND substr(name,1,7)<>'sqlite_' "
                                     "AND substr(name,1,10)<>'qjb_search' AND substr(name,1,8)<>'qjb_sync' ORDER BY rowid"),
                      {});
    std::vector<TableDef> out;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        TableDef t;
        t.conn_ = conn_;
        t.name_ = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
        t.appended_ = true;
        out.push_back(std::move(t));
    }
    if (rc != SQLITE_DONE)
        failSqlite(db, rc);
    return out;
}

TableDef Database::TableDefByName(const QString &name)
{
    for (TableDef &t : TableDefs()) {
        if (t.name_.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    fail(errNotFoundInCollection, QStringLiteral("在此集合中找不到项目：%1").arg(name));
}

TableDef Database::CreateTableDef(const QString &name)
{
    checked(conn_);
    TableDef t;
    t.conn_ = conn_;
    t.name_ = name;
    return t;
}

void Database::AppendTableDef(TableDef &def)
{
    Connection &c = checked(conn_);
    conn_->forgetSchemaFacts();
    if (def.appended_)
        fail(errTableExists, QStringLiteral("表已存在：%1").arg(def.name_));
    if (def.pending_.empty())
        fail(errSyntax, QStringLiteral("表必须至少有一个字段：%1").arg(def.name_));
    QStringList cols;
    for (const Field &f : def.pending_)
        cols << quoteIdentifier(f.Name) + u' ' + declOfJetType(f.Type, f.Size);
    runAll(c, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(def.name_), cols.join(u',')), {});
    def.pending_.clear();
    def.appended_ = true;
}

void Database::DeleteTableDef(const QString &name)
{
    Connection &c = checked(conn_);
    conn_->forgetSchemaFacts();
    if (!tableExists(c, name))
        fail(errNotFoundInCollection, QStringLiteral("在此集合中找不到项目：%1").arg(name));
    runAll(c, QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(name)), {});
}

void Database::NewPassword(const QString &oldPassword, const QString &newPassword)
{
    Connection &c = checked(conn_);
    checkPassword(c, oldPassword);
    storePassword(c, newPassword);
}

void Database::BeginTrans()
{
    Connection &c = checked(conn_);
    // A transaction on a connection that may write takes the write lock at once, waiting the busy
    // time-out for it: one that read first could not upgrade its lock beside another writer, and
    // SQLite refuses such an upgrade without waiting. A read-only connection reads one moment.
    const bool writable = sqlite3_db_readonly(c.handle(), "main") == 0;
    runAll(c,
           conn_->transDepth > 0 ? QStringLiteral("SAVEPOINT qjb_nested")
           : writable            ? QStringLiteral("BEGIN IMMEDIATE")
                                 : QStringLiteral("BEGIN"),
           {});
    if (conn_->transDepth == 0)
        ++conn_->transactionSerial;
    ++conn_->transDepth;
}

void Database::CommitTrans()
{
    Connection &c = checked(conn_);
    if (conn_->transDepth == 0)
        fail(errGeneric, QStringLiteral("没有活动的事务。"));
    runAll(c, conn_->transDepth == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE qjb_nested"), {});
    --conn_->transDepth;
}

void Database::Rollback()
{
    Connection &c = checked(conn_);
    conn_->forgetSchemaFacts();
    if (conn_->transDepth == 0)
        fail(errGeneric, QStringLiteral("没有活动的事务。"));
    if (conn_->transDepth == 1)
        runAll(c, QStringLiteral("ROLLBACK"), {});
    else
        runAll(c, QStringLiteral("ROLLBACK TO qjb_nested; RELEASE qjb_nested"), {});
    --conn_->transDepth;
}

Database::HeadState Database::HeadOnDisk()
{
    Connection &c = checked(conn_);
    sqlite3 *db = c.handle();
    const bool ownTransaction = conn_->transDepth == 0 && sqlite3_get_autocommit(db);
    if (ownTransaction)
        runAll(c, QStringLiteral("BEGIN"), {});
    HeadState h;
    try {
        // The first read takes the shared lock, which the transaction holds until its end.
        scalar(c, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        head::Bytes raw{};
        if (vfs_shim::rawHeadAndSize(db, raw.data(), &h.size)) {
            h.known = true;
            h.disguised = head::isDisguised(raw.data());
        }
    } catch (...) {
        if (ownTransaction)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (ownTransaction)
        runAll(c, QStringLiteral("COMMIT"), {});
    return h;
}

void Database::TouchHead()
{
    Connection &c = checked(conn_);
    sqlite3 *db = c.handle();
    if (conn_->transDepth > 0 || sqlite3_db_readonly(db, "main") == 1)
        return;
    auto fits = [](const HeadState &h) { return !h.known || h.disguised == head::shouldBeDisguised(h.size); };
    if (fits(HeadOnDisk()))
        return;
    // Looked at again under the write lock: another connection may have put it right meanwhile.
    runAll(c, QStringLiteral("BEGIN IMMEDIATE"), {});
    try {
        head::Bytes raw{};
        HeadState h;
        if (vfs_shim::rawHeadAndSize(db, raw.data(), &h.size)) {
            h.known = true;
            h.disguised = head::isDisguised(raw.data());
        }
        if (!fits(h)) {
            int v = scalar(c, QStringLiteral("PRAGMA user_version")).toInt();
            runAll(c, QStringLiteral("PRAGMA user_version=%1").arg(v), {});
        }
        runAll(c, QStringLiteral("COMMIT"), {});
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Database::Close()
{
    if (!conn_)
        return;
    // What this connection noted for the search index goes in now, so that the next open finds
    // it done; one that only read writes nothing.
    if (conn_->transDepth == 0 && conn_->handle() && sqlite3_total_changes(conn_->handle()) > 0)
        catchUpSearchIndex(conn_->handle());
    conn_->close();
    conn_.reset();
}

// ---------------------------------------------------------------- engine

QString DBEngine::passwordFromConnect(const QString &connect)
{
    // ";pwd=..." is the last part the callers add; a password may itself hold ";".
    int at = connect.indexOf(QLatin1String(";pwd="), 0, Qt::CaseInsensitive);
    if (at < 0) {
        if (connect.startsWith(QLatin1String("pwd="), Qt::CaseInsensitive))
            return connect.mid(4);
        return QString();
    }
    return connect.mid(at + 5);
}

namespace {

// An option of the connect string, before its ";pwd=" part.
bool connectOption(const QString &connect, QLatin1String option)
{
    const int pwd = connect.indexOf(QLatin1String(";pwd="), 0, Qt::CaseInsensitive);
    const QString options = pwd < 0 && connect.startsWith(QLatin1String("pwd="), Qt::CaseInsensitive)
                                ? QString()
                                : connect.left(pwd < 0 ? connect.size() : pwd);
    return options.split(u';', Qt::SkipEmptyParts).contains(option, Qt::CaseInsensitive);
}

} // namespace

Database DBEngine::OpenDatabase(const QString &path, bool exclusive, bool readOnly, const QString &connect)
{
    QFileInfo fi(path);
    if (!fi.exists() || fi.isDir())
        fail(errFileNotFound, QStringLiteral("找不到文件“%1”。").arg(path));
    const QString password = passwordFromConnect(connect);
    if (readOnly) {
        auto c = openConnection(path, SQLITE_OPEN_READONLY);
        if (exclusive)
            pragma(*c, "PRAGMA locking_mode=EXCLUSIVE");
        configure(*c, true);
        checkPassword(*c, password);
        Database d;
        d.conn_ = std::move(c);
        return d;
    }

    // First on a connection that cannot write: the file is only ever written once it is known
    // to be one of this engine's, with its password gate, and the password is right. A failed
    // open leaves the file as it was.
    std::optional<Gate> checkedGate;
    try {
        auto probe = openConnection(path, SQLITE_OPEN_READONLY);
        configure(*probe, true);
        Gate g = readGate(*probe);
        if (!g.present)
            fail(errNotADatabase, QStringLiteral("无法识别的数据库格式。"));
        checkPassword(g, password);
        checkedGate = g;
    } catch (const EngineError &e) {
        // A hot journal left by a writer that died: only a connection that may write can roll
        // it back, and SQLite does that under its own exclusive lock. The checks follow below.
        if (e.engineCode != SQLITE_READONLY_ROLLBACK)
            throw;
    }

    auto c = openConnection(path, SQLITE_OPEN_READWRITE);
    if (exclusive)
        pragma(*c, "PRAGMA locking_mode=EXCLUSIVE");
    configure(*c, false);
    Gate g = readGate(*c);
    if (!g.present)
        fail(errNotADatabase, QStringLiteral("无法识别的数据库格式。"));
    if (!checkedGate || !(g == *checkedGate))
        checkPassword(g, password);
    // The index's count is a scan of every record: a caller that shows a window first asks for
    // it afterwards (store::searchIndexCountsAgree) with "indexcount=later".
    ensureSearchIndex(c->handle(), !connectOption(connect, QLatin1String("indexcount=later")));
    Database d;
    d.conn_ = std::move(c);
    return d;
}

Database DBEngine::CreateDatabase(const QString &path, const QString &localeAndConnect)
{
    if (QFileInfo::exists(path))
        fail(errDatabaseExists, QStringLiteral("数据库已存在：%1").arg(path));
    auto c = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    QString pragmaSize = QStringLiteral("PRAGMA page_size=%1").arg(kPageSize);
    pragma(*c, pragmaSize.toUtf8().constData());
    configure(*c, false);
    storePassword(*c, passwordFromConnect(localeAndConnect));
    Database d;
    d.conn_ = std::move(c);
    return d;
}

void DBEngine::CompactDatabase(const QString &source, const QString &destination, const QString &, int,
                               const QString &connect)
{
    if (QFileInfo::exists(destination))
        fail(errDatabaseExists, QStringLiteral("数据库已存在：%1").arg(destination));
    Database src = OpenDatabase(source, false, true, connect);
    try {
        // Written through the plain file layer, so that the copy is left plain; SQLite writes it
        // under its own locks. The source is only read.
        const QByteArray target = "file:" +
                                  QUrl::toPercentEncoding(QFileInfo(destination).absoluteFilePath(), "/") +
                                  "?vfs=" + vfs_shim::plainVfsName();
        runAll(*src.conn_, QStringLiteral("VACUUM INTO ?"), {QString::fromUtf8(target)});
    } catch (...) {
        src.Close();
        throw;
    }
    src.Close();
}

} // namespace dao
