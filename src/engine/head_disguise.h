#pragma once
// The disguised head of a database file: the first 159 bytes carry a marker and scrambled
// bytes instead of the engine's own head. Files of 5000 bytes or less are never disguised.

#include <QString>

#include <array>
#include <cstdint>

namespace head {

constexpr int kSize = 159;
constexpr int kSignatureSize = 21;
constexpr long long kMaxPlainSize = 5000; // a file longer than this is kept disguised

using Bytes = std::array<std::uint8_t, kSize>;

// The first 21 bytes of every database file this engine writes (page size 4096,
// rollback journal, no reserved bytes).
const std::array<std::uint8_t, kSignatureSize> &signature();
// The code-page-936 bytes of "璇舸数据库文件".
const std::array<std::uint8_t, 14> &marker();

bool isDisguised(const std::uint8_t *head);
bool hasSignature(const std::uint8_t *head);
inline bool shouldBeDisguised(long long fileSize) { return fileSize > kMaxPlainSize; }

// In place. disguise fills bytes 14..20 with fresh random values 0..254.
void disguise(std::uint8_t *head);
void restore(std::uint8_t *head);

} // namespace head

namespace DAO数据库 {

// Plain file writes of the head, outside SQLite's locks: only for files that no program can
// have open (tests, repairs by hand). Nothing in the program or the tool calls them; a database
// is disguised through its own connection (dao::Database::TouchHead and the file layer).
// Files of 5000 bytes or less, and files that do not carry the disguise, are left as they
// are. False when the file cannot be read or written.
bool 伪装文件头(const QString &path);
bool 还原文件头(const QString &path);

// True when the file exists and its first 14 bytes are the marker.
bool 文件头已伪装(const QString &path);

} // namespace DAO数据库
