#include "store/search_cache_rows.h"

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
        size_t done = 0;
        for (; r.runsSorted < n && (rows <= 0 || done < step); r.runsSorted = std::min(n, r.runsSorted + r.run)) {
            const size_t end = std::min(n, r.runsSorted + r.run);
            std::sort(r.keys.begin() + qsizetype(r.runsSorted), r.keys.begin() + qsizetype(end), less);
            done += end - r.runsSorted;
        }
        if (r.runsSorted < n)
            return false;
        // Runs of r.run keys, then of twice as many, until one holds them all.
        for (; r.run < n; r.run *= 2, r.mergeAt = 0, r.keys.swap(r.merged)) {
            r.merged.resize(n);
            while (r.mergeAt < n) {
                if (rows > 0 && done >= step)
                    return false;
                const size_t lo = r.mergeAt, mid = std::min(n, lo + r.run), hi = std::min(n, mid + r.run);
                std::merge(r.keys.begin() + qsizetype(lo), r.keys.begin() + qsizetype(mid),
                           r.keys.begin() + qsizetype(mid), r.keys.begin() + qsizetype(hi),
                           r.merged.begin() + qsizetype(lo), less);
                done += hi - lo;
                r.mergeAt = hi;
            }
        }
        std::vector<Slot> sorted;
        sorted.reserve(n);
        for (const SortKey &k : r.keys)
            sorted.push_back(items[k.index]);
        items.swap(sorted);
    }
    r.keys = {};
    r.merged = {};
    // Room for the rows written later, so that the first of them does not copy the whole copy
    // to grow it; memory never touched costs nothing.
    const auto room = [](size_t count) { return count + count / 8 + 4096; };
    items.reserve(room(n));
    r.laid.reserve(room(arena_.size()));
    r.sorted = true;
    return true;
}

} // namespace store

