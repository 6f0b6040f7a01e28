/*
 * Password locks and value sealing, built on libsodium and the calling thread's Keyring. A lock
 * record is parsed, its password is turned into a key by Argon2id with the record's salt and
 * limits, and that key unwraps the folder's data key; on success both keys go into the thread's
 * ring. sealText, openText, sealInto and openInto find the data key there by lock ID, so a lock
 * must be opened or created in a thread before values under it can be sealed or opened in that
 * thread. Values are sealed with XChaCha20-Poly1305, with associated data built from row, column
 * and lock. The QString and byte-string functions read and write the same text format, and the
 * rebind helpers rewrite only the lock part, leaving the ciphertext as it is.
 */
#include "crypto/seal.h"

#include "crypto/keyring.h"

#include <QByteArray>
#include <QStringList>

#include <sodium.h>

#include <climits>

namespace store::seal
{

namespace
{

// Ends in '$'; parseLock rebuilds it as the first split part plus '$' to compare.
const QString kLockPrefix = QStringLiteral("qjbseal1$");
// A control character first: no name or card typed by a user starts with it.
const QString kValuePrefix = QStringLiteral("\x01qjbs1$");
constexpr int kSaltSize = crypto_pwhash_SALTBYTES;
constexpr int kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Bounds on what a record may ask of the KDF, so a planted record cannot hang the program: a
// try costs at most libsodium's moderate limits (about 0.7 s and 256 MiB). The program writes
// the interactive ones; a record asking less was not made by it.
constexpr unsigned long long kMinOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr unsigned long long kMaxOps = crypto_pwhash_OPSLIMIT_MODERATE;
constexpr size_t kMinMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
constexpr size_t kMaxMem = crypto_pwhash_MEMLIMIT_MODERATE;

struct LockParts {
    int folder = 0;
    // The folder its associated data names: the folder itself, or the one on the machine that
    // made the lock when the record came from there.
    int adFolder = 0;
    QString folderName; // the folder part as written
    unsigned long long ops = 0;
    size_t mem = 0;
    QByteArray salt, wrapped;
};

// Exactly six '$'-separated parts after trimming, e.g. "qjbseal1$7@3$<ops>$<mem>$<salt>$<key>"
// gives folder 7 and adFolder 3. fromBase64 here is lenient, so the salt size of
// crypto_pwhash_SALTBYTES and the wrapped size of 24 + 32 + 16 = 72 bytes are what reject bad
// base64.
std::optional<LockParts> parseLock(const QString &stored)
{
    const QStringList p = stored.trimmed().split(u'$');
    if (p.size() != 6 || p[0] + u'$' != kLockPrefix)
        return std::nullopt;
    LockParts l;
    bool ok1 = false, ok2 = false, ok3 = false;
    const QStringList folder = p[1].split(u'@');
    l.folderName = folder[0];
    l.folder = folder[0].toInt(&ok1);
    l.adFolder = l.folder;
    // A folder part with one '@' needs a positive number after it; two or more '@' reject the
    // record.
    if (folder.size() == 2) {
        bool okAd = false;
        l.adFolder = folder[1].toInt(&okAd);
        ok1 = ok1 && okAd && l.adFolder > 0;
    } else if (folder.size() > 2) {
        ok1 = false;
    }
    l.ops = p[2].toULongLong(&ok2);
    l.mem = size_t(p[3].toULongLong(&ok3));
    l.salt = QByteArray::fromBase64(p[4].toLatin1());
    l.wrapped = QByteArray::fromBase64(p[5].toLatin1());
    if (!ok1 || !ok2 || !ok3 || l.folder <= 0 || l.ops < kMinOps || l.ops > kMaxOps || l.mem < kMinMem ||
        l.mem > kMaxMem || l.salt.size() != kSaltSize || l.wrapped.size() != kNonceSize + SecretKey::kSize + kTagSize)
        return std::nullopt;
    return l;
}

// The wrapped key authenticates only with this folder ID, so a record copied to another folder
// does not unwrap; copyLockRecord wraps anew for that reason.
QByteArray lockAd(int folderId)
{
    return QByteArrayLiteral("qjbseal1 lock ") + QByteArray::number(folderId);
}

// Gives "qjbs1|<row>|<column>|<lock>", byte for byte what adBytes builds, so a value sealed by one
// family of functions opens with the other.
QByteArray valueAd(qint64 rowId, const QString &column, int lockId)
{
    return QByteArrayLiteral("qjbs1|") + QByteArray::number(rowId) + '|' + column.toUtf8() + '|' +
           QByteArray::number(lockId);
}

// The password is trimmed first, so surrounding spaces give the same key; false only when
// crypto_pwhash itself fails.
bool deriveKey(const QString &password, const LockParts &l, SecretKey &out)
{
    const QByteArray pw = password.trimmed().toUtf8();
    return crypto_pwhash(out.data(), SecretKey::kSize, pw.constData(), pw.size(),
                         reinterpret_cast<const unsigned char *>(l.salt.constData()), l.ops, l.mem,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// Layout: 24-byte random nonce, then the 32-byte key encrypted, then the 16-byte tag, 72 bytes in
// all. A fresh nonce is drawn on each call.
QByteArray wrap(const SecretKey &passwordKey, const SecretKey &dataKey, int folderId)
{
    QByteArray out(kNonceSize + SecretKey::kSize + kTagSize, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(o, kNonceSize);
    const QByteArray ad = lockAd(folderId);
    crypto_aead_xchacha20poly1305_ietf_encrypt(o + kNonceSize, nullptr, dataKey.data(), SecretKey::kSize,
                                               reinterpret_cast<const unsigned char *>(ad.constData()), ad.size(),
                                               nullptr, o, passwordKey.data());
    return out;
}

// Writes the folderId given, never an '@' part, with salt and limits from l; reusing a record's l
// keeps its salt, so the same password derives the same key.
QString record(const LockParts &l, int folderId, const QByteArray &wrapped)
{
    return QStringLiteral("qjbseal1$%1$%2$%3$%4$%5")
        .arg(folderId)
        .arg(l.ops)
        .arg(qulonglong(l.mem))
        .arg(QString::fromLatin1(l.salt.toBase64()), QString::fromLatin1(wrapped.toBase64()));
}

} // namespace

// A prefix test only: a record that passes may still fail parseLock.
bool isLockRecord(const QString &stored)
{
    return stored.trimmed().startsWith(kLockPrefix);
}

int lockRecordFolder(const QString &stored)
{
    const auto l = parseLock(stored);
    return l ? l->folder : 0;
}

// On a failed derivation nothing reaches the ring and the result is empty.
QString newLockRecord(int folderId, const QString &password)
{
    LockParts l;
    l.ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    l.mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    SecretKey passwordKey, dataKey;
    l.salt.resize(kSaltSize);
    randombytes_buf(l.salt.data(), kSaltSize);
    if (!deriveKey(password, l, passwordKey))
        return QString();
    crypto_aead_xchacha20poly1305_ietf_keygen(dataKey.data());
    Keyring::instance().put(folderId, dataKey, passwordKey);
    return record(l, folderId, wrap(passwordKey, dataKey, folderId));
}

// Uses the source lock's password key from this thread's ring instead of the password, so the
// source must be open here. The copy gets its own data key, so values sealed under the source do
// not open with the copy's.
QString copyLockRecord(const QString &stored, int toFolder)
{
    const auto l = parseLock(stored);
    const SecretKey *passwordKey = l ? Keyring::instance().passwordKey(l->folder) : nullptr;
    if (!passwordKey)
        return QString();
    SecretKey dataKey;
    crypto_aead_xchacha20poly1305_ietf_keygen(dataKey.data());
    // Put before the record is built, so the caller can seal under toFolder straight away.
    Keyring::instance().put(toFolder, dataKey, *passwordKey);
    return record(*l, toFolder, wrap(*passwordKey, dataKey, toFolder));
}

// Unwraps with the ID the record was made for (adFolder) but files the keys under the local folder
// ID.
bool openLock(const QString &stored, const QString &password)
{
    const auto l = parseLock(stored);
    if (!l)
        return false;
    SecretKey passwordKey, dataKey;
    if (!deriveKey(password, *l, passwordKey))
        return false;
    const auto *w = reinterpret_cast<const unsigned char *>(l->wrapped.constData());
    const QByteArray ad = lockAd(l->adFolder);
    unsigned long long n = 0;
    // Fails on a wrong password, altered bytes or a folder ID that does not match; the length
    // check also demands exactly 32 key bytes.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            dataKey.data(), &n, nullptr, w + kNonceSize, l->wrapped.size() - kNonceSize,
            reinterpret_cast<const unsigned char *>(ad.constData()), ad.size(), w, passwordKey.data()) != 0 ||
        n != SecretKey::kSize)
        return false;
    Keyring::instance().put(l->folder, dataKey, passwordKey);
    return true;
}

namespace
{
// One slot for the whole process, not per thread: a second prepareConversion replaces the first.
struct Pending {
    QString expected;
    LockParts parts;
    SecretKey passwordKey, dataKey;
};
std::unique_ptr<Pending> &pending()
{
    static std::unique_ptr<Pending> p;
    return p;
}
} // namespace

// The slot is replaced only on success; a failed derivation leaves any earlier preparation in
// place.
bool prepareConversion(const QString &expected, const QString &password)
{
    auto p = std::make_unique<Pending>();
    p->expected = expected.trimmed();
    p->parts.ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    p->parts.mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    p->parts.salt.resize(kSaltSize);
    randombytes_buf(p->parts.salt.data(), kSaltSize);
    if (!deriveKey(password, p->parts, p->passwordKey))
        return false;
    crypto_aead_xchacha20poly1305_ietf_keygen(p->dataKey.data());
    pending() = std::move(p);
    return true;
}

// Moving out empties the slot whatever follows, so a call with a different expected value also
// discards the preparation.
QString takeConvertedRecord(const QString &expected, int folderId)
{
    std::unique_ptr<Pending> p = std::move(pending());
    if (!p || p->expected != expected.trimmed())
        return QString();
    Keyring::instance().put(folderId, p->dataKey, p->passwordKey);
    return record(p->parts, folderId, wrap(p->passwordKey, p->dataKey, folderId));
}

// No trimming here, unlike isLockRecord: the marker must be the very first character.
bool isSealed(const QString &value)
{
    return value.startsWith(kValuePrefix);
}

namespace
{
struct ValueParts {
    int lock = 0;
    // The row and lock the associated data names, when the value was sealed on another machine.
    qint64 adRow = 0;
    int adLock = 0;
    QString lockName; // the lock part as written
    QByteArray box; // nonce + ciphertext
};

// Layout is marker, lock, an optional "@<row>,<lock>" binding, '$', base64. E.g. marker then
// "5@120,9$..." gives lock 5, row 120, bound lock 9. The base64 must be strict and decode to at
// least 40 bytes; empty plaintext is allowed.
std::optional<ValueParts> parseValue(const QString &value)
{
    if (!isSealed(value))
        return std::nullopt;
    // The search starts past the marker because the marker itself ends in '$'.
    const int sep = value.indexOf(u'$', kValuePrefix.size());
    if (sep < 0)
        return std::nullopt;
    ValueParts v;
    bool ok = false;
    const QString lockPart = value.mid(kValuePrefix.size(), sep - kValuePrefix.size());
    const qsizetype at = lockPart.indexOf(u'@');
    v.lockName = at < 0 ? lockPart : lockPart.left(at);
    v.lock = v.lockName.toInt(&ok);
    if (at >= 0) {
        const QStringList b = lockPart.mid(at + 1).split(u',');
        bool okRow = false, okLock = false;
        if (b.size() == 2) {
            v.adRow = b[0].toLongLong(&okRow);
            v.adLock = b[1].toInt(&okLock);
        }
        // With an '@', both binding numbers must parse and the bound lock must be positive.
        ok = ok && okRow && okLock && v.adLock > 0;
    }
    const QByteArray b64 = QStringView(value).mid(sep + 1).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!ok || v.lock <= 0 || !decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        return std::nullopt;
    v.box = std::move(decoded.decoded);
    return v;
}
} // namespace

int sealedLock(const QString &value)
{
    const auto v = parseValue(value);
    return v ? v->lock : 0;
}

bool wellFormed(const QString &value)
{
    return parseValue(value).has_value();
}

// Never writes a binding; the caller's rowId, column and lockId go into the associated data.
// nullopt when this thread's ring lacks the lock.
std::optional<QString> sealText(qint64 rowId, const QString &column, int lockId, const QString &plain)
{
    const SecretKey *key = Keyring::instance().dataKey(lockId);
    if (!key)
        return std::nullopt;
    const QByteArray text = plain.toUtf8();
    QByteArray box(kNonceSize + text.size() + kTagSize, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(o, kNonceSize);
    const QByteArray ad = valueAd(rowId, column, lockId);
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        o + kNonceSize, nullptr, reinterpret_cast<const unsigned char *>(text.constData()), text.size(),
        reinterpret_cast<const unsigned char *>(ad.constData()), ad.size(), nullptr, o, key->data());
    return kValuePrefix + QString::number(lockId) + u'$' + QString::fromLatin1(box.toBase64());
}

// NoKey is decided before any decryption. Damaged covers both a malformed value and a failed
// check, such as another row or column, or altered bytes. *plain is written only on Done and must
// not be null.
Opened openText(qint64 rowId, const QString &column, const QString &sealed, QString *plain)
{
    const auto v = parseValue(sealed);
    if (!v)
        return Opened::Damaged;
    const SecretKey *key = Keyring::instance().dataKey(v->lock);
    if (!key)
        return Opened::NoKey;
    // parseValue ensured at least 40 bytes, so this size is never negative.
    QByteArray out(v->box.size() - kNonceSize - kTagSize, Qt::Uninitialized);
    const auto *b = reinterpret_cast<const unsigned char *>(v->box.constData());
    // A bound value opens with the row and lock written beside it in place of the caller's rowId;
    // the column always comes from the caller.
    const QByteArray ad = v->adLock > 0 ? valueAd(v->adRow, column, v->adLock) : valueAd(rowId, column, v->lock);
    unsigned long long n = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char *>(out.data()), &n, nullptr, b + kNonceSize, v->box.size() - kNonceSize,
            reinterpret_cast<const unsigned char *>(ad.constData()), ad.size(), b, key->data()) != 0)
        return Opened::Damaged;
    *plain = QString::fromUtf8(out.constData(), qsizetype(n));
    return Opened::Done;
}

