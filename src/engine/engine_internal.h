#pragma once
// What the engine's own source files share and no one else sees: the connection with its
// statement cache, the error mapping, running statements, the password gate, the Jet type
// mapping and the LIKE function.

#include "engine/engine.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dao {

constexpr int kPageSize = 4096;

struct CloseSqlite {
    void operator()(sqlite3 *db) const noexcept { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, CloseSqlite>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt *st) const noexcept { sqlite3_finalize(st); }
};
using OwnedStatement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Prepared statements kept for reuse by SQL text: the record operations run the same few
// statements over and over.
class StatementCache {
public:
    OwnedStatement take(const QByteArray &sql);
    // Reset and unbound; finalized when the cache is full.
    void put(OwnedStatement st);
    void clear();

private:
    static constexpr int kMax = 64;
    std::unordered_map<std::string, std::vector<OwnedStatement>> idle_;
    int count_ = 0;
};

struct Connection;

// A statement in use: when done it goes back to its connection's cache, or is finalized when
// the connection has been closed meanwhile.
struct ReturnStatement {
    Connection *conn = nullptr;
    void operator()(sqlite3_stmt *st) const noexcept;
};
using Stmt = std::unique_ptr<sqlite3_stmt, ReturnStatement>;

struct Connection {
    SqliteHandle db;
    StatementCache statements;
    QString path;
    int transDepth = 0;
    bool internalPragmas = false; // the engine's own set-up may change what callers may not
    // AutoNumber column of each table; emptied whenever a statement may have changed the schema.
    QHash<QString, QString> autoIncColumns;
    // The last number given out per table within the current transaction: while the transaction
    // holds the write lock and nothing else changed on this connection, the next one follows it.
    // Saves a query for every row of a bulk copy.
    struct IdHint {
        qint64 lastId;
        sqlite3_int64 totalChanges;
        quint64 transaction;
    };
    quint64 transactionSerial = 0;
    QHash<QString, QString> insertSql; // by table and the columns written
    QHash<QString, IdHint> idHints;
    // Numbers handed out by AddNew and not yet stored or given up, per table: a second pending
    // AddNew must not get the same number.
    QHash<QString, QList<qint64>> pendingIds;

    sqlite3 *handle() const { return db.get(); }
    qint64 highestPending(const QString &table) const;
    void forgetSchemaFacts()
    {
        autoIncColumns.clear();
        idHints.clear();
        insertSql.clear();
    }
    // Rolls back a transaction left open, drops the cached statements and closes. Statements
    // still held by recordsets are finalized when those let go of them.
    void close();
    ~Connection() { close(); }
};

// ---------------------------------------------------------------- errors (connection.cpp)

[[noreturn]] void fail(int number, const QString &text);
// Maps an SQLite result to the engine's number and Chinese text; SQLite's wording is the detail.
[[noreturn]] void failSqlite(sqlite3 *db, int rc);
Connection &checked(const std::shared_ptr<Connection> &c);

// ---------------------------------------------------------------- statements (connection.cpp)

// Prepares (or takes from the cache) and binds. The statement is empty when the text holds
// nothing to run; tail, when given, receives where the first statement ends in utf8.
Stmt prepare(Connection &c, const QString &sql, const QVariantList &params, const char **tail = nullptr,
             const QByteArray *utf8 = nullptr);
// Runs every statement of the text; the parameters go to the first. The number of rows changed.
long runAll(Connection &c, const QString &sql, const QVariantList &params = {});
QVariant scalar(Connection &c, const QString &sql, const QVariantList &params = {});
// Runs the engine's own set-up statements, which may change what callers may not.
void pragma(Connection &c, const char *sql);

std::shared_ptr<Connection> openConnection(const QString &path, int flags);
// Reads the head and refuses a file that is not one of this engine's (page size 4096, rollback
// journal); nothing is written.
void configure(Connection &c, bool readOnly);

// ---------------------------------------------------------------- password gate (password_gate.cpp)

struct Gate {
    bool present = false;
    bool hasPassword = false;
    QByteArray salt, hash;
    int iterations = 0;
    bool operator==(const Gate &) const = default;
};
Gate readGate(Connection &c);
void checkPassword(const Gate &g, const QString &pwd);
void checkPassword(Connection &c, const QString &pwd);
void storePassword(Connection &c, const QString &pwd);

// ---------------------------------------------------------------- Jet types (jet_types.cpp)

