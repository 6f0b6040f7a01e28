#pragma once

#include <QByteArray>

namespace qjb::crypto {

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length = 32);
QByteArray randomBytes(int n);
// Compares in time that does not depend on where the inputs differ.
bool equalConstantTime(const QByteArray &a, const QByteArray &b);

} // namespace qjb::crypto
