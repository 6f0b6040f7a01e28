/*
 * Writes the records table, the settings and the field types as one JSON object per line, and
 * reads such a file back. exportJson runs in one transaction: it loads every entry row into memory
 * as a finished line, then walks the tree from the scope's top so that parents come out before
 * children. During the walk it opens or withholds locked folders and marks orphans; the line
 * builders escape the engine's bytes directly. importJson works in two passes: first it parses and
 * checks every line, collecting entries, settings and types, and only then inserts them in one
 * transaction, mapping each file ID to its new rowid. Errors travel as SqlError and FileFault
 * exceptions, caught in the two public functions.
 */
#include "transfer/json_transfer.h"

#include "crypto/seal.h"
#include "seal/seal_export.h"
#include "seal/seal_tree.h"

#include "crypto/folder_lock.h"
#include "search/search.h"
#include "transfer/text_import.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>

namespace transfer
{

namespace
{

// Keys and kind values of the line format; json_tree.cpp writes the same strings as literals, so
// the two must stay equal.
const QString kKind = QStringLiteral("类");
const QString kEntry = QStringLiteral("条目"), kSetting = QStringLiteral("设置"), kType = QStringLiteral("项"),
              kEnd = QStringLiteral("结束"), kHead = QStringLiteral("格式");
const QString kId = QStringLiteral("ID"), kParent = QStringLiteral("目录ID"), kIcon = QStringLiteral("图标"),
              kContent = QStringLiteral("内容"), kName = QStringLiteral("名称");
// kBlob tags a base64 object that holds a blob value; kOrphan marks an entry whose parent was
// missing at export.
const QString kBlob = QStringLiteral("二进制"), kOrphan = QStringLiteral("孤立");

// Carries SQLite's message out of the helpers below; exportJson and importJson catch it.
struct SqlError {
    QString text;
};

// Finalizes a prepared statement when its Statement goes out of scope, including while an
// exception unwinds.
struct Finalize {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Statement prepare(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray u = sql.toUtf8();
    // A prepare failure throws with SQLite's message instead of returning a null statement.
    if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK)
        throw SqlError{QString::fromUtf8(sqlite3_errmsg(db))};
    return Statement(st);
}

bool step(sqlite3 *db, sqlite3_stmt *st)
{
    // True while rows remain and false at the end; any other result, such as a failed insert,
    // throws.
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        throw SqlError{QString::fromUtf8(sqlite3_errmsg(db))};
    return false;
}

void bind(sqlite3_stmt *st, int i, const QJsonValue &v)
{
    // Chooses the SQLite binding by the JSON value's type; booleans become 0 or 1.
    switch (v.type()) {
    case QJsonValue::Null:
        sqlite3_bind_null(st, i);
        break;
    case QJsonValue::Bool:
        sqlite3_bind_int64(st, i, v.toBool() ? 1 : 0);
        break;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 n = v.toInteger();
        // A whole number binds as an integer. For 3.0, toInteger gives 3, which is equal, so
        // INTEGER 3. For 2.5, toInteger falls back to 0, which is unequal, so REAL 2.5.
        if (double(n) == d)
            sqlite3_bind_int64(st, i, n);
        else
            sqlite3_bind_double(st, i, d);
        break;
    }
    case QJsonValue::Object: {
        // An object is a blob: the base64 text under kBlob is decoded, the shape appendColumn
        // writes. checkColumns lets through only objects that have a string there.
        const QByteArray b = QByteArray::fromBase64(v.toObject().value(kBlob).toString().toLatin1());
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b ends with this
        // case.
        sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

QStringList columnsOf(sqlite3 *db, const QString &table)
{
    Statement st = prepare(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(st.get(), 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    QStringList out;
    while (step(db, st.get()))
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    return out;
}

QByteArray line(const QJsonObject &o)
{
    // Compact JSON plus a newline makes exactly one line of the file.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// A JSON text of UTF-8 bytes as they are, written straight from the engine's own bytes: the
// export of a large tree spends its time here.
void appendString(QByteArray &to, const char *p, int n)
{
    static const char hex[] = "0123456789abcdef";
    to += '"';
    int run = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        // Bytes at or above 0x20, other than a quote or backslash, stay in the current run; this
        // includes every byte of a multi-byte UTF-8 character. Runs are copied in bulk.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Flushes the run before this byte, then starts the next run after it.
        to.append(p + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            to += "\\\"";
            break;
        case '\\':
            to += "\\\\";
            break;
        case '\n':
            to += "\\n";
            break;
        case '\r':
            to += "\\r";
            break;
        case '\t':
            to += "\\t";
            break;
        default:
            to += "\\u00";
            to += hex[c >> 4];
            to += hex[c & 15];
        }
    }
    // Copies the run after the last escaped byte, or the whole text when nothing needed escaping.
    to.append(p + run, n - run);
    to += '"';
}

void appendString(QByteArray &to, const QString &s)
{
    const QByteArray u = s.toUtf8();
    appendString(to, u.constData(), int(u.size()));
}

// One column's stored value: numbers stay numbers, texts texts, bytes a tagged base64 text.
void appendColumn(QByteArray &to, sqlite3_stmt *st, int i)
{
    // Goes by the type stored in this row, not the declared column type, so a number stored in a
    // text column stays a number.
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        to += "null";
        break;
    case SQLITE_INTEGER:
        to += QByteArray::number(qint64(sqlite3_column_int64(st, i)));
        break;
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, i);
        // JSON has no NaN or infinity, so those become null; 17 significant digits let a double
        // read back to the same value.
        to += std::isfinite(d) ? QByteArray::number(d, 'g', 17) : QByteArray("null");
        break;
    }
    case SQLITE_BLOB: {
        const QByteArray b(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
        to += '{';
        appendString(to, kBlob);
        // Written as {kBlob:"<base64>"}, the form that bind decodes on import.
        to += ":\"" + b.toBase64() + '"' + '}';
        break;
    }
    default:
        // Text is written from the engine's own UTF-8 bytes, with sqlite3_column_bytes giving
        // their length.
        appendString(to, reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    }
}

// The keys of a statement's columns, each as "name": ready to put before the value.
QList<QByteArray> keysOf(sqlite3_stmt *st)
{
    QList<QByteArray> keys;
    for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
        // Each key starts with a comma because it always follows the kind pair that kindStart
        // opens the line with.
        QByteArray k(",");
        const char *name = sqlite3_column_name(st, i);
        appendString(k, name, int(std::strlen(name)));
        k += ':';
        keys << k;
    }
    return keys;
}

QByteArray rowLine(const QByteArray &start, const QList<QByteArray> &keys, sqlite3_stmt *st)
{
    // With start being the open kind pair, the result is {kind, col1:v1, col2:v2, ...} followed by
    // a newline.
    QByteArray l = start;
    for (int i = 0; i < keys.size(); ++i) {
        l += keys[i];
        appendColumn(l, st, i);
    }
    l += "}\n";
    return l;
}

QByteArray kindStart(const QString &kind)
{
    // Leaves the brace open; rowLine adds the columns and closes it.
    QByteArray s("{");
    appendString(s, kKind);
    s += ':';
    appendString(s, kind);
    return s;
}

// Every row of a small table, one line each.
void exportTable(sqlite3 *db, QIODevice &out, const QString &table, const QString &kind)
{
    // Rowid order keeps the output stable from one export to the next; the table name is quoted as
    // an identifier.
    Statement st = prepare(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(dao::quoteIdentifier(table)));
    const QList<QByteArray> keys = keysOf(st.get());
    const QByteArray start = kindStart(kind);
    while (step(db, st.get()))
        out.write(rowLine(start, keys, st.get()));
}

} // namespace

ExportResult exportJson(dao::Database &db, QIODevice &out, const ExportScope &scope)
{
    ExportResult r;
    sqlite3 *h = db.handle();
    try {
        // All tables are read inside one transaction, so they come from the same state; it is
        // committed at the end and rolled back on SqlError.
        db.BeginTrans();
        store::openGivenLocks(db, scope.passwords); // sealed rows go out in the clear
        // An entry's line is built while its statement row is current; parent, icon and a lock's
        // content are kept beside it for the walk.
        struct Row {
            QByteArray line;
            int parent = 0, icon = 0;
            QString content;
        };
        // rows is keyed by entry ID and children by parent ID; a parent's children are in ID order
        // because of the ORDER BY.
        QHash<int, Row> rows;
        QHash<int, QList<int>> children;
        {
            Statement st = prepare(h, QStringLiteral("SELECT * FROM 晴笺簿 ORDER BY ID"));
            const int n = sqlite3_column_count(st.get());
            int idAt = -1, parentAt = -1, iconAt = -1, contentAt = -1;
            QStringList names;
            const QList<QByteArray> keys = keysOf(st.get());
            const QByteArray start = kindStart(kEntry);
            // Finds the column positions by name. If the ID, parent, icon or content column is
            // missing, the export is aborted.
            for (int i = 0; i < n; ++i) {
                names << QString::fromUtf8(sqlite3_column_name(st.get(), i));
                idAt = names.back() == kId ? i : idAt;
                parentAt = names.back() == kParent ? i : parentAt;
                iconAt = names.back() == kIcon ? i : iconAt;
                contentAt = names.back() == kContent ? i : contentAt;
            }
            if (idAt < 0 || parentAt < 0 || iconAt < 0 || contentAt < 0)
                throw SqlError{QStringLiteral("记录表缺少必要的字段。")};
            while (step(h, st.get())) {
                Row row;
                row.line = rowLine(start, keys, st.get());
                const int id = sqlite3_column_int(st.get(), idAt);
                row.parent = sqlite3_column_int(st.get(), parentAt);
                row.icon = sqlite3_column_int(st.get(), iconAt);
                // Only a lock's content is looked at.
                if (row.icon == 1)
                    row.content =
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), contentAt)));
                // Every row is filed under its parent, even when that parent no longer exists;
                // such rows are picked up as orphans below.
                children[row.parent].append(id);
                rows.insert(id, std::move(row));
            }
        }
        // The head line names the format and version, and importJson requires it as the very first
        // line.
        out.write(line(QJsonObject{{kKind, kHead}, {kHead, kFormat}, {QStringLiteral("版本"), kVersion}}));

