// The search index: an FTS5 table over the names of entries not deleted and the contents of their
// cards (never a folder's content, where its lock lives). Its tokens are short runs of the folded
// characters with blanks left out: three letters or digits in a row, else two characters, so
// that a 2-character Chinese word is one token and Latin words are not lost among their common
// letter pairs. Triggers on 晴笺簿 note each write in the write's own transaction, and the index
// takes the noted rows in later (see below); the matcher stays the judge of every candidate.

#include "engine/engine_internal.h"
#include "engine/search_index.h"

#include <limits>
#include <time.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace dao {

namespace {

const char kTokenizer[] = "qjb_grams";

bool blank(char32_t c)
{
    return c <= 0x20 || c == 0x7F || c == 0xA0 || c == 0x3000;
}

bool alnum(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

int tokenizerCreate(void *, const char **, int, Fts5Tokenizer **out)
{
    static int instance;
    *out = reinterpret_cast<Fts5Tokenizer *>(&instance);
    return SQLITE_OK;
}

void tokenizerDelete(Fts5Tokenizer *) {}

quint64 tokenHash(const char *p, int n, qint64 doc)
{
    quint64 h = 1469598103934665603ull;
    for (int i = 0; i < n; ++i)
        h = (h ^ quint8(p[i])) * 1099511628211ull;
    h ^= quint64(doc) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

int tokenize(Fts5Tokenizer *, void *ctx, int, const char *text, int n,
             int (*token)(void *, int, const char *, int, int, int))
{
    thread_local std::u32string cps;
    foldUtf8(reinterpret_cast<const unsigned char *>(text), n, cps);
    int rc = SQLITE_OK;
    forEachSearchToken(cps, [&](const char32_t *t, int len) {
        char bytes[16];
        int k = 0;
        for (int i = 0; i < len; ++i)
            k += utf8Into(bytes + k, t[i]);
        // Two bytes of a hash of the token follow it: FTS5's own hash of short keys puts most
        // three-letter tokens in a few of its slots, and an import spent its time walking them.
        quint32 h = 2166136261u;
        for (int i = 0; i < k; ++i)
            h = (h ^ quint8(bytes[i])) * 16777619u;
        // Never a zero byte: FTS5 takes the length of a term it writes out as a C string's.
        bytes[k++] = char(1 + h % 255);
        bytes[k++] = char(1 + (h >> 8) % 255);
        // Offsets serve highlighting, which a table without positions never does.
        rc = token(ctx, 0, bytes, k, 0, n);
        return rc == SQLITE_OK;
    });
    return rc;
}

} // namespace

void forEachSearchToken(const std::u32string &folded, const std::function<bool(const char32_t *, int)> &take)
{
    thread_local std::u32string s;
    s.clear();
    for (const char32_t c : folded) {
        if (!blank(c))
            s.push_back(c);
    }
    // What a token at i is depends on the characters at i to i+2 only, so that a piece of text
    // makes the same tokens wherever it stands: a search's words give the tokens of every text
    // that holds them. Two letters or digits that end the text make none; a third may follow.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        int len = 2;
        if (alnum(s[i]) && alnum(s[i + 1]))
            len = i + 2 < s.size() && alnum(s[i + 2]) ? 3 : 0;
        if (len > 0 && !take(s.data() + i, len))
            return;
    }
}

namespace {

// What 晴笺簿 holds that the index covers: the view is also what a rebuild and a check read.
// Sealed rows (a name starting with U+0001) never enter it.
//
// A write does not tokenize: its triggers only note the row in qjb_search_stale, with the values
// the index holds for it (indexed=1) the first time it changes, so that a save costs about what
// it costs without the index. Searches take every noted row as a candidate; the index is brought
// up to date later, in a transaction of its own (catchUpSearchIndex).
// A row being sealed is the exception: its plain values never wait in the note. They leave the
// index at once, in the sealing's own statement, and the sealing merges the index before its
// commit (mergeSearchIndex) so that no older part of it keeps them.
#define QJB_INDEXED(r) r ".删除=0 AND unicode(" r ".名称) IS NOT 1"
#define QJB_SEALED_NOW "unicode(new.名称) IS 1 AND unicode(old.名称) IS NOT 1"
const char *const kObjects[][2] = {
    {"qjb_search_rows",
     "CREATE VIEW qjb_search_rows AS SELECT ID, 名称, CASE WHEN 图标>=2 THEN 内容 END AS 内容 FROM 晴笺簿 "
     "WHERE 删除=0 AND unicode(名称) IS NOT 1"},
    {"qjb_search",
     "CREATE VIRTUAL TABLE qjb_search USING fts5(名称, 内容, content='qjb_search_rows', content_rowid='ID', "
     "detail=none, columnsize=0, tokenize='qjb_grams')"},
    {"qjb_search_stale", "CREATE TABLE qjb_search_stale(ID INTEGER PRIMARY KEY, indexed INTEGER NOT NULL, 名称, 内容)"},
    {"qjb_search_ai",
     "CREATE TRIGGER qjb_search_ai AFTER INSERT ON 晴笺簿 WHEN " QJB_INDEXED("new") " BEGIN "
     "INSERT OR IGNORE INTO qjb_search_stale(ID, indexed) VALUES (new.ID, 0); "
     "END"},
    {"qjb_search_ad",
     "CREATE TRIGGER qjb_search_ad AFTER DELETE ON 晴笺簿 WHEN " QJB_INDEXED("old") " BEGIN "
     "INSERT OR IGNORE INTO qjb_search_stale VALUES (old.ID, 1, old.名称, CASE WHEN old.图标>=2 THEN old.内容 END); "
     "END"},
    {"qjb_search_au",
     "CREATE TRIGGER qjb_search_au AFTER UPDATE OF ID, 名称, 内容, 图标, 删除 ON 晴笺簿 "
     "WHEN " QJB_INDEXED("old") " OR " QJB_INDEXED("new") " OR " QJB_SEALED_NOW " BEGIN "
     "INSERT INTO qjb_search(qjb_search, rowid, 名称, 内容) "
     "SELECT 'delete', ID, 名称, 内容 FROM qjb_search_stale WHERE ID=old.ID AND indexed AND " QJB_SEALED_NOW "; "
     "INSERT INTO qjb_search(qjb_search, rowid, 名称, 内容) "
     "SELECT 'delete', old.ID, old.名称, CASE WHEN old.图标>=2 THEN old.内容 END "
     "WHERE " QJB_SEALED_NOW " AND " QJB_INDEXED("old") " AND old.ID NOT IN (SELECT ID FROM qjb_search_stale); "
     "DELETE FROM qjb_search_stale WHERE ID=old.ID AND " QJB_SEALED_NOW "; "
     "INSERT OR IGNORE INTO qjb_search_stale SELECT old.ID, 1, old.名称, CASE WHEN old.图标>=2 THEN old.内容 END "
     "WHERE " QJB_INDEXED("old") " AND unicode(new.名称) IS NOT 1; "
     "INSERT OR IGNORE INTO qjb_search_stale(ID, indexed) VALUES (new.ID, 0); "
     "END"},
    // The results' order (folders first, oldest change first), so that a first screenful of a
    // word most cards hold is found without reading every card.
    {"qjb_search_order", "CREATE INDEX qjb_search_order ON 晴笺簿(图标>=2, 修改日期)"},
};
#undef QJB_INDEXED
#undef QJB_SEALED_NOW
// Made by FTS5 for the table above.
const char *const kShadows[] = {"qjb_search_data", "qjb_search_idx", "qjb_search_config"};

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool hasRecordsTable(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    const bool ok = sqlite3_prepare_v2(db, "SELECT ID, 名称, 内容, 图标, 删除 FROM 晴笺簿 LIMIT 0", -1, &st,
                                       nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
    return ok;
}

// The objects' text as stored; empty for one that is missing.
std::string storedSql(sqlite3 *db, const char *name)
{
    sqlite3_stmt *st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, "SELECT coalesce(sql, '-') FROM sqlite_schema WHERE name=?1", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    return out;
}

bool inExpectedForm(sqlite3 *db)
{
    for (const auto &o : kObjects) {
        if (storedSql(db, o[0]) != o[1])
            return false;
    }
    for (const char *s : kShadows) {
        if (storedSql(db, s).empty())
            return false;
    }
    return true;
}

qint64 scalarInt(sqlite3 *db, const char *sql, bool *ok)
{
    sqlite3_stmt *st = nullptr;
    qint64 v = 0;
    *ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
    if (*ok)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

// The number of rows FTS5 counts as indexed: the first varint of its totals record.
bool indexedRows(sqlite3 *db, qint64 *out)
{
    sqlite3_stmt *st = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(db, "SELECT block FROM qjb_search_data WHERE id=1", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(st, 0));
        const int n = sqlite3_column_bytes(st, 0);
        quint64 v = 0;
        for (int i = 0; i < n && i < 9; ++i) {
            if (i == 8) {
                v = (v << 8) | p[i];
                ok = true;
                break;
            }
            v = (v << 7) | (p[i] & 0x7F);
            if (!(p[i] & 0x80)) {
                ok = true;
                break;
            }
        }
        *out = qint64(v);
    }
    sqlite3_finalize(st);
    return ok;
}

// A quick look that catches a row left out or left behind: the counts must agree, the noted
// rows counted as the index holds them.
bool countsAgree(sqlite3 *db)
{
    qint64 indexed = 0;
    bool ok = false;
    const qint64 rows = scalarInt(db,
                                  "SELECT (SELECT count(*) FROM 晴笺簿 WHERE 删除=0 AND unicode(名称) IS NOT 1 AND "
                                  "ID NOT IN (SELECT ID FROM qjb_search_stale)) + "
                                  "(SELECT count(*) FROM qjb_search_stale WHERE indexed)",
                                  &ok);
    return ok && indexedRows(db, &indexed) && indexed == rows;
}

// Lets FTS5 gather this many bytes of a transaction's tokens before it writes them out: with its
// default of 1 MB a large import writes many small segments and then merges them, which cost
// more than the tokens themselves.
bool bulkSize(sqlite3 *db)
{
    return exec(db, "INSERT INTO qjb_search(qjb_search, rank) VALUES('hashsize', 67108864)");
}

// FTS5 left alone merges inside its writes, 64 pages times the number of levels every 64 pages
// written, and merges a whole level in one go once 16 parts pile up on level 0 (crisismerge),
// which after an import took the imported part along: one catch-up rewrote it all. Here both
// are off; each catch-up merges a few pages itself, and the timer's calls go on with it when
// nothing waits (catchUpIn), so that no catch-up ever waits for a large merge. A large fill
// leaves its part below the level the saves' parts go to (fillIndex). The settings live in the
// index's own config table.
#define QJB_MERGE_PAGES "8"
#define QJB_CRISIS_MERGE "1000"
// CPU time spent merging, a few pages at a time: what a page costs varies with the parts merged
// and with the machine's load, the time it may take does not. A catch-up merges in what its own
// work left of kCatchUpMs; the timer, when nothing waits, for kMergeMs.
constexpr double kMergeMs = 6;
constexpr double kCatchUpMs = 8;
constexpr int kMergeSteps = 6;
// Parts from which the timer merges when nothing waits: a search reads each part.
constexpr int kIdleMergeParts = 8;
// Rows from which a fill is merged into one part at once: its part on level 0 would hold up the
// merging of the small parts until it was merged itself.
constexpr qint64 kSettleRows = 2000;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Steps of merging while the next one, costing what the last one did, fits in the time, until
// the steps are spent or nothing is left to merge (a step changed nothing).
bool mergeSteps(sqlite3 *db, double ms)
{
    thread_local double stepMs = 2;
    const double start = threadCpuMs();
    // One dear step is no reason never to merge again: the estimate halves each time it kept
    // a call from merging at all.
    if (stepMs > ms) {
        stepMs /= 2;
        return true;
    }
    for (int steps = 0; steps < kMergeSteps && threadCpuMs() - start + stepMs <= ms; ++steps) {
        const sqlite3_int64 before = sqlite3_total_changes64(db);
        const double t = threadCpuMs();
        if (!exec(db, "INSERT INTO qjb_search(qjb_search, rank) VALUES('merge', " QJB_MERGE_PAGES ")"))
            return false;
        if (sqlite3_total_changes64(db) == before)
            break;
        stepMs = threadCpuMs() - t;
    }
    return true;
}

bool mergeSettings(sqlite3 *db)
{
    bool ok = false;
    if (scalarInt(db,
                  "SELECT count(*) FROM qjb_search_config WHERE (k='automerge' AND v=0) OR "
                  "(k='crisismerge' AND v=" QJB_CRISIS_MERGE ")",
                  &ok) == 2)
        return true;
    return ok && exec(db, "INSERT INTO qjb_search(qjb_search, rank) VALUES('automerge', 0)") &&
           exec(db, "INSERT INTO qjb_search(qjb_search, rank) VALUES('crisismerge', " QJB_CRISIS_MERGE ")");
}

// The number of parts the index is made of, from FTS5's structure record: a 4-byte cookie, then
// the numbers of levels and of parts as varints. -1 when it cannot be read.
int indexParts(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    int out = -1;
    if (sqlite3_prepare_v2(db, "SELECT block FROM qjb_search_data WHERE id=10", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto *p = static_cast<const unsigned char *>(sqlite3_column_blob(st, 0));
        const int n = sqlite3_column_bytes(st, 0);
        int at = 4;
        for (int field = 0; field < 2 && at < n; ++field) {
            quint64 v = 0;
            while (at < n) {
                const unsigned char c = p[at++];
                v = (v << 7) | (c & 0x7F);
                if (!(c & 0x80))
                    break;
            }
            out = int(std::min<quint64>(v, 1u << 30));
        }
    }
    sqlite3_finalize(st);
    return out;
}

// Indexes the rows of the view past ID `from` that are not noted, inside the caller's
// transaction. Many rows are merged into one part on the last level: FTS5 writes a fill as parts
// on level 0 (where each save's part goes) and merges a single part nowhere, so the fill goes in
// as two halves, the second starting below the first's IDs, which makes FTS5 write the first out.
bool fillIndex(sqlite3 *db, qint64 from)
{
    sqlite3_stmt *st = nullptr;
    qint64 rows = 0;
    bool ok;
    ok = sqlite3_prepare_v2(db,
                            "SELECT count(*) FROM qjb_search_rows WHERE ID>?1 AND ID NOT IN (SELECT ID FROM qjb_search_stale)",
                            -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int64(st, 1, from);
        ok = sqlite3_step(st) == SQLITE_ROW;
        rows = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    if (!ok || !mergeSettings(db) || !bulkSize(db))
        return false;
    const bool settle = rows >= kSettleRows;
    qint64 middle = from;
    if (settle) {
        ok = sqlite3_prepare_v2(db,
                                "SELECT ID FROM qjb_search_rows WHERE ID>?1 AND ID NOT IN (SELECT ID FROM qjb_search_stale) "
                                "ORDER BY ID LIMIT 1 OFFSET ?2",
                                -1, &st, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_int64(st, 1, from);
            sqlite3_bind_int64(st, 2, rows / 2);
            ok = sqlite3_step(st) == SQLITE_ROW;
            middle = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
        if (!ok)
            return false;
    }
    ok = sqlite3_prepare_v2(db,
                            "INSERT INTO qjb_search(rowid, 名称, 内容) SELECT ID, 名称, 内容 FROM qjb_search_rows "
                            "WHERE ID>?1 AND (?2 IS NULL OR ID<=?2) AND ID NOT IN (SELECT ID FROM qjb_search_stale)",
                            -1, &st, nullptr) == SQLITE_OK;
    // The upper half first.
    for (int half = 0; ok && half < (settle ? 2 : 1); ++half) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, settle && half == 0 ? middle : from);
        if (settle && half == 1)
            sqlite3_bind_int64(st, 2, middle);
        else
            sqlite3_bind_null(st, 2);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    return ok && (!settle || exec(db, "INSERT INTO qjb_search(qjb_search) VALUES('optimize')"));
}

// Drops whatever is left of an index and makes it anew, filled; inside the caller's transaction.
bool rebuildIn(sqlite3 *db)
{
    for (const auto &o : kObjects) {
        const std::string sql = o[1];
        const char *kind = sql.rfind("CREATE TRIGGER", 0) == 0 ? "TRIGGER"
                           : sql.rfind("CREATE VIEW", 0) == 0  ? "VIEW"
                           : sql.rfind("CREATE INDEX", 0) == 0 ? "INDEX"
                                                               : "TABLE";
        const std::string drop = std::string("DROP ") + kind + " IF EXISTS " + o[0];
        if (!exec(db, drop.c_str()))
            return false;
    }
    // Left behind when the virtual table's own row was lost.
    for (const char *s : kShadows) {
        if (!exec(db, (std::string("DROP TABLE IF EXISTS ") + s).c_str()))
            return false;
    }
    for (const auto &o : kObjects) {
        if (!exec(db, o[1]))
            return false;
    }
    // FTS5 writes its totals only with a row or a rebuild: an empty index gets them from the latter.
    bool ok = false;
    if (!scalarInt(db, "SELECT EXISTS (SELECT 1 FROM qjb_search_rows)", &ok))
        return ok && mergeSettings(db) && exec(db, "INSERT INTO qjb_search(qjb_search) VALUES('rebuild')");
    return fillIndex(db, std::numeric_limits<qint64>::min());
}

bool catchUpIn(sqlite3 *db)
{
    bool ok = false;
    if (!scalarInt(db, "SELECT EXISTS (SELECT 1 FROM qjb_search_stale)", &ok)) {
        if (!ok || indexParts(db) <= kIdleMergeParts)
            return ok;
        // Nothing waits: a few pages of merging, in a transaction of its own.
        if (!exec(db, "SAVEPOINT qjb_search_merge"))
            return false;
        if (mergeSettings(db) && mergeSteps(db, kMergeMs) && exec(db, "RELEASE qjb_search_merge"))
            return true;
        exec(db, "ROLLBACK TO qjb_search_merge");
        exec(db, "RELEASE qjb_search_merge");
        return false;
    }
    if (!exec(db, "SAVEPOINT qjb_search_catch_up"))
        return false;
    const double start = threadCpuMs();
    // The merge takes the parts written before; this one goes to disk at the commit.
    if (mergeSettings(db) &&
        exec(db, "INSERT INTO qjb_search(qjb_search, rowid, 名称, 内容) "
                 "SELECT 'delete', ID, 名称, 内容 FROM qjb_search_stale WHERE indexed") &&
        exec(db, "INSERT INTO qjb_search(rowid, 名称, 内容) "
                 "SELECT ID, 名称, 内容 FROM qjb_search_rows WHERE ID IN (SELECT ID FROM qjb_search_stale)") &&
        mergeSteps(db, kCatchUpMs - (threadCpuMs() - start)) && exec(db, "DELETE FROM qjb_search_stale") &&
        exec(db, "RELEASE qjb_search_catch_up"))
        return true;
    exec(db, "ROLLBACK TO qjb_search_catch_up");
    exec(db, "RELEASE qjb_search_catch_up");
    return false;
}

bool isTrigger(const char *sql)
{
    return std::string(sql).rfind("CREATE TRIGGER", 0) == 0;
}

} // namespace

int registerSearchTokenizer(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(st);
    sqlite3_finalize(st);
    if (!api)
        return SQLITE_ERROR;
    fts5_tokenizer t{tokenizerCreate, tokenizerDelete, tokenize};
    return api->xCreateTokenizer(api, kTokenizer, nullptr, &t, nullptr);
}

bool catchUpSearchIndex(sqlite3 *db)
{
    if (!db || sqlite3_db_readonly(db, "main") == 1 || !hasRecordsTable(db) || !inExpectedForm(db))
        return true;
    return catchUpIn(db);
}

bool mergeSearchIndex(sqlite3 *db)
{
    if (!db || !hasRecordsTable(db))
        return true;
    bool ok = false;
    if (!scalarInt(db, "SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE name='qjb_search')", &ok))
        return ok;
    // One that cannot be merged (damaged, or of another form) is dropped and made anew, which
    // leaves nothing of it either.
    return exec(db, "INSERT INTO qjb_search(qjb_search) VALUES('optimize')") || rebuildIn(db);
}

bool takeOutOfSearchIndex(sqlite3 *db, const std::vector<qint64> &ids)
{
    if (!db || ids.empty() || !hasRecordsTable(db) || !inExpectedForm(db))
        return true;
    std::string list = "[";
    for (const qint64 id : ids) {
        list += std::to_string(id);
        list += ',';
    }
    list.back() = ']';
    // What the index holds of a row: the noted values for a noted one, else the row's own.
    static const char *const steps[] = {
        "INSERT INTO qjb_search(qjb_search, rowid, 名称, 内容) SELECT 'delete', ID, 名称, 内容 FROM "
        "qjb_search_rows WHERE ID IN (SELECT value FROM json_each(?1)) AND "
        "ID NOT IN (SELECT ID FROM qjb_search_stale) ORDER BY ID",
        "INSERT INTO qjb_search(qjb_search, rowid, 名称, 内容) SELECT 'delete', ID, 名称, 内容 FROM "
        "qjb_search_stale WHERE indexed AND ID IN (SELECT value FROM json_each(?1)) ORDER BY ID",
        "INSERT OR REPLACE INTO qjb_search_stale(ID, indexed) SELECT value, 0 FROM json_each(?1)",
    };
    for (const char *sql : steps) {
        sqlite3_stmt *st = nullptr;
        bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_text(st, 1, list.data(), int(list.size()), SQLITE_STATIC);
            ok = sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
        if (!ok)
            return false;
    }
    return true;
}

void ensureSearchIndex(sqlite3 *db, bool checkCounts)
{
    if (sqlite3_db_readonly(db, "main") == 1 || !sqlite3_get_autocommit(db) || !hasRecordsTable(db))
        return;
    const auto holds = [db, checkCounts] { return inExpectedForm(db) && (!checkCounts || countsAgree(db)); };
    if (holds())
        return;
    // The search works without it (by the scan); an open never fails for the index's sake.
    if (!exec(db, "BEGIN IMMEDIATE"))
        return;
    if (!holds() && !rebuildIn(db)) {
        exec(db, "ROLLBACK");
        return;
    }
    if (!exec(db, "COMMIT"))
        exec(db, "ROLLBACK");
}

} // namespace dao

namespace store {

bool searchIndexReady(dao::Database &db)
{
    return db.isOpen() && dao::hasRecordsTable(db.handle()) && dao::inExpectedForm(db.handle());
}

bool searchIndexCountsAgree(const QString &path, const QString &password)
{
    try {
        dao::Database db = dao::DBEngine::OpenDatabase(path, false, true, QStringLiteral(";pwd=") + password);
        sqlite3 *h = db.handle();
        return !dao::hasRecordsTable(h) || (dao::inExpectedForm(h) && dao::countsAgree(h));
    } catch (const dao::EngineError &) {
        return true; // the next writing open checks again
    }
}

void ensureSearchIndex(dao::Database &db)
{
    if (db.isOpen())
        dao::ensureSearchIndex(db.handle(), true);
}

void rebuildSearchIndex(dao::Database &db)
{
    sqlite3 *h = db.handle();
    if (!h)
        throw dao::EngineError(dao::errGeneric, QStringLiteral("数据库已关闭。"));
    db.BeginTrans();
    if (!dao::rebuildIn(h)) {
        const dao::EngineError e(dao::errGeneric, QStringLiteral("不能重建搜索索引。"),
                                 QString::fromUtf8(sqlite3_errmsg(h)));
        db.Rollback();
        throw e;
    }
    db.CommitTrans();
}

bool catchUpSearchIndex(dao::Database &db)
{
    sqlite3 *h = db.isOpen() ? db.handle() : nullptr;
    // Inside a caller's transaction an import may be holding the index's triggers off.
    return !h || (sqlite3_get_autocommit(h) && dao::catchUpSearchIndex(h));
}

QString verifySearchIndex(dao::Database &db)
{
    sqlite3 *h = db.handle();
    if (!h)
        return QString();
    // The index and the rows are compared as of one moment of the file, in a read transaction of
    // its own unless the caller has one open: a writer between the statements is no fault.
    struct ReadTransaction {
        sqlite3 *db;
        bool own;
        ~ReadTransaction()
        {
            if (own)
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    } moment{h, sqlite3_get_autocommit(h) != 0 && dao::exec(h, "BEGIN")};
    if (!dao::hasRecordsTable(h))
        return QString();
    if (!dao::inExpectedForm(h))
        return QStringLiteral("the search index is missing or not in its expected form");
    if (!dao::countsAgree(h))
        return QStringLiteral("the search index does not match the rows (it counts another number of rows)");
    // Compares the index with the rows it covers, read through the view: a sum over every
    // (token, row) on both sides. Only reads, so that it serves a read-only check.
    auto fail = [&] {
        return QStringLiteral("cannot read the search index: %1").arg(QString::fromUtf8(sqlite3_errmsg(h)));
    };
    quint64 wantSum = 0, wantCount = 0, haveSum = 0, haveCount = 0;
    sqlite3_stmt *st = nullptr;
    // A noted row is in the index as the note holds it.
    if (sqlite3_prepare_v2(h,
                           "SELECT ID, 名称, 内容 FROM qjb_search_rows WHERE ID NOT IN (SELECT ID FROM qjb_search_stale) "
                           "UNION ALL SELECT ID, 名称, 内容 FROM qjb_search_stale WHERE indexed",
                           -1, &st, nullptr) != SQLITE_OK)
        return fail();
    std::unordered_set<std::string> tokens;
    auto collect = [](void *ctx, int, const char *t, int n, int, int) {
        static_cast<std::unordered_set<std::string> *>(ctx)->emplace(t, size_t(n));
        return SQLITE_OK;
    };
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        tokens.clear();
        for (int col = 1; col <= 2; ++col) {
            if (sqlite3_column_type(st, col) == SQLITE_NULL)
                continue;
            const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
            dao::tokenize(nullptr, &tokens, 0, t, sqlite3_column_bytes(st, col), collect);
        }
        const qint64 id = sqlite3_column_int64(st, 0);
        for (const std::string &p : tokens)
            wantSum += dao::tokenHash(p.data(), int(p.size()), id);
        wantCount += tokens.size();
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return fail();
    if (!dao::exec(h, "CREATE VIRTUAL TABLE IF NOT EXISTS temp.qjb_search_instances USING "
                      "fts5vocab(main, qjb_search, instance)") ||
        sqlite3_prepare_v2(h, "SELECT DISTINCT term, doc FROM temp.qjb_search_instances", -1, &st, nullptr) != SQLITE_OK)
        return fail();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        haveSum += dao::tokenHash(reinterpret_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0),
                                 sqlite3_column_int64(st, 1));
        ++haveCount;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return fail();
    if (wantSum != haveSum || wantCount != haveCount)
        return QStringLiteral("the search index does not match the rows (%1 tokens indexed, %2 in the rows)")
            .arg(haveCount)
            .arg(wantCount);
    return QString();
}

SearchIndexBulkAdd::SearchIndexBulkAdd(dao::Database &db) : db_(db)
{
    sqlite3 *h = db.handle();
    if (!h || sqlite3_get_autocommit(h) || !searchIndexReady(db))
        return;
    bool ok = false;
    from_ = dao::scalarInt(h, "SELECT coalesce(max(ID), 0) FROM 晴笺簿", &ok);
    if (!ok)
        return;
    std::vector<const char *> dropped;
    for (const auto &o : dao::kObjects) {
        if (!dao::isTrigger(o[1]))
            continue;
        if (!dao::exec(h, (std::string("DROP TRIGGER ") + o[0]).c_str())) {
            // Rows are then indexed one by one, as without this.
            for (const char *sql : dropped)
                dao::exec(h, sql);
            return;
        }
        dropped.push_back(o[1]);
    }
    paused_ = true;
}

SearchIndexBulkAdd::~SearchIndexBulkAdd()
{
    try {
        finish();
    } catch (const dao::EngineError &) {
        // On the way out of a failure the caller's rollback takes it all back.
    }
}

void SearchIndexBulkAdd::finish()
{
    if (!paused_)
        return;
    paused_ = false;
    sqlite3 *h = db_.handle();
    bool ok = h && dao::fillIndex(h, from_);
    for (const auto &o : dao::kObjects) {
        if (ok && dao::isTrigger(o[1]))
            ok = dao::exec(h, o[1]);
    }
    if (!ok)
        throw dao::EngineError(dao::errGeneric, QStringLiteral("不能更新搜索索引。"),
                               h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString());
}

} // namespace store
