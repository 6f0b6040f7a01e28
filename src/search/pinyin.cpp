/*
 * Matches typed Latin-letter queries against Chinese text using a generated table of each
 * character's toneless readings. setOf maps a code point to its reading set: a flat vector covers
 * most of the BMP, and a binary search handles code points above it. matchChars then runs a
 * bit-parallel search in which bit k of a 64-bit mask means the first k keys are consumed, and
 * decode feeds it code points from UTF-8. pinyinStarts and pinyinStartBits build letter masks for
 * a cheap pre-filter. forEachNameLine finds the labelled name lines of a card's content, which
 * matchPinyinInNameLines and nameLinesSpan work over.
 */
#include "search/pinyin.h"

#include "search/pinyin_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace store
{

namespace
{

using namespace pinyin_table;

// The set of readings of *c*, -1 for none: at hand for the Basic Multilingual Plane, where
// nearly every name's characters are, searched for above it.
int setOf(char32_t c)
{
    // The flat table covers U+2E80 up to the end of the BMP and is built once, on the first call.
    // Code points below it get -1 at once, and those above it go to the binary search at the end.
    constexpr char32_t kFrom = 0x2E80, kTo = 0x10000;
    static const std::vector<qint16> bmp = [] {
        std::vector<qint16> out(kTo - kFrom, -1);
        // kCode is sorted, so the loop stops at the first code point past the BMP; every slot left
        // at -1 means no readings.
        for (int i = 0; i < kCodes && kCode[i] < kTo; ++i)
            out[kCode[i] - kFrom] = qint16(kSetOf[i]);
        return out;
    }();
    if (c < kFrom)
        return -1;
    if (c < kTo)
        return bmp[c - kFrom];
    const char32_t *end = kCode + kCodes;
    // Above the BMP, a binary search on the sorted codes is used; a code not in the table gives
    // -1.
    const char32_t *it = std::lower_bound(kCode, end, c);
    return it != end && *it == c ? int(kSetOf[it - kCode]) : -1;
}

std::string_view reading(int id)
{
    // Reading id's bytes run from its start to the next reading's start, so kReadingStart holds
    // one entry past the last reading.
    return std::string_view(kReadingPool + kReadingStart[id], size_t(kReadingStart[id + 1] - kReadingStart[id]));
}

bool isBlank(char32_t c)
{
    // Space, tab and the ideographic space U+3000.
    return c == u' ' || c == u'\t' || c == 0x3000;
}

bool isHan(char32_t c)
{
    // Extension A with the unified block, the compatibility block, planes 2 and 3, and U+3007.
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF) ||
           c == 0x3007;
}

char32_t lowered(char32_t c)
{
    // Only ASCII A to Z are lowered; fullwidth letters and everything else come back unchanged.
    return c >= u'A' && c <= u'Z' ? c + 32 : c;
}

// Lenient: a byte that starts no character stands for U+FFFD. *out* has room for s.size().
int decode(std::string_view s, char32_t *out)
{
    // Each input byte yields at most one output, so n never exceeds s.size(). For example, E5 BC
    // A0 gives c = 5, then (5 << 6 | 0x3C) << 6 | 0x20 = U+5F20.
    int n = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        const unsigned char b = *p;
        int more = 0;
        char32_t c = 0;
        if (b < 0x80) {
            out[n++] = b;
            ++p;
            continue;
        }
        if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, more = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, more = 3;
        } else {
            // A stray continuation byte, or a byte of F8 or above, becomes one U+FFFD per byte.
            out[n++] = 0xFFFD;
            ++p;
            continue;
        }
        // When fewer than more bytes follow the lead, one U+FFFD stands for the whole truncated
        // tail and decoding stops.
        if (end - p <= more) {
            out[n++] = 0xFFFD;
            break;
        }
        bool ok = true;
        for (int i = 1; i <= more; ++i) {
            ok = ok && (p[i] & 0xC0) == 0x80;
            c = (c << 6) | (p[i] & 0x3F);
        }
        // On a bad continuation byte only the lead is replaced, and decoding resumes at the next
        // byte, so a valid character that follows survives.
        if (!ok) {
            out[n++] = 0xFFFD;
            ++p;
            continue;
        }
        out[n++] = c;
        p += more + 1;
    }
    return n;
}

