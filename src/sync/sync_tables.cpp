/*
 * Defines the sync bookkeeping schema and a small SQLite helper. Sql keeps one prepared statement
 * per SQL text, resets and rebinds it on each run, and turns any SQLite error into a
 * dao::EngineError; exec and one are built on run and step. ensureTables creates the tables and
 * triggers once. From then on the triggers mark every inserted, updated or deleted row of 晴笺簿, 设置
 * and 项 as dirty, and the schema's last statements mark all rows already present so the first
 * capture sees them.
 */
#include "sync/sync_tables.h"

#include <QStringList>

#include "engine/engine.h"

namespace qjbsync
{

bool machineSetting(const QString &name)
{
    // The comparison uses the name trimmed and ignores case. The device ID setting is one of the
    // listed names.
    static const QStringList names{kDeviceSetting,         QStringLiteral("窗口w"),   QStringLiteral("窗口h"),
                                   QStringLiteral("最前面"), QStringLiteral("备份目录"), QStringLiteral("备份份数"),
                                   QStringLiteral("主页")};
    return names.contains(name.trimmed(), Qt::CaseInsensitive);
}

namespace
{
[[noreturn]] void fail(sqlite3 *db)
{
    // Throws with the connection's current message and extended error code. [[noreturn]] lets
    // callers go on without a return after the call.
    throw dao::EngineError(dao::errGeneric, QStringLiteral("同步数据库操作失败。"), QString::fromUtf8(sqlite3_errmsg(db)),
                           sqlite3_extended_errcode(db));
}

// Runs in order on first use: tables, then triggers, then the statements that mark every existing
// row dirty.
const char *const kSchema[] = {
    "CREATE TABLE qjb_sync_meta(k TEXT PRIMARY KEY, v)",
    "CREATE TABLE qjb_sync_dirty(ID INTEGER PRIMARY KEY)",
    "CREATE TABLE qjb_sync_dirtykv(t TEXT, name TEXT, PRIMARY KEY(t, name)) WITHOUT ROWID",
    // Every entry ever known here: its global ID, local row (NULL once removed for good) and
    // parent as the replicated tree has it ('' the top level; may name an entry not yet here).
    "CREATE TABLE qjb_sync_entries(gid TEXT PRIMARY KEY, id INTEGER UNIQUE, parent TEXT, gone INTEGER NOT NULL "
    "DEFAULT 0)",
    "CREATE INDEX qjb_sync_entries_parent ON qjb_sync_entries(parent)",
    // Each field's value as last sent or merged, with its stamp and the segment that carried it.
    "CREATE TABLE qjb_sync_fields(gid TEXT, f TEXT, v, t TEXT, seq INTEGER, PRIMARY KEY(gid, f)) WITHOUT ROWID",
    // The move log: every parent change in stamp order, with the parent it replaced.
    "CREATE TABLE qjb_sync_moves(t TEXT PRIMARY KEY, gid TEXT, np TEXT, op TEXT, applied INTEGER) WITHOUT ROWID",
    "CREATE TABLE qjb_sync_seen(device TEXT PRIMARY KEY, seq INTEGER, stamp TEXT)",
    "CREATE TABLE qjb_sync_vectors(device TEXT, seq INTEGER, vec TEXT, PRIMARY KEY(device, seq)) WITHOUT ROWID",
    // Segments committed but not yet known to be in the folder: written again, byte for byte.
    "CREATE TABLE qjb_sync_outbox(seq INTEGER PRIMARY KEY, data BLOB)",
    "CREATE TRIGGER qjb_sync_ai AFTER INSERT ON 晴笺簿 BEGIN INSERT OR IGNORE INTO qjb_sync_dirty VALUES(new.ID); END",
    "CREATE TRIGGER qjb_sync_au AFTER UPDATE ON 晴笺簿 BEGIN INSERT OR IGNORE INTO qjb_sync_dirty VALUES(new.ID); "
    "INSERT OR IGNORE INTO qjb_sync_dirty VALUES(old.ID); END",
    "CREATE TRIGGER qjb_sync_ad AFTER DELETE ON 晴笺簿 BEGIN INSERT OR IGNORE INTO qjb_sync_dirty VALUES(old.ID); END",
    // A value sealed in place (its folder was locked) takes its plain copy out of the shadow at
    // once; the next exchange records the sealed value there.
    "CREATE TRIGGER qjb_sync_seal AFTER UPDATE OF 名称, 内容 ON 晴笺簿 BEGIN UPDATE qjb_sync_fields SET v=NULL "
    "WHERE gid=(SELECT gid FROM qjb_sync_entries WHERE id=new.ID) AND substr(coalesce(v, ''), 1, 1)<>char(1) AND "
    "((f='名称' AND substr(new.名称, 1, 1)=char(1)) OR (f='内容' AND substr(new.内容, 1, 1)=char(1))); END",
    "CREATE TRIGGER qjb_sync_si AFTER INSERT ON 设置 BEGIN INSERT OR IGNORE INTO qjb_sync_dirtykv VALUES('s', "
    "new.名称); END",
    "CREATE TRIGGER qjb_sync_su AFTER UPDATE ON 设置 BEGIN INSERT OR IGNORE INTO qjb_sync_dirtykv VALUES('s', "
    "new.名称); INSERT OR IGNORE INTO qjb_sync_dirtykv VALUES('s', old.名称); END",
    "CREATE TRIGGER qjb_sync_sd AFTER DELETE ON 设置 BEGIN INSERT OR IGNORE INTO qjb_sync_dirtykv VALUES('s', "
    "old.名称); END",
    "CREATE TRIGGER qjb_sync_ii AFTER INSERT ON 项 BEGIN INSERT OR IGNORE INTO qjb_sync_dirtykv VALUES('i', "
    "new.名称); END",
    "CREATE TRIGGER qjb_sync_iu AFTER UPDATE ON 项 BEGIN INSERT OR IGNORE INTO qjb_sync_dirtykv VALUES('i', "
    "new.名称); INSERT OR IGNORE INTO qjb_sync_dirtykv VALUES('i', old.名称); END",
    "CREATE TRIGGER qjb_sync_id AFTER DELETE ON 项 BEGIN INSERT OR IGNORE INTO qjb_sync_dirtykv VALUES('i', "
    "old.名称); END",
    "INSERT INTO qjb_sync_dirty SELECT ID FROM 晴笺簿",
    "INSERT OR IGNORE INTO qjb_sync_dirtykv SELECT 's', 名称 FROM 设置 WHERE 名称 IS NOT NULL",
    "INSERT OR IGNORE INTO qjb_sync_dirtykv SELECT 'i', 名称 FROM 项 WHERE 名称 IS NOT NULL",
};

void bind(sqlite3_stmt *st, int i, const QVariant &v)
{
    // Integer and bool types bind as 64-bit integers, byte arrays as blobs, and invalid or null
    // variants as NULL; everything else binds as UTF-8 text. SQLITE_TRANSIENT makes SQLite copy
    // the buffers, which are freed at the end of each case.
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(st, i);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        sqlite3_bind_int64(st, i, v.toLongLong());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        if (v.isNull()) {
            sqlite3_bind_null(st, i);
        } else {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
    }
}
} // namespace

sqlite3_stmt *Sql::run(const char *sql, std::initializer_list<QVariant> params)
{
    // The first run of an SQL text prepares it and keeps it, with sqlite3_finalize as its deleter;
    // later runs reuse it.
    auto &slot = cache_[sql];
    if (!slot) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(db_);
        slot.reset(st, sqlite3_finalize);
    }
    sqlite3_stmt *st = slot.get();
    // A statement returned earlier is reset and unbound here. So it stays valid only until the
    // same SQL text is run again, and parameters bind from index 1.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    int i = 1;
    for (const QVariant &v : params)
        bind(st, i++, v);
    return st;
}

