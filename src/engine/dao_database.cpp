/*
 * Wraps the dao engine around one shared database, kept in the file-scoped State g with the path
 * and password it was opened or created with. 打开数据库 and 建立数据库 fill that state. db() hands the open
 * connection to the schema and record helpers, and throws when no database is open. Most helpers
 * catch dao::EngineError, report it through 报告 and return a status or an empty result; 读取数据库记录
 * lets errors reach its caller. 设置数据库密码 updates the stored password, so 重新打开数据库 and 当前密码 use the
 * new one.
 */
#include "engine/dao_database.h"

#include "crypto/keyring.h"

#include "platform/cp936.h"
#include "platform/ui.h"

#include <QFileInfo>

using qjb::CRLF;

namespace DAO数据库 {

namespace {

// g.path and g.password outlive a closed or failed open, and 重新打开数据库 reopens from them.
struct State {
    dao::Database database;
    QString path;
    QString password;
} g;

const QString kPageId = QStringLiteral("480");
const QString kModule = QStringLiteral("DAO数据库");

// Each caught engine error is shown here, tagged with page id 480 and the module name, with its
// text built by 错误报告文本.
void 报告(const QString &description, const dao::EngineError &e)
{
    qjb::ui().errorReport(kPageId, kModule, description, 错误报告文本(e));
}

const QString kOpenFailure = QStringLiteral("无法打开数据库！错误原因如下：  ");

} // namespace

QString 错误报告文本(const dao::EngineError &e)
{
    // Example: text "X", number 3044 and detail "y" give "X（错误 3044）", then CRLF, then "y".
    QString t = QStringLiteral("%1（错误 %2）").arg(e.text).arg(e.number);
    if (!e.detail.isEmpty())
        t += CRLF + e.detail;
    return t;
}

dao::Database &db()
{
    // Throwing instead of returning lets callers inside a try block report a missing database like
    // any other engine error.
    if (!g.database.isOpen())
        throw dao::EngineError(dao::errGeneric, QStringLiteral("数据库没有打开。"));
    return g.database;
}

bool 已打开()
{
    return g.database.isOpen();
}

QString 当前路径()
{
    return g.path;
}

QString 当前密码()
{
    return g.password;
}

long 打开数据库(const QString &path, const QString &password, bool indexCountLater)
{
    QFileInfo fi(path);
    // A missing file is shown in a message box rather than through 报告, and g is left untouched.
    if (!fi.exists()) {
        qjb::MsgBox(kOpenFailure + CRLF + CRLF + QStringLiteral("文件不存在"), qjb::vbCritical);
        return 1;
    }
    // The keys of locks opened in another file mean nothing here.
    if (g.path != path)
        store::Keyring::instance().clear();
    // These are recorded before the size test, so a file rejected as too small still becomes the
    // current path and password.
    g.path = path;
    g.password = password;
    // This rejection comes before Close below, so the database that was open stays open.
    if (fi.isDir() || fi.size() <= head::kMaxPlainSize) {
        qjb::MsgBox(kOpenFailure + CRLF + CRLF + QStringLiteral("此文件不是数据库文件"), qjb::vbCritical);
        return 1;
    }
    // The file is changed only through the connection, once it is open: the file layer shows
    // SQLite the plain head whatever is on disk, and a failed open leaves the file as it was.
    g.database.Close();
    try {
        // Example: indexCountLater with password "ab" gives ";indexcount=later;pwd=ab". The
        // password goes last because passwordFromConnect takes everything after ";pwd=".
        g.database = dao::DBEngine::OpenDatabase(
            path, false, false, (indexCountLater ? QStringLiteral(";indexcount=later") : QString()) + QStringLiteral(";pwd=") + password);
    } catch (const dao::EngineError &e) {
        g.database.Close();
        报告(QStringLiteral("打开数据库"), e);
        return e.number;
    }
    // A plain records database is disguised through the connection, under its write lock. When
    // that cannot be done now (another program holds the lock, a folder that cannot be written),
    // the open still stands and the next write of the file disguises it.
    try {
        // The empty catch swallows errors from this table check as well as from TouchHead, so the
        // open still returns 0.
        if (是记录数据库())
            g.database.TouchHead();
    } catch (const dao::EngineError &) {
    }
    return 0;
}

bool 是记录数据库()
{
    if (!已打开())
        return false;
    // Counts how many of the two named tables exist; only when both exist does the result equal 2.
    dao::Recordset rs = g.database.OpenRecordset(
        QStringLiteral("SELECT count(*) AS n FROM sqlite_schema WHERE type='table' AND name IN (?, ?)"),
        {QStringLiteral("晴笺簿"), QStringLiteral("MSysAccess")});
    return rs.Fields(QStringLiteral("n")).Value().toInt() == 2;
}

void 关闭数据库()
{
    g.database.Close();
}

void 重新打开数据库()
{
    关闭数据库();
    // Reopens with the stored path and password and the default indexCountLater of false, so the
    // index count is checked during the open; failures are shown by 打开数据库 itself.
    打开数据库(g.path, g.password);
}

long 压缩或备份数据库(const QString &source, const QString &destination, const QString &password)
{
    try {
        // An empty password gives an empty connect string. CompactDatabase refuses an existing
        // destination with errDatabaseExists, which is reported here.
        dao::DBEngine::CompactDatabase(source, destination, QString(), 0,
                                       password.isEmpty() ? QString() : QStringLiteral(";pwd=") + password);
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("压缩或备份数据库:") + source, e);
        return 1;
    }
    return 0;
}

