/*
 * Each TestKey generates a fresh Ed25519 key pair through OpenSSL's EVP interface, so two
 * instances hold different keys and one's signature fails against the other's public key.
 * publicKey gives the 32 raw bytes and sign gives a 64-byte signature. If generation failed, both
 * return an empty array.
 */
#pragma once
// Ed25519 key pairs made by the tests themselves, and signatures with them.

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>

namespace qjb::test {

class TestKey
{
public:
    TestKey()
    {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY *key = nullptr;
        if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
            EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
        key_.reset(key);
    }

    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        size_t size = 32;
        if (!key_ || EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char *>(raw.data()), &size) != 1)
            return {};
        return raw;
    }

    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(64, '\0');
        size_t size = 64;
        // Ed25519 signs the message in one pass with no separate digest, hence the null digest
        // type and the single EVP_DigestSign call.
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        if (!key_ || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                           reinterpret_cast<const unsigned char *>(message.constData()),
                           static_cast<size_t>(message.size())) != 1)
            return {};
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};

} // namespace qjb::test
