/*
 * Hashes a text's code-page-936 bytes with MD5 and returns the lower-case hex digest; a number
 * hashes its decimal text.
 */
#include "platform/passworddigest.h"

#include "platform/cp936.h"

#include <QCryptographicHash>

QString PasswordDigest(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(cp936::encode(text), QCryptographicHash::Md5).toHex());
}

QString PasswordDigest(long long number)
{
    return PasswordDigest(QString::number(number));
}
