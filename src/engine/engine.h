#pragma once
// The database engine as the rest of the system sees it: an engine that opens, creates and
// compacts databases; databases that run SQL and hand out recordsets and table definitions;
// recordsets that walk, add, edit and delete rows. SQLite does the work underneath.
//
// SQL is the dialect the callers write: True/False, LIKE with * ? # and [..], text compared
// without regard to Latin case. Every value that comes from the user or a file is bound as a
// parameter (?), never joined into the SQL text.
//
// Every failure throws EngineError with a number and a Chinese text; SQLite's own wording, when
// there is one, rides along as the detail for the error report. The store's wrapper modules
// catch it and turn it into their return values and messages.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace dao {

struct EngineError : std::exception {
    EngineError(int n, QString t, QString d = QString(), int code = 0)
        : number(n), text(std::move(t)), detail(std::move(d)), engineCode(code), utf8(text.toUtf8())
    {
    }
    const char *what() const noexcept override { return utf8.constData(); }
    int number;
    QString text;
    // SQLite's own wording, for the error report's detail; empty for the engine's own refusals.
    QString detail;
    // SQLite's extended result code; 0 for the engine's own refusals.
    int engineCode;
    QByteArray utf8;
};

// Error numbers this engine raises.
enum ErrorNumber : int {
    errNoCurrentRecord = 3021,
    errFileNotFound = 3024,
    errNotValidPassword = 3031,
    errUpdateWithoutEdit = 3020,
    errReadOnly = 3027,
    errCorrupt = 3049,
    errCantOpen = 3051,
    errSyntax = 3075,
    errNoSuchTable = 3078,
    errTableExists = 3010,
    errFieldExists = 3191,
    errLocked = 3218,
    errDatabaseExists = 3204,
    errNotFoundInCollection = 3265,
    errAlterColumn = 3293,
    errRecordDeleted = 3167,
    errNotADatabase = 3343,
    errRefused = 3112,
    errDuplicateKey = 3022,
    errRequiredNull = 3314,
    errValidationRule = 3317,
    errDiskFull = 3026,
    errDiskIo = 3043,
    errOutOfResources = 3035,
    errTooBig = 3163,
    errGeneric = 3000,
};

enum FieldTypeNumber : int {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbBinary = 9,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
};

// How dates are kept in the file: local time, ordered as text the way they are ordered in time.
QString dateToStorage(const QDateTime &dt);
// The current local time, without asking the system for its time zone each time.
QDateTime nowLocal();
QDateTime dateFromStorage(const QString &s);
// A date and time as the user reads it: the system's short date and the time with seconds.
QString generalDateText(const QDateTime &dt);

// Jet's LIKE: * any run, ? one character, # one digit, [abc] [!a-z] one of a set;
// Latin letters compare without case.
bool jetLike(const QString &text, const QString &pattern);

struct Connection;
struct RecordsetImpl;
class Database;

class Recordset {
public:
    class FieldRef {
    public:
        QVariant Value() const;
        void setValue(const QVariant &v) const;
        QString Name() const { return name_; }

    private:
        friend class Recordset;
        FieldRef(RecordsetImpl *rs, QString name) : rs_(rs), name_(std::move(name)) {}
        RecordsetImpl *rs_;
        QString name_;
    };

    Recordset();
    ~Recordset();
    Recordset(Recordset &&) noexcept;
    Recordset &operator=(Recordset &&) noexcept;

    // Rows reached so far; above 0 as soon as there is a row, the full count after MoveLast.
    long RecordCount() const;
    bool Eof() const;
    bool Bof() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();

    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();

    FieldRef Fields(const QString &name) const;
    int FieldCount() const;
    QString FieldName(int index) const;

    void Close();
    bool isOpen() const;

private:
    friend class Database;
    std::unique_ptr<RecordsetImpl> d;
};

class Field {
public:
    QString Name;
    int Type = dbText;
    int Size = 0;
    bool autoIncrement = false;
};

class TableDef {
public:
    QString Name() const { return name_; }
    // Renames the table when it is part of the database.
    void setName(const QString &name);
    std::vector<Field> Fields() const;
    Field CreateField(const QString &name, int type, int size = 0) const;
    // Adds a field: to the definition, or to the table when the definition is already appended.
    void AppendField(const Field &f);
    void DeleteField(const QString &name);
    void RenameField(const QString &oldName, const QString &newName);

private:
    friend class Database;
    std::shared_ptr<Connection> conn_;
    QString name_;
    std::vector<Field> pending_;
    bool appended_ = false;
};

class Database {
public:
    Database();
    ~Database();
    Database(Database &&) noexcept;
    Database &operator=(Database &&) noexcept;

    bool isOpen() const;
    QString Name() const;

    // Runs a statement; returns the number of rows it changed.
    long Execute(const QString &sql, const QVariantList &params = {});
    Recordset OpenRecordset(const QString &sql, const QVariantList &params = {});

    // Table definitions, in the engine's order. Tables the engine keeps for itself are hidden.
    std::vector<TableDef> TableDefs();
    TableDef TableDefByName(const QString &name);
    TableDef CreateTableDef(const QString &name);
    void AppendTableDef(TableDef &def);
    void DeleteTableDef(const QString &name);

    void NewPassword(const QString &oldPassword, const QString &newPassword);

    void BeginTrans();
    void CommitTrans();
    void Rollback();

    // The head of the file as it is on disk, read while holding a shared lock when no transaction
    // is open, so that no writer is half-way between writing the file and bringing its head in
    // line. known is false when the file is not kept by the disguising file layer.
    struct HeadState {
        bool known = false;
        bool disguised = false;
        long long size = 0;
    };
    HeadState HeadOnDisk();

    // When the head on disk does not have the form it should have for the file's size, rewrites
    // the file's first page in a write transaction of its own, so that the head takes that form.
    // A file whose head is right already is not written; neither is a read-only one.
    void TouchHead();

    // Compacts this open database in place with SQLite's VACUUM, under its exclusive lock: no
    // other connection writes meanwhile, the file keeps its inode and mode, and until the
    // rewrite commits through the journal the old content stays whole. A database another
    // program keeps locked past the busy time-out is refused with errLocked. progress gets the
    // share done (0..1), estimated.
    void CompactInPlace(const std::function<void(double)> &progress = {});

    void Close();

    sqlite3 *handle() const;

private:
    friend class DBEngine;
    std::shared_ptr<Connection> conn_;
};

class DBEngine {
public:
    // connect: ";pwd=..." and other ;key=value parts, as the callers pass them. A writing open
    // with ";indexcount=later" before the password checks the search index's form but leaves its
    // count (a scan of every record) to store::searchIndexCountsAgree.
    static Database OpenDatabase(const QString &path, bool exclusive, bool readOnly, const QString &connect);
    static Database CreateDatabase(const QString &path, const QString &localeAndConnect);
    static void CompactDatabase(const QString &source, const QString &destination, const QString &locale = QString(),
                                int options = 0, const QString &connect = QString());

    // The password part of a connect string.
    static QString passwordFromConnect(const QString &connect);
};

// Quotes a table or column name for SQL text.
QString quoteIdentifier(const QString &name);

} // namespace dao
