#pragma once
// Pinyin matching: Latin letters typed without switching the input method find Chinese names.
// A query of letters (spaces ignored, case ignored, ü typed as v) matches a text when, from some
// character on, consecutive characters each take a non-empty start of one of their readings:
// "zhangsan", "zs", "zhangs" and "zsan" all find 张三. Every reading of a character counts
// (曾 zeng and ceng). Latin letters and digits in the text stand for themselves, and so do the
// Chinese characters typed in the query ("张s"); a character without readings only for itself.
// Blanks inside a run of the text are passed over ("Zhang San").

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store
{

// The toneless readings of a character, ü written as v and as u; empty when it has none.
std::vector<std::string_view> pinyinReadings(char32_t c);

// The query as matched: letters lowered, blanks dropped, other characters kept; nullopt unless it
// holds a Latin letter and only letters, blanks and Chinese characters, and at most 63 of them.
std::optional<std::u32string> pinyinQuery(const QString &text);

struct PinyinSpan {
    int from = 0;  // the first character (code point) matched
    int count = 0; // how many characters the match covers, blanks passed over included
};

// The first match of *keys* (from pinyinQuery) in *text*, which may be UTF-8 with A to Z lowered.
std::optional<PinyinSpan> matchPinyin(std::u32string_view keys, std::string_view text);
std::optional<PinyinSpan> matchPinyin(std::u32string_view keys, const QString &text);

// The labels whose line's value is a name, so that a contact's card is found by its person or
// company: "姓名：张三", "公司: 微信".
const std::vector<std::u32string> &pinyinNameLabels();
// The first match in the values of *content*'s name lines (UTF-8), the span counted in characters
// of the whole content.
std::optional<PinyinSpan> matchPinyinInNameLines(std::u32string_view keys, std::string_view content);
// The letters a match in *text* (UTF-8, A to Z lowered) can start with: bit c - 'a' for each
// Latin letter and each first letter of a character's readings. A row without the query's first
// letter is passed without a look at its texts.
quint32 pinyinStarts(std::string_view text);
// The letters of *keys* that must start a character's share of them, as bits of pinyinStarts():
// the first, and each one that follows a letter it never follows inside a reading ("wxm": all
// three; "zhangsan": z and s). A row whose starts lack one of them cannot match.
quint32 pinyinStartBits(std::u32string_view keys);

// The bytes of *content* from its first name line's start to its last one's end ({0, 0} for
// none), so that a search need look at nothing else.
std::pair<size_t, size_t> nameLinesSpan(std::string_view content);

} // namespace store
