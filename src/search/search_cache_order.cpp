#include "search/search_cache_rows.h"

#include <algorithm>

namespace store
{

namespace
{

int compareNumbers(const DateKey &a, const DateKey &b)
{
    if (a.isInt && b.isInt)
        return a.i < b.i ? -1 : a.i > b.i;
    const long double x = a.isInt ? (long double)a.i : a.d, y = b.isInt ? (long double)b.i : b.d;
    return x < y ? -1 : x > y;
}

int compareDates(const DateKey &a, const DateKey &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1)
        return compareNumbers(a, b);
    if (a.kind >= 2) {
        const std::string_view x = a.bytes(), y = b.bytes();
        const int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
        if (c)
            return c < 0 ? -1 : 1;
        return x.size() < y.size() ? -1 : x.size() > y.size();
    }
    return 0;
}

} // namespace

bool before(const SearchCache::Row &a, const SearchCache::Row &b)
{
    if (a.card() != b.card())
        return !a.card();
    if (const int c = compareDates(a.date, b.date))
        return c < 0;
    return a.id < b.id;
}

namespace
{

quint64 bigEndian(std::string_view b, size_t from)
{
    quint64 v = 0;
    for (size_t k = 0; k < 8; ++k)
        v = (v << 8) | (from + k < b.size() ? quint8(b[from + k]) : 0);
    return v;
}

// A number date past 2^53 is no double exactly: such a read is put in order by the rows.
bool keyable(const SearchCache::Row &r)
{
    const DateKey &d = r.date;
    return !(d.kind == 1 && d.isInt && (d.i > (qint64(1) << 53) || d.i < -(qint64(1) << 53)));
}

SearchCache::SortKey keyOf(const SearchCache::Row &r, size_t index)
{
    const DateKey &d = r.date;
    SearchCache::SortKey k{quint8((r.card() ? 4 : 0) + d.kind), 0, 0, 0, 0, false, r.id, quint32(index)};
    if (d.kind == 1) {
        k.date = d.isInt ? double(d.i) : d.d;
    } else if (d.kind > 1) {
        // A zero byte sorts with the end of a shorter text: those go to the full comparison.
        const std::string_view b = d.bytes();
        k.hi = bigEndian(b, 0);
        k.mid = bigEndian(b, 8);
        k.lo = bigEndian(b, 16);
        k.longer = b.size() > 24 || b.find('\0') != std::string_view::npos;
    }
    return k;
}

} // namespace

// The rows read in ID order put in the results' order a part at a time: their keys made, sorted
// in runs of a part's size, the runs merged pairwise (a merge at a time), then the rows gathered
// in that order; *rows* 0 does it all at once. True once the rows are in order.
bool SearchCache::sortPart(qsizetype rows)
{
    Reading &r = *reading_;
    std::vector<Slot> &items = r.inIdOrder;
    const size_t n = items.size();
    const size_t step = rows > 0 ? size_t(rows) : std::max<size_t>(n, 1);
    // Room for the rows written later, so that the first of them does not copy the whole copy
    // to grow it; memory never touched costs nothing.
    const auto room = [](size_t count) { return count + count / 8 + 4096; };
    auto less = [&items](const SortKey &a, const SortKey &b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.date != b.date)
            return a.date < b.date;
        if (a.hi != b.hi)
            return a.hi < b.hi;
        if (a.mid != b.mid)
            return a.mid < b.mid;
        if (a.lo != b.lo)
            return a.lo < b.lo;
        if ((a.group & 3) > 1 && (a.longer || b.longer))
            return before(*items[a.index].row, *items[b.index].row);
        return a.id < b.id;
    };
    if (r.keyed < n) {
        r.keys.reserve(n);
        const size_t end = std::min(n, r.keyed + step);
        for (; r.keyed < end; ++r.keyed) {
            const Row &row = *items[r.keyed].row;
            r.byRows = r.byRows || !keyable(row);
            r.keys.push_back(keyOf(row, r.keyed));
        }
        if (r.keyed < n)
            return false;
        r.run = step;
        if (rows > 0)
            return false;
    }
    if (r.byRows) {
        std::sort(items.begin(), items.end(), [](const Slot &a, const Slot &b) { return before(*a.row, *b.row); });
    } else {
        // Each part does about *step* keys' worth, and at least some.
        size_t done = 0;
        const auto spent = [&] { return rows > 0 && done >= step; };
        while (r.runsSorted < n) {
            if (spent())
                return false;
            const size_t end = std::min(n, r.runsSorted + r.run);
            std::sort(r.keys.begin() + qsizetype(r.runsSorted), r.keys.begin() + qsizetype(end), less);
            done += end - r.runsSorted;
            r.runsSorted = end;
        }
        // Runs of r.run keys, then of twice as many, until one holds them all. A pair of runs is
        // merged a slice at a time: all a slice takes is below all it leaves (keys are distinct).
        const size_t half = rows > 0 ? std::max<size_t>(step / 2, 1) : n;
        const auto at = [&r](size_t i) { return r.keys.begin() + qsizetype(i); };
        for (; r.run < n; r.run *= 2, r.mergeAt = 0, r.keys.swap(r.merged)) {
            r.merged.resize(n);
            for (; r.mergeAt < n; r.mergeAt = std::min(n, r.mergeAt + 2 * r.run), r.inPair = false) {
                const size_t lo = r.mergeAt, mid = std::min(n, lo + r.run), hi = std::min(n, mid + r.run);
                if (!r.inPair) {
                    r.aAt = lo;
                    r.bAt = mid;
                    r.inPair = true;
                }
                while (r.aAt < mid || r.bAt < hi) {
                    if (spent())
                        return false;
                    size_t aEnd = std::min(mid, r.aAt + half);
                    size_t bEnd = aEnd > r.aAt ? size_t(std::lower_bound(at(r.bAt), at(hi), r.keys[aEnd - 1], less) -
                                                        r.keys.begin())
                                               : std::min(hi, r.bAt + half);
                    if (bEnd - r.bAt > half) {
                        bEnd = r.bAt + half;
                        aEnd = size_t(std::lower_bound(at(r.aAt), at(mid), r.keys[bEnd - 1], less) - r.keys.begin());
                    }
                    std::merge(at(r.aAt), at(aEnd), at(r.bAt), at(bEnd),
                               r.merged.begin() + qsizetype(lo + (r.aAt - lo) + (r.bAt - mid)), less);
                    done += (aEnd - r.aAt) + (bEnd - r.bAt);
                    r.aAt = aEnd;
                    r.bAt = bEnd;
                }
            }
        }
        // The rows gathered in that order, with room for the rows written later.
        r.gathered.reserve(room(n));
        while (r.gathered.size() < n) {
            if (spent())
                return false;
            const size_t from = r.gathered.size(), end = std::min(n, from + step);
            for (size_t i = from; i < end; ++i)
                r.gathered.push_back(items[r.keys[i].index]);
            done += end - from;
        }
        items.swap(r.gathered);
        r.gathered = {};
    }
    r.keys = {};
    r.merged = {};
    items.reserve(room(n));
    r.laid.reserve(room(arena_.size()));
    r.sorted = true;
    return true;
}

} // namespace store