        QSet<int> seen;
        // Writes one entry, then its children depth first, so a parent's line always comes before
        // its children's; seen keeps an entry from being written twice.
        std::function<void(int, bool)> walk = [&](int id, bool orphan) {
            seen.insert(id);
            Row &row = rows[id];
            // A locked folder the scope cannot open counts once as withheld, and its whole subtree
            // is skipped because the walk returns before reaching its children.
            if (row.icon == 1 && !scope.opens(id, row.content)) {
                ++r.withheld;
                return;
            }
            QStringList unopened;
            // Sealed values are replaced by their opened text; any that did not open are recorded
            // by entry and column.
            row.line = store::openedEntryLine(row.line, &unopened);
            for (const QString &column : unopened)
                r.unopened.append({id, column});
            if (id == scope.top && row.parent != 0) {
                // The scope's top goes out at the top level. A key never occurs unescaped inside
                // a text, so the first match is the column itself.
                QByteArray key(",");
                appendString(key, kParent);
                key += ':';
                const qsizetype at = row.line.indexOf(key);
                if (at >= 0) {
                    const qsizetype from = at + key.size();
                    qsizetype end = from;
                    // The parent value is a plain integer, so it ends at the next comma or the
                    // closing brace: ":42," becomes ":0,".
                    while (end < row.line.size() && row.line[end] != ',' && row.line[end] != '}')
                        ++end;
                    row.line.replace(from, end - from, "0");
                }
            }
            if (row.icon == 1 && store::seal::isLockRecord(row.content))
                row.line = store::exportedLockLine(row.line, scope.passwords.value(id));
            if (orphan) {
                QByteArray mark("{");
                appendString(mark, kOrphan);
                mark += ":true,";
                // The orphan mark goes right after the opening brace; it lets importJson accept a
                // parent it has not seen.
                row.line.replace(0, 1, mark);
            }
            out.write(row.line);
            // r.entries counts the entry lines written; the end line repeats it so that importJson
            // can tell whether the file is complete.
            ++r.entries;
            for (int child : children.value(id))
                if (!seen.contains(child))
                    walk(child, false);
        };
        if (scope.top != 0) {
            // An unreachable top counts as withheld; a top that is not in the table writes no
            // entries.
            if (!topReachable(db, scope))
                ++r.withheld;
            else if (rows.contains(scope.top))
                walk(scope.top, false);
        } else {
            // The children of 0 are the top-level entries.
            for (int id : children.value(0))
                walk(id, false);
            // Entries whose folder is gone go out at the top, marked, so that nothing is lost.
            for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                if (!seen.contains(it.key()) && it->parent != 0 && !rows.contains(it->parent))
                    walk(it.key(), true);
        }

