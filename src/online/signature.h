#pragma once
// Ed25519 signatures of downloaded code: nothing downloaded is installed or run unless its
// detached signature verifies against the maker's public key.

#include <QByteArray>
#include <QString>

namespace qjb::online {

// The key set at build time (32 raw bytes), empty when none was set.
QByteArray builtInPublicKey();
// 32 raw bytes from 64 hex digits; empty when the text is no such key.
QByteArray publicKeyFromHex(const QString &hex);

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// A signature file holds the 64 signature bytes, raw or as base64 or hex text.
QByteArray readSignatureFile(const QString &path);

enum class SignatureCheck { Good, NoKey, NoFile, NoSignature, Bad };
SignatureCheck verifyFile(const QString &file, const QString &signatureFile, const QByteArray &publicKey);
// Why a check failed, for the user.
QString signatureProblem(SignatureCheck check);

inline constexpr qint64 kMaxSignedFile = 512LL * 1024 * 1024;

} // namespace qjb::online
