// Recordsets: rows read as they are reached, walked, added, edited and deleted. A select from
// one table carries each row's rowid along, hidden, so that its rows can be changed.

#include "engine/engine_internal.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace dao {

// Everything behind one Recordset. The fetched rows, their rowids and their deleted flags grow
// together, one entry per row read, so a row's index means the same thing in all three. pos
// indexes them: -1 is before the first row and rows.size() is past the last.
struct RecordsetImpl {
    std::shared_ptr<Connection> conn;
    Stmt stmt; // after conn: let go of before the connection
    // Set once a step gives anything but a row, or on close; after that fetchOne never steps the
    // statement again.
    bool exhausted = false;
    QStringList names;
    std::vector<Kind> kinds;
    // Index of the hidden rowid column in the statement's result, or -1 when the recordset is
    // read-only; names and kinds never include it.
    int ridCol = -1;
    QString table;
    // Where 名称 and 内容 of table 晴笺簿 are, to open and seal them; -1 elsewhere.
    int nameCol = -1, contentCol = -1;
    // Where 目录ID and 图标 are in the same table, passed along when a row is sealed; -1 elsewhere.
    int parentCol = -1, iconCol = -1;
    // Empty when the table has no autoincrement column, and always empty for a read-only
    // recordset.
    QString autoIncColumn;
    std::vector<std::vector<QVariant>> rows;
    std::vector<sqlite3_int64> rowids;
    // A deleted row stays in rows with its flag set, so later positions never shift.
    std::vector<bool> deleted;
    // Rows read so far minus rows deleted; rows not yet fetched are not counted.
    long liveCount = 0;
    long pos = 0;
    enum Mode { None, Adding, Editing } mode = None;
    std::vector<QVariant> buffer;
    std::vector<bool> bufferSet;
    // The number AddNew reserved for the autoincrement column, or 0 when there is none.
    qint64 newId = 0;
    sqlite3_int64 newIdReadAt = -1; // the connection's change count when newId was worked out

    // Closing here also frees any number an unfinished AddNew reserved.
    ~RecordsetImpl() { close(); }