// The first match in t[0, n), the span offset by *base*.
std::optional<PinyinSpan> matchChars(std::u32string_view keys, const char32_t *t, int n, int base)
{
    // More than 63 keys would overflow the 64-bit state, whose bit m marks a full match; an empty
    // query or an empty text matches nothing.
    const int m = int(keys.size());
    if (m == 0 || m > 63 || n == 0)
        return std::nullopt;
    const quint64 done = quint64(1) << m;
    // Each character's readings looked up once, not once per start; most texts have no character
    // the first key can start on, and are passed at once.
    constexpr int kOnStack = 128;
    int onStack[kOnStack];
    std::vector<int> onHeap(n > kOnStack ? size_t(n) : 0);
    int *sets = n > kOnStack ? onHeap.data() : onStack;
    const char32_t first = keys[0];
    // firstBit is 0 when the first key is a Chinese character, so then only that character itself
    // can start a match.
    const quint32 firstBit = first >= u'a' && first <= u'z' ? 1u << (first - u'a') : 0;
    const auto canStart = [&](int i) {
        return lowered(t[i]) == first || (sets[i] >= 0 && (kSetInitials[sets[i]] & firstBit));
    };
    bool any = false;
    // sets is filled for every character before any start is tried, because the run below reads
    // sets past its start.
    for (int i = 0; i < n; ++i) {
        sets[i] = setOf(t[i]);
        any = any || canStart(i);
    }
    if (!any)
        return std::nullopt;
    // Starts are tried left to right and the first one that reaches a full match wins, so the span
    // is the earliest-starting match, not the shortest.
    for (int s = 0; s < n; ++s) {
        if (!canStart(s))
            continue;
        quint64 taken = 1; // bit k: the first k keys are matched so far
        // A run ends when no partial state is left (taken is 0); blanks leave taken as it is but
        // still count in the span.
        for (int i = s; i < n && taken; ++i) {
            const char32_t c = lowered(t[i]);
            if (isBlank(c))
                continue;
            const int set = sets[i];
            quint64 next = 0;
            // Every live state k advances at once: key k may equal the character itself, or the
            // character may consume keys k .. k+common-1 as a prefix of one of its readings.
            for (quint64 bits = taken; bits; bits &= bits - 1) {
                const int k = std::countr_zero(bits);
                const char32_t key = keys[size_t(k)];
                if (c == key)
                    next |= quint64(2) << k;
                // Only a lowercase letter key that is some reading's initial in this set can go on
                // through a reading.
                if (set < 0 || key < u'a' || key > u'z' || !(kSetInitials[set] & (1u << (key - u'a'))))
                    continue;
                // For keys "zs" and 张三: at 张, "zhang" shares one letter with the keys from k = 0,
                // so common = 1 sets bit 1. At 三, "san" shares s from k = 1, which sets bit 2 =
                // done and returns {0, 2}.
                for (int r = kSetStart[set]; r < kSetStart[set + 1]; ++r) {
                    const std::string_view word = reading(kSetMembers[r]);
                    int common = 0;
                    while (common < int(word.size()) && k + common < m &&
                           keys[size_t(k + common)] == char32_t(word[size_t(common)]))
                        ++common;
                    // Any non-empty start of the reading: bits k+1 .. k+common.
                    next |= ((quint64(1) << common) - 1) << (k + 1);
                }
            }
            // count runs from the start to this character inclusive, blanks within included.
            if (next & done)
                return PinyinSpan{base + s, i - s + 1};
            // The done bit is dropped so that taken holds only unfinished states.
            taken = next & (done - 1);
        }
    }
    return std::nullopt;
}

