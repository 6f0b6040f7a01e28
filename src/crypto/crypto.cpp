/*
 * Thin wrappers over OpenSSL's PBKDF2 with SHA-256, Qt's system random generator and OpenSSL's
 * constant-time comparison.
 */
#include "crypto/crypto.h"

#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace qjb::crypto {

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray out(length, '\0');
    int ok = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                               reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                               iterations, EVP_sha256(), length, reinterpret_cast<unsigned char *>(out.data()));
    // A failed derivation gives an empty array instead of a buffer of zeros.
    return ok == 1 ? out : QByteArray();
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, '\0');
    // Each byte is drawn from the system source, bounded to 0 to 255.
    for (int i = 0; i < n; ++i)
        out[i] = char(QRandomGenerator::system()->bounded(256));
    return out;
}

bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    // Inputs of different lengths return false at once; only the contents of inputs of equal
    // length are compared in constant time.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace qjb::crypto
