/*
 * Implements the dao engine on top of SQLite: connections and their errors, a statement cache, a
 * LIKE with its own wildcards, a password gate kept in a table, the mapping between declared SQL
 * types and dao type numbers, date storage, and the Recordset, Database, TableDef and DBEngine
 * classes. A Database owns a shared Connection; its recordsets and table definitions share it too,
 * and their calls check that it is still open. Errors are thrown as EngineError, carrying a dao
 * error number, Chinese text, and SQLite's wording as the detail. Statements are made by prepare,
 * which reuses cached statements and binds QVariants, and are run by runAll, scalar, or a
 * recordset stepping row by row.
 */
#include "store/engine.h"

#include "store/crypto.h"
#include "store/head_disguise.h"
#include "store/vfs_shim.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

namespace dao {

// ---------------------------------------------------------------- connection and errors

struct Connection {
    // Null once the connection has been closed; checked throws on it.
    sqlite3 *db = nullptr;
    QString path;
    // 0 outside a transaction, 1 after BEGIN, and one more for each nested savepoint.
    int transDepth = 0;
    bool internalPragmas = false; // the engine's own set-up may change what callers may not
    // AutoNumber column of each table; emptied whenever a statement may have changed the schema.
    QHash<QString, QString> autoIncColumns;
    // The last number given out per table within the current transaction: while the transaction
    // holds the write lock and nothing else changed on this connection, the next one follows it.
    // Saves a query for every row of a bulk copy.
    struct IdHint {
        // The highest number known to be stored in the table.
        qint64 lastId;
        // sqlite3_total_changes64 right after that insert; any later change on the connection
        // makes the hint stale.
        sqlite3_int64 totalChanges;
        // The transactionSerial the hint was made in.
        quint64 transaction;
    };
    // Raised at each outermost BEGIN, so a hint left over from an earlier transaction never
    // matches.
    quint64 transactionSerial = 0;
    // Keyed by table, \x1e, the column shape and the AutoNumber column; emptied once it holds more
    // than 256 entries.
    QHash<QString, QString> insertSql; // by table and the columns written
    QHash<QString, IdHint> idHints;
    // Numbers handed out by AddNew and not yet stored or given up, per table: a second pending
    // AddNew must not get the same number.
    QHash<QString, QList<qint64>> pendingIds;
    // Returns 0 when the table has nothing pending, so adding 1 gives the lowest usable number.
    qint64 highestPending(const QString &table) const
    {
        qint64 top = 0;
        for (qint64 id : pendingIds.value(table))
            top = std::max(top, id);
        return top;
    }
    // Called before statements that may change the schema, and on rollback, because the cached
    // column facts, hints and INSERT texts could all be out of date.
    void forgetSchemaFacts()
    {
        autoIncColumns.clear();
        idHints.clear();
        insertSql.clear();
    }

    ~Connection();
};

namespace {
// Declared early because the destructor below needs it before its definition.
void dropStmtCache(sqlite3 *db);
}

// Idle cached statements are finalized first. sqlite3_close_v2 defers the real close while a
// recordset still holds a statement of this handle.
Connection::~Connection()
{
    if (db) {
        dropStmtCache(db);
        sqlite3_close_v2(db);
    }
}

namespace {

// The table that holds the password gate: salt, hash and iteration count.
constexpr const char *kAccessTable = "MSysAccess";
// Used only for passwords stored from now on; an existing gate keeps the count stored with it.
constexpr int kGateIterations = 20000;
// configure refuses files with any other page size, and CreateDatabase sets this one on new files.
constexpr int kPageSize = 4096;

QString sqliteMessage(sqlite3 *db)
{
    // An empty string when there is no handle, as when sqlite3_open_v2 could not allocate one.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

[[noreturn]] void fail(int number, const QString &text)
{
    throw EngineError(number, text);
}

[[noreturn]] void throwEngineError(int number, const QString &text, const QString &detail, int code)
{
    throw EngineError(number, text, detail, code);
}

// What a user can meet is told in Chinese with the engine's own error number; SQLite's wording
// goes along as the detail, for the error report.
[[noreturn]] void failSqlite(sqlite3 *db, int rc)
{
    // The handle's message goes along as the detail. When it is empty, the generic text for rc
    // stands in.
    QString msg = sqliteMessage(db);
    if (msg.isEmpty())
        msg = QString::fromUtf8(sqlite3_errstr(rc));
    // The extended code comes from the handle even though extended result codes are off for it;
    // without a handle, rc itself is used.
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    auto fail = [&](int number, const QString &text) { throwEngineError(number, text, msg, code); };
    // The primary code picks the message, so an extended rc such as SQLITE_IOERR_READ still lands
    // in the SQLITE_IOERR case.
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
        // Constraint failures are told apart by the extended code: a UNIQUE or PRIMARY KEY
        // violation gives errDuplicateKey, and NOT NULL gives errRequiredNull.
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
    // Whatever matched nothing above becomes a generic SQL error that keeps SQLite's message.
    throwEngineError(errSyntax, QStringLiteral("SQL 语句错误。"), msg, code);
}

// Throws both for a missing Connection and for one whose handle has been closed.
sqlite3 *checked(const std::shared_ptr<Connection> &c)
{
    if (!c || !c->db)
        fail(errGeneric, QStringLiteral("数据库已关闭。"));
    return c->db;
}

// Prepared statements kept for reuse, per connection and SQL text: the record operations run
// the same few statements over and over.
struct StmtCache {
    // Idle statements by their SQL text, several per text when several were in use at once. count
    // is the total across all texts.
    QHash<QByteArray, std::vector<sqlite3_stmt *>> idle;
    int count = 0;
};
// Once a connection has 64 idle statements, any further statement released is finalized instead of
// kept.
constexpr int kMaxCachedStatements = 64;

std::unordered_map<sqlite3 *, StmtCache> &stmtCaches()
{
    // Keyed by handle. openConnection adds the entry and dropStmtCache erases it, and a handle
    // without an entry never caches anything.
    static std::unordered_map<sqlite3 *, StmtCache> caches;
    return caches;
}

// Takes the statement released last for this exact text; nullptr tells prepare to compile a new
// one.
sqlite3_stmt *takeCached(sqlite3 *db, const QByteArray &sql)
{
    auto it = stmtCaches().find(db);
    if (it == stmtCaches().end())
        return nullptr;
    auto found = it->second.idle.find(sql);
    if (found == it->second.idle.end() || found->empty())
        return nullptr;
    sqlite3_stmt *st = found->back();
    found->pop_back();
    --it->second.count;
    return st;
}

// Resetting and clearing the bindings first means the next user starts with no row in progress and
// no old values bound. The statement is filed under the text of its single statement as prepared.
void releaseStmt(sqlite3_stmt *st)
{
    if (!st)
        return;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    auto it = stmtCaches().find(sqlite3_db_handle(st));
    if (it == stmtCaches().end() || it->second.count >= kMaxCachedStatements) {
        sqlite3_finalize(st);
        return;
    }
    it->second.idle[QByteArray(sqlite3_sql(st))].push_back(st);
    ++it->second.count;
}

// Only idle statements are finalized here; statements held by recordsets are dealt with when those
// recordsets close.
void dropStmtCache(sqlite3 *db)
{
    auto it = stmtCaches().find(db);
    if (it == stmtCaches().end())
        return;
    for (auto &list : it->second.idle) {
        for (sqlite3_stmt *st : list)
            sqlite3_finalize(st);
    }
    stmtCaches().erase(it);
}

// Statement that goes back to the cache (or is finalized) when done.
struct Stmt {
    // Cannot be copied, so a statement has one owner. release() hands it on, as OpenRecordset does
    // for the statement a recordset keeps.
    sqlite3_stmt *s = nullptr;
    Stmt() = default;
    Stmt(const Stmt &) = delete;
    ~Stmt() { releaseStmt(s); }
    sqlite3_stmt *release()
    {
        auto *r = s;
        s = nullptr;
        return r;
    }
};

// Binds by the variant's type to the 1-based index i. Dates are bound as text in dateToStorage's
// form. Types not listed are bound as the UTF-8 text of toString. SQLITE_TRANSIENT makes SQLite
// copy the bytes, because the local QByteArray dies at the end of its case.
void bindValue(sqlite3 *db, sqlite3_stmt *st, int i, const QVariant &v)
{
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st, i);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(st, i, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, i, v.toDouble());
            break;
        case QMetaType::QDateTime: {
            QByteArray t = dateToStorage(v.toDateTime()).toUtf8();
            rc = sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        failSqlite(db, rc);
}

void prepare(sqlite3 *db, const QString &sql, const QVariantList &params, Stmt &out, const char **tail = nullptr,
             const QByteArray *utf8 = nullptr)
{
    QByteArray local;
    // A caller that already holds the UTF-8 text, as runAll does, passes it in and skips the
    // conversion.
    if (!utf8) {
        local = sql.toUtf8();
        utf8 = &local;
    }
    const char *t = utf8->constData() + utf8->size();
    // A cached statement is used as it is. Only a fresh prepare moves t to the end of the first
    // statement; otherwise t stays at the end of the given text.
    out.s = takeCached(db, *utf8);
    if (!out.s) {
        int rc = sqlite3_prepare_v2(db, utf8->constData(), int(utf8->size()), &out.s, &t);
        if (rc != SQLITE_OK)
            failSqlite(db, rc);
    }
    if (tail)
        *tail = t;
    // Text holding only whitespace or comments compiles to no statement. The caller decides what
    // that means.
    if (!out.s)
        return;
    int n = sqlite3_bind_parameter_count(out.s);
    // The count of values must match exactly: "a=? and b=?" with one value throws errSyntax.
    if (n != params.size())
        fail(errSyntax, QStringLiteral("参数个数不符：需要 %1 个，给了 %2 个。").arg(n).arg(params.size()));
    for (int i = 0; i < n; ++i)
        bindValue(db, out.s, i + 1, params[i]);
}

enum class Kind { Plain, Bool, Date };

// The declared type of the column decides how its values are read back. Expression columns have no
// declared type and read as Plain.
Kind kindOfDecl(const char *decl)
{
    if (!decl)
        return Kind::Plain;
    QByteArray d = QByteArray(decl).toUpper();
    if (d.startsWith("BIT") || d.startsWith("BOOL") || d.startsWith("YESNO"))
        return Kind::Bool;
    if (d.startsWith("DATE") || d.startsWith("TIME"))
        return Kind::Date;
    return Kind::Plain;
}

// Integers that fit 32 bits come back as int, so 5 gives int and 3000000000 gives qlonglong. In
// Bool columns any non-zero value is true. Text in Date columns becomes a QDateTime when it parses
// and stays text otherwise.
QVariant readColumn(sqlite3_stmt *st, int i, Kind kind)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        sqlite3_int64 v = sqlite3_column_int64(st, i);
        if (kind == Kind::Bool)
            return QVariant(v != 0);
        if (v >= INT32_MIN && v <= INT32_MAX)
            return QVariant(int(v));
        return QVariant(qlonglong(v));
    }
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(st, i);
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(st, i)));
    }
    default: {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        QString s = QString::fromUtf8(p, sqlite3_column_bytes(st, i));
        if (kind == Kind::Date) {
            QDateTime dt = dateFromStorage(s);
            if (dt.isValid())
                return QVariant(dt);
        }
        return QVariant(s);
    }
    }
}

