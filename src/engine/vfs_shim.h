#pragma once

struct sqlite3;

namespace vfs_shim {

// Registers the disguising file layer as SQLite's default. Safe to call more than once.
//
// For main database files it presents the plain head to SQLite whenever the file on disk
// carries the disguise, and writes the head back disguised when the file is longer than
// 5000 bytes (plain when it is not). Journals and temporary files pass through untouched.
void install();

// Connections opened afterwards use the disguising layer (true) or the plain one underneath
// (false). Only for measuring what the layer costs.
void makeDefault(bool headLayer);

// The head of an open connection's main file as it is on disk, read through the connection's
// own file handle (opening the file a second time would drop the connection's locks when
// closed). False when the connection's file is not one of this layer's.
bool rawHead(sqlite3 *db, unsigned char *out159);
// The same, with the file's size on disk. Only meaningful while the connection holds at least a
// shared lock: then no writer is between a write of the file and the head brought in line.
bool rawHeadAndSize(sqlite3 *db, unsigned char *out159, long long *size);

// The size of an open connection's main file and its bytes as they are on disk (the head as
// disguised), through the connection's own file handle. Only meaningful while the connection
// holds at least a shared lock. False when they cannot be read.
bool rawSize(sqlite3 *db, long long *size);
bool readRaw(sqlite3 *db, void *out, int n, long long offset);

// The name of the plain file layer underneath, for files that must be written without the disguise.
const char *plainVfsName();


} // namespace vfs_shim
