// Jet's LIKE: * any run, ? one character, # one digit, [abc] [!a-z] one of a set; Latin letters
// compare without case. The compiled pattern is kept with the statement while it runs.

#include "engine/engine_internal.h"

#include <QChar>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string>
#include <vector>

namespace dao
{

namespace
{

struct PatternItem {
    enum Type { Star, Any, Digit, Set, Literal } type;
    char32_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    PatternItem(Type t, char32_t c = 0) : type(t), ch(c) {}
};

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c < 0x250) {
        QChar q(static_cast<char16_t>(c));
        return q.toLower().unicode();
    }
    return c;
}

bool continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// The character at p[i] and its length in bytes. Only a well-formed sequence (no overlong form)
// makes a character; any other byte is U+FFFD on its own, so that a character is always the same
// bytes and the literal search below can look for those bytes.
char32_t decodeAt(const unsigned char *p, int n, int i, int *len)
{
    const unsigned char b = p[i];
    if (b < 0x80) {
        *len = 1;
        return b;
    }
    const int left = n - i;
    if (b >= 0xC2 && b <= 0xDF && left >= 2 && continuation(p[i + 1])) {
        *len = 2;
        return ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
    }
    if ((b & 0xF0) == 0xE0 && left >= 3 && continuation(p[i + 1]) && continuation(p[i + 2]) &&
        (b != 0xE0 || p[i + 1] >= 0xA0)) {
        *len = 3;
        return ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
    }
    if ((b & 0xF8) == 0xF0 && left >= 4 && continuation(p[i + 1]) && continuation(p[i + 2]) && continuation(p[i + 3]) &&
        (b != 0xF0 || p[i + 1] >= 0x90)) {
        *len = 4;
        return ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
    }
    *len = 1;
    return 0xFFFD;
}

// Decodes UTF-8 into code points, folded for comparison.
void decodeFolded(const unsigned char *p, int n, std::u32string &out)
{
    out.clear();
    int i = 0;
    while (i < n) {
        int len;
        out.push_back(fold(decodeAt(p, n, i, &len)));
        i += len;
    }
}

std::vector<PatternItem> compilePattern(const std::u32string &p)
{
    std::vector<PatternItem> items;
    for (size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        if (c == U'*') {
            if (items.empty() || items.back().type != PatternItem::Star)
                items.push_back(PatternItem(PatternItem::Star));
        } else if (c == U'?') {
            items.push_back(PatternItem(PatternItem::Any));
        } else if (c == U'#') {
            items.push_back(PatternItem(PatternItem::Digit));
        } else if (c == U'[') {
            size_t close = p.find(U']', i + 1);
            if (close == std::u32string::npos) {
                items.push_back(PatternItem(PatternItem::Literal, c));
                continue;
            }
            PatternItem set(PatternItem::Set);
            size_t j = i + 1;
            if (j < close && p[j] == U'!') {
                set.negate = true;
                ++j;
            }
            if (j == close) {
                // "[]" matches nothing in a set sense; treat it as the empty text
                i = close;
                continue;
            }
            for (; j < close; ++j) {
                if (j + 2 < close && p[j + 1] == U'-') {
                    set.ranges.push_back({p[j], p[j + 2]});
                    j += 2;
                } else {
                    set.ranges.push_back({p[j], p[j]});
                }
            }
            items.push_back(std::move(set));
            i = close;
        } else {
            items.push_back(PatternItem(PatternItem::Literal, c));
        }
    }
    return items;
}

bool matchOne(const PatternItem &it, char32_t c)
{
    switch (it.type) {
    case PatternItem::Any:
        return true;
    case PatternItem::Digit:
        return c >= U'0' && c <= U'9';
    case PatternItem::Literal:
        return it.ch == c;
    case PatternItem::Set: {
        bool in = false;
        for (const auto &r : it.ranges) {
            if (c >= r.first && c <= r.second) {
                in = true;
                break;
            }
        }
        return in != it.negate;
    }
    case PatternItem::Star:
        break;
    }
    return false;
}

