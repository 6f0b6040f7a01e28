#pragma once
// What every import of text files shares: reading the text whatever its encoding, and writing
// the folders and cards it makes.

#include "engine/engine.h"

#include <QByteArray>
#include <QHash>
#include <QString>

struct sqlite3_stmt;

namespace transfer
{

// UTF-8 when the bytes are valid UTF-8 (a byte-order mark is dropped), else GB18030/GBK.
QString decodeText(const QByteArray &bytes);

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
