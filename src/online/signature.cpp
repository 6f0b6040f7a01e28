/*
 * Loads the update key and signatures, and checks files with Ed25519 through the OpenSSL EVP
 * interface. verifyFile checks the key, the file, the signature file, the signature's form and the
 * signature, in that order. signatureProblem turns each outcome into a message for the user.
 */
#include "online/signature.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace qjb::online {

QByteArray publicKeyFromHex(const QString &hex)
{
    const QString t = hex.trimmed();
    // A key is exactly 64 hex digits, giving 32 bytes; any other length or character yields an
    // empty array.
    if (t.size() != 64)
        return {};
    for (QChar c : t) {
        if (!QStringLiteral("0123456789abcdefABCDEF").contains(c))
            return {};
    }
    return QByteArray::fromHex(t.toLatin1());
}

QByteArray builtInPublicKey() { return publicKeyFromHex(QStringLiteral(QJB_UPDATE_PUBLIC_KEY)); }

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // Ed25519 keys are 32 bytes and signatures 64, so other sizes fail before OpenSSL is called.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest type is null and the message goes whole to
    // the one-shot EVP_DigestVerify.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()), 64,
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

QByteArray readSignatureFile(const QString &path)
{
    QFile f(path);
    // A signature file over 4096 bytes cannot hold any of the accepted forms, so it is refused
    // without reading.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 4096)
        return {};
    const QByteArray raw = f.readAll();
    // Exactly 64 bytes are taken as raw before trimming, because raw signature bytes may include
    // whitespace values.
    if (raw.size() == 64)
        return raw;
    const QByteArray text = raw.trimmed();
    if (text.size() == 128) {
        const QByteArray hex = QByteArray::fromHex(text);
        // fromHex skips characters that are not hex digits, so the round trip to lower-case hex
        // admits only a clean 128-digit text.
        if (hex.size() == 64 && hex.toHex() == text.toLower())
            return hex;
    }
    // Base64 of 64 bytes is 88 characters; a decoding error or another length gives an empty
    // result.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == 64)
        return decoded.decoded;
    return {};
}

SignatureCheck verifyFile(const QString &file, const QString &signatureFile, const QByteArray &publicKey)
{
    if (publicKey.size() != 32)
        return SignatureCheck::NoKey;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSignedFile)
        return SignatureCheck::NoFile;
    if (!QFile::exists(signatureFile))
        return SignatureCheck::NoSignature;
    const QByteArray signature = readSignatureFile(signatureFile);
    if (signature.isEmpty())
        return SignatureCheck::Bad;
    // The whole file is read into memory, which kMaxSignedFile bounds at 512 MiB.
    return verifyEd25519(publicKey, f.readAll(), signature) ? SignatureCheck::Good : SignatureCheck::Bad;
}

QString signatureProblem(SignatureCheck check)
{
    switch (check) {
    case SignatureCheck::Good:
        return QString();
    case SignatureCheck::NoKey:
        return QStringLiteral("本程序没有设置验证更新用的公钥，不能安装更新。");
    case SignatureCheck::NoFile:
        return QStringLiteral("更新文件读不出来。");
    case SignatureCheck::NoSignature:
        return QStringLiteral("更新文件没有签名，不能安装。");
    case SignatureCheck::Bad:
        return QStringLiteral("更新文件的签名不对，可能被篡改过，不能安装。");
    }
    return QString();
}

} // namespace qjb::online