        // Settings and field types follow the entries; the end line closes the file with the entry
        // and withheld counts.
        exportTable(h, out, QStringLiteral("设置"), kSetting);
        exportTable(h, out, QStringLiteral("项"), kType);
        out.write(line(QJsonObject{{kKind, kEnd}, {kEntry, r.entries}, {QStringLiteral("略去"), r.withheld}}));
        db.CommitTrans();
    } catch (const SqlError &e) {
        db.Rollback();
        r.error = e.text;
        return r;
    } catch (const dao::EngineError &e) {
        r.error = e.text;
        return r;
    }
    r.ok = true;
    return r;
}

namespace
{

// One accepted line with its line number, so the write pass can name the line an insert fails on.
struct Parsed {
    int line;
    QJsonObject o;
};

// Thrown by fault; importJson turns it into a message prefixed with the line number and sets
// r.line.
struct FileFault {
    int line;
    QString text;
};

[[noreturn]] void fault(int line, const QString &text)
{
    throw FileFault{line, text};
}

// Why an entry of the file cannot come in as it is; empty when it can. Every row gets a new ID
// here, so a sealed value or a sealed lock, bound to the IDs of the file it was written from,
// could never open again: the export writes neither (it opens them or leaves them out), so
// such a line was made or changed elsewhere.
QString unkeepableEntry(const QJsonObject &o)
{
    // A missing name or content reads as empty text.
    const QString name = o.value(kName).toString(), content = o.value(kContent).toString();
    for (const auto &[column, value] : {std::pair{kName, name}, std::pair{kContent, content}}) {
        if (store::seal::isSealed(value))
            return QStringLiteral("%1是加密的值，只在写出它的数据库里原来那一行才能解开，输入后无法解开。").arg(column);
    }
    // Only an entry with icon 1, a lock, is checked for a damaged lock or one sealed elsewhere,
    // using the entry's ID from the file.
    if (o.value(kIcon).toInteger() == 1) {
        const int id = int(o.value(kId).toInteger());
        if (文件夹锁已损坏(content, id))
            return 文件夹锁损坏说明(id, name);
        if (store::seal::isLockRecord(content))
            return QStringLiteral("文件夹“%1”的锁是另一个数据库的加密锁，在这里打不开；请在那里用它的密码输出。")
                .arg(name.trimmed());
    }
    // Last come the general text rules for the name and then the content.
    if (const QString why = unkeepableText(name, TextUse::Name); !why.isEmpty())
        return why;
    return unkeepableText(content, TextUse::Content);
}

} // namespace

