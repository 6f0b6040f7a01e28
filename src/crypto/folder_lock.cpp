/*
 * Creates and checks folder passwords stored as text of four fields separated by '$': the prefix,
 * the round count, and the base64 salt and hash. A check handles three stored forms: a sealed lock
 * record, passed to store::seal, a hash in this format, and a bare password kept from before
 * hashing. A lock counts as damaged when it is a hash that fails to parse, or when store::seal
 * ties a sealed record to another folder.
 */
#include "crypto/folder_lock.h"

#include "crypto/crypto.h"
#include "crypto/seal.h"
#include "platform/passworddigest.h"

#include <QStringList>

#include <optional>

namespace {
constexpr int kIterations = 120000;
// More rounds than this would let a planted hash hold up every try of a password.
constexpr int kMaxIterations = 1'000'000;
const QString kPrefix = QStringLiteral("pbkdf2-sha256");

struct Hash {
    int iterations = 0;
    QByteArray salt, hash;
};

std::optional<Hash> parseHash(const QString &stored)
{
    // Surrounding blanks are dropped, and exactly four fields with the known prefix are required.
    const QStringList parts = stored.trimmed().split(u'$');
    if (parts.size() != 4 || parts[0] != kPrefix)
        return std::nullopt;
    Hash h;
    bool ok = false;
    h.iterations = parts[1].toInt(&ok);
    h.salt = QByteArray::fromBase64(parts[2].toLatin1());
    h.hash = QByteArray::fromBase64(parts[3].toLatin1());
    // An empty salt is accepted, but a bad count, rounds outside 1 to 1,000,000 or an empty hash
    // are refused.
    if (!ok || h.iterations <= 0 || h.iterations > kMaxIterations || h.hash.isEmpty())
        return std::nullopt;
    return h;
}
} // namespace

QString 文件夹密码散列(const QString &password)
{
    QByteArray salt = qjb::crypto::randomBytes(16);
    // The password is trimmed here as it is in the check, so blanks around it never matter.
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
    // Content that is neither a sealed record nor a hash is the password itself, stored before
    // hashing.
    if (!是文件夹密码散列(s))
        return s == password.trimmed();
    const auto h = parseHash(s);
    if (!h)
        return false;
    QByteArray got =
        qjb::crypto::pbkdf2Sha256(password.trimmed().toUtf8(), h->salt, h->iterations, int(h->hash.size()));
    return qjb::crypto::equalConstantTime(got, h->hash);
}

bool 文件夹锁已损坏(const QString &stored, int folderId)
{
    if (store::seal::isLockRecord(stored))
        return store::seal::lockRecordFolder(stored) != folderId;
    // A bare stored password is never reported as damaged.
    return 是文件夹密码散列(stored) && !parseHash(stored);
}

QString 文件夹锁损坏说明(int folderId, const QString &name)
{
    const bool unnamed = name.trimmed().isEmpty() || store::seal::isSealed(name);
    const QString who = unnamed ? QStringLiteral("文件夹（ID %1）").arg(folderId)
                                : QStringLiteral("文件夹“%1”（ID %2）").arg(name.trimmed()).arg(folderId);
    return who + QStringLiteral("的锁已损坏，任何密码都打不开它。");
}

QString 文件夹密码期望值(const QString &stored)
{
    if (是文件夹密码散列(stored) || store::seal::isLockRecord(stored))
        return stored.trimmed();
    // For a password stored in the clear, the prompt must give back its digest, not the text.
    return PasswordDigest(stored.trimmed());
}