    // Leaves AddNew's state: the number it reserved is free again unless it was stored.
    void setMode(Mode m)
    {
        // Every way out of Adding comes through here: Update, CancelUpdate, a move, Delete, a new
        // AddNew or Edit, and close. Once Update has stored the row, the table's rowid holds the
        // number, so it need not stay pending.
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

    // Can be called again: setMode(None) has nothing left to free, and resetting an empty
    // statement does nothing.
    void close()
    {
        setMode(None);
        // Back for reuse, or finalized when the connection has been closed.
        stmt.reset();
        exhausted = true;
    }

    Connection &connection() const { return checked(conn); }

    // Reads one more row into the cache. Returns false at the end, and throws after the statement
    // is reset when the step fails.
    bool fetchOne()
    {
        if (exhausted || !stmt)
            return false;
        int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_ROW) {
            // Sized to the visible columns only; the hidden rowid is read separately below.
            std::vector<QVariant> row(size_t(names.size()));
            for (int i = 0; i < names.size(); ++i)
                row[size_t(i)] = readColumn(stmt.get(), i, kinds[size_t(i)]);
            // A read-only recordset stores 0 as each row's rowid, and that rowid is never used.
            const sqlite3_int64 rowid = ridCol >= 0 ? sqlite3_column_int64(stmt.get(), ridCol) : 0;
            // Opens the sealed 名称 and 内容 in place, so the cache only ever holds plain values.
            if (nameCol >= 0 || contentCol >= 0)
                openSealedColumns(row, rowid, nameCol, contentCol);
            rows.push_back(std::move(row));
            rowids.push_back(rowid);
            deleted.push_back(false);
            ++liveCount;
            return true;
        }
        // Marked exhausted before failing, so a failed step is never repeated.
        exhausted = true;
        // Let go of the read lock as soon as the last row has been read.
        sqlite3_reset(stmt.get());
        if (rc != SQLITE_DONE)
            failSqlite(connection().handle(), rc);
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
    // started is set before the first fetch, so a fetch that throws is not tried again by later
    // calls.
    void start()
    {
        if (!started) {
            started = true;
            settleForward(0);
        }
    }

    // Moves forward to the first live row at or after p, fetching as needed.
    void settleForward(long p)
    {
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

    // Case-insensitive and linear; when two columns share a name, the first one wins. fail does
    // not return, so an unknown name never falls off the end.
    int column(const QString &name) const
    {
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        fail(errNotFoundInCollection, QStringLiteral("在此集合中找不到项目：%1").arg(name));
    }

    // EOF and BOF both count as having no current record. A row deleted through this recordset
    // fails with its own error until the position moves off it.
    void requireCurrent() const
    {
        if (pos < 0 || pos >= long(rows.size()))
            fail(errNoCurrentRecord, QStringLiteral("无当前记录。"));
        if (deleted[size_t(pos)])
            fail(errRecordDeleted, QStringLiteral("记录已被删除。"));
    }

    // table is empty when the SQL was not rewritten, or when the rewritten form failed to prepare.
    void requireUpdatable() const
    {
        if (table.isEmpty() || ridCol < 0)
            fail(errReadOnly, QStringLiteral("不能更新。数据库或对象为只读。"));
    }

    // Order of lookup: while adding, a set value comes first, then the reserved number for the
    // autoincrement column, then null, and no row is read. While editing, a set value overrides
    // the current row. The const_cast lets a const read fetch the first row lazily.
    QVariant value(const QString &name) const
    {
        int c = column(name);
        if (mode == Adding) {
            if (bufferSet[size_t(c)])
                return buffer[size_t(c)];
            if (!autoIncColumn.isEmpty() && names[c].compare(autoIncColumn, Qt::CaseInsensitive) == 0)
                return QVariant(int(newId));
            return {};
        }
        if (mode == Editing && bufferSet[size_t(c)])
            return buffer[size_t(c)];
        const_cast<RecordsetImpl *>(this)->start();
        requireCurrent();
        return rows[size_t(pos)][size_t(c)];
    }

    // The column is checked before the mode, so an unknown name fails even outside AddNew or Edit.
    void setValue(const QString &name, const QVariant &v)
    {
        int c = column(name);
        if (mode == None)
            fail(errUpdateWithoutEdit, QStringLiteral("没有使用 AddNew 或 Edit 就进行了更新。"));
        if (mode == Adding && !autoIncColumn.isEmpty() && names[c].compare(autoIncColumn, Qt::CaseInsensitive) == 0)
            fail(errReadOnly, QStringLiteral("不能更新自动编号字段。"));
        buffer[size_t(c)] = v;
        bufferSet[size_t(c)] = true;
    }

    // Seals the 名称 and 内容 about to be written with the key of the lock the row lies under.
    void sealBuffer()
    {
        auto set = [&](int col) { return col >= 0 && bufferSet[size_t(col)]; };
        if (!set(nameCol) && !set(contentCol))
            return;
        if (mode == Editing)
            requireCurrent();
        // A new row uses its reserved number, which is 0 when the table has no autoincrement
        // column.
        const qint64 id = mode == Adding ? newId : qint64(rowids[size_t(pos)]);
        // A parent or icon that is not in the buffer goes in as 0 for a new row and as -1 for an
        // edited one.
        const qint64 parent = set(parentCol) ? buffer[size_t(parentCol)].toLongLong() : (mode == Adding ? 0 : -1);
        const int icon = set(iconCol) ? buffer[size_t(iconCol)].toInt() : (mode == Adding ? 0 : -1);
        sealForWrite(connection(), id, parent, icon, set(nameCol) ? &buffer[size_t(nameCol)] : nullptr,
                     set(contentCol) ? &buffer[size_t(contentCol)] : nullptr);
    }

    void startBuffer(Mode m)
    {
        // setMode runs first, so a number reserved by an earlier AddNew is freed before the buffer
        // is cleared.
        setMode(m);
        buffer.assign(size_t(names.size()), QVariant());
        bufferSet.assign(size_t(names.size()), false);
    }
};

// Fails when the reference holds no recordset; otherwise the lookup is made by name at each call.
QVariant Recordset::FieldRef::Value() const
{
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
// A closed or moved-from Recordset has a null d, and both fail with the same closed error.
RecordsetImpl &impl(const std::unique_ptr<RecordsetImpl> &d)
{
    if (!d || !d->conn)
        fail(errGeneric, QStringLiteral("记录集已关闭。"));
    return *d;
}

// Like impl, but also reads the first row if it has not been read yet.
RecordsetImpl &started(const std::unique_ptr<RecordsetImpl> &d)
{
    RecordsetImpl &r = impl(d);
    r.start();
    return r;
}
} // namespace

// Counts only the rows read so far. For a ten-row result just opened this is 1, and after MoveLast
// it is 10.
long Recordset::RecordCount() const
{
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
    // A recordset whose rows are all deleted, or that has none, is at BOF as well as at EOF.
    return r.pos < 0 || r.liveCount == 0;
}

// Moving discards any AddNew or Edit buffer and frees its reserved number.
void Recordset::MoveFirst()
{
    auto &r = started(d);
    r.setMode(RecordsetImpl::None);
    r.settleForward(0);
    if (r.pos >= long(r.rows.size()))
        fail(errNoCurrentRecord, QStringLiteral("无当前记录。"));
}

void Recordset::MoveLast()
{
    auto &r = started(d);
    r.setMode(RecordsetImpl::None);
    // Reads every remaining row, then steps back past deleted ones. When no live row is left, pos
    // is put at EOF before failing.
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
    // From BOF (pos -1) this lands on the first live row, index 0 or later.
    r.settleForward(r.pos + 1);
}

void Recordset::MovePrevious()
{
    auto &r = started(d);
    r.setMode(RecordsetImpl::None);
    if (r.pos < 0)
        fail(errNoCurrentRecord, QStringLiteral("无当前记录。"));
    // From EOF this reaches the last live row. Stepping back past the first live row leaves pos at
    // -1, which is BOF.
    long p = r.pos - 1;
    while (p >= 0 && r.deleted[size_t(p)])
        --p;
    r.pos = p;
}

// Uses impl rather than started, so opening a recordset only to add rows never reads a row.
void Recordset::AddNew()
{
    auto &r = impl(d);
    r.requireUpdatable();
    Connection &c = r.connection();
    sqlite3 *db = c.handle();
    r.startBuffer(RecordsetImpl::Adding);
    r.newId = 0;
    if (!r.autoIncColumn.isEmpty()) {
        // The number the engine will give this row, readable before Update.
        qint64 next = 0;
        // The last stored number is reused only inside the same open transaction, and only when
        // the connection's change count shows nothing was written since it was recorded.
        // Consecutive AddNew and Update calls in one transaction therefore skip the query.
        auto hint = r.conn->idHints.constFind(r.table);
        if (hint != r.conn->idHints.constEnd() && r.conn->transDepth > 0 &&
            hint->transaction == r.conn->transactionSerial && hint->totalChanges == sqlite3_total_changes64(db)) {
            next = hint->lastId + 1;
        } else {
            // The greater of the table's sqlite_sequence counter and its largest rowid, plus one.
            // With seq 7 and max rowid 5 the next number is 8; an empty table with no counter
            // gives 1.
            next = scalar(c,
                          QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name=?),0), "
                                         "coalesce((SELECT max(rowid) FROM %1),0)) + 1")
                              .arg(quoteIdentifier(r.table)),
                          {r.table})
                       .toLongLong();
        }
        // Past every number another pending AddNew holds.
        r.newId = std::max(next, r.conn->highestPending(r.table) + 1);
        // Lets Update tell whether anything was written between reading this number and storing
        // it.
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
    Connection &c = r.connection();
    sqlite3 *db = c.handle();
    if (r.mode == RecordsetImpl::None)
        fail(errUpdateWithoutEdit, QStringLiteral("没有使用 AddNew 或 Edit 就进行了更新。"));
    // What the recordset shows afterwards stays plain; only the file gets the ciphertext.
    const std::vector<QVariant> plain = r.buffer;
    r.sealBuffer();
    QVariantList vals;
    // Each column adds its name if set, then a separator. So only a set gives "a\x1f\x1f" and only
    // b set gives "\x1fb\x1f"; the two never collide.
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
        // Bound last, to match the autoincrement column appended last to cols. setValue refuses
        // that column while adding, so it is never bound twice.
        if (!r.autoIncColumn.isEmpty())
            vals << QVariant(qlonglong(r.newId));
        const QString key = r.table + u'\x1e' + shape + r.autoIncColumn;
        auto known = r.conn->insertSql.constFind(key);
        if (known == r.conn->insertSql.constEnd()) {
            quotedColumns();
            if (!r.autoIncColumn.isEmpty())
                cols << quoteIdentifier(r.autoIncColumn);
            // With no column set and no autoincrement column, the row is made of defaults.
            QString sql = cols.isEmpty()
                              ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(r.table))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoteIdentifier(r.table), cols.join(u','),
                                         QStringList(qsizetype(cols.size()), QStringLiteral("?")).join(u','));
            // The cache is emptied whole once it passes 256 statements, rather than trimmed.
            if (r.conn->insertSql.size() > 256)
                r.conn->insertSql.clear();
            known = r.conn->insertSql.insert(key, sql);
        }
        const sqlite3_int64 changesBefore = sqlite3_total_changes64(db);
        runAll(c, *known, vals);
        if (!r.autoIncColumn.isEmpty()) {
            // The hint must stay at or above every stored number: it follows an earlier hint
            // that still holds, or a number read when nothing had been written since.
            qint64 top = -1;
            auto old = r.conn->idHints.constFind(r.table);
            // For example, a hint of 8 still valid together with newId 9 gives top 9. When neither
            // test holds, the hint is dropped and the next AddNew queries again.
            if (old != r.conn->idHints.constEnd() && old->transaction == r.conn->transactionSerial &&
                old->totalChanges == changesBefore)
                top = std::max(old->lastId, r.newId);
            else if (r.newIdReadAt == changesBefore)
                top = r.newId;
            if (top >= 0)
                r.conn->idHints.insert(r.table, {top, sqlite3_total_changes64(db), r.conn->transactionSerial});
            else
                r.conn->idHints.remove(r.table);
        }
    } else {
        // The edited row must still be current and live.
        r.requireCurrent();
        quotedColumns();
        // With nothing set, no statement runs and the cached row stays as it was.
        if (!cols.isEmpty()) {
            QStringList sets;
            for (const QString &c : cols)
                sets << c + QStringLiteral("=?");
            // The rowid is bound last, for the WHERE.
            vals << QVariant(qlonglong(r.rowids[size_t(r.pos)]));
            runAll(c,
                   QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(quoteIdentifier(r.table), sets.join(u',')),
                   vals);
            // The cache takes the plain values, so the row reads back without another fetch.
            for (int i = 0; i < r.names.size(); ++i) {
                if (r.bufferSet[size_t(i)])
                    r.rows[size_t(r.pos)][size_t(i)] = plain[size_t(i)];
            }
        }
    }
    r.setMode(RecordsetImpl::None);
}

