// Pinyin search: the matcher against a plain reference over the same readings, and the store's
// pinyin hits listed after the literal ones.

#include "search/pinyin.h"
#include "search/search.h"
#include "store/record_ops.h"
#include "store/store_fixture.h"

#include <QRandomGenerator>

#include <functional>

namespace
{

// The three characters treated as blanks: passed over inside a match by the reference, and removed
// from generated keys in the random test.
bool blank(char32_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000;
}

// The rule spelled out: from start s, characters s..e each take a non-empty start of a reading
// (or themselves, Latin case ignored), blanks inside passed over, until the keys are used up at e.
std::optional<store::PinyinSpan> reference(const std::u32string &keys, const QString &textIn)
{
    // Works on UTF-32, so every index is one character, the same unit that PinyinSpan's from and
    // count are checked in.
    const std::u32string t = textIn.toStdU32String();
    const int n = int(t.size()), m = int(keys.size());
    // end(i, k) gives the smallest index e at which keys[k..] are used up when matching starts at
    // character i, or -1 if they cannot be. It is a plain recursion with no memo, which is fine
    // for the short texts here (at most 7 characters in the random test).
    std::function<int(int, int)> end = [&](int i, int k) -> int {
        if (i >= n)
            return -1;
        // A blank uses up no keys and is simply stepped over, so a span like 张 三 can match "zs".
        if (blank(t[i]))
            return end(i + 1, k);
        std::vector<std::u32string> ways;
        // Only ASCII A–Z is folded: 'Z' (90) + 32 gives 'z' (122). Han and other characters stay
        // as they are.
        char32_t c = t[i] >= u'A' && t[i] <= u'Z' ? t[i] + 32 : t[i];
        // The character itself is always one way to match. This lets a Han key such as 张 in "张s"
        // match literally, and lets a character without readings match only itself.
        ways.push_back(std::u32string(1, c));
        // Every non-empty prefix of every reading counts. For "zhang" that is z, zh, zha, zhan and
        // zhang, and it is done for each polyphone reading.
        for (std::string_view r : store::pinyinReadings(t[i])) {
            for (size_t len = 1; len <= r.size(); ++len)
                ways.push_back(std::u32string(r.begin(), r.begin() + qsizetype(len)));
        }
        int best = -1;
        for (const std::u32string &w : ways) {
            // A way must equal the keys at position k and fit inside what is left of them.
            if (keys.compare(size_t(k), w.size(), w) != 0 || k + int(w.size()) > m)
                continue;
            // If this way uses the last key, the span ends here at i. Otherwise matching goes on
            // from the next character with the keys that remain.
            const int e = k + int(w.size()) == m ? i : end(i + 1, k + int(w.size()));
            // Keeps the earliest end among all ways, so from a given start the shortest span wins.
            if (e >= 0 && (best < 0 || e < best))
                best = e;
        }
        return best;
    };
    // The leftmost non-blank start that matches wins. For "老张三号" with "zs", start 0 (老) fails,
    // while start 1 gives 张→z and 三→s, so e = 2 and the span is {1, 2}.
    for (int s = 0; s < n; ++s) {
        if (blank(t[s]))
            continue;
        if (const int e = end(s, 0); e >= 0)
            return store::PinyinSpan{s, e - s + 1};
    }
    return std::nullopt;
}

// Returns "(no query)" when pinyinQuery rejects the query, so a failure message tells a rejected
// query apart from "" (no match).
QString matchedText(const QString &query, const QString &text)
{
    const auto keys = store::pinyinQuery(query);
    if (!keys)
        return QStringLiteral("(no query)");
    const auto span = store::matchPinyin(*keys, text);
    if (!span)
        return QString();
    // The span counts characters, so it is cut from the UTF-32 form. A character outside the BMP,
    // such as kNoReading, takes two QChars in a QString.
    return QString::fromStdU32String(text.toStdU32String().substr(size_t(span->from), size_t(span->count)));
}

// A Han character without readings: matched only as itself.
const QString kNoReading = QString::fromUcs4(U"\U0002A6DF");

} // namespace

// Every polyphone reading must be present. Both the v spelling and the plain u spelling are
// expected for 吕 and 女.
TEST(Pinyin, ReadingsComeFromTheTableWithEveryPolyphone)
{
    const auto has = [](char32_t c, std::initializer_list<const char *> want) {
        const std::vector<std::string_view> got = store::pinyinReadings(c);
        for (const char *w : want)
            EXPECT_NE(std::find(got.begin(), got.end(), w), got.end()) << w;
    };
    has(U'曾', {"zeng", "ceng"});
    has(U'单', {"dan", "shan", "chan"});
    has(U'长', {"chang", "zhang"});
    has(U'吕', {"lv", "lu"});
    has(U'女', {"nv", "nu"});
    EXPECT_TRUE(store::pinyinReadings(U'a').empty());
    EXPECT_TRUE(store::pinyinReadings(kNoReading.toStdU32String()[0]).empty());
}

