#pragma once
// What every import of text files shares: reading the text whatever its encoding, and writing
// the folders and cards it makes.

#include "engine/engine.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

struct sqlite3_stmt;

namespace transfer
{

enum class Encoding { Utf8, Gb18030 };
struct DecodedText {
    bool ok = false;
    QString text;
    Encoding encoding = Encoding::Utf8; // what the bytes were read as
    int line = 0;                       // 1-based, of what could not be read
    QString problem;
    // "第 N 行：" and the problem.
    QString error() const;
};
// UTF-8 when the bytes are valid UTF-8 (a byte-order mark is dropped), else GB18030/GBK. Bytes
// that are neither are named, never replaced: a text mostly in UTF-8 (or marked so) with a few
// bytes that are not, or a GB18030 text with a byte sequence it does not have.
DecodedText decodeText(const QByteArray &bytes);

// The bytes in that encoding; nullopt when they hold a sequence it does not have.
std::optional<QString> decodeStrict(const QByteArray &bytes, Encoding encoding);

enum class TextUse { Name, Content };
// Why a text cannot be kept as it is, to follow "第 N 行："; empty when it can. A name takes no
// control character at all, a card's content none but tab, CR and LF; neither takes half of a
// surrogate pair, which has no UTF-8 form.
QString unkeepableText(const QString &text, TextUse use);

// Writes new folders and cards into the caller's transaction. Throws dao::EngineError.
class EntryWriter
{
  public:
    explicit EntryWriter(dao::Database &db);
    ~EntryWriter();
    EntryWriter(const EntryWriter &) = delete;
    EntryWriter &operator=(const EntryWriter &) = delete;
    // The new entry's ID.
    int folder(int parentId, const QString &name);
    int card(int parentId, const QString &name, const QString &content);
    // parentId is a live folder without a lock (0, the top level, always is); else throws.
    void checkTarget(int parentId);

  private:
    int insert(int parentId, const QString &name, int icon, const QString &content);
    dao::Database &db_;
    sqlite3_stmt *insert_ = nullptr; // prepared once: an import writes many rows
    QByteArray when_;                // one time for the whole import, as stored
    QHash<int, int> sealingLocks_;   // per parent folder: the lock that seals what goes in, or 0
};

} // namespace transfer