void Recordset::CancelUpdate()
{
    auto &r = impl(d);
    r.setMode(RecordsetImpl::None);
}

// pos does not move, so the current record reads as deleted until the next move.
void Recordset::Delete()
{
    auto &r = started(d);
    r.requireUpdatable();
    r.requireCurrent();
    runAll(r.connection(), QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(quoteIdentifier(r.table)),
           {QVariant(qlonglong(r.rowids[size_t(r.pos)]))});
    r.deleted[size_t(r.pos)] = true;
    --r.liveCount;
    r.setMode(RecordsetImpl::None);
}

Recordset::FieldRef Recordset::Fields(const QString &name) const
{
    auto &r = impl(d);
    // FieldRef keeps the raw inner pointer and repeats the lookup by name on each access.
    r.column(name); // unknown names fail here, as the engine does
    return FieldRef(d.get(), name);
}

int Recordset::FieldCount() const
{
    return int(impl(d).names.size());
}

// The hidden rowid column is not among the names, so it can never be asked for here.
QString Recordset::FieldName(int index) const
{
    auto &r = impl(d);
    if (index < 0 || index >= r.names.size())
        fail(errNotFoundInCollection, QStringLiteral("在此集合中找不到项目：%1").arg(index));
    return r.names[index];
}

void Recordset::Close()
{
    if (!d)
        return;
    // A write made outside a transaction while this read was still going is committed only when
    // the read lets go; a commit that fails then must not pass unnoticed.
    sqlite3 *db = d->conn && d->conn->db ? d->conn->handle() : nullptr;
    int rc = SQLITE_OK;
    // Only a read still in progress needs a reset; fetchOne already reset the statement after its
    // last row.
    if (db && d->stmt && !d->exhausted)
        rc = sqlite3_reset(d->stmt.get());
    d->close();
    // The recordset is closed before any failure is raised, so a failed reset still leaves it
    // closed.
    d.reset();
    if (rc != SQLITE_OK)
        failSqlite(db, rc);
}

