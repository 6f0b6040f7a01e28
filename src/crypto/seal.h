#pragma once
// Sealing what lies under a locked folder. A lock holds a random data key, wrapped under a key
// that Argon2id derives from the folder's password; the password check is that unwrapping.
// A sealed 名称 or 内容 is text: a marker, the lock's folder ID and the base64 of nonce and
// XChaCha20-Poly1305 ciphertext, whose associated data binds the row's ID, the column and the
// lock, so a value moved to another row or column no longer opens.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace store::seal
{

// The lock as a locked folder's 内容 stores it:
// qjbseal1$<folder ID>[@<folder ID it was made for elsewhere>]$<opslimit>$<memlimit>$<salt b64>$<nonce+wrapped key b64>
bool isLockRecord(const QString &stored);
// The folder the record was made for; 0 when it is not a well-formed record, or asks the key
// derivation for less than the program's own locks or more than the bounds a try may cost.
int lockRecordFolder(const QString &stored);
// A new lock for the folder: a fresh data key, wrapped under the (trimmed) password's key.
// Both keys go to the keyring, so that the caller can seal with them.
QString newLockRecord(int folderId, const QString &password);
// The same password's lock for another folder (a copy), with a data key of its own, from the
// keys of a lock open in this run; the new keys go to the keyring. Empty when `fromFolder` is
// not open.
QString copyLockRecord(const QString &record, int toFolder);
// Whether the (trimmed) password opens the record; on success its keys go to the keyring.
bool openLock(const QString &record, const QString &password);

// A lock made before sealing (a hash, or the password itself) that the password was just found
// to open, known by the prompt's expected value for it: keys for the sealed lock it becomes are
// made now, while the password is at hand, and kept until takeConvertedRecord() builds the
// folder's record (or another preparation replaces them).
bool prepareConversion(const QString &expected, const QString &password);
// The sealed lock record for the folder whose old lock (by its expected value) was prepared;
// its keys go to the keyring. Empty when nothing was prepared for it.
QString takeConvertedRecord(const QString &expected, int folderId);

// Sealed values.
bool isSealed(const QString &value);
// The lock a sealed value names; 0 when the value is not well formed.
int sealedLock(const QString &value);
// Well formed: marker, lock, base64 long enough for nonce and tag. Needs no key.
bool wellFormed(const QString &value);
// Seals with the lock's key from the keyring; nullopt when that lock is not open.
std::optional<QString> sealText(qint64 rowId, const QString &column, int lockId, const QString &plain);
enum class Opened { Done, NoKey, Damaged };
// Opens a sealed value with the key from the keyring.
Opened openText(qint64 rowId, const QString &column, const QString &sealed, QString *plain);

// Sealed values and lock records moving to another machine, where the rows and folders have
// other IDs: the ciphertext stays as it is, and the IDs its associated data was made with are
// written out beside the lock ("<lock>@<row>,<lock>" and "<folder>@<folder>"), so it opens there
// with the same key. The lock part is replaced by lockName: a global ID in transit, the local
// lock's ID once it arrives. Empty when the value is not of that form.
QString rebindSealed(const QString &sealed, qint64 rowId, const QString &lockName);
QString sealedLockName(const QString &sealed);
QString rebindLock(const QString &record, const QString &folderName);
QString lockRecordName(const QString &record);

// The same on the stored bytes (UTF-8), for whole-tree work: no text conversion per value, and
// the output buffer is reused by the caller. `column` is the column's name in UTF-8.
bool isSealed(std::string_view value);
int sealedLock(std::string_view value);
// False when the lock is not open.
bool sealInto(qint64 rowId, std::string_view column, int lockId, std::string_view plain, std::string &out);
Opened openInto(qint64 rowId, std::string_view column, std::string_view sealed, std::string &out);

// The text a card shows in place of a value that does not open with its lock's key.
inline const QString kDamagedText = QStringLiteral("此卡片的加密内容已损坏，无法解密。其余卡片不受影响。");

} // namespace store::seal
