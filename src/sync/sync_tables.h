#pragma once
// The sync tables inside the database (all named qjb_sync_*) and a small prepared-statement
// helper over the raw connection, so the merge runs its many small statements quickly and never
// goes through a recordset, which would open sealed values.

#include <QHash>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

namespace qjbsync
{

// The 设置 row holding this database's device ID; never synced.
inline const QString kDeviceSetting = QStringLiteral("同步设备");
// Settings that belong to this machine and never travel either way: the device, the window's
// size and topmost flag (another screen), the backup folder and count (another disk) and the
// home entry (a local ID).
bool machineSetting(const QString &name);

class Sql
{
  public:
    explicit Sql(sqlite3 *db) : db_(db) {}
    // A prepared statement, reset and with the parameters bound; kept for the next call.
    sqlite3_stmt *run(const char *sql, std::initializer_list<QVariant> params = {});
    // Steps a statement to its end; throws dao::EngineError on failure.
    void exec(const char *sql, std::initializer_list<QVariant> params = {});
    // The first column of the first row, or a null QVariant.
    QVariant one(const char *sql, std::initializer_list<QVariant> params = {});
    bool step(sqlite3_stmt *st);
    qint64 lastId() const { return sqlite3_last_insert_rowid(db_); }
    sqlite3 *handle() const { return db_; }

    static QString text(sqlite3_stmt *st, int col);
    static bool isNull(sqlite3_stmt *st, int col) { return sqlite3_column_type(st, col) == SQLITE_NULL; }

  private:
    sqlite3 *db_;
    QHash<const char *, std::shared_ptr<sqlite3_stmt>> cache_;
};

// Whether the sync tables exist; creates them with the capture triggers when not, and notes every
// present row as changed, so the first exchange sends the whole database.
bool ensureTables(Sql &sql);
QString metaValue(Sql &sql, const char *key);
void setMeta(Sql &sql, const char *key, const QString &value);

} // namespace qjbsync