bool Sql::step(sqlite3_stmt *st)
{
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return true;
    // SQLITE_DONE ends the rows normally; any other code throws.
    if (rc != SQLITE_DONE)
        fail(db_);
    return false;
}

void Sql::exec(const char *sql, std::initializer_list<QVariant> params)
{
    sqlite3_stmt *st = run(sql, params);
    // Steps until done, so a statement that returns rows still runs to completion.
    while (step(st)) {
    }
    sqlite3_reset(st);
}

QVariant Sql::one(const char *sql, std::initializer_list<QVariant> params)
{
    sqlite3_stmt *st = run(sql, params);
    QVariant v;
    // Only the first row's first column is read. No row, or NULL, gives an invalid QVariant, which
    // converts to 0 or an empty string.
    if (step(st)) {
        switch (sqlite3_column_type(st, 0)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            v = qint64(sqlite3_column_int64(st, 0));
            break;
        case SQLITE_BLOB:
            v = QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
            break;
        default:
            // Text and floating-point values both come back as text.
            v = text(st, 0);
        }
    }
    sqlite3_reset(st);
    return v;
}

QString Sql::text(sqlite3_stmt *st, int col)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
    // NULL gives a null QString. The length comes from column_bytes rather than from a terminating
    // zero.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
}

bool ensureTables(Sql &sql)
{
    // qjb_sync_meta is the first table created, and its presence stands for the whole schema.
    // Returns true when the schema was already there.
    if (sql.one("SELECT count(*) FROM sqlite_schema WHERE name='qjb_sync_meta'").toLongLong() > 0)
        return true;
    for (const char *s : kSchema)
        sql.exec(s);
    // The initial marking may have picked up the device ID setting, which is never to be sent.
    sql.exec("DELETE FROM qjb_sync_dirtykv WHERE t='s' AND name=?", {kDeviceSetting});
    return false;
}

QString metaValue(Sql &sql, const char *key)
{
    return sql.one("SELECT v FROM qjb_sync_meta WHERE k=?", {QString::fromLatin1(key)}).toString();
}

void setMeta(Sql &sql, const char *key, const QString &value)
{
    // INSERT OR REPLACE keeps one value per key.
    sql.exec("INSERT OR REPLACE INTO qjb_sync_meta VALUES(?, ?)", {QString::fromLatin1(key), value});
}

} // namespace qjbsync