// Runs each statement of the text in turn, stepping through any rows and dropping them. Only the
// first statement gets params. The return value is the sum of sqlite3_changes after each
// statement.
long runAll(sqlite3 *db, const QString &sql, const QVariantList &params)
{
    QByteArray utf8 = sql.toUtf8();
    const char *start = utf8.constData();
    const char *end = start + utf8.size();
    long changed = 0;
    bool first = true;
    while (start < end) {
        // Each pass hands prepare the rest of the text, starting at the statement that has not run
        // yet.
        QByteArray piece(start, int(end - start));
        Stmt st;
        const char *tail = nullptr;
        prepare(db, QString(), first ? params : QVariantList(), st, &tail, &piece);
        first = false;
        // Only whitespace or comments remain, so the text is done.
        if (!st.s)
            break;
        int rc;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            failSqlite(db, rc);
        changed += sqlite3_changes(db);
        // Advances by the length of the statement just run, measured as tail's offset within
        // piece.
        start += (tail - piece.constData());
    }
    return changed;
}

// Returns the first column of the first row as Plain, so dates stay as text. A null QVariant means
// there was no row.
QVariant scalar(sqlite3 *db, const QString &sql, const QVariantList &params = {})
{
    Stmt st;
    prepare(db, sql, params, st);
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_ROW)
        return readColumn(st.s, 0, Kind::Plain);
    if (rc != SQLITE_DONE)
        failSqlite(db, rc);
    return {};
}

// ---------------------------------------------------------------- LIKE

struct PatternItem {
    // Star is *, Any is ?, Digit is #, and Set is [...], possibly negated with !. Every other
    // character is a Literal.
    enum Type { Star, Any, Digit, Set, Literal } type;
    char32_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    PatternItem(Type t, char32_t c = 0) : type(t), ch(c) {}
};

// Folds A–Z, and code points from U+00C0 up to U+024F through QChar::toLower, so 'Ä' (0xC4)
// becomes 0xE4. Every other code point is left as it is, so case is ignored only in those ranges.
char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c < 0x250) {
        QChar q(static_cast<char16_t>(c));
        return q.toLower().unicode();
    }
    return c;
}

// Decodes UTF-8 into code points, folded for comparison.
void decodeFolded(const unsigned char *p, int n, std::u32string &out)
{
    // A lead byte with too few bytes after it, or a byte that cannot start a sequence, gives
    // U+FFFD and moves on by one byte. Continuation bytes are not checked.
    out.clear();
    int i = 0;
    while (i < n) {
        unsigned char b = p[i];
        char32_t c;
        int len;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < n) {
            c = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            len = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < n) {
            c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            len = 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < n) {
            c = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            len = 4;
        } else {
            c = 0xFFFD;
            len = 1;
        }
        out.push_back(fold(c));
        i += len;
    }
}

// Consecutive stars collapse into one. A '[' with no ']' after it is a literal. Inside brackets,
// x-y is a range only when a character follows the '-' before the ']', so "[a-c]" is one range
// while "[a-]" gives 'a' and '-'. "[]" and "[!]" add nothing to the pattern.
std::vector<PatternItem> compilePattern(const std::u32string &p)
{
    std::vector<PatternItem> items;
    for (size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        if (c == U'*') {
            if (items.empty() || items.back().type != PatternItem::Star)
                items.push_back(PatternItem(PatternItem::Star));
        } else if (c == U'?') {
            items.push_back(PatternItem(PatternItem::Any));
        } else if (c == U'#') {
            items.push_back(PatternItem(PatternItem::Digit));
        } else if (c == U'[') {
            size_t close = p.find(U']', i + 1);
            if (close == std::u32string::npos) {
                items.push_back(PatternItem(PatternItem::Literal, c));
                continue;
            }
            PatternItem set(PatternItem::Set);
            size_t j = i + 1;
            if (j < close && p[j] == U'!') {
                set.negate = true;
                ++j;
            }
            if (j == close) {
                // "[]" matches nothing in a set sense; treat it as the empty text
                i = close;
                continue;
            }
            for (; j < close; ++j) {
                if (j + 2 < close && p[j + 1] == U'-') {
                    set.ranges.push_back({p[j], p[j + 2]});
                    j += 2;
                } else {
                    set.ranges.push_back({p[j], p[j]});
                }
            }
            items.push_back(std::move(set));
            i = close;
        } else {
            items.push_back(PatternItem(PatternItem::Literal, c));
        }
    }
    return items;
}

// A Set matches when the character falls in any range, and the negation flips that result.
bool matchOne(const PatternItem &it, char32_t c)
{
    switch (it.type) {
    case PatternItem::Any:
        return true;
    case PatternItem::Digit:
        return c >= U'0' && c <= U'9';
    case PatternItem::Literal:
        return it.ch == c;
    case PatternItem::Set: {
        bool in = false;
        for (const auto &r : it.ranges) {
            if (c >= r.first && c <= r.second) {
                in = true;
                break;
            }
        }
        return in != it.negate;
    }
    case PatternItem::Star:
        break;
    }
    return false;
}