// Keys come out lowercased and without blanks, with ü turned into v and Han characters kept.
// Digits, punctuation, wildcards, all-Han, empty or blank input, and 64 letters are all rejected.
TEST(Pinyin, QueriesAreLettersBlanksAndHanOnly)
{
    EXPECT_EQ(store::pinyinQuery(QStringLiteral(" Zhang San ")), U"zhangsan");
    EXPECT_EQ(store::pinyinQuery(QStringLiteral("张S")), U"张s");
    EXPECT_EQ(store::pinyinQuery(QStringLiteral("Lü")), U"lv");
    for (const char *notOne : {"张三", "", "  ", "zs*", "z?", "zs1", "a-b", "[zs]", "zs#"})
        EXPECT_FALSE(store::pinyinQuery(QString::fromUtf8(notOne))) << notOne;
    EXPECT_FALSE(store::pinyinQuery(QString(64, u'a')));
}

TEST(Pinyin, NamesAndQueriesGiveTheExpectedMatch)
{
    struct Case {
        const char *text, *query, *matched; // "" for no match
    };
    // A worked case: for "QQ群张三" with "qqz", start 0 fails because Q, Q and then 群 (qun) never
    // gives z. Start 1 gives Q→q, 群→q, 张→z, which yields "Q群张". In "Tom 唐欧明" the Latin "Tom" wins
    // because it starts first.
    const Case cases[] = {
        {"张三", "zhangsan", "张三"},
        {"张三", "zhang san", "张三"},
        {"张三", "ZS", "张三"},
        {"张三", "zhangs", "张三"},
        {"张三", "zsan", "张三"},
        {"张三", "zsa", "张三"},
        {"张三", "张s", "张三"},
        {"张三", "zhx", ""},
        {"张三", "zhangsi", ""},
        {"老张三号", "zs", "张三"},
        {"曾国藩", "zgf", "曾国藩"},
        {"曾国藩", "cengguofan", "曾国藩"},
        {"单田芳", "stf", "单田芳"},
        {"单田芳", "dantianfang", "单田芳"},
        {"单田芳", "chantf", "单田芳"},
        {"长江", "zhangjiang", "长江"},
        {"长江", "cj", "长江"},
        {"吕布", "lvbu", "吕布"},
        {"吕布", "lubu", "吕布"},
        {"吕布", "lüb", "吕布"},
        {"微信", "wx", "微信"},
        {"唐欧明", "tom", "唐欧明"},
        {"Tom 唐欧明", "tom", "Tom"},
        {"QQ群张三", "qqz", "Q群张"},
        {"Zhang San", "zhangsan", "Zhang San"},
        {"张 三", "zs", "张 三"},
        {"王小明2号", "xm", "小明"},
        {"西安", "xian", "西安"},
        {"西安", "xia", "西安"},
        {"李"
         "\xf0\xaa\x9b\x9f"
         "三",
         "ls", ""},
        {"李"
         "\xf0\xaa\x9b\x9f"
         "三",
         "l"
         "\xf0\xaa\x9b\x9f"
         "s",
         "李"
         "\xf0\xaa\x9b\x9f"
         "三"},
        {"李"
         "\xf0\xaa\x9b\x9f"
         "三",
         "l", "李"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text), query = QString::fromUtf8(c.query);
        EXPECT_EQ(matchedText(query, text), QString::fromUtf8(c.matched)) << c.text << " / " << c.query;
        // Each table case is also checked against the reference for the exact from and count, not
        // only the matched text.
        const auto keys = store::pinyinQuery(query);
        ASSERT_TRUE(keys);
        const auto want = reference(*keys, text);
        const auto got = store::matchPinyin(*keys, text);
        ASSERT_EQ(bool(got), bool(want)) << c.text << " / " << c.query;
        if (got) {
            EXPECT_EQ(got->from, want->from) << c.text << " / " << c.query;
            EXPECT_EQ(got->count, want->count) << c.text << " / " << c.query;
        }
        // The same on lowered UTF-8, as the search's copy holds it.
        const auto utf8 = store::matchPinyin(*keys, text.toLower().toStdString());
        // On the UTF-8 overload only whether there is a match is compared with the QString
        // overload.
        EXPECT_EQ(bool(utf8), bool(got)) << c.text;
    }
}