bool matchItems(const std::vector<PatternItem> &items, const std::u32string &text)
{
    size_t t = 0, p = 0;
    size_t starP = std::u32string::npos, starT = 0;
    while (t < text.size()) {
        if (p < items.size() && items[p].type != PatternItem::Star && matchOne(items[p], text[t])) {
            ++p;
            ++t;
        } else if (p < items.size() && items[p].type == PatternItem::Star) {
            starP = p++;
            starT = t;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < items.size() && items[p].type == PatternItem::Star)
        ++p;
    return p == items.size();
}

// Folded characters some other non-ASCII character folds to (such as i from U+0130): a text may
// hold them in bytes of another character, so they are never looked for as bytes.
bool foldedFromElsewhere(char32_t c)
{
    static const std::vector<char32_t> targets = [] {
        std::vector<char32_t> v;
        for (char32_t x = 0x80; x < 0x250; ++x) {
            if (fold(x) != x)
                v.push_back(fold(x));
        }
        std::sort(v.begin(), v.end());
        return v;
    }();
    return std::binary_search(targets.begin(), targets.end(), c);
}

// A compiled pattern and the longest piece of its literal characters that every matching text
// holds as the same bytes (after ASCII letters are lowered): a text without those bytes is
// turned down by one memmem, without decoding it.
struct Pattern {
    std::vector<PatternItem> items;
    std::string needle;
    bool caseless = false; // the needle holds ASCII letters
    bool decides = false;  // the pattern is *needle*: finding the needle is the match
    size_t probe = 0;      // the needle's byte looked for with its last one
};

// An earlier byte of the needle to look for together with its last: not the first byte of a
// character where possible (the leading bytes of Chinese characters are in nearly every text),
// and another byte than the last.
size_t probeOf(const std::string &needle)
{
    const size_t last = needle.size() - 1;
    size_t best = 0;
    int bestScore = -1;
    for (size_t i = 0; i < last; ++i) {
        const auto b = static_cast<unsigned char>(needle[i]);
        const int score = (b < 0xC0 ? 2 : 0) + (needle[i] != needle[last] ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Whether the needle is in the text: sixteen places at a time are tried by two of its bytes,
// and only where both agree are the bytes compared.
bool holds(const unsigned char *text, size_t n, const Pattern &pat)
{
    const std::string &needle = pat.needle;
    const size_t m = needle.size();
    if (m > n)
        return false;
    if (m == 1)
        return std::memchr(text, needle[0], n) != nullptr;
    size_t i = 0;
#if defined(__SSE2__)
    const size_t p1 = pat.probe, p2 = m - 1;
    const __m128i first = _mm_set1_epi8(needle[p1]), last = _mm_set1_epi8(needle[p2]);
    for (; i + m + 15 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + p1));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + p2));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        if (mask && m == 2)
            return true; // both of its bytes agreed
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            if (std::memcmp(text + i + bit, needle.data(), m) == 0)
                return true;
            mask &= mask - 1;
        }
    }
#endif
    // The rest (a short name, the end of a text): too short for memmem to pay for its start.
    const auto lastByte = static_cast<unsigned char>(needle[m - 1]);
    for (; i + m <= n; ++i) {
        if (text[i + m - 1] == lastByte && std::memcmp(text + i, needle.data(), m) == 0)
            return true;
    }
    return false;
}

Pattern compile(const std::u32string &p)
{
    Pattern out;
    out.items = compilePattern(p);
    const auto &items = out.items;
    std::string piece;
    size_t pieceStart = 0, bestStart = 0, bestEnd = 0;
    auto endPiece = [&](size_t end) {
        if (piece.size() > out.needle.size()) {
            out.needle = piece;
            bestStart = pieceStart;
            bestEnd = end;
        }
        piece.clear();
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const PatternItem &it = items[i];
        if (it.type == PatternItem::Literal && it.ch != 0xFFFD && !foldedFromElsewhere(it.ch)) {
            if (piece.empty())
                pieceStart = i;
            appendUtf8(piece, it.ch);
        } else {
            endPiece(i);
        }
    }
    endPiece(items.size());
    out.caseless = std::any_of(out.needle.begin(), out.needle.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!out.needle.empty())
        out.probe = probeOf(out.needle);
    out.decides = !out.needle.empty() && bestStart == 1 && bestEnd + 1 == items.size() &&
                  items.front().type == PatternItem::Star && items.back().type == PatternItem::Star;
    return out;
}

// A to Z lowered, every other byte kept; eight bytes at a time.
void lowerAscii(const unsigned char *in, int n, unsigned char *out)
{
    constexpr quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 x;
        std::memcpy(&x, in + i, 8);
        const quint64 low7 = x & ~highs;
        const quint64 atLeastA = low7 + (0x80 - 'A') * ones;  // high bit: byte >= 'A'
        const quint64 aboveZ = low7 + (0x80 - 'Z' - 1) * ones; // high bit: byte > 'Z'
        const quint64 upper = atLeastA & ~aboveZ & ~x & highs; // and below 0x80
        x |= upper >> 2;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; ++i)
        out[i] = unsigned(in[i] - 'A') < 26u ? in[i] | 0x20 : in[i];
}