// A greedy match that keeps one fallback point, the last star. On a mismatch the star takes one
// more character and matching resumes after it. For "a*c" against "abc", a matches, the star first
// matches nothing, c fails against b, the star takes b, and c then matches c.
bool matchItems(const std::vector<PatternItem> &items, const std::u32string &text)
{
    size_t t = 0, p = 0;
    size_t starP = std::u32string::npos, starT = 0;
    while (t < text.size()) {
        if (p < items.size() && items[p].type != PatternItem::Star && matchOne(items[p], text[t])) {
            ++p;
            ++t;
        } else if (p < items.size() && items[p].type == PatternItem::Star) {
            starP = p++;
            starT = t;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest of the text.
    while (p < items.size() && items[p].type == PatternItem::Star)
        ++p;
    return p == items.size();
}

void deletePattern(void *p)
{
    delete static_cast<std::vector<PatternItem> *>(p);
}

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Registered for 3 arguments as well, so LIKE ... ESCAPE reaches this line and fails with an
    // error instead of using SQLite's own LIKE.
    if (argc != 2) {
        sqlite3_result_error(ctx, "LIKE ... ESCAPE is not supported", -1);
        return;
    }
    // like(pattern, text), as SQLite calls it for "text LIKE pattern"
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    // The compiled pattern is kept as auxiliary data on argument 0, so a constant pattern is
    // compiled once per statement and not once per row.
    auto *items = static_cast<std::vector<PatternItem> *>(sqlite3_get_auxdata(ctx, 0));
    if (!items) {
        std::u32string p;
        decodeFolded(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), p);
        items = new std::vector<PatternItem>(compilePattern(p));
        sqlite3_set_auxdata(ctx, 0, items, deletePattern);
        // sqlite3_set_auxdata may run deletePattern at once, so the pointer is read back rather
        // than kept. Null then means the pattern could not be kept.
        items = static_cast<std::vector<PatternItem> *>(sqlite3_get_auxdata(ctx, 0));
        if (!items) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    // One buffer per thread is reused for the text of every row.
    thread_local std::u32string text;
    decodeFolded(sqlite3_value_text(argv[1]), sqlite3_value_bytes(argv[1]), text);
    sqlite3_result_int(ctx, matchItems(*items, text) ? 1 : 0);
}

// ---------------------------------------------------------------- guards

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

void pragma(Connection &c, const char *sql)
{
    c.internalPragmas = true;
    char *err = nullptr;
    int rc = sqlite3_exec(c.db, sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    c.internalPragmas = false;
    if (rc != SQLITE_OK)
        failSqlite(c.db, rc);
}

QByteArray passwordBytes(const QString &pwd)
{
    return pwd.toUtf8();
}

bool hasAccessTable(sqlite3 *db)
{
    // The name is passed as a parameter, and the comparison is exact and case-sensitive.
    return scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name=?"),
                  {QString::fromLatin1(kAccessTable)})
               .toInt() > 0;
}

// The password gate as it is stored: whether the file has one, and its salted hash.
struct Gate {
    // True when the gate table exists, even if it is empty.
    bool present = false;
    // True when the gate table has a row; an empty table means the file has no password.
    bool hasPassword = false;
    QByteArray salt, hash;
    int iterations = 0;
    // Comparing every field lets OpenDatabase skip a second hashing when the gate has not changed
    // between the two connections.
    bool operator==(const Gate &) const = default;
};

Gate readGate(sqlite3 *db)
{
    Gate g;
    g.present = hasAccessTable(db);
    if (!g.present)
        return g;
    Stmt st;
    // Only the first row counts.
    prepare(db, QStringLiteral("SELECT Salt, Hash, Iterations FROM MSysAccess LIMIT 1"), {}, st);
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE)
        return g; // no password set
    if (rc != SQLITE_ROW)
        failSqlite(db, rc);
    g.hasPassword = true;
    g.salt = QByteArray(static_cast<const char *>(sqlite3_column_blob(st.s, 0)), sqlite3_column_bytes(st.s, 0));
    g.hash = QByteArray(static_cast<const char *>(sqlite3_column_blob(st.s, 1)), sqlite3_column_bytes(st.s, 1));
    g.iterations = sqlite3_column_int(st.s, 2);
    return g;
}

void checkPassword(const Gate &g, const QString &pwd)
{
    if (!g.hasPassword)
        return;
    // An iteration count outside 1..10,000,000 is refused before any hashing. The derived key has
    // the stored hash's length and is compared in constant time.
    if (g.iterations <= 0 || g.iterations > 10'000'000)
        fail(errNotValidPassword, QStringLiteral("不是有效的密码。"));
    QByteArray got = qjb::crypto::pbkdf2Sha256(passwordBytes(pwd), g.salt, g.iterations, int(g.hash.size()));
    if (!qjb::crypto::equalConstantTime(got, g.hash))
        fail(errNotValidPassword, QStringLiteral("不是有效的密码。"));
}

void checkPassword(sqlite3 *db, const QString &pwd)
{
    checkPassword(readGate(db), pwd);
}

void storePassword(Connection &c, const QString &pwd)
{
    // The table is created when it is missing and then emptied. An empty password leaves it empty,
    // which means no password, but the table still marks the file as the engine's own.
    runAll(c.db, QStringLiteral("CREATE TABLE IF NOT EXISTS MSysAccess(Salt BLOB, Hash BLOB, Iterations INTEGER)"),
           {});
    runAll(c.db, QStringLiteral("DELETE FROM MSysAccess"), {});
    if (pwd.isEmpty())
        return;
    // Each change of password draws a fresh 16-byte salt.
    QByteArray salt = qjb::crypto::randomBytes(16);
    QByteArray hash = qjb::crypto::pbkdf2Sha256(passwordBytes(pwd), salt, kGateIterations);
    runAll(c.db, QStringLiteral("INSERT INTO MSysAccess(Salt, Hash, Iterations) VALUES (?, ?, ?)"),
           {salt, hash, kGateIterations});
}