// The pool mixes polyphones, Latin letters in both cases, a blank, a digit and a character without
// readings. Each text is 1 to 7 characters long.
TEST(Pinyin, RandomTextsAndQueriesAgreeWithTheReference)
{
    QRandomGenerator rng(31);
    const std::u32string pool = U"张三李四王曾单长吕女微信西安重行乐 AbZs9" + kNoReading.toStdU32String();
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        std::u32string text;
        for (int i = 0, n = 1 + rng.bounded(7); i < n; ++i)
            text += pool[size_t(rng.bounded(int(pool.size())))];
        // A query mostly made of starts of the text's own readings, so that many match.
        std::u32string keys;
        for (int i = 0, n = 1 + rng.bounded(4); i < n; ++i) {
            const char32_t c = text[size_t(rng.bounded(int(text.size())))];
            const auto rs = store::pinyinReadings(c);
            // About one key in five, and every character without readings, is taken as the
            // character itself, folded as in pinyinQuery.
            if (rng.bounded(5) == 0 || rs.empty()) {
                keys += c >= U'A' && c <= U'Z' ? c + 32 : c;
            } else {
                const std::string_view r = rs[size_t(rng.bounded(int(rs.size())))];
                // Takes a reading prefix of random length, from 1 up to the whole reading.
                keys += std::u32string(r.begin(), r.begin() + 1 + rng.bounded(int(r.size())));
            }
        }
        keys.erase(std::remove_if(keys.begin(), keys.end(), blank), keys.end());
        // Keys longer than 63 are skipped, to match pinyinQuery's refusal of 64 letters.
        if (keys.empty() || keys.size() > 63)
            continue;
        const QString t = QString::fromStdU32String(text);
        const auto want = reference(keys, t);
        const auto got = store::matchPinyin(keys, t.toStdString());
        ASSERT_EQ(bool(got), bool(want)) << t.toStdString() << " / " << QString::fromStdU32String(keys).toStdString();
        if (got) {
            ++matched;
            EXPECT_EQ(got->from, want->from) << t.toStdString();
            EXPECT_EQ(got->count, want->count) << t.toStdString();
        }
    }
    // Requires enough matches that the agreement checks above are not vacuous.
    EXPECT_GT(matched, 300);
}

// The quick test a search passes rows by never turns away a row that matches.
TEST(Pinyin, StartLettersNeverRejectAMatch)
{
    // One bit per letter a–z. For "zhangsan" only z and s are set, not h, a or n, while for "wxm"
    // each letter is set.
    EXPECT_EQ(store::pinyinStartBits(U"wxm"), (1u << ('w' - 'a')) | (1u << ('x' - 'a')) | (1u << ('m' - 'a')));
    EXPECT_EQ(store::pinyinStartBits(U"zhangsan"), (1u << ('z' - 'a')) | (1u << ('s' - 'a')));
    QRandomGenerator rng(7);
    const std::u32string pool = U"张三李四王曾单长吕女微信西安重行乐 AbZs9" + kNoReading.toStdU32String();
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        std::u32string text, keys;
        for (int i = 0, n = 1 + rng.bounded(6); i < n; ++i)
            text += pool[size_t(rng.bounded(int(pool.size())))];
        for (int i = 0, n = 1 + rng.bounded(3); i < n; ++i) {
            const auto rs = store::pinyinReadings(text[size_t(rng.bounded(int(text.size())))]);
            if (!rs.empty()) {
                const std::string_view r = rs[size_t(rng.bounded(int(rs.size())))];
                keys += std::u32string(r.begin(), r.begin() + 1 + rng.bounded(int(r.size())));
            }
        }
        if (keys.empty())
            continue;
        // Lowered UTF-8 is the form in which the search's copy holds text.
        const std::string utf8 = QString::fromStdU32String(text).toLower().toStdString();
        if (!store::matchPinyin(keys, utf8))
            continue;
        ++matched;
        // Every start bit the keys need must also appear among the text's starts. Otherwise the
        // quick test would drop a row that matchPinyin accepts.
        const quint32 need = store::pinyinStartBits(keys);
        EXPECT_EQ(store::pinyinStarts(utf8) & need, need)
            << utf8 << " / " << QString::fromStdU32String(keys).toStdString();
    }
    EXPECT_GT(matched, 300);
}