// A binding already present is kept, since the ciphertext still names those first IDs. Otherwise
// it is built from rowId and the current lock: marker "5$X" with row 120 and name "G" becomes
// marker "G@120,5$X". The base64 is not checked.
QString rebindSealed(const QString &sealed, qint64 rowId, const QString &lockName)
{
    if (!isSealed(sealed))
        return QString();
    const qsizetype sep = sealed.indexOf(u'$', kValuePrefix.size());
    if (sep < 0)
        return QString();
    const QString lockPart = sealed.mid(kValuePrefix.size(), sep - kValuePrefix.size());
    const qsizetype at = lockPart.indexOf(u'@');
    QString binding;
    if (at >= 0) {
        binding = lockPart.mid(at);
    } else {
        bool ok = false;
        const int lock = lockPart.toInt(&ok);
        if (!ok || lock <= 0)
            return QString();
        binding = QStringLiteral("@%1,%2").arg(rowId).arg(lock);
    }
    return kValuePrefix + lockName + binding + sealed.mid(sep);
}

// With no '@', left(-1) returns the whole lock part; with no '$', the lock part runs to the end of
// the string.
QString sealedLockName(const QString &sealed)
{
    if (!isSealed(sealed))
        return QString();
    const qsizetype sep = sealed.indexOf(u'$', kValuePrefix.size());
    const QString lockPart = sealed.mid(kValuePrefix.size(), sep < 0 ? -1 : sep - kValuePrefix.size());
    return lockPart.left(lockPart.indexOf(u'@'));
}