ImportResult importJson(dao::Database &db, QIODevice &in, const ImportOptions &options)
{
    ImportResult r;
    sqlite3 *h = db.handle();
    QList<Parsed> entries, settings, types;
    try {
        // The whole file first: nothing is written unless every line is sound.
        const QStringList entryColumns = columnsOf(h, QStringLiteral("晴笺簿")),
                          settingColumns = columnsOf(h, QStringLiteral("设置")),
                          typeColumns = columnsOf(h, QStringLiteral("项"));
        // The file IDs accepted so far, used for the duplicate and parent-order checks.
        QSet<qint64> ids;
        bool ended = false;
        int n = 0;
        while (!in.atEnd()) {
            const QByteArray text = in.readLine();
            // n counts every line read, blank ones too, so fault numbers match the lines of the
            // file.
            ++n;
            if (text.trimmed().isEmpty())
                continue;
            // After the end line, only blank lines may follow.
            if (ended)
                fault(n, QStringLiteral("结束行之后还有内容。"));
            QJsonParseError pe{};
            const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
            if (pe.error != QJsonParseError::NoError)
                fault(n,
                      QStringLiteral("不是正确的 JSON（第 %1 个字符：%2）。").arg(pe.offset + 1).arg(pe.errorString()));
            if (!doc.isObject())
                fault(n, QStringLiteral("每行应是一个 JSON 对象。"));
            const QJsonObject o = doc.object();
            const QString kind = o.value(kKind).toString();
            // The head must be the very first line, not just the first non-blank one, and may not
            // appear again; a blank first line fails on the head that follows it.
            if (n == 1 || kind == kHead) {
                if (n != 1 || kind != kHead || o.value(kHead).toString() != kFormat)
                    fault(n, QStringLiteral("不是本软件输出的 JSON 文件。"));
                // Only this one format version is read.
                if (o.value(QStringLiteral("版本")).toInt() != kVersion)
                    fault(n, QStringLiteral("文件的版本不能读取。"));
                continue;
            }
            // Every key except kind and orphan must name a column of the table, matched
            // case-insensitively, and hold a scalar or a blob object; the required keys must then
            // all be present.
            auto checkColumns = [&](const QStringList &known, const QStringList &required) {
                for (auto it = o.begin(); it != o.end(); ++it) {
                    if (it.key() == kKind || it.key() == kOrphan)
                        continue;
                    if (!known.contains(it.key(), Qt::CaseInsensitive))
                        fault(n, QStringLiteral("没有名为“%1”的字段。").arg(it.key()));
                    const QJsonValue &v = it.value();
                    if (v.isArray() || (v.isObject() && !v.toObject().value(kBlob).isString()))
                        fault(n, QStringLiteral("字段“%1”的值不对。").arg(it.key()));
                }
                for (const QString &k : required)
                    if (!o.contains(k))
                        fault(n, QStringLiteral("缺少字段“%1”。").arg(k));
            };
            if (kind == kEntry) {
                checkColumns(entryColumns, {kId, kParent, kName, kIcon});
                if (!o.value(kId).isDouble() || !o.value(kParent).isDouble() || !o.value(kIcon).isDouble())
                    fault(n, QStringLiteral("ID、目录ID和图标应是数字。"));
                const qint64 id = o.value(kId).toInteger(), parent = o.value(kParent).toInteger();
                if (ids.contains(id))
                    fault(n, QStringLiteral("ID %1 出现了两次。").arg(id));
                // A parent must appear on an earlier line, because that parents-first order lets
                // the write pass map it to its new ID; orphan lines are exempt.
                if (parent != 0 && !ids.contains(parent) && !o.value(kOrphan).toBool())
                    fault(n, QStringLiteral("所在的文件夹 %1 不在它之前。").arg(parent));
                if (const QString why = unkeepableEntry(o); !why.isEmpty())
                    fault(n, why);
                // Only accepted entries are counted, so the end line's count is checked against
                // exactly these.
                ids.insert(id);
                entries.append({n, o});
            } else if (kind == kSetting) {
                checkColumns(settingColumns, {kName});
                settings.append({n, o});
            } else if (kind == kType) {
                checkColumns(typeColumns, {kName});
                types.append({n, o});
            } else if (kind == kEnd) {
                // With a default of -1, a missing count fails even for a file that has no entries.
                if (o.value(kEntry).toInteger(-1) != entries.size())
                    fault(n, QStringLiteral("条目的数目与结束行所说的不同，文件不完整。"));
                ended = true;
            } else {
                fault(n, QStringLiteral("不认识的行。"));
            }
        }
        if (n == 0)
            fault(1, QStringLiteral("文件是空的。"));
        if (!ended)
            fault(n, QStringLiteral("文件不完整：没有结束行。"));
    } catch (const FileFault &f) {
        r.line = f.line;
        // This "line n: text" form is what importInto strips for converted tree files.
        r.error = QStringLiteral("第 %1 行：%2").arg(f.line).arg(f.text);
        return r;
    } catch (const SqlError &e) {
        // A failure reading the schema names no line.
        r.error = e.text;
        return r;
    }

    try {
        // Writing starts only here, after the whole file has been checked.
        db.BeginTrans();
    } catch (const dao::EngineError &e) {
        r.error = e.text;
        return r;
    }
    int at = 0;
    try {
        // The rows reach the search index once, at the end, instead of one by one.
        store::SearchIndexBulkAdd indexOnce(db);
        // A non-zero target must be a row with 删除 0 and icon 0, or the import fails before its
        // first insert.
        if (options.folderId != 0) {
            Statement st = prepare(h, QStringLiteral("SELECT 图标 FROM 晴笺簿 WHERE ID=? AND 删除=0"));
            sqlite3_bind_int(st.get(), 1, options.folderId);
            if (!step(h, st.get()) || sqlite3_column_int(st.get(), 0) != 0)
                throw SqlError{QStringLiteral("文件夹 %1 不存在，或不是未加锁的文件夹。").arg(options.folderId)};
        }
        // Maps each file ID to the rowid the table assigned it.
        QHash<qint64, qint64> newIds;
        // Holds the prepared inserts, keyed by SQL text. The map owns them, so they are finalized
        // when it is cleared or when an exception leaves this block.
        std::unordered_map<QString, Statement> inserts;
        // Rows of one table mostly have the same columns: their statement is kept at hand.
        struct Prepared {
            QString table;
            QStringList cols;
            sqlite3_stmt *st = nullptr;
        } last;
        QStringList cols;
        QList<QJsonValue> values;
        // Builds the column list from the object's keys in order, taking a value from replaced
        // where one is given. An entry's ID is left out, so the table assigns a new rowid, which
        // the lambda returns.
        auto insert = [&](const QString &table, const QJsonObject &o, const QHash<QString, QJsonValue> &replaced) {
            cols.clear();
            values.clear();
            const bool entry = table == QStringLiteral("晴笺簿");
            for (auto it = o.begin(); it != o.end(); ++it) {
                const QString key = it.key();
                if (key == kKind || key == kOrphan || (entry && key == kId))
                    continue;
                cols << key;
                auto r = replaced.constFind(key);
                values << (r != replaced.constEnd() ? *r : it.value());
            }
            // A statement is looked up or prepared only when the table or column list differs from
            // the last insert; rows of the same shape reuse it.
            if (!last.st || last.table != table || last.cols != cols) {
                QStringList q;
                for (const QString &c : cols)
                    q << dao::quoteIdentifier(c);
                const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(dao::quoteIdentifier(table), q.join(u','),
                                             QStringList(cols.size(), QStringLiteral("?")).join(u','));
                Statement &st = inserts[sql];
                if (!st)
                    st = prepare(h, sql);
                last = {table, cols, st.get()};
            }
            // The reset ends the previous run so that the new bindings and step start fresh.
            sqlite3_reset(last.st);
            for (int i = 0; i < values.size(); ++i)
                bind(last.st, i + 1, values[i]);
            // A failed step throws SqlError, and the catch below names the line held in at.
            step(h, last.st);
            return qint64(sqlite3_last_insert_rowid(h));
        };
        for (const Parsed &p : entries) {
            at = p.line;
            const qint64 parent = p.o.value(kParent).toInteger();
            // Top-level entries, orphans and entries whose parent has no new ID go into the
            // target; the rest go under their parent's new row. For example, entry 5 (parent 0)
            // with target 12 becomes row 300, so entry 9 with parent 5 goes under 300.
            const qint64 into = parent == 0 || p.o.value(kOrphan).toBool() || !newIds.contains(parent)
                                    ? options.folderId
                                    : newIds.value(parent);
            newIds.insert(p.o.value(kId).toInteger(),
                          insert(QStringLiteral("晴笺簿"), p.o, {{kParent, QJsonValue(into)}}));
            ++r.entries;
        }
        for (const Parsed &p : types) {
            at = p.line;
            // A field type whose name already exists is kept, and the file's version is skipped.
            Statement st = prepare(h, QStringLiteral("SELECT 1 FROM 项 WHERE 名称=?"));
            bind(st.get(), 1, p.o.value(kName));
            if (!step(h, st.get()))
                insert(QStringLiteral("项"), p.o, {});
        }
        if (options.withSettings) {
            for (const Parsed &p : settings) {
                at = p.line;
                // Any setting with the same name is deleted first, so the file's value replaces
                // it.
                Statement del = prepare(h, QStringLiteral("DELETE FROM 设置 WHERE 名称=?"));
                bind(del.get(), 1, p.o.value(kName));
                step(h, del.get());
                QHash<QString, QJsonValue> replaced;
                // The home card has a new number.
                bool numeric = false;
                // If the 主页 setting's content parses as an integer that the file defined, it is
                // rewritten to the new ID: "5" becomes "300".
                const qint64 home = p.o.value(kContent).toString().trimmed().toLongLong(&numeric);
                if (p.o.value(kName).toString() == QStringLiteral("主页") && numeric && newIds.contains(home))
                    replaced.insert(kContent, QString::number(newIds.value(home)));
                insert(QStringLiteral("设置"), p.o, replaced);
            }
        }
        // Every cached statement is finalized before the commit.
        inserts.clear();
        // at is cleared so that a failure in the index add or the commit is not blamed on a line.
        at = 0;
        indexOnce.finish();
        db.CommitTrans();
    } catch (const SqlError &e) {
        db.Rollback();
        // The rollback removed every insert, so no entries are reported.
        r.entries = 0;
        r.line = at;
        r.error = at ? QStringLiteral("第 %1 行：%2").arg(at).arg(e.text) : e.text;
        return r;
    } catch (const dao::EngineError &e) {
        try {
            // The rollback's own failure is ignored.
            db.Rollback();
        } catch (const dao::EngineError &) {
        }
        r.entries = 0;
        r.error = e.text;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace transfer