// Code points in s[0, bytes).
int charsIn(std::string_view s, size_t bytes)
{
    // Counts bytes that are not continuation bytes (10xxxxxx), which is the number of code points,
    // stopping at bytes or at the end of s.
    int n = 0;
    for (size_t i = 0; i < bytes && i < s.size(); ++i)
        n += (quint8(s[i]) & 0xC0) != 0x80;
    return n;
}

} // namespace

std::vector<std::string_view> pinyinReadings(char32_t c)
{
    // The views point into the static reading pool.
    std::vector<std::string_view> out;
    const int set = setOf(c);
    if (set >= 0) {
        for (int r = kSetStart[set]; r < kSetStart[set + 1]; ++r)
            out.push_back(reading(kSetMembers[r]));
    }
    return out;
}

std::optional<std::u32string> pinyinQuery(const QString &text)
{
    std::u32string keys;
    bool letter = false;
    // Blanks are dropped, letters lowered, ü and Ü turned into v, and Chinese characters kept. Any
    // other character, such as a digit or punctuation, rejects the whole query.
    for (const char32_t c : text.toStdU32String()) {
        if (isBlank(c))
            continue;
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            keys.push_back(lowered(c));
            letter = true;
        } else if (c == U'ü' || c == U'Ü') {
            keys.push_back(u'v');
            letter = true;
        } else if (isHan(c)) {
            keys.push_back(c);
        } else {
            return std::nullopt;
        }
    }
    // A query of Chinese characters alone has no letter and is rejected, as is one longer than
    // matchChars can track.
    if (!letter || keys.size() > 63)
        return std::nullopt;
    return keys;
}

std::optional<PinyinSpan> matchPinyin(std::u32string_view keys, std::string_view text)
{
    // Called for every row a search looks at: a name is decoded on the stack.
    constexpr size_t kOnStack = 128;
    // A text's byte count bounds its code points, so a buffer of text.size() always suffices;
    // names of up to 128 bytes stay off the heap.
    char32_t onStack[kOnStack];
    std::u32string onHeap(text.size() > kOnStack ? text.size() : 0, U'\0');
    char32_t *chars = text.size() > kOnStack ? onHeap.data() : onStack;
    return matchChars(keys, chars, decode(text, chars), 0);
}

quint32 pinyinStarts(std::string_view text)
{
    quint32 bits = 0;
    char32_t chars[128];
    // The text is decoded in pieces of at most 128 bytes into a 128-slot buffer, which each
    // piece's byte count bounds.
    for (size_t at = 0, end; at < text.size(); at = end) {
        // Pieces end between characters.
        end = std::min(text.size(), at + 128);
        // end backs off continuation bytes so that no character is split; the at + 4 floor keeps
        // each piece non-empty, so the loop always advances.
        while (end > at + 4 && end < text.size() && (quint8(text[end]) & 0xC0) == 0x80)
            --end;
        const int n = decode(text.substr(at, end - at), chars);
        for (int i = 0; i < n; ++i) {
            const char32_t c = lowered(chars[i]);
            if (c >= u'a' && c <= u'z') {
                bits |= 1u << (c - u'a');
            } else if (const int set = setOf(c); set >= 0) {
                bits |= kSetInitials[set];
            }
        }
    }
    return bits;
}

quint32 pinyinStartBits(std::u32string_view keys)
{
    // inside[a] bit b: some reading holds the letter a followed by b.
    static const std::array<quint32, 26> inside = [] {
        std::array<quint32, 26> out{};
        for (int r = 0; r < kReadings; ++r) {
            const std::string_view w = reading(r);
            for (size_t i = 1; i < w.size(); ++i)
                out[size_t(w[i - 1] - 'a')] |= 1u << (w[i] - 'a');
        }
        return out;
    }();
    const auto letter = [](char32_t c) { return c >= u'a' && c <= u'z'; };
    quint32 bits = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (!letter(keys[k]))
            continue;
        const quint32 bit = 1u << (keys[k] - u'a');
        // A letter must start a share when it comes first, follows a Chinese key, or follows a
        // letter it never follows inside any reading.
        if (k == 0 || !letter(keys[k - 1]) || !(inside[size_t(keys[k - 1] - u'a')] & bit))
            bits |= bit;
    }
    return bits;
}

