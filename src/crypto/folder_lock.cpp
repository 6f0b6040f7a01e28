#include "crypto/folder_lock.h"

#include "crypto/crypto.h"
#include "crypto/seal.h"
#include "platform/passworddigest.h"

#include <QStringList>

namespace {
constexpr int kIterations = 120000;
const QString kPrefix = QStringLiteral("pbkdf2-sha256");
} // namespace

QString 文件夹密码散列(const QString &password)
{
    QByteArray salt = qjb::crypto::randomBytes(16);
    QByteArray hash = qjb::crypto::pbkdf2Sha256(password.trimmed().toUtf8(), salt, kIterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kPrefix)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool 是文件夹密码散列(const QString &stored)
{
    return stored.trimmed().startsWith(kPrefix + u'$');
}

bool 文件夹密码核对(const QString &stored, const QString &password)
{
    const QString s = stored.trimmed();
    if (store::seal::isLockRecord(s))
        return store::seal::openLock(s, password);
    if (!是文件夹密码散列(s))
        return s == password.trimmed();
    const QStringList parts = s.split(u'$');
    if (parts.size() != 4)
        return false;
    bool ok = false;
    int iterations = parts[1].toInt(&ok);
    if (!ok || iterations <= 0 || iterations > 10'000'000)
        return false;
    QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    QByteArray hash = QByteArray::fromBase64(parts[3].toLatin1());
    if (hash.isEmpty())
        return false;
    QByteArray got = qjb::crypto::pbkdf2Sha256(password.trimmed().toUtf8(), salt, iterations, int(hash.size()));
    return qjb::crypto::equalConstantTime(got, hash);
}

QString 文件夹密码期望值(const QString &stored)
{
    if (是文件夹密码散列(stored) || store::seal::isLockRecord(stored))
        return stored.trimmed();
    return PasswordDigest(stored.trimmed());
}
