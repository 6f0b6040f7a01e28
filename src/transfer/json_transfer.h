#pragma once
// The lossless export of the records database, and the import that reads it back.
//
// One JSON object per line: a head line, then every entry of the tree (parents before their
// children), the settings and the field types, and an end line with the count of entries, so
// that a file cut short is known. Every column is written with its stored value and type, so
// dates keep their stored text and numbers their exact value. A line per record lets an import
// say which line is wrong.

#include "engine/engine.h"
#include "transfer/export_tree.h"

#include <QHash>
#include <QString>

class QIODevice;

namespace transfer
{

inline const QString kFormat = QStringLiteral("晴笺簿");
constexpr int kVersion = 1;

struct ExportResult {
    bool ok = false;
    QString error;
    long long entries = 0;
    // Locked folders left out, with everything in them, for want of their password.
    int withheld = 0;
    // Sealed values that did not open and went out blank.
    QList<UnopenedValue> unopened;
};
// Reads the scope's tree in one read transaction. A locked folder goes out, lock and all, only when
// the scope opens it. The scope's top entry goes out as a top-level entry.
ExportResult exportJson(dao::Database &db, QIODevice &out, const ExportScope &scope);

struct ImportOptions {
    int folderId = 0;          // the folder the top-level entries go into; 0 is the top level
    bool withSettings = false; // the settings too (the home card follows its new number)
};
struct ImportResult {
    bool ok = false;
    QString error; // names the line when the file is at fault
    int line = 0;  // 1-based; 0 when the fault is not in the file
    long long entries = 0;
};
// Reads the whole file first and writes nothing unless all of it is sound; then writes it in
// one transaction, so that a failure leaves the database as it was.
ImportResult importJson(dao::Database &db, QIODevice &in, const ImportOptions &options);

} // namespace transfer
