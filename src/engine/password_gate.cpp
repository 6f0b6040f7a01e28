// The password gate: a salted, slow hash of the database password kept in the file's own table
// MSysAccess. It keeps the wrong password out of the engine; the data itself is not encrypted.

#include "crypto/crypto.h"
#include "engine/engine_internal.h"

#include <QMutex>

namespace dao {

namespace {

constexpr const char *kAccessTable = "MSysAccess";
constexpr int kGateIterations = 20000;

QByteArray passwordBytes(const QString &pwd)
{
    return pwd.toUtf8();
}

bool hasAccessTable(Connection &c)
{
    return scalar(c, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name=?"),
                  {QString::fromLatin1(kAccessTable)})
               .toInt() > 0;
}

} // namespace

Gate readGate(Connection &c)
{
    Gate g;
    g.present = hasAccessTable(c);
    if (!g.present)
        return g;
    Stmt st = prepare(c, QStringLiteral("SELECT Salt, Hash, Iterations FROM MSysAccess LIMIT 1"), {});
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE)
        return g; // no password set
    if (rc != SQLITE_ROW)
        failSqlite(c.handle(), rc);
    g.hasPassword = true;
    g.salt = QByteArray(static_cast<const char *>(sqlite3_column_blob(st.get(), 0)), sqlite3_column_bytes(st.get(), 0));
    g.hash = QByteArray(static_cast<const char *>(sqlite3_column_blob(st.get(), 1)), sqlite3_column_bytes(st.get(), 1));
    g.iterations = sqlite3_column_int(st.get(), 2);
    return g;
}

void checkPassword(const Gate &g, const QString &pwd)
{
    if (!g.hasPassword)
        return;
    if (g.iterations <= 0 || g.iterations > 10'000'000)
        fail(errNotValidPassword, QStringLiteral("不是有效的密码。"));
    // The hash is a pure function of these: the gate last passed passes again without the slow
    // hash (a start opens the file more than once). A wrong password always pays it.
    static QMutex passedLock;
    static Gate passed;
    static QByteArray passedWith;
    const QByteArray bytes = passwordBytes(pwd);
    {
        QMutexLocker hold(&passedLock);
        if (passed.hasPassword && passed.iterations == g.iterations && passed.salt == g.salt &&
            passed.hash == g.hash && qjb::crypto::equalConstantTime(passedWith, bytes))
            return;
    }
    QByteArray got = qjb::crypto::pbkdf2Sha256(bytes, g.salt, g.iterations, int(g.hash.size()));
    if (!qjb::crypto::equalConstantTime(got, g.hash))
        fail(errNotValidPassword, QStringLiteral("不是有效的密码。"));
    QMutexLocker hold(&passedLock);
    passed = g;
    passedWith = bytes;
}

void checkPassword(Connection &c, const QString &pwd)
{
    checkPassword(readGate(c), pwd);
}

void storePassword(Connection &c, const QString &pwd)
{
    runAll(c, QStringLiteral("CREATE TABLE IF NOT EXISTS MSysAccess(Salt BLOB, Hash BLOB, Iterations INTEGER)"), {});
    runAll(c, QStringLiteral("DELETE FROM MSysAccess"), {});
    if (pwd.isEmpty())
        return;
    QByteArray salt = qjb::crypto::randomBytes(16);
    QByteArray hash = qjb::crypto::pbkdf2Sha256(passwordBytes(pwd), salt, kGateIterations);
    runAll(c, QStringLiteral("INSERT INTO MSysAccess(Salt, Hash, Iterations) VALUES (?, ?, ?)"),
           {salt, hash, kGateIterations});
}

} // namespace dao
