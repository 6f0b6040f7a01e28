// Jet's LIKE: * any run, ? one character, # one digit, [abc] [!a-z] one of a set; Latin letters
// compare without case. The compiled pattern is kept with the statement while it runs.

#include "store/engine_internal.h"

#include <QChar>

#include <string>
#include <vector>

namespace dao {

namespace {

// One compiled step of a pattern. ch is used only by Literal, and negate and ranges only by Set. A
// Set matches when the character falls in any inclusive range, with the answer flipped when negate
// is set.
struct PatternItem {
    enum Type { Star, Any, Digit, Set, Literal } type;
    char32_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    PatternItem(Type t, char32_t c = 0) : type(t), ch(c) {}
};

// Folds case for comparison. ASCII A to Z become lower case, and code points from U+00C0 up to
// U+024F are lowered through QChar. Everything else, CJK included, is returned unchanged.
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

// Decodes UTF-8 into code points, folded for comparison.
void decodeFolded(const unsigned char *p, int n, std::u32string &out)
{
    out.clear();
    int i = 0;
    // The lead byte alone sets the sequence length, and continuation bytes are masked to their low
    // six bits. A lead byte whose sequence would run past n, or a stray continuation byte, becomes
    // U+FFFD and consumes one byte, so the loop always advances.
    while (i < n) {
        unsigned char b = p[i];
        char32_t c;
        int len;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < n) {
            c = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            len = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < n) {
            c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            len = 3;
        } else if ((b & 0xF8) == 0xF0 && i + 3 < n) {
            c = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            len = 4;
        } else {
            c = 0xFFFD;
            len = 1;
        }
        out.push_back(fold(c));
        i += len;
    }
}

std::vector<PatternItem> compilePattern(const std::u32string &p)
{
    std::vector<PatternItem> items;
    for (size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        // Runs of * collapse to one Star, so "a**b" compiles like "a*b".
        if (c == U'*') {
            if (items.empty() || items.back().type != PatternItem::Star)
                items.push_back(PatternItem(PatternItem::Star));
        } else if (c == U'?') {
            items.push_back(PatternItem(PatternItem::Any));
        } else if (c == U'#') {
            items.push_back(PatternItem(PatternItem::Digit));
        } else if (c == U'[') {
            size_t close = p.find(U']', i + 1);
            // An unclosed [ is matched as a literal [, and the rest of the pattern is read
            // normally.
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
                // A dash makes a range only with a member on each side inside the brackets, so in
                // "[a-c-]" the last dash is a plain member. "[!a-c5]" gives negate with ranges a–c
                // and 5–5. The bounds were folded with the rest of the pattern.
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
    // Greedy matching that backtracks only to the latest Star: on a mismatch the star takes one
    // more text character and the items after it are retried. For "a*c" on "abc", a matches, the
    // star is saved at text position 1, and c fails on b. The star then absorbs b, and c matches
    // c.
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
    // Trailing stars match the empty rest, so "ab*" matches "ab".
    while (p < items.size() && items[p].type == PatternItem::Star)
        ++p;
    return p == items.size();
}

void deletePattern(void *p)
{
    delete static_cast<std::vector<PatternItem> *>(p);
}

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // The three-argument form is registered only so that an ESCAPE clause fails with this message.
    if (argc != 2) {
        sqlite3_result_error(ctx, "LIKE ... ESCAPE is not supported", -1);
        return;
    }
    // like(pattern, text), as SQLite calls it for "text LIKE pattern"
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    // The compiled pattern is cached as auxdata on argument 0 for as long as SQLite keeps that
    // argument constant in the statement. Later rows only decode the text.
    auto *items = static_cast<std::vector<PatternItem> *>(sqlite3_get_auxdata(ctx, 0));
    if (!items) {
        std::u32string p;
        decodeFolded(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), p);
        items = new std::vector<PatternItem>(compilePattern(p));
        sqlite3_set_auxdata(ctx, 0, items, deletePattern);
        // Read back because sqlite3_set_auxdata runs deletePattern at once when it cannot keep the
        // pointer, so a null here means the cache failed.
        items = static_cast<std::vector<PatternItem> *>(sqlite3_get_auxdata(ctx, 0));
        if (!items) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    thread_local std::u32string text;
    decodeFolded(sqlite3_value_text(argv[1]), sqlite3_value_bytes(argv[1]), text);
    sqlite3_result_int(ctx, matchItems(*items, text) ? 1 : 0);
}

} // namespace

// Gives callers the same decoding and folding that LIKE applies to both operands.
void foldUtf8(const unsigned char *p, int n, std::u32string &out)
{
    decodeFolded(p, n, out);
}

// Splits a pattern into its runs of literal characters, folded; any wildcard or set ends a run.
// "ab*c?d" gives ab, c and d, and "*" gives an empty vector. An empty [] adds no item, so "a[]b"
// gives the single run ab.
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
    // Overrides SQLite's built-in like on this connection. The three-argument form is not
    // registered if the first call fails, and the failing return code is passed back.
    int rc = sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction,
                                        nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction,
                                        nullptr, nullptr, nullptr);
    return rc;
}

// Applies the same folding and matching outside SQL, compiling the pattern on each call.
bool jetLike(const QString &text, const QString &pattern)
{
    std::u32string t, p;
    QByteArray tb = text.toUtf8(), pb = pattern.toUtf8();
    decodeFolded(reinterpret_cast<const unsigned char *>(tb.constData()), int(tb.size()), t);
    decodeFolded(reinterpret_cast<const unsigned char *>(pb.constData()), int(pb.size()), p);
    return matchItems(compilePattern(p), t);
}

} // namespace dao