QString 过滤文本(const QString &text, int maxBytes)
{
    static const QString kDropped = QStringLiteral(".!`[]'\\?");
    // Blanks only: other white space is a control character and goes below.
    const QString trimmed = cp936::trimBlanks(text);
    // tested is used only to decide which characters to drop; the kept characters come from
    // trimmed, so their original forms survive.
    const QString tested = cp936::upperLatin(cp936::narrowForms(trimmed));
    QString kept;
    for (int i = 0; i < trimmed.size(); ++i) {
        QChar t = tested[i];
        // Each surrogate half is dropped on its own, so a character outside the basic plane
        // disappears entirely.
        if (t.isSurrogate() || !cp936::isRepresentable(t))
            continue;
        // Drops ASCII control codes 0–31 and 127 and the characters in kDropped: " a[b]? " becomes
        // "ab".
        if (t.unicode() < 0x80 && (t.unicode() < 32 || t.unicode() == 127 || kDropped.contains(t)))
            continue;
        kept += trimmed[i];
    }
    // maxBytes counts CP936 bytes, in which a Chinese character takes two.
    if (cp936::byteLength(kept) > maxBytes)
        kept = cp936::truncate(kept, maxBytes);
    return kept;
}

long 建立数据库(const QString &path, const QString &password)
{
    try {
        // The new connection is built first. Only on success is the old one closed and replaced,
        // so a failure, including an existing path, keeps the current database.
        dao::Database created = dao::DBEngine::CreateDatabase(
            path, QStringLiteral(";LANGID=0x0404;CP=950;COUNTRY=0") + QStringLiteral(";pwd=") + password);
        g.database.Close();
        g.database = std::move(created);
        g.path = path;
        g.password = password;
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("建立数据库：") + path + QStringLiteral("！ "), e);
        return 1;
    }
    return 0;
}

void 添加数据表(const QString &tableName)
{
    // An empty name returns before db() is called, so nothing is reported even when no database is
    // open.
    const QString name = tableName.trimmed();
    try {
        if (name.isEmpty())
            return;
        dao::TableDef t = db().CreateTableDef(name);
        // AppendTableDef refuses a table with no fields, so a Text field named Temp is added.
        t.AppendField(t.CreateField(QStringLiteral("Temp"), dao::dbText));
        db().AppendTableDef(t);
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("添加数据表：") + name + QStringLiteral("！ "), e);
    }
}

void 删除数据库表(const QString &tableName)
{
    try {
        // The empty-name return comes before db(), as in 添加数据表.
        if (tableName.isEmpty())
            return;
        db().DeleteTableDef(tableName);
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("删除数据库表:") + tableName, e);
    }
}

QString 字段类型名(int typeNumber)
{
    // Any number not listed, 9 among them, gives an empty string.
    switch (typeNumber) {
    case 1:
        return QStringLiteral("BIT");
    case 2:
        return QStringLiteral("BYTE");
    case 3:
        return QStringLiteral("SHORT");
    case 4:
        return QStringLiteral("LONG");
    case 5:
        return QStringLiteral("CURRENCY");
    case 6:
        return QStringLiteral("SINGLE");
    case 7:
        return QStringLiteral("DOUBLE");
    case 8:
        return QStringLiteral("DATETIME");
    case 10:
        return QStringLiteral("TEXT(200)");
    case 11:
        return QStringLiteral("LONGBINARY");
    case 12:
        return QStringLiteral("LONGTEXT");
    default:
        return QString();
    }
}

void 添加字段(const QString &table, const QString &fieldName, int typeNumber, int size)
{
    const QString name = fieldName.trimmed();
    try {
        if (name.isEmpty())
            return;
        // The name lookup ignores case. An unknown table throws errNotFoundInCollection, which is
        // reported below.
        dao::TableDef t = db().TableDefByName(table);
        t.AppendField(t.CreateField(name, typeNumber, size));
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("添加字段：") + name + QStringLiteral("！ "), e);
    }
}

void 删除数据库字段(const QString &table, const QString &fieldName)
{
    try {
        db().TableDefByName(table).DeleteField(fieldName);
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("删除数据库字段:") + table, e);
    }
}

void 删除数据库记录(const QString &table, const QString &condition, const QVariantList &params)
{
    try {
        // condition is appended as written; values belong in params.
        db().Execute(QStringLiteral("Delete from ") + dao::quoteIdentifier(table) + QStringLiteral(" where ") +
                         condition,
                     params);
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("删除数据库记录:") + table, e);
    }
}