enum class Kind { Plain, Bool, Date };
Kind kindOfDecl(const char *decl);
QVariant readColumn(sqlite3_stmt *st, int i, Kind kind);
void bindValue(sqlite3 *db, sqlite3_stmt *st, int i, const QVariant &v);

struct DeclInfo {
    int type;
    int size;
};
DeclInfo jetTypeOfDecl(const QString &decl);
QString declOfJetType(int type, int size);
std::vector<Field> tableFields(Connection &c, const QString &table);
bool tableExists(Connection &c, const QString &name);

// ---------------------------------------------------------------- LIKE (like.cpp)

// Registers Jet's LIKE as the connection's like(); false when SQLite refused it.
int registerLike(sqlite3 *db);
// Decodes UTF-8 into code points folded as the matcher compares them.
void foldUtf8(const unsigned char *p, int n, std::u32string &out);
// One character as UTF-8 bytes, for the matcher's byte runs and the index's tokens; utf8Into
// writes at most 4 bytes and tells how many.
void appendUtf8(std::string &out, char32_t c);
int utf8Into(char *out, char32_t c);
// The runs of literal characters of a pattern, folded: every text the pattern matches holds each.
std::vector<std::u32string> likeLiteralRuns(const QString &pattern);
// The matcher on UTF-8 bytes as SQL calls it, and the same without the literal search that
// turns most texts down early: the two must always agree.
bool likeBytes(const unsigned char *text, int n, const QString &pattern);
bool likeBytesPlainly(const unsigned char *text, int n, const QString &pattern);

// A pattern compiled once for many texts matched outside SQL, whose A to Z were lowered by
// lowerAsciiBytes (the matcher folds them anyway): the same answers as like().
class LikePattern
{
  public:
    explicit LikePattern(const QString &pattern);
    ~LikePattern();
    LikePattern(const LikePattern &) = delete;
    LikePattern &operator=(const LikePattern &) = delete;
    bool matchesLowered(const char *text, size_t n) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
void lowerAsciiBytes(const unsigned char *in, int n, std::string &out);
void lowerAsciiBytes(const unsigned char *in, int n, unsigned char *out);

// ---------------------------------------------------------------- search index (search_index.cpp)

// The search index's tokens of a folded text (blanks are left out), 2 or 3 characters each, in
// order, until *take* returns false. A search's literal runs give tokens that every text holding
// them has too.
void forEachSearchToken(const std::u32string &folded, const std::function<bool(const char32_t *, int)> &take);
// Registers the search index's tokenizer; a table that uses it cannot be read or written without.
int registerSearchTokenizer(sqlite3 *db);
// Indexes the rows written since the index was last brought up to date, in the caller's
// transaction if one is open, else in one of its own; false when the engine refused (the rows stay
// noted and searches still find them).
bool catchUpSearchIndex(sqlite3 *db);
// Merges the index into one part in the caller's transaction, so that nothing of the rows taken
// out of it stays in its older parts (their freed pages are zeroed); made anew where it cannot be
// merged. What sealing does before its commit. False when the engine refused.
bool mergeSearchIndex(sqlite3 *db);
// Takes these rows (IDs in ascending order) out of the index in one statement, in the caller's
// transaction, and notes them as not indexed: what sealing does before it writes them, so that
// their writes leave the index alone. FTS5 writes its pending part out whenever a row comes
// below the last one, so a row at a time in any other order cost a part per row. False when the
// engine refused.
bool takeOutOfSearchIndex(sqlite3 *db, const std::vector<qint64> &ids);
// On a connection that may write: creates and fills the index of 晴笺簿 when it is missing or not
// in its expected form (or, with checkCounts, does not hold as many rows as it should), in one
// transaction. A failure leaves the file as it was.
void ensureSearchIndex(sqlite3 *db, bool checkCounts = true);

} // namespace dao

// ---------------------------------------------------------------- sealed rows (seal_rows.cpp)

namespace dao {

// Table 晴笺簿's 名称 and 内容 are sealed under a locked folder: what a recordset reads is opened
// when its lock is open in this run (else left as stored), and what it writes is sealed with the
// key of the lock the row lies under.
bool isSealableTable(const QString &table);
void openSealedColumns(std::vector<QVariant> &row, qint64 rowId, int nameCol, int contentCol);
// parent/icon < 0: the row's stored ones. Throws when the row's lock is not open.
void sealForWrite(Connection &c, qint64 rowId, qint64 parent, int icon, QVariant *name, QVariant *content);

} // namespace dao
