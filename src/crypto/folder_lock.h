#pragma once
// Passwords of locked folders are kept as salted, slow hashes, never in the clear.

#include <QString>

// The text to store in a locked folder's content for this password.
QString 文件夹密码散列(const QString &password);
// Whether the password opens a folder whose stored content is `stored`. A content written
// before hashing (the password itself) is compared after trimming blanks. A sealed lock is
// checked by unwrapping its key, which then stays open for this run (see store/seal.h).
bool 文件夹密码核对(const QString &stored, const QString &password);
bool 是文件夹密码散列(const QString &stored);
// What the password prompt must give back for a folder whose stored content is `stored`: the
// stored hash itself, or the digest of a password stored before hashing.
QString 文件夹密码期望值(const QString &stored);