std::shared_ptr<Connection> openConnection(const QString &path, int flags)
{
    // vfs_shim::install runs before every open.
    vfs_shim::install();
    auto c = std::make_shared<Connection>();
    c->path = QFileInfo(path).absoluteFilePath();
    // URI names are understood (a compaction names its plain destination by one); a path
    // never starts with "file:" because it is absolute.
    int rc = sqlite3_open_v2(c->path.toUtf8().constData(), &c->db, flags | SQLITE_OPEN_URI, nullptr);
    // On failure c goes out of scope, and its destructor closes whatever handle sqlite3_open_v2
    // returned.
    if (rc != SQLITE_OK)
        failSqlite(c->db, rc);
    // Creating the cache entry is what allows this handle's statements to be cached.
    stmtCaches()[c->db];
    sqlite3_extended_result_codes(c->db, 0);
    // Waits up to 3000 ms for another connection's lock before reporting busy, which then surfaces
    // as errLocked.
    sqlite3_busy_timeout(c->db, 3000);
    rc = sqlite3_create_function_v2(c->db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction,
                                    nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(c->db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                        likeFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        failSqlite(c->db, rc);
    // The authorizer gets the raw Connection; c owns it and outlives the handle it guards.
    sqlite3_set_authorizer(c->db, authorizer, c.get());
    return c;
}

// Nothing here writes to the file: it is only read until it is known to be one of this
// engine's (page size 4096, rollback journal).
void configure(Connection &c, bool readOnly)
{
    // Reading the header here is also what tells a database from any other file.
    pragma(c, "PRAGMA schema_version");
    // The schema_version read above has already loaded the header, so page_size here reports the
    // file's real page size.
    int pageSize = scalar(c.db, QStringLiteral("PRAGMA page_size")).toInt();
    if (pageSize != kPageSize)
        fail(errNotADatabase, QStringLiteral("无法识别的数据库格式。"));
    // A file in write-ahead mode is another program's: switching it back would be a write.
    if (scalar(c.db, QStringLiteral("PRAGMA journal_mode")).toString().compare(QLatin1String("delete"),
                                                                              Qt::CaseInsensitive) != 0)
        fail(errNotADatabase, QStringLiteral("无法识别的数据库格式。"));
    // journal_mode is set only on a writable connection; a read-only one just verified it above.
    if (!readOnly)
        pragma(c, "PRAGMA journal_mode=DELETE");
    pragma(c, "PRAGMA temp_store=MEMORY");
    // FULL syncs at each commit of a rollback journal, so a crash leaves either the old or the new
    // content.
    pragma(c, "PRAGMA synchronous=FULL");
}

// ---------------------------------------------------------------- types

struct DeclInfo {
    int type;
    int size;
};

// Order matters: LONGTEXT and LONGBINARY are tested before LONG, and BIT before BINARY. Size comes
// from the first "(n)". TEXT, VARCHAR or CHAR without a size becomes dbMemo. "TEXT(50) COLLATE
// NOCASE" gives dbText 50, and an unknown type such as "NUMERIC" falls back to dbText.
DeclInfo jetTypeOfDecl(const QString &declIn)
{
    QString d = declIn.trimmed().toUpper();
    int size = 0;
    static const QRegularExpression sizeRe(QStringLiteral("\\((\\d+)\\)"));
    auto m = sizeRe.match(d);
    if (m.hasMatch())
        size = m.captured(1).toInt();
    if (d.startsWith(QLatin1String("INTEGER")))
        return {dbLong, 4};
    if (d.startsWith(QLatin1String("BIT")) || d.startsWith(QLatin1String("BOOL")))
        return {dbBoolean, 1};
    if (d.startsWith(QLatin1String("BYTE")))
        return {dbByte, 1};
    if (d.startsWith(QLatin1String("SHORT")) || d.startsWith(QLatin1String("SMALLINT")))
        return {dbInteger, 2};
    if (d.startsWith(QLatin1String("LONGTEXT")) || d.startsWith(QLatin1String("MEMO")))
        return {dbMemo, 0};
    if (d.startsWith(QLatin1String("LONGBINARY")) || d.startsWith(QLatin1String("BLOB")))
        return {dbLongBinary, 0};
    if (d.startsWith(QLatin1String("LONG")) || d.startsWith(QLatin1String("INT")) || d.startsWith(QLatin1String("COUNTER")))
        return {dbLong, 4};
    if (d.startsWith(QLatin1String("CURRENCY")))
        return {dbCurrency, 8};
    if (d.startsWith(QLatin1String("SINGLE")) || d.startsWith(QLatin1String("REAL")) || d.startsWith(QLatin1String("FLOAT")))
        return {dbSingle, 4};
    if (d.startsWith(QLatin1String("DOUBLE")))
        return {dbDouble, 8};
    if (d.startsWith(QLatin1String("DATE")) || d.startsWith(QLatin1String("TIME")))
        return {dbDate, 8};
    if (d.startsWith(QLatin1String("BINARY")))
        return {dbBinary, size};
    if (d.startsWith(QLatin1String("TEXT")) || d.startsWith(QLatin1String("VARCHAR")) || d.startsWith(QLatin1String("CHAR")))
        return size > 0 ? DeclInfo{dbText, size} : DeclInfo{dbMemo, 0};
    return {dbText, size};
}

// Gives the declaration that jetTypeOfDecl reads back as the same type. Text and memo compare
// without case. A size of 0 or less becomes 255, so dbText 0 comes back as TEXT(255).
QString declOfJetType(int type, int size)
{
    switch (type) {
    case dbBoolean:
        return QStringLiteral("BIT");
    case dbByte:
        return QStringLiteral("BYTE");
    case dbInteger:
        return QStringLiteral("SHORT");
    case dbLong:
        return QStringLiteral("LONG");
    case dbCurrency:
        return QStringLiteral("CURRENCY");
    case dbSingle:
        return QStringLiteral("SINGLE");
    case dbDouble:
        return QStringLiteral("DOUBLE");
    case dbDate:
        return QStringLiteral("DATETIME");
    case dbBinary:
        return QStringLiteral("BINARY(%1)").arg(size > 0 ? size : 255);
    case dbText:
        return QStringLiteral("TEXT(%1) COLLATE NOCASE").arg(size > 0 ? size : 255);
    case dbLongBinary:
        return QStringLiteral("LONGBINARY");
    case dbMemo:
        return QStringLiteral("LONGTEXT COLLATE NOCASE");
    default:
        fail(errSyntax, QStringLiteral("无效的字段类型：%1").arg(type));
    }
}

// A column counts as AutoNumber only when it is a primary key declared exactly INTEGER and the
// table's CREATE text contains AUTOINCREMENT.
std::vector<Field> tableFields(sqlite3 *db, const QString &table)
{
    Stmt st;
    prepare(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)), {}, st);
    std::vector<Field> out;
    bool autoinc = scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name=? AND "
                                             "instr(upper(sql),'AUTOINCREMENT')>0"),
                          {table})
                       .toInt() > 0;
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        Field f;
        f.Name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 1)));
        QString decl = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 2)));
        bool pk = sqlite3_column_int(st.s, 5) > 0;
        DeclInfo info = jetTypeOfDecl(decl);
        f.Type = info.type;
        f.Size = info.size;
        f.autoIncrement = pk && autoinc && decl.trimmed().toUpper() == QLatin1String("INTEGER");
        out.push_back(f);
    }
    if (rc != SQLITE_DONE)
        failSqlite(db, rc);
    return out;
}

bool tableExists(sqlite3 *db, const QString &name)
{
    // NOCASE, so "Notes" finds a table named "notes".
    return scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name=? COLLATE NOCASE"),
                  {name})
               .toInt() > 0;
}

} // namespace

