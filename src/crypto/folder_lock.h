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
// Whether a locked folder's stored lock cannot be tried: a sealed lock that is malformed, asks
// the key derivation for more than a lock may (a planted one would hold up every try) or was made
// for another folder; a salted hash that is malformed or asks too many rounds. No password opens
// it, so it is refused as damaged before any password is asked for.
bool 文件夹锁已损坏(const QString &stored, int folderId);
// The message naming such a folder (its name when it is not sealed, and its ID).
QString 文件夹锁损坏说明(int folderId, const QString &name);
