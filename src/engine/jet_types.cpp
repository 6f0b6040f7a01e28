// Jet's field types over SQLite's declared types, and values in and out of statements.

#include "engine/engine_internal.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdint>

namespace dao {

// Binds one parameter according to the value's type. Null or invalid binds as NULL, bool as 0 or
// 1, and every integer type as a 64-bit integer. Float and double bind as double, a date as its
// stored text (so it sorts as text), a byte array as a blob, and anything else as its string. Any
// refusal from SQLite throws through failSqlite.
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
            // The byte array t ends with this case, so SQLITE_TRANSIENT has SQLite copy the bytes
            // before the call returns.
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

// Decides how a column's values read back, by a case-blind prefix of its declared type. For
// example, "DATETIME" and "TIMESTAMP" give Date, and "BIT" gives Bool. A null declaration, as for
// a computed column, gives Plain.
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

QVariant readColumn(sqlite3_stmt *st, int i, Kind kind)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        sqlite3_int64 v = sqlite3_column_int64(st, i);
        // In a Bool column any nonzero integer reads as true.
        if (kind == Kind::Bool)
            return QVariant(v != 0);
        // Other integers come back as int when they fit in 32 bits, else as qlonglong. For
        // example, 3000000000 stays qlonglong.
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
        // A Date column's text goes through dateFromStorage. Text that gives no valid date is
        // returned as the plain string rather than lost.
        if (kind == Kind::Date) {
            QDateTime dt = dateFromStorage(s);
            if (dt.isValid())
                return QVariant(dt);
        }
        return QVariant(s);
    }
    }
}

// Maps a declared type back to a Jet type and size by prefix, so the order of tests matters.
// LONGTEXT and LONGBINARY are tried before LONG, which would otherwise take them as Long.
DeclInfo jetTypeOfDecl(const QString &declIn)
{
    QString d = declIn.trimmed().toUpper();
    int size = 0;
    // The first parenthesised number is the size: "TEXT(50) COLLATE NOCASE" gives 50. Without one,
    // the size stays 0.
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
    // Text with no size, such as a bare "TEXT", counts as Memo rather than as Text of size 0.
    if (d.startsWith(QLatin1String("TEXT")) || d.startsWith(QLatin1String("VARCHAR")) || d.startsWith(QLatin1String("CHAR")))
        return size > 0 ? DeclInfo{dbText, size} : DeclInfo{dbMemo, 0};
    // Any other declaration, an empty one included, falls back to Text with whatever size was
    // found.
    return {dbText, size};
}

// Builds the declaration for a new column. Text and Binary without a size get 255, so dbText with
// size 0 writes TEXT(255), which jetTypeOfDecl reads back as Text 255. Text and Memo get NOCASE,
// so their comparisons ignore ASCII case. An unknown type number throws errSyntax.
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

std::vector<Field> tableFields(Connection &c, const QString &table)
{
    Stmt st = prepare(c, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)), {});
    std::vector<Field> out;
    // AUTOINCREMENT is looked for anywhere in the table's CREATE text, once for the whole table.
    bool autoinc = scalar(c, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name=? AND "
                                             "instr(upper(sql),'AUTOINCREMENT')>0"),
                          {table})
                       .toInt() > 0;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        Field f;
        f.Name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 1)));
        QString decl = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 2)));
        bool pk = sqlite3_column_int(st.get(), 5) > 0;
        DeclInfo info = jetTypeOfDecl(decl);
        f.Type = info.type;
        f.Size = info.size;
        // A field is AutoNumber only when all three hold: it is a primary-key column, it is
        // declared exactly INTEGER, and the table's text holds AUTOINCREMENT. A COUNTER column
        // reads as Long but not as AutoNumber.
        f.autoIncrement = pk && autoinc && decl.trimmed().toUpper() == QLatin1String("INTEGER");
        out.push_back(f);
    }
    // Any end other than SQLITE_DONE throws, so a partial field list is never returned.
    if (rc != SQLITE_DONE)
        failSqlite(c.handle(), rc);
    return out;
}

bool tableExists(Connection &c, const QString &name)
{
    // NOCASE makes the lookup ignore ASCII case: "notes" finds a table named "Notes".
    return scalar(c, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name=? COLLATE NOCASE"),
                  {name})
               .toInt() > 0;
}

// Doubles every inner double quote and wraps the name in double quotes, so a"b becomes "a""b".
QString quoteIdentifier(const QString &name)
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

} // namespace dao