std::optional<PinyinSpan> matchPinyin(std::u32string_view keys, const QString &text)
{
    // matchChars lowers A to Z itself, so the text goes in as it is.
    const std::u32string chars = text.toStdU32String();
    return matchChars(keys, chars.data(), int(chars.size()), 0);
}

const std::vector<std::u32string> &pinyinNameLabels()
{
    // A function-local static built once; forEachNameLine converts it to UTF-8 once as well.
    static const std::vector<std::u32string> labels = {U"姓名", U"名字", U"联系人", U"昵称",
                                                       U"公司", U"单位", U"隶属",   U"著者"};
    return labels;
}

namespace
{

// Calls *take* with each name line's value and where the line and its value start, until it
// returns true.
template <typename Take> void forEachNameLine(std::string_view content, Take take)
{
    // The labels in UTF-8, made once, so each line is compared as bytes.
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out;
        for (const std::u32string &l : pinyinNameLabels())
            out.push_back(QString::fromStdU32String(l).toStdString());
        return out;
    }();
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string_view::npos)
            end = content.size();
        const std::string_view line = content.substr(at, end - at);
        const size_t lineAt = at;
        // at moves past the newline before the line is examined, so each continue below goes on to
        // the next line.
        at = end + 1;
        // Blanks before the label and between it and its colon are allowed.
        size_t p = 0;
        // Skips ASCII spaces, tabs and the three-byte UTF-8 ideographic space.
        const auto skipBlanks = [&] {
            for (;;) {
                if (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
                    ++p;
                else if (line.substr(p, 3) == "\u3000")
                    p += 3;
                else
                    break;
            }
        };
        skipBlanks();
        // Every label is Chinese: a line starting otherwise is passed at once.
        if (p >= line.size() || quint8(line[p]) < 0xE0)
            continue;
        // The first label in pinyinNameLabels' order that prefixes the rest of the line wins.
        bool labelled = false;
        for (const std::string &label : labels) {
            if (line.substr(p, label.size()) == label) {
                p += label.size();
                labelled = true;
                break;
            }
        }
        if (!labelled)
            continue;
        skipBlanks();
        // An ASCII colon or the fullwidth colon U+FF1A must follow; a label without one does not
        // make a name line.
        if (line.substr(p, 1) == ":")
            p += 1;
        else if (line.substr(p, 3) == "\uFF1A")
            p += 3;
        else
            continue;
        std::string_view value = line.substr(p);
        // A CRLF line end leaves a \r that is not part of the value.
        if (!value.empty() && value.back() == '\r')
            value.remove_suffix(1);
        // lineAt and lineAt + p are byte offsets into content, of the line's start and of the
        // value's start.
        if (take(value, lineAt, lineAt + p))
            return;
    }
}

} // namespace

std::optional<PinyinSpan> matchPinyinInNameLines(std::u32string_view keys, std::string_view content)
{
    std::optional<PinyinSpan> found;
    // The first name line with a match ends the walk.
    forEachNameLine(content, [&](std::string_view value, size_t, size_t valueAt) {
        found = matchPinyin(keys, value);
        if (found)
            found->from += charsIn(content, valueAt);
        return bool(found);
    });
    return found;
}

std::pair<size_t, size_t> nameLinesSpan(std::string_view content)
{
    // from starts at npos so the first name line lowers it; to ends at the latest value, \r
    // excluded.
    size_t from = std::string_view::npos, to = 0;
    forEachNameLine(content, [&](std::string_view value, size_t lineAt, size_t) {
        from = std::min(from, lineAt);
        to = size_t(value.data() + value.size() - content.data());
        // Returning false visits every name line, so to ends with the last one.
        return false;
    });
    return from == std::string_view::npos ? std::pair<size_t, size_t>{0, 0}
                                          : std::pair<size_t, size_t>{from, to - from};
}

} // namespace store
