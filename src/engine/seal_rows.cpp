// The recordset's sealing step for table 晴笺簿: every reader and writer that goes through a
// recordset sees plain text under an opened lock and stores only ciphertext.

#include "engine/engine_internal.h"
#include "crypto/seal.h"
#include "engine/sealed_rows.h"

#include <QSet>

namespace dao
{

namespace
{
// The same two names go to sealText in sealForWrite and to openText in openOne, so writing and
// reading name each column alike.
const QString kName = QStringLiteral("名称");
const QString kContent = QStringLiteral("内容");

// Anything that is not a string, not sealed, or fails to open is left as it stands, so a row whose
// lock is not opened keeps its ciphertext.
void openOne(QVariant &v, qint64 rowId, const QString &column)
{
    if (v.typeId() != QMetaType::QString)
        return;
    const QString s = v.toString();
    if (!store::seal::isSealed(s))
        return;
    QString plain;
    if (store::seal::openText(rowId, column, s, &plain) == store::seal::Opened::Done)
        v = plain;
}
} // namespace

bool isSealableTable(const QString &table)
{
    return table == QStringLiteral("晴笺簿");
}

void openSealedColumns(std::vector<QVariant> &row, qint64 rowId, int nameCol, int contentCol)
{
    // A negative index means the row does not carry that column.
    if (nameCol >= 0)
        openOne(row[size_t(nameCol)], rowId, kName);
    if (contentCol >= 0)
        openOne(row[size_t(contentCol)], rowId, kContent);
}

void sealForWrite(Connection &c, qint64 rowId, qint64 parent, int icon, QVariant *name, QVariant *content)
{
    // A negative parent or icon means the caller does not know it, so it is read from the stored
    // row; if that row is missing they stay negative, the lock below is 0, and nothing is sealed.
    if (parent < 0 || icon < 0) {
        Stmt st = prepare(c, QStringLiteral("SELECT 目录ID, 图标 FROM 晴笺簿 WHERE ID=?"), {QVariant(rowId)});
        if (sqlite3_step(st.get()) == SQLITE_ROW) {
            if (parent < 0)
                parent = sqlite3_column_int64(st.get(), 0);
            if (icon < 0)
                icon = sqlite3_column_int(st.get(), 1);
        }
    }
    // A parent of 0 or less has no folder above it to hold a lock.
    const int lock = parent > 0 ? store::sealingLockIn(c.handle(), parent) : 0;
    if (lock == 0)
        return;
    auto sealOne = [&](QVariant *v, const QString &column) {
        // A null value stays null instead of being sealed.
        if (!v || v->isNull())
            return;
        const auto sealed = store::seal::sealText(rowId, column, lock, v->toString());
        if (!sealed)
            fail(errRefused, QStringLiteral("此文件夹受密码保护，必需输入密码。"));
        *v = *sealed;
    };
    sealOne(name, kName);
    // A locked folder's own content is its lock, which is never sealed.
    if (icon != 1)
        sealOne(content, kContent);
}

} // namespace dao

namespace store
{

int sealingLockIn(sqlite3 *db, qint64 folderId)
{
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT 目录ID, 图标, 内容 FROM 晴笺簿 WHERE ID=?", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        dao::failSqlite(db, rc);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(st, sqlite3_finalize);
    QSet<qint64> seen;
    // `seen` ends the walk if the parent links form a cycle, and the walk returns 0.
    while (folderId > 0 && !seen.contains(folderId)) {
        seen.insert(folderId);
        sqlite3_bind_int64(st, 1, folderId);
        rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            sqlite3_reset(st);
            if (rc != SQLITE_DONE)
                dao::failSqlite(db, rc);
            return 0;
        }
        const qint64 parent = sqlite3_column_int64(st, 0);
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
        const bool sealedLock = sqlite3_column_int(st, 1) == 1 && text &&
                                seal::isLockRecord(QString::fromUtf8(text, sqlite3_column_bytes(st, 2)));
        // The reset lets the next pass bind a new ID to the same statement. For example, if folder
        // 7 sits in folder 3 and 3 holds a sealed lock, the call returns 3.
        sqlite3_reset(st);
        if (sealedLock)
            return int(folderId);
        folderId = parent;
    }
    return 0;
}

} // namespace store