// Records follow the same rule: "qjbseal1$7$..." with name "G" becomes "qjbseal1$G@7$...", and an
// existing "@" binding is kept. The rest of the record is not checked.
QString rebindLock(const QString &record, const QString &folderName)
{
    const QString r = record.trimmed();
    if (!r.startsWith(kLockPrefix))
        return QString();
    const qsizetype sep = r.indexOf(u'$', kLockPrefix.size());
    if (sep < 0)
        return QString();
    const QString folderPart = r.mid(kLockPrefix.size(), sep - kLockPrefix.size());
    const qsizetype at = folderPart.indexOf(u'@');
    const QString bound = at >= 0 ? folderPart.mid(at) : u'@' + folderPart;
    return kLockPrefix + folderName + bound + r.mid(sep);
}

QString lockRecordName(const QString &record)
{
    const QString r = record.trimmed();
    if (!r.startsWith(kLockPrefix))
        return QString();
    const qsizetype sep = r.indexOf(u'$', kLockPrefix.size());
    const QString folderPart = r.mid(kLockPrefix.size(), sep < 0 ? -1 : sep - kLockPrefix.size());
    return folderPart.left(folderPart.indexOf(u'@'));
}

namespace
{
// Has to match kValuePrefix byte for byte; it is ASCII, so its UTF-8 form is these bytes.
constexpr std::string_view kValuePrefixBytes = "\x01qjbs1$";

// The associated data of a value, written into a buffer the thread keeps.
std::string_view adBytes(qint64 rowId, std::string_view column, int lockId)
{
    // The returned view points into this buffer and is valid until the thread's next adBytes call;
    // sealInto and openInto use it before calling again.
    thread_local std::string ad;
    ad.assign("qjbs1|");
    ad += std::to_string(rowId);
    ad += '|';
    ad += column;
    ad += '|';
    ad += std::to_string(lockId);
    return ad;
}

// ASCII digits only, with no sign or spaces. At most 18 digits keeps v below 10^18, under qint64's
// limit, so the loop cannot overflow. Empty input fails.
bool digitsTo(std::string_view s, qint64 *out)
{
    if (s.empty() || s.size() > 18)
        return false;
    qint64 v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// A sealed value's parts as parseValue reads them; lock 0 when it is not well formed.
struct ByteParts {
    int lock = 0;
    qint64 adRow = 0;
    int adLock = 0;
    std::string_view b64;
};

// Returns lock 0 for every rejection. Lock and bound lock are checked against INT_MAX before
// narrowing, and the base64 is left for decodeBox.
ByteParts splitBytes(std::string_view value)
{
    if (!isSealed(value))
        return {};
    const size_t sep = value.find('$', kValuePrefixBytes.size());
    if (sep == std::string_view::npos)
        return {};
    std::string_view lockPart = value.substr(kValuePrefixBytes.size(), sep - kValuePrefixBytes.size());
    ByteParts p;
    const size_t at = lockPart.find('@');
    if (at != std::string_view::npos) {
        const std::string_view binding = lockPart.substr(at + 1);
        const size_t comma = binding.find(',');
        qint64 row = 0, adLock = 0;
        if (comma == std::string_view::npos || !digitsTo(binding.substr(0, comma), &row) ||
            !digitsTo(binding.substr(comma + 1), &adLock) || adLock <= 0 || adLock > INT_MAX)
            return {};
        p.adRow = row;
        p.adLock = int(adLock);
        lockPart = lockPart.substr(0, at);
    }
    qint64 lock = 0;
    if (!digitsTo(lockPart, &lock) || lock <= 0 || lock > INT_MAX)
        return {};
    p.lock = int(lock);
    p.b64 = value.substr(sep + 1);
    return p;
}

// Decodes the whole base64 part into out; false unless it is all well-formed base64 holding at
// least a nonce and a tag.
bool decodeBox(std::string_view b64, std::string &out)
{
    // Room for 3 bytes per 4 characters plus 3 spare: 56 characters allow 45 bytes, and at most 42
    // are decoded.
    out.resize(b64.size() / 4 * 3 + 3);
    size_t n = 0;
    const char *end = nullptr;
    // No characters are ignored, and end must reach the input's end, so trailing or stray bytes
    // fail. Fewer than 40 decoded bytes also fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), out.size(), b64.data(), b64.size(), nullptr,
                          &n, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != b64.data() + b64.size() || n < size_t(kNonceSize + kTagSize))
        return false;
    out.resize(n);
    return true;
}
} // namespace