QString quoteIdentifier(const QString &name)
{
    // Doubles inner quotes: a"b becomes "a""b".
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

namespace {

// The offset of local time from UTC, looked up at most once a minute: asking the system for
// local time each time costs more than writing a record.
int localOffsetSeconds(qint64 utcMs)
{
    // Static values shared by all callers. The offset is looked up again when the clock has moved
    // on by more than 60 s, or has gone back.
    static qint64 checkedAt = std::numeric_limits<qint64>::min();
    static int offset = 0;
    if (utcMs - checkedAt > 60'000 || utcMs < checkedAt) {
        offset = QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc();
        checkedAt = utcMs;
    }
    return offset;
}

} // namespace

QDateTime nowLocal()
{
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // A fixed offset is used rather than Qt::LocalTime, so no zone lookup happens here.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, localOffsetSeconds(ms));
}

QString dateToStorage(const QDateTime &in)
{
    QDateTime dt = in;
    // UTC values, and values whose offset differs from the local one, are turned into local time.
    // Local values are stored as they are.
    if (dt.timeSpec() == Qt::UTC ||
        (dt.timeSpec() == Qt::OffsetFromUTC && dt.offsetFromUtc() != localOffsetSeconds(dt.toMSecsSinceEpoch())))
        dt = dt.toLocalTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[32];
    // Always 23 characters, yyyy-MM-dd HH:mm:ss.zzz, which is the form dateFromStorage parses
    // fastest.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second(), t.msec());
    return QString::fromLatin1(buf);
}

QDateTime dateFromStorage(const QString &s)
{
    // The stored form has fixed places; anything else goes through the general parser.
    auto num = [&](int at, int len, bool &ok) {
        int v = 0;
        for (int i = at; i < at + len; ++i) {
            char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9') {
                ok = false;
                return 0;
            }
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    // The fixed form is checked by position and its digits read by hand. A value failing any check
    // falls back to the seconds-only form, and then to ISO. An invalid QDateTime means none of
    // them fit.
    if (s.size() == 23 && s[4] == u'-' && s[7] == u'-' && s[10] == u' ' && s[13] == u':' && s[16] == u':' &&
        s[19] == u'.') {
        bool ok = true;
        QDate d(num(0, 4, ok), num(5, 2, ok), num(8, 2, ok));
        QTime t(num(11, 2, ok), num(14, 2, ok), num(17, 2, ok), num(20, 3, ok));
        if (ok && d.isValid() && t.isValid())
            return QDateTime(d, t);
    }
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    return dt;
}

QString generalDateText(const QDateTime &dt)
{
    QLocale loc = QLocale::system();
    // The date follows the system locale's short format; the time is always H:mm:ss.
    return loc.toString(dt.date(), QLocale::ShortFormat) + u' ' + dt.time().toString(QStringLiteral("H:mm:ss"));
}

bool jetLike(const QString &text, const QString &pattern)
{
    std::u32string t, p;
    QByteArray tb = text.toUtf8(), pb = pattern.toUtf8();
    decodeFolded(reinterpret_cast<const unsigned char *>(tb.constData()), int(tb.size()), t);
    decodeFolded(reinterpret_cast<const unsigned char *>(pb.constData()), int(pb.size()), p);
    // The same folding and wildcards as SQL LIKE, but the pattern is compiled anew on each call.
    return matchItems(compilePattern(p), t);
}

// ---------------------------------------------------------------- recordset

struct RecordsetImpl {
    // The shared pointer keeps the Connection alive, but its handle may still be closed, and then
    // db() throws.
    std::shared_ptr<Connection> conn;
    sqlite3_stmt *stmt = nullptr;
    bool exhausted = false;
    QStringList names;
    std::vector<Kind> kinds;
    // The index of the hidden rowid column in the statement. -1 when the recordset cannot be
    // edited.
    int ridCol = -1;
    // Empty when the SELECT could not carry a rowid; requireUpdatable throws then.
    QString table;
    QString autoIncColumn;
    // Rows read so far, parallel to rowids and deleted. Rows are never removed; a Delete only
    // marks them.
    std::vector<std::vector<QVariant>> rows;
    std::vector<sqlite3_int64> rowids;
    std::vector<bool> deleted;
    // Rows read minus rows deleted, so it grows as more rows are fetched.
    long liveCount = 0;
    // rows.size() means end of file, and -1 means before the first row.
    long pos = 0;
    enum Mode { None, Adding, Editing } mode = None;
    std::vector<QVariant> buffer;
    std::vector<bool> bufferSet;
    // The number AddNew reserved for the AutoNumber column; 0 when there is none.
    qint64 newId = 0;
    sqlite3_int64 newIdReadAt = -1; // the connection's change count when newId was worked out

    ~RecordsetImpl() { close(); }

    // Leaves AddNew's state: the number it reserved is free again unless it was stored.
    void setMode(Mode m)
    {
        // Leaving Adding releases the reservation. Update also ends here after a successful
        // insert, at which point the row holds the number.
        if (mode == Adding && newId > 0 && conn) {
            auto it = conn->pendingIds.find(table);
            if (it != conn->pendingIds.end()) {
                it->removeOne(newId);
                if (it->isEmpty())
                    conn->pendingIds.erase(it);
            }
        }
        mode = m;
    }

    void close()
    {
        setMode(None);
        if (stmt) {
            // A statement of a closed connection is finalized; otherwise it goes back for reuse.
            if (conn && conn->db)
                releaseStmt(stmt);
            else
                sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        // Closed means exhausted, so fetchOne reads nothing more.
        exhausted = true;
    }

    sqlite3 *db() const { return checked(conn); }

    bool fetchOne()
    {
        if (exhausted || !stmt)
            return false;
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            std::vector<QVariant> row(size_t(names.size()));
            for (int i = 0; i < names.size(); ++i)
                row[size_t(i)] = readColumn(stmt, i, kinds[size_t(i)]);
            rows.push_back(std::move(row));
            rowids.push_back(ridCol >= 0 ? sqlite3_column_int64(stmt, ridCol) : 0);
            deleted.push_back(false);
            ++liveCount;
            return true;
        }
        // Set before any failure is thrown, so a failed step is not retried.
        exhausted = true;
        // Let go of the read lock as soon as the last row has been read.
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            failSqlite(db(), rc);
        return false;
    }

    void fetchAll()
    {
        while (fetchOne()) {
        }
    }

    // The first row is read when something needs it: a recordset opened only to add a row
    // never reads one.
    bool started = false;
    void start()
    {
        if (!started) {
            started = true;
            // Skips deleted rows from the start; pos ends at 0, or at rows.size() for an empty
            // result.
            settleForward(0);
        }
    }

    // Moves forward to the first live row at or after p, fetching as needed.
    void settleForward(long p)
    {
        // With rows 0..2 read and row 1 deleted, settleForward(1) lands on row 2. Running past the
        // last row fetches more, and pos stops at rows.size() once none remain.
        for (;;) {
            while (p >= long(rows.size()) && fetchOne()) {
            }
            if (p >= long(rows.size())) {
                pos = long(rows.size());
                return;
            }
            if (!deleted[size_t(p)]) {
                pos = p;
                return;
            }
            ++p;
        }
    }

    int column(const QString &name) const
    {
        // Case-insensitive; the first column with the name wins.
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        fail(errNotFoundInCollection, QStringLiteral("在此集合中找不到项目：%1").arg(name));
    }

    void requireCurrent() const
    {
        if (pos < 0 || pos >= long(rows.size()))
            fail(errNoCurrentRecord, QStringLiteral("无当前记录。"));
        if (deleted[size_t(pos)])
            fail(errRecordDeleted, QStringLiteral("记录已被删除。"));
    }

    void requireUpdatable() const
    {
        if (table.isEmpty() || ridCol < 0)
            fail(errReadOnly, QStringLiteral("不能更新。数据库或对象为只读。"));
    }

    QVariant value(const QString &name) const
    {
        int c = column(name);
        // A new row reads back only what was set. The AutoNumber column shows the reserved number,
        // and every other column reads null.
        if (mode == Adding) {
            if (bufferSet[size_t(c)])
                return buffer[size_t(c)];
            if (!autoIncColumn.isEmpty() && names[c].compare(autoIncColumn, Qt::CaseInsensitive) == 0)
                return QVariant(int(newId));
            return {};
        }
        // During Edit, columns already set read back their new values before Update.
        if (mode == Editing && bufferSet[size_t(c)])
            return buffer[size_t(c)];
        const_cast<RecordsetImpl *>(this)->start();
        requireCurrent();
        return rows[size_t(pos)][size_t(c)];
    }

    void setValue(const QString &name, const QVariant &v)
    {
        // Only fills the buffer; nothing reaches the database until Update.
        int c = column(name);
        if (mode == None)
            fail(errUpdateWithoutEdit, QStringLiteral("没有使用 AddNew 或 Edit 就进行了更新。"));
        if (mode == Adding && !autoIncColumn.isEmpty() && names[c].compare(autoIncColumn, Qt::CaseInsensitive) == 0)
            fail(errReadOnly, QStringLiteral("不能更新自动编号字段。"));
        buffer[size_t(c)] = v;
        bufferSet[size_t(c)] = true;
    }

    void startBuffer(Mode m)
    {
        setMode(m);
        buffer.assign(size_t(names.size()), QVariant());
        bufferSet.assign(size_t(names.size()), false);
    }
};

QVariant Recordset::FieldRef::Value() const
{
    // FieldRef holds the raw RecordsetImpl, which is valid only while its Recordset is open.
    if (!rs_)
        fail(errGeneric, QStringLiteral("记录集已关闭。"));
    return rs_->value(name_);
}

void Recordset::FieldRef::setValue(const QVariant &v) const
{
    if (!rs_)
        fail(errGeneric, QStringLiteral("记录集已关闭。"));
    rs_->setValue(name_, v);
}

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset &&) noexcept = default;
Recordset &Recordset::operator=(Recordset &&) noexcept = default;

namespace {
RecordsetImpl &impl(const std::unique_ptr<RecordsetImpl> &d)
{
    if (!d || !d->conn)
        fail(errGeneric, QStringLiteral("记录集已关闭。"));
    return *d;
}

RecordsetImpl &started(const std::unique_ptr<RecordsetImpl> &d)
{
    RecordsetImpl &r = impl(d);
    r.start();
    return r;
}
} // namespace

long Recordset::RecordCount() const
{
    // Counts only the rows read so far, so it equals the total only after every row has been
    // fetched, as after MoveLast.
    return started(d).liveCount;
}

bool Recordset::Eof() const
{
    auto &r = started(d);
    return r.pos >= long(r.rows.size());
}

bool Recordset::Bof() const
{
    auto &r = started(d);
    // True both before the first row and when no row is live.
    return r.pos < 0 || r.liveCount == 0;
}

void Recordset::MoveFirst()
{
    auto &r = started(d);
    // Each move cancels a pending AddNew or Edit without writing it.
    r.setMode(RecordsetImpl::None);
    // Goes back over the rows already read; the query is not run again.
    r.settleForward(0);
    if (r.pos >= long(r.rows.size()))
        fail(errNoCurrentRecord, QStringLiteral("无当前记录。"));
}

void Recordset::MoveLast()
{
    auto &r = started(d);
    r.setMode(RecordsetImpl::None);
    // Reads every remaining row first, so the last live row is known.
    r.fetchAll();
    long p = long(r.rows.size()) - 1;
    while (p >= 0 && r.deleted[size_t(p)])
        --p;
    if (p < 0) {
        r.pos = long(r.rows.size());
        fail(errNoCurrentRecord, QStringLiteral("无当前记录。"));
    }
    r.pos = p;
}

void Recordset::MoveNext()
{
    auto &r = started(d);
    r.setMode(RecordsetImpl::None);
    if (r.pos >= long(r.rows.size()))
        fail(errNoCurrentRecord, QStringLiteral("无当前记录。"));
    r.settleForward(r.pos + 1);
}

void Recordset::MovePrevious()
{
    auto &r = started(d);
    r.setMode(RecordsetImpl::None);
    if (r.pos < 0)
        fail(errNoCurrentRecord, QStringLiteral("无当前记录。"));
    long p = r.pos - 1;
    while (p >= 0 && r.deleted[size_t(p)])
        --p;
    // May end at -1, which Bof reports; no error is thrown for stepping past the start.
    r.pos = p;
}

void Recordset::AddNew()
{
    // Uses impl, not started, so a recordset opened only to add rows never reads one.
    auto &r = impl(d);
    r.requireUpdatable();
    sqlite3 *db = r.db();
    r.startBuffer(RecordsetImpl::Adding);
    r.newId = 0;
    if (!r.autoIncColumn.isEmpty()) {
        // The number the engine will give this row, readable before Update.
        qint64 next = 0;
        auto hint = r.conn->idHints.constFind(r.table);
        // The hint is used only inside a transaction, within the same transaction it was made in,
        // and only when no change has happened on the connection since.
        if (hint != r.conn->idHints.constEnd() && r.conn->transDepth > 0 &&
            hint->transaction == r.conn->transactionSerial && hint->totalChanges == sqlite3_total_changes64(db)) {
            next = hint->lastId + 1;
        } else {
            // Otherwise the next number is one more than the larger of the sqlite_sequence entry
            // and the highest rowid: a seq of 7 and a top rowid of 5 give 8.
            next = scalar(db,
                          QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name=?),0), "
                                         "coalesce((SELECT max(rowid) FROM %1),0)) + 1")
                              .arg(quoteIdentifier(r.table)),
                          {r.table})
                       .toLongLong();
        }
        // Past every number another pending AddNew holds.
        r.newId = std::max(next, r.conn->highestPending(r.table) + 1);
        r.newIdReadAt = sqlite3_total_changes64(db);
        r.conn->pendingIds[r.table].append(r.newId);
    }
}

