#pragma once
// Sealed rows in the JSON export: the export is made with the folders' passwords, so what goes
// out is the plain text, and a sealed lock goes out as a lock of the older kind (a salted hash of
// the same password) that the importing database turns into a sealed lock of its own on the
// first right password. Ciphertexts bound to this file's IDs would not open anywhere else.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace store
{

// One exported entry line with its sealed 名称 and 内容 opened. A value that does not open (damaged,
// moved from another row, column or lock, or its lock not open) goes out as a blank, its column
// added to unopened: none of its ciphertext leaves. The caller withholds the rows under closed
// locks before it comes here.
QByteArray openedEntryLine(const QByteArray &line, QStringList *unopened);
// The exported line of a folder with a sealed lock, its lock given as the hash of the password;
// without a password (opened in the window) as a plain folder.
QByteArray exportedLockLine(const QByteArray &line, const QString &password);

} // namespace store