bool Recordset::isOpen() const
{
    return d && d->conn;
}

// Opened by the database; here because it builds the recordset's inside.
Recordset Database::OpenRecordset(const QString &sql, const QVariantList &params)
{
    Connection &c = checked(conn_);
    auto r = std::make_unique<RecordsetImpl>();
    r->conn = conn_;

    // A select from one table can be edited: carry each row's rowid along, hidden.
    struct Rewritten {
        QString effective, table;
    };
    // Shared by every connection and keyed by the SQL text alone; emptied whole past 512 entries.
    static QHash<QString, Rewritten> rewrites;
    auto known = rewrites.constFind(sql);
    if (known == rewrites.constEnd()) {
        // Takes "select <columns> from <one table>" with at most a trailing where or order clause.
        // The table is a double-quoted name, or a bare one without spaces, commas, parentheses or
        // quotes, so a comma or join after it fails the match. For `select a from t where x=1` the
        // captures are "a", "t" and " where x=1".
        static const QRegularExpression single(
            QStringLiteral("^\\s*select\\s+(.+?)\\s+from\\s+(\"[^\"]+\"|[^\\s,()\"]+)(\\s+(?:where|order)\\b.*|\\s*)$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        // DISTINCT or an aggregate in the column list gives rows that do not map to one table row,
        // so those selects are left as they are.
        static const QRegularExpression distinct(QStringLiteral("^\\s*distinct\\b|\\b(count|sum|max|min|avg)\\s*\\("),
                                                 QRegularExpression::CaseInsensitiveOption);
        Rewritten rw{sql, QString()};
        auto m = single.match(sql);
        if (m.hasMatch() && !distinct.match(m.captured(1)).hasMatch()) {
            QString table = m.captured(2);
            if (table.startsWith(u'"'))
                table = table.mid(1, table.size() - 2);
            // The rowid is appended as the last column, which is what makes ridCol the final
            // index. The table capture keeps its quotes in the SQL, while table holds the name
            // without them.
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
        st = prepare(c, effective, params);
    } catch (const EngineError &) {
        // Only a rewritten statement gets the second try, with the caller's own SQL.
        if (effective == sql)
            throw;
        // Views and the like have no rowid: read-only then.
        r->table.clear();
        st = prepare(c, sql, params);
        effective = sql;
    }
    if (!st)
        fail(errSyntax, QStringLiteral("SQL 语句为空。"));
    int n = sqlite3_column_count(st.get());
    if (!r->table.isEmpty()) {
        // Drops the hidden column from n, so only the caller's columns get names and kinds.
        r->ridCol = n - 1;
        --n;
    }
    for (int i = 0; i < n; ++i) {
        r->names << QString::fromUtf8(sqlite3_column_name(st.get(), i));
        r->kinds.push_back(kindOfDecl(sqlite3_column_decltype(st.get(), i)));
    }
    if (!r->table.isEmpty()) {
        // Cached per connection, with an empty name cached for a table that has none. If several
        // fields are marked autoincrement, the last one wins.
        auto it = conn_->autoIncColumns.constFind(r->table);
        if (it == conn_->autoIncColumns.constEnd()) {
            QString col;
            for (const Field &f : tableFields(c, r->table)) {
                if (f.autoIncrement)
                    col = f.Name;
            }
            it = conn_->autoIncColumns.insert(r->table, col);
        }
        r->autoIncColumn = *it;
        if (isSealableTable(r->table)) {
            for (int i = 0; i < n; ++i) {
                const QString &name = r->names[i];
                // Matched by exact name, so a column renamed with AS is not opened or sealed.
                int *slot = name == QStringLiteral("名称")     ? &r->nameCol
                            : name == QStringLiteral("内容")   ? &r->contentCol
                            : name == QStringLiteral("目录ID") ? &r->parentCol
                            : name == QStringLiteral("图标")   ? &r->iconCol
                                                               : nullptr;
                if (slot)
                    *slot = i;
            }
        }
    }
    // No row has been stepped yet; the first step waits for start.
    r->stmt = std::move(st);

    Recordset rs;
    rs.d = std::move(r);
    return rs;
}

} // namespace dao