void Recordset::Edit()
{
    auto &r = started(d);
    r.requireUpdatable();
    r.requireCurrent();
    r.startBuffer(RecordsetImpl::Editing);
}

void Recordset::Update()
{
    auto &r = impl(d);
    sqlite3 *db = r.db();
    if (r.mode == RecordsetImpl::None)
        fail(errUpdateWithoutEdit, QStringLiteral("没有使用 AddNew 或 Edit 就进行了更新。"));
    QVariantList vals;
    // Each column adds its name when set, then \x1f. With columns A, B, C and only B set, the
    // shape is "\x1fB\x1f\x1f".
    QString shape; // which columns are written, to find the statement text made before
    for (int i = 0; i < r.names.size(); ++i) {
        if (r.bufferSet[size_t(i)]) {
            vals << r.buffer[size_t(i)];
            shape += r.names[i];
        }
        shape += u'\x1f';
    }
    QStringList cols;
    auto quotedColumns = [&] {
        for (int i = 0; i < r.names.size(); ++i) {
            if (r.bufferSet[size_t(i)])
                cols << quoteIdentifier(r.names[i]);
        }
    };
    if (r.mode == RecordsetImpl::Adding) {
        // The reserved number goes last, matching the AutoNumber column that is appended last to
        // cols.
        if (!r.autoIncColumn.isEmpty())
            vals << QVariant(qlonglong(r.newId));
        const QString key = r.table + u'\x1e' + shape + r.autoIncColumn;
        auto known = r.conn->insertSql.constFind(key);
        if (known == r.conn->insertSql.constEnd()) {
            quotedColumns();
            if (!r.autoIncColumn.isEmpty())
                cols << quoteIdentifier(r.autoIncColumn);
            // With no columns set and no AutoNumber column, the row gets only the tables' default
            // values.
            QString sql = cols.isEmpty()
                              ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(r.table))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoteIdentifier(r.table), cols.join(u','),
                                         QStringList(qsizetype(cols.size()), QStringLiteral("?")).join(u','));
            if (r.conn->insertSql.size() > 256)
                r.conn->insertSql.clear();
            known = r.conn->insertSql.insert(key, sql);
        }
        const sqlite3_int64 changesBefore = sqlite3_total_changes64(db);
        runAll(db, *known, vals);
        if (!r.autoIncColumn.isEmpty()) {
            // The hint must stay at or above every stored number: it follows an earlier hint
            // that still holds, or a number read when nothing had been written since.
            qint64 top = -1;
            auto old = r.conn->idHints.constFind(r.table);
            if (old != r.conn->idHints.constEnd() && old->transaction == r.conn->transactionSerial &&
                old->totalChanges == changesBefore)
                top = std::max(old->lastId, r.newId);
            else if (r.newIdReadAt == changesBefore)
                top = r.newId;
            // With no reliable top number, the hint is removed, and the next AddNew queries the
            // table.
            if (top >= 0)
                r.conn->idHints.insert(r.table, {top, sqlite3_total_changes64(db), r.conn->transactionSerial});
            else
                r.conn->idHints.remove(r.table);
        }
    } else {
        // Editing writes only the columns that were set, selecting the row by its rowid. The
        // cached row then takes the new values, so reads match the database. With no columns set,
        // nothing runs.
        r.requireCurrent();
        quotedColumns();
        if (!cols.isEmpty()) {
            QStringList sets;
            for (const QString &c : cols)
                sets << c + QStringLiteral("=?");
            vals << QVariant(qlonglong(r.rowids[size_t(r.pos)]));
            runAll(db,
                   QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(quoteIdentifier(r.table), sets.join(u',')),
                   vals);
            for (int i = 0; i < r.names.size(); ++i) {
                if (r.bufferSet[size_t(i)])
                    r.rows[size_t(r.pos)][size_t(i)] = r.buffer[size_t(i)];
            }
        }
    }
    // Reached only when nothing threw, so a failed Update keeps the buffer and mode for a retry or
    // CancelUpdate.
    r.setMode(RecordsetImpl::None);
}

void Recordset::CancelUpdate()
{
    auto &r = impl(d);
    r.setMode(RecordsetImpl::None);
}

void Recordset::Delete()
{
    auto &r = started(d);
    r.requireUpdatable();
    r.requireCurrent();
    runAll(r.db(), QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(quoteIdentifier(r.table)),
           {QVariant(qlonglong(r.rowids[size_t(r.pos)]))});
    // The position stays on the deleted row, so reading fields throws errRecordDeleted until the
    // caller moves on.
    r.deleted[size_t(r.pos)] = true;
    --r.liveCount;
    r.setMode(RecordsetImpl::None);
}

Recordset::FieldRef Recordset::Fields(const QString &name) const
{
    auto &r = impl(d);
    // Unknown names throw here rather than at the first read.
    r.column(name); // unknown names fail here, as the engine does
    return FieldRef(d.get(), name);
}

int Recordset::FieldCount() const
{
    return int(impl(d).names.size());
}

QString Recordset::FieldName(int index) const
{
    auto &r = impl(d);
    if (index < 0 || index >= r.names.size())
        fail(errNotFoundInCollection, QStringLiteral("在此集合中找不到项目：%1").arg(index));
    return r.names[index];
}

void Recordset::Close()
{
    if (d)
        d->close();
    // After reset, every further call on this recordset throws "记录集已关闭。" through impl.
    d.reset();
}