// *lowered*: the text's A to Z are lowered already, which changes nothing for the matcher (it
// folds them anyway) and spares the copy.
bool matches(const Pattern &pat, const unsigned char *text, int n, bool lowered = false)
{
    if (!pat.needle.empty()) {
        const unsigned char *hay = text;
        if (pat.caseless && !lowered) {
            thread_local std::string lowered;
            lowered.resize(size_t(n));
            lowerAscii(text, n, reinterpret_cast<unsigned char *>(lowered.data()));
            hay = reinterpret_cast<const unsigned char *>(lowered.data());
        }
        if (!holds(hay, size_t(n), pat))
            return false;
        if (pat.decides)
            return true;
    }
    thread_local std::u32string decoded;
    decodeFolded(text, n, decoded);
    return matchItems(pat.items, decoded);
}

bool matchesPlainly(const Pattern &pat, const unsigned char *text, int n)
{
    std::u32string decoded;
    decodeFolded(text, n, decoded);
    return matchItems(pat.items, decoded);
}

void deletePattern(void *p)
{
    delete static_cast<Pattern *>(p);
}

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2) {
        sqlite3_result_error(ctx, "LIKE ... ESCAPE is not supported", -1);
        return;
    }
    // like(pattern, text), as SQLite calls it for "text LIKE pattern"
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    auto *pat = static_cast<Pattern *>(sqlite3_get_auxdata(ctx, 0));
    if (!pat) {
        std::u32string p;
        decodeFolded(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), p);
        pat = new Pattern(compile(p));
        sqlite3_set_auxdata(ctx, 0, pat, deletePattern);
        pat = static_cast<Pattern *>(sqlite3_get_auxdata(ctx, 0));
        if (!pat) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    const unsigned char *text = sqlite3_value_text(argv[1]);
    sqlite3_result_int(ctx, matches(*pat, text, sqlite3_value_bytes(argv[1])) ? 1 : 0);
}

} // namespace

struct LikePattern::Impl {
    Pattern pattern;
};

LikePattern::LikePattern(const QString &pattern) : impl_(new Impl)
{
    std::u32string p;
    const QByteArray pb = pattern.toUtf8();
    decodeFolded(reinterpret_cast<const unsigned char *>(pb.constData()), int(pb.size()), p);
    impl_->pattern = compile(p);
}

LikePattern::~LikePattern() = default;

bool LikePattern::matchesLowered(const char *text, size_t n) const
{
    return matches(impl_->pattern, reinterpret_cast<const unsigned char *>(text), int(n), true);
}

void lowerAsciiBytes(const unsigned char *in, int n, unsigned char *out)
{
    lowerAscii(in, n, out);
}

void lowerAsciiBytes(const unsigned char *in, int n, std::string &out)
{
    out.resize(size_t(n));
    lowerAscii(in, n, reinterpret_cast<unsigned char *>(out.data()));
}

int utf8Into(char *out, char32_t c)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

void appendUtf8(std::string &out, char32_t c)
{
    char bytes[4];
    out.append(bytes, size_t(utf8Into(bytes, c)));
}

void foldUtf8(const unsigned char *p, int n, std::u32string &out)
{
    decodeFolded(p, n, out);
}

std::vector<std::u32string> likeLiteralRuns(const QString &pattern)
{
    std::u32string p;
    const QByteArray pb = pattern.toUtf8();
    decodeFolded(reinterpret_cast<const unsigned char *>(pb.constData()), int(pb.size()), p);
    std::vector<std::u32string> runs(1);
    for (const PatternItem &it : compilePattern(p)) {
        if (it.type == PatternItem::Literal)
            runs.back().push_back(it.ch);
        else if (!runs.back().empty())
            runs.emplace_back();
    }
    if (runs.back().empty())
        runs.pop_back();
    return runs;
}

int registerLike(sqlite3 *db)
{
    int rc = sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction,
                                        nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction,
                                        nullptr, nullptr, nullptr);
    return rc;
}

namespace
{

Pattern compileQString(const QString &pattern)
{
    std::u32string p;
    const QByteArray pb = pattern.toUtf8();
    decodeFolded(reinterpret_cast<const unsigned char *>(pb.constData()), int(pb.size()), p);
    return compile(p);
}

} // namespace

bool jetLike(const QString &text, const QString &pattern)
{
    const QByteArray tb = text.toUtf8();
    return likeBytes(reinterpret_cast<const unsigned char *>(tb.constData()), int(tb.size()), pattern);
}

bool likeBytes(const unsigned char *text, int n, const QString &pattern)
{
    return matches(compileQString(pattern), text, n);
}

bool likeBytesPlainly(const unsigned char *text, int n, const QString &pattern)
{
    return matchesPlainly(compileQString(pattern), text, n);
}

} // namespace dao
