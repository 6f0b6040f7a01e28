#pragma once
// The readings table made at build time from Unihan (scripts/make_pinyin_table.py): each code
// point with readings, sorted, names its set of distinct toneless readings.

#include <QtGlobal>

namespace store::pinyin_table
{
extern const int kCodes;
extern const int kSets;
extern const int kReadings;
extern const char kReadingPool[];     // every reading, one after another
extern const quint16 kReadingStart[]; // reading i is kReadingPool[kReadingStart[i], kReadingStart[i + 1])
extern const quint16 kSetStart[];     // set s is kSetMembers[kSetStart[s], kSetStart[s + 1])
extern const quint16 kSetMembers[];
extern const quint32 kSetInitials[]; // bit c - 'a' for each reading's first letter c
extern const char32_t kCode[];       // sorted
extern const quint16 kSetOf[];
} // namespace store::pinyin_table