bool Recordset::isOpen() const
{
    return d && d->conn;
}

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
    return conn_ ? conn_->db : nullptr;
}

long Database::Execute(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = checked(conn_);
    static const QRegularExpression alterColumn(QStringLiteral("^\\s*alter\\s+table\\s+.+\\s+alter\\s+column\\s"),
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::DotMatchesEverythingOption);
    // ALTER TABLE ... ALTER COLUMN is refused before anything runs.
    if (alterColumn.match(sql).hasMatch())
        fail(errAlterColumn, QStringLiteral("此数据库引擎不能更改已有字段的类型。"));
    // Any statement may change the schema, so the cached facts are dropped before every Execute.
    conn_->forgetSchemaFacts();
    return runAll(db, sql, params);
}

Recordset Database::OpenRecordset(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = checked(conn_);
    auto r = std::make_unique<RecordsetImpl>();
    r->conn = conn_;

    // A select from one table can be edited: carry each row's rowid along, hidden.
    struct Rewritten {
        QString effective, table;
    };
    // Rewrites are cached by SQL text, and the hash is emptied once it holds more than 512.
    static QHash<QString, Rewritten> rewrites;
    auto known = rewrites.constFind(sql);
    if (known == rewrites.constEnd()) {
        // Matches only a SELECT from one table, optionally followed by WHERE or ORDER. Joins,
        // GROUP BY and subqueries in FROM fail to match and leave the recordset read-only.
        static const QRegularExpression single(
            QStringLiteral("^\\s*select\\s+(.+?)\\s+from\\s+(\"[^\"]+\"|[^\\s,()\"]+)(\\s+(?:where|order)\\b.*|\\s*)$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression distinct(QStringLiteral("^\\s*distinct\\b|\\b(count|sum|max|min|avg)\\s*\\("),
                                                 QRegularExpression::CaseInsensitiveOption);
        Rewritten rw{sql, QString()};
        auto m = single.match(sql);
        if (m.hasMatch() && !distinct.match(m.captured(1)).hasMatch()) {
            QString table = m.captured(2);
            if (table.startsWith(u'"'))
                table = table.mid(1, table.size() - 2);
            // "select a,b from T where x=?" becomes "select a,b, rowid AS "__qjb_rowid" from T
            // where x=?".
            rw.effective = QStringLiteral("select %1, rowid AS \"__qjb_rowid\" from %2%3")
                               .arg(m.captured(1), m.captured(2), m.captured(3));
            rw.table = table;
        }
        if (rewrites.size() > 512)
            rewrites.clear();
        known = rewrites.insert(sql, rw);
    }
    QString effective = known->effective;
    r->table = known->table;

    Stmt st;
    try {
        prepare(db, effective, params, st);
    } catch (const EngineError &) {
        // With nothing rewritten, the error belongs to the caller's own SQL and propagates as it
        // is.
        if (effective == sql)
            throw;
        // Views and the like have no rowid: read-only then.
        r->table.clear();
        prepare(db, sql, params, st);
        effective = sql;
    }
    if (!st.s)
        fail(errSyntax, QStringLiteral("SQL 语句为空。"));
    int n = sqlite3_column_count(st.s);
    if (!r->table.isEmpty()) {
        // The hidden rowid is the last column and never appears among the field names.
        r->ridCol = n - 1;
        --n;
    }
    for (int i = 0; i < n; ++i) {
        r->names << QString::fromUtf8(sqlite3_column_name(st.s, i));
        r->kinds.push_back(kindOfDecl(sqlite3_column_decltype(st.s, i)));
    }
    if (!r->table.isEmpty()) {
        auto it = conn_->autoIncColumns.constFind(r->table);
        // The AutoNumber column is looked up once per table and cached, an empty name included,
        // until forgetSchemaFacts runs.
        if (it == conn_->autoIncColumns.constEnd()) {
            QString col;
            for (const Field &f : tableFields(db, r->table)) {
                if (f.autoIncrement)
                    col = f.Name;
            }
            it = conn_->autoIncColumns.insert(r->table, col);
        }
        r->autoIncColumn = *it;
    }
    // The statement is kept unstepped; the first row is read only when something needs it.
    r->stmt = st.release();

    Recordset rs;
    rs.d = std::move(r);
    return rs;
}

std::vector<TableDef> Database::TableDefs()
{
    sqlite3 *db = checked(conn_);
    Stmt st;
    // Lists tables in creation order. Only names beginning with sqlite_ are left out.
    prepare(db,
            QStringLiteral("SELECT name FROM sqlite_schema WHERE type='table' AND substr(name,1,7)<>'sqlite_' "
                           "ORDER BY rowid"),
            {}, st);
    std::vector<TableDef> out;
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        TableDef t;
        t.conn_ = conn_;
        t.name_ = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0)));
        t.appended_ = true;
        out.push_back(std::move(t));
    }
    if (rc != SQLITE_DONE)
        failSqlite(db, rc);
    return out;
}

TableDef Database::TableDefByName(const QString &name)
{
    // Reads the full list each time, then compares names without regard to case.
    for (TableDef &t : TableDefs()) {
        if (t.name_.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    fail(errNotFoundInCollection, QStringLiteral("在此集合中找不到项目：%1").arg(name));
}

// The table exists only in memory until AppendTableDef writes it.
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
    sqlite3 *db = checked(conn_);
    conn_->forgetSchemaFacts();
    // A definition that has already been appended cannot be appended twice, and a table needs at
    // least one field.
    if (def.appended_)
        fail(errTableExists, QStringLiteral("表已存在：%1").arg(def.name_));
    if (def.pending_.empty())
        fail(errSyntax, QStringLiteral("表必须至少有一个字段：%1").arg(def.name_));
    QStringList cols;
    for (const Field &f : def.pending_)
        cols << quoteIdentifier(f.Name) + u' ' + declOfJetType(f.Type, f.Size);
    runAll(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(def.name_), cols.join(u',')), {});
    def.pending_.clear();
    def.appended_ = true;
}

void Database::DeleteTableDef(const QString &name)
{
    sqlite3 *db = checked(conn_);
    conn_->forgetSchemaFacts();
    if (!tableExists(db, name))
        fail(errNotFoundInCollection, QStringLiteral("在此集合中找不到项目：%1").arg(name));
    runAll(db, QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(name)), {});
}

void Database::NewPassword(const QString &oldPassword, const QString &newPassword)
{
    checked(conn_);
    // The old password is checked against the stored gate first; a wrong one throws before
    // anything is written.
    checkPassword(conn_->db, oldPassword);
    storePassword(*conn_, newPassword);
}