bool isSealed(std::string_view value)
{
    // substr clamps on short input, so a value shorter than the marker simply compares unequal.
    return value.substr(0, kValuePrefixBytes.size()) == kValuePrefixBytes;
}

int sealedLock(std::string_view value)
{
    const ByteParts v = splitBytes(value);
    thread_local std::string box;
    // Decodes too, so 0 here matches what wellFormed rejects; box is a per-thread scratch buffer.
    return v.lock > 0 && decodeBox(v.b64, box) ? v.lock : 0;
}

// out is overwritten and box is per-thread scratch reused across calls. False only when this
// thread's ring lacks the lock.
bool sealInto(qint64 rowId, std::string_view column, int lockId, std::string_view plain, std::string &out)
{
    const SecretKey *key = Keyring::instance().dataKey(lockId);
    if (!key)
        return false;
    thread_local std::string box;
    box.resize(kNonceSize + plain.size() + kTagSize);
    auto *o = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(o, kNonceSize);
    const std::string_view ad = adBytes(rowId, column, lockId);
    crypto_aead_xchacha20poly1305_ietf_encrypt(o + kNonceSize, nullptr,
                                               reinterpret_cast<const unsigned char *>(plain.data()), plain.size(),
                                               reinterpret_cast<const unsigned char *>(ad.data()), ad.size(), nullptr,
                                               o, key->data());
    out.assign(kValuePrefixBytes);
    out += std::to_string(lockId);
    out += '$';
    const size_t at = out.size();
    // The length includes the terminating zero: a 40-byte box gives 56 characters plus 1, so 57,
    // cut back to 56 below.
    const size_t b64 = sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(at + b64);
    sodium_bin2base64(out.data() + at, b64, o, box.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating zero
    return true;
}

// out holds the plaintext only when Done is returned.
Opened openInto(qint64 rowId, std::string_view column, std::string_view sealed, std::string &out)
{
    const ByteParts v = splitBytes(sealed);
    thread_local std::string box;
    if (v.lock <= 0 || !decodeBox(v.b64, box))
        return Opened::Damaged;
    const SecretKey *key = Keyring::instance().dataKey(v.lock);
    if (!key)
        return Opened::NoKey;
    // decodeBox ensured at least 40 bytes, so this size is never negative.
    out.resize(box.size() - kNonceSize - kTagSize);
    const auto *b = reinterpret_cast<const unsigned char *>(box.data());
    const std::string_view ad = v.adLock > 0 ? adBytes(v.adRow, column, v.adLock) : adBytes(rowId, column, v.lock);
    unsigned long long n = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(out.data()), &n, nullptr,
                                                   b + kNonceSize, box.size() - kNonceSize,
                                                   reinterpret_cast<const unsigned char *>(ad.data()), ad.size(), b,
                                                   key->data()) != 0)
        return Opened::Damaged;
    out.resize(size_t(n));
    return Opened::Done;
}

} // namespace store::seal