// Offsets count characters of the whole content. In the second case the 张 after "老" is at 15, past
// the first line and the two leading spaces. Spaces around the colon are allowed.
TEST(Pinyin, NameLinesAreTheLabelledValuesOnly)
{
    const auto keys = *store::pinyinQuery(QStringLiteral("zs"));
    const auto at = [&](const char *content) {
        const auto span = store::matchPinyinInNameLines(keys, content);
        return span ? span->from : -1;
    };
    EXPECT_EQ(at("姓名：张三"), 3);
    EXPECT_EQ(at("电话:1\r\n  联系人 : 老张三\r\n"), 15);
    EXPECT_EQ(at("公司:张氏"), 3);
    EXPECT_EQ(at("备注：张三"), -1) << "not a name label";
    EXPECT_EQ(at("见姓名：张三"), -1) << "the label starts its line";
    EXPECT_EQ(at("姓名 张三"), -1) << "a label has its colon";
    EXPECT_EQ(at("姓名：李四\n张三"), -1) << "only the labelled line";
}

class PinyinSearch : public StoreTest
{
  protected:
    static QList<int> ids(const QList<store::SearchHit> &hits)
    {
        QList<int> out;
        for (const store::SearchHit &h : hits)
            out << h.id;
        return out;
    }
};

// Of these rows, only plainLine has no pinyin hit, because its text sits on a line with no name
// label.
TEST_F(PinyinSearch, HitsFollowTheLiteralOnesInTheListsOrder)
{
    const int literal = 新建文件记录(0, QStringLiteral("zs notes"), 2, QStringLiteral("随手记"));
    const int card = 新建文件记录(0, QStringLiteral("张三"), 2, QStringLiteral("电话:1"));
    const int contact = 新建文件记录(0, QStringLiteral("通讯录"), 2, QStringLiteral("电话:2\r\n姓名：曾少华\r\n"));
    const int plainLine = 新建文件记录(0, QStringLiteral("日记"), 2, QStringLiteral("今天见了张三"));
    const int folder = 新建文件夹记录(0, QStringLiteral("张氏家族"));
    const int inFolder = 新建文件记录(folder, QStringLiteral("李四"), 2, QStringLiteral("公司：中山"));
    ASSERT_GT(inFolder, 0);
    ASSERT_GT(plainLine, 0);

    const QList<int> literalBefore = ids(store::searchScan(db(), QStringLiteral("zs"), false, std::nullopt));
    EXPECT_EQ(literalBefore, QList<int>{literal});
    EXPECT_EQ(ids(store::search(db(), QStringLiteral("zs"), false, std::nullopt)), literalBefore);

    QStringList why;
    const QList<store::SearchHit> hits = store::searchPinyin(db(), QStringLiteral("zs"), false, std::nullopt, 0, &why);
    // why holds the matched text of each hit in the same order. contact and inFolder are matched
    // in their labelled content lines.
    EXPECT_EQ(ids(hits), (QList<int>{folder, card, contact, inFolder})) << "folders first, then oldest first";
    EXPECT_EQ(why, (QStringList{QStringLiteral("张氏"), QStringLiteral("张三"), QStringLiteral("曾少"),
                                QStringLiteral("中山")}));
    // With the flag set, only the folder and the card remain, the two whose names match. The other
    // two matched in content.
    EXPECT_EQ(ids(store::searchPinyin(db(), QStringLiteral("zs"), true, std::nullopt)), (QList<int>{folder, card}));
    // Limited to the folder, only the card inside it is found.
    EXPECT_EQ(ids(store::searchPinyin(db(), QStringLiteral("zs"), false, folder)), QList<int>{inFolder});
    // A limit of 2 keeps the first two hits in list order.
    EXPECT_EQ(ids(store::searchPinyin(db(), QStringLiteral("zs"), false, std::nullopt, 2)), (QList<int>{folder, card}));
    EXPECT_TRUE(store::searchPinyin(db(), QStringLiteral("z*"), false, std::nullopt).isEmpty());
    // What the literal search finds is never listed again.
    EXPECT_EQ(ids(store::searchPinyin(db(), QStringLiteral("张s"), false, std::nullopt)), (QList<int>{folder, card}));
    EXPECT_TRUE(ids(store::searchPinyin(db(), QStringLiteral("notes"), false, std::nullopt)).isEmpty());

    // Inside a transaction, where the copy in memory cannot serve, SQL gives the same.
    db().BeginTrans();
    QStringList whySql;
    // The SQL path inside the transaction must give the same ids and the same why list as the copy
    // in memory.
    EXPECT_EQ(ids(store::searchPinyin(db(), QStringLiteral("zs"), false, std::nullopt, 0, &whySql)), ids(hits));
    EXPECT_EQ(whySql, why);
    EXPECT_EQ(ids(store::searchPinyin(db(), QStringLiteral("zs"), true, std::nullopt)), (QList<int>{folder, card}));
    db().Rollback();
}