void Database::BeginTrans()
{
    sqlite3 *db = checked(conn_);
    // Nested levels all reuse one savepoint name. SQLite stacks savepoints with the same name, and
    // RELEASE or ROLLBACK TO acts on the innermost one.
    runAll(db, conn_->transDepth == 0 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT qjb_nested"), {});
    // Only an outermost BEGIN starts a new serial, which invalidates the AutoNumber hints of
    // earlier transactions.
    if (conn_->transDepth == 0)
        ++conn_->transactionSerial;
    ++conn_->transDepth;
}

void Database::CommitTrans()
{
    sqlite3 *db = checked(conn_);
    if (conn_->transDepth == 0)
        fail(errGeneric, QStringLiteral("没有活动的事务。"));
    // Only the outermost level commits; inner levels release their savepoint.
    runAll(db, conn_->transDepth == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE qjb_nested"), {});
    --conn_->transDepth;
}

void Database::Rollback()
{
    sqlite3 *db = checked(conn_);
    conn_->forgetSchemaFacts();
    if (conn_->transDepth == 0)
        fail(errGeneric, QStringLiteral("没有活动的事务。"));
    if (conn_->transDepth == 1)
        runAll(db, QStringLiteral("ROLLBACK"), {});
    else
        runAll(db, QStringLiteral("ROLLBACK TO qjb_nested; RELEASE qjb_nested"), {});
    --conn_->transDepth;
}

Database::HeadState Database::HeadOnDisk()
{
    sqlite3 *db = checked(conn_);
    // Without a transaction of the caller's, a short read transaction of its own keeps the shared
    // lock for the raw read.
    const bool ownTransaction = conn_->transDepth == 0 && sqlite3_get_autocommit(db);
    if (ownTransaction)
        runAll(db, QStringLiteral("BEGIN"), {});
    HeadState h;
    try {
        // The first read takes the shared lock, which the transaction holds until its end.
        scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        head::Bytes raw{};
        // When the file layer cannot give the raw head, known stays false, and TouchHead treats
        // that as fitting.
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
        runAll(db, QStringLiteral("COMMIT"), {});
    return h;
}

void Database::TouchHead()
{
    sqlite3 *db = checked(conn_);
    // Skipped inside the caller's transaction and on read-only files.
    if (conn_->transDepth > 0 || sqlite3_db_readonly(db, "main") == 1)
        return;
    auto fits = [](const HeadState &h) { return !h.known || h.disguised == head::shouldBeDisguised(h.size); };
    if (fits(HeadOnDisk()))
        return;
    // Looked at again under the write lock: another connection may have put it right meanwhile.
    runAll(db, QStringLiteral("BEGIN IMMEDIATE"), {});
    try {
        head::Bytes raw{};
        HeadState h;
        if (vfs_shim::rawHeadAndSize(db, raw.data(), &h.size)) {
            h.known = true;
            h.disguised = head::isDisguised(raw.data());
        }
        if (!fits(h)) {
            // Writing user_version back unchanged makes the commit write the header page again,
            // with no change to any content.
            int v = scalar(db, QStringLiteral("PRAGMA user_version")).toInt();
            runAll(db, QStringLiteral("PRAGMA user_version=%1").arg(v), {});
        }
        runAll(db, QStringLiteral("COMMIT"), {});
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Database::Close()
{
    if (!conn_)
        return;
    // An open transaction is rolled back before the handle closes. Recordsets still sharing the
    // Connection then find db null and throw through checked.
    if (conn_->db) {
        if (conn_->transDepth > 0)
            sqlite3_exec(conn_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        dropStmtCache(conn_->db);
        sqlite3_close_v2(conn_->db);
        conn_->db = nullptr;
    }
    conn_.reset();
}

// ---------------------------------------------------------------- table definitions

void TableDef::setName(const QString &name)
{
    // A table already written is renamed in the database; a pending definition only changes its
    // name.
    if (appended_) {
        sqlite3 *db = checked(conn_);
        conn_->forgetSchemaFacts();
        runAll(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(name_), quoteIdentifier(name)),
               {});
    }
    name_ = name;
}

std::vector<Field> TableDef::Fields() const
{
    if (!appended_)
        return pending_;
    // An appended table is read back from the schema each time, so fields added by SQL also show
    // up.
    return tableFields(checked(conn_), name_);
}

Field TableDef::CreateField(const QString &name, int type, int size) const
{
    // Only type numbers from dbBoolean through dbMemo are accepted.
    if (type < dbBoolean || type > dbMemo)
        fail(errSyntax, QStringLiteral("无效的字段类型：%1").arg(type));
    Field f;
    f.Name = name;
    f.Type = type;
    f.Size = size;
    return f;
}

void TableDef::AppendField(const Field &f)
{
    // Duplicates in a pending definition are caught here without regard to case. For an existing
    // table, SQLite's "duplicate column" message becomes errFieldExists.
    if (!appended_) {
        for (const Field &p : pending_) {
            if (p.Name.compare(f.Name, Qt::CaseInsensitive) == 0)
                fail(errFieldExists, QStringLiteral("字段已定义：%1").arg(f.Name));
        }
        pending_.push_back(f);
        return;
    }
    sqlite3 *db = checked(conn_);
    runAll(db,
           QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
               .arg(quoteIdentifier(name_), quoteIdentifier(f.Name), declOfJetType(f.Type, f.Size)),
           {});
}

void TableDef::DeleteField(const QString &name)
{
    if (!appended_) {
        std::erase_if(pending_, [&](const Field &p) { return p.Name.compare(name, Qt::CaseInsensitive) == 0; });
        return;
    }
    sqlite3 *db = checked(conn_);
    runAll(db, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoteIdentifier(name_), quoteIdentifier(name)),
           {});
}

void TableDef::RenameField(const QString &oldName, const QString &newName)
{
    if (!appended_) {
        // Pending fields are matched by exact name, with case counting.
        for (Field &p : pending_) {
            if (p.Name == oldName)
                p.Name = newName;
        }
        return;
    }
    sqlite3 *db = checked(conn_);
    runAll(db,
           QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
               .arg(quoteIdentifier(name_), quoteIdentifier(oldName), quoteIdentifier(newName)),
           {});
}

// ---------------------------------------------------------------- engine

QString DBEngine::passwordFromConnect(const QString &connect)
{
    // ";pwd=..." is the last part the callers add; a password may itself hold ";".
    int at = connect.indexOf(QLatin1String(";pwd="), 0, Qt::CaseInsensitive);
    // Takes everything after the first ";pwd=", so "x;pwd=a;b" gives "a;b", and a text that starts
    // with "pwd=abc" gives "abc". Any other text gives an empty password.
    if (at < 0) {
        if (connect.startsWith(QLatin1String("pwd="), Qt::CaseInsensitive))
            return connect.mid(4);
        return QString();
    }
    return connect.mid(at + 5);
}

Database DBEngine::OpenDatabase(const QString &path, bool exclusive, bool readOnly, const QString &connect)
{
    QFileInfo fi(path);
    if (!fi.exists() || fi.isDir())
        fail(errFileNotFound, QStringLiteral("找不到文件“%1”。").arg(path));
    const QString password = passwordFromConnect(connect);
    // A read-only open uses a single connection and never writes, so it needs no probe.
    if (readOnly) {
        auto c = openConnection(path, SQLITE_OPEN_READONLY);
        if (exclusive)
            pragma(*c, "PRAGMA locking_mode=EXCLUSIVE");
        configure(*c, true);
        checkPassword(c->db, password);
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
        Gate g = readGate(probe->db);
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

    // The writable connection checks format and gate again, since the file may have changed, or
    // been rolled back, since the probe.
    auto c = openConnection(path, SQLITE_OPEN_READWRITE);
    if (exclusive)
        pragma(*c, "PRAGMA locking_mode=EXCLUSIVE");
    configure(*c, false);
    Gate g = readGate(c->db);
    if (!g.present)
        fail(errNotADatabase, QStringLiteral("无法识别的数据库格式。"));
    // Hashing again is skipped only when the probe checked the same gate.
    if (!checkedGate || !(g == *checkedGate))
        checkPassword(g, password);
    Database d;
    d.conn_ = std::move(c);
    return d;
}

Database DBEngine::CreateDatabase(const QString &path, const QString &localeAndConnect)
{
    // An existing file is never overwritten.
    if (QFileInfo::exists(path))
        fail(errDatabaseExists, QStringLiteral("数据库已存在：%1").arg(path));
    auto c = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    QString pragmaSize = QStringLiteral("PRAGMA page_size=%1").arg(kPageSize);
    // Set before anything is written, since the page size is fixed once the first page exists.
    pragma(*c, pragmaSize.toUtf8().constData());
    configure(*c, false);
    // The gate table is created even for an empty password, so later opens find it present.
    storePassword(*c, passwordFromConnect(localeAndConnect));
    Database d;
    d.conn_ = std::move(c);
    return d;
}

void DBEngine::CompactDatabase(const QString &source, const QString &destination, const QString &, int,
                               const QString &connect)
{
    // The destination must not exist yet; VACUUM INTO creates it.
    if (QFileInfo::exists(destination))
        fail(errDatabaseExists, QStringLiteral("数据库已存在：%1").arg(destination));
    // The source is opened read-only, with its password checked like any open.
    Database src = OpenDatabase(source, false, true, connect);
    try {
        // Written through the plain file layer, so that the copy is left plain; SQLite writes it
        // under its own locks. The source is only read.
        const QByteArray target = "file:" +
                                  QUrl::toPercentEncoding(QFileInfo(destination).absoluteFilePath(), "/") +
                                  "?vfs=" + vfs_shim::plainVfsName();
        runAll(src.conn_->db, QStringLiteral("VACUUM INTO ?"), {QString::fromUtf8(target)});
    } catch (...) {
        src.Close();
        throw;
    }
    src.Close();
}

} // namespace dao