bool 读取数据库字段(const QString &table, QStringList &names)
{
    names.clear();
    try {
        for (const dao::Field &f : db().TableDefByName(table).Fields())
            names << f.Name;
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("读取数据库字段") + table, e);
    }
    // Returns false both for a table without fields and after a reported failure.
    return !names.isEmpty();
}

bool 读取数据库表(QStringList &names)
{
    names.clear();
    try {
        for (const dao::TableDef &t : db().TableDefs()) {
            const QString n = t.Name();
            // TableDefs already leaves out names starting with sqlite_, qjb_search and qjb_sync;
            // this also hides MSys and USys names.
            if (n.left(4) == QLatin1String("MSys") || n.left(4) == QLatin1String("USys"))
                continue;
            names << n;
        }
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("读取数据库表"), e);
    }
    return !names.isEmpty();
}

QString 读取字段类型(const QString &table, const QString &fieldName)
{
    try {
        for (const dao::Field &f : db().TableDefByName(table).Fields()) {
            if (f.Name == fieldName)
                return QString::number(f.Type);
        }
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("读取数据库字段:") + table, e);
    }
    return QString();
}

long 设置数据库字段类型(const QString &table, const QString &fieldName, const QString &sqlType)
{
    try {
        // Database::Execute turns any ALTER TABLE … ALTER COLUMN statement into errAlterColumn
        // before it reaches SQLite, so this call ends in the report below.
        db().Execute(QStringLiteral("ALTER TABLE ") + dao::quoteIdentifier(table) + QStringLiteral(" ALTER COLUMN ") +
                     dao::quoteIdentifier(fieldName) + u' ' + sqlType);
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("设置数据库字段类型！") + table, e);
    }
    return 0;
}

long 设置数据库字段新名(const QString &table, const QString &oldName, const QString &newName)
{
    try {
        dao::TableDef t = db().TableDefByName(table);
        // The rename happens only when a field with exactly this name exists; otherwise nothing
        // changes and 0 is returned.
        for (const dao::Field &f : t.Fields()) {
            if (f.Name == oldName) {
                t.RenameField(oldName, newName);
                break;
            }
        }
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("设置数据库字段新名:") + table, e);
    }
    return 0;
}

QString 读取数据库记录(const QString &table, const QString &condition, const QString &field,
                      const QVariantList &params)
{
    dao::Recordset rs = db().OpenRecordset(QStringLiteral("select ") + dao::quoteIdentifier(field) +
                                               QStringLiteral(" from ") + dao::quoteIdentifier(table) +
                                               QStringLiteral(" where ") + condition,
                                           params);
    // An empty result, or a NULL value, gives an empty string. Only the first matching row is
    // read.
    if (rs.RecordCount() == 0)
        return QString();
    QVariant v = rs.Fields(field).Value();
    rs.Close();
    return v.isNull() ? QString() : v.toString();
}

bool 保存数据库记录(const QString &table, const QString &condition, const QString &field, const QVariant &value,
                   const QVariantList &params)
{
    try {
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select ") + dao::quoteIdentifier(field) +
                                                   QStringLiteral(" from ") + dao::quoteIdentifier(table) +
                                                   QStringLiteral(" where ") + condition,
                                               params);
        // When rows match, only the current row is edited. Otherwise a new row is added with just
        // this field set, and the values in condition are not filled in.
        bool edited = rs.RecordCount() > 0;
        if (edited)
            rs.Edit();
        else
            rs.AddNew();
        rs.Fields(field).setValue(value);
        rs.Update();
        rs.Close();
        // true means an existing row was changed; false means a row was added or the save failed.
        return edited;
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("保存数据库记录:") + table, e);
        return false;
    }
}

void 增加数据库记录(const QString &table, const QString &field, const QVariant &value)
{
    try {
        // The whole table is opened only to append one row; fields other than field keep their
        // defaults.
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from ") + dao::quoteIdentifier(table));
        rs.AddNew();
        rs.Fields(field).setValue(value);
        rs.Update();
        rs.Close();
    } catch (const dao::EngineError &e) {
        报告(QStringLiteral("增加数据库记录:") + table, e);
    }
}

long 设置数据库密码(const QString &oldPassword, const QString &newPassword)
{
    try {
        // The head is translated by the file layer while the database is open.
        db().NewPassword(oldPassword, newPassword);
        // Stored only after NewPassword has checked the old password and stored the new one, so a
        // wrong old password leaves g.password as it was.
        g.password = newPassword;
    } catch (const dao::EngineError &e) {
        // Unlike the other helpers, this shows only the engine's text in a message box rather than
        // going through 报告.
        qjb::MsgBox(QStringLiteral("无法设置数据库密码！ ") + CRLF + QStringLiteral("错误原因如下： ") + CRLF + CRLF +
                        e.text,
                    qjb::vbCritical);
        return 1;
    }
    return 0;
}

} // namespace DAO数据库
