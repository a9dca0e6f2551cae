#include "store/SortedRowOrder.h"

#include "store/TMatrix.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace {
// Beyond this many changed rows one full sort is cheaper than moving them one by one.
constexpr size_t MaxMoves = 2048;

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), size_t(bytes.size())};
}
} // namespace

SortedRowOrder::SortedRowOrder(const TMatrix& table, KeyFunction key)
    : m_table(table), m_key(std::move(key)) {}

const std::vector<int>& SortedRowOrder::rowsUpTo(int last) {
    const bool reusable = m_valid && m_generation == m_table.generation();
    if (!reusable || !update(last))
        sortAll(last);
    m_valid = true;
    m_generation = m_table.generation();
    m_journalSize = m_table.journalSize();
    m_last = last;
    return m_order;
}

void SortedRowOrder::sortAll(int last) {
    const size_t n = size_t(std::max(last + 1, 0));
    // All keys in one buffer: a million small allocations would cost more than the sort. Each
    // entry carries its key's first eight bytes as a number, which settles most comparisons.
    struct Entry {
        quint64 prefix;
        int row;
    };
    QByteArray keys;
    std::vector<qsizetype> ends(n);
    std::vector<Entry> entries(n);
    for (size_t r = 0; r < n; ++r) {
        const qsizetype begin = keys.size();
        m_key(keys, int(r));
        ends[r] = keys.size();
        quint64 prefix = 0;
        const qsizetype length = std::min<qsizetype>(keys.size() - begin, 8);
        for (qsizetype i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < length ? uchar(keys[begin + i]) : 0);
        entries[r] = {prefix, int(r)};
    }
    const char* base = keys.constData();
    auto keyOf = [&](int row) {
        const qsizetype begin = row == 0 ? 0 : ends[size_t(row) - 1];
        return std::string_view(base + begin, size_t(ends[size_t(row)] - begin));
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int c = keyOf(a.row).compare(keyOf(b.row));
        return c < 0 || (c == 0 && a.row < b.row);
    });
    m_order.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_order[i] = entries[i].row;
}

bool SortedRowOrder::update(int last) {
    std::unordered_set<int> moved;
    for (qsizetype i = m_journalSize; i < m_table.journalSize(); ++i) {
        const int row = m_table.journalRow(i);
        if (row <= m_last)
            moved.insert(row);
    }
    if (moved.size() + size_t(std::abs(last - m_last)) > MaxMoves)
        return false;
    // Rows past the new last (an undone add) leave the order; the rest move as usual.
    if (last < m_last)
        std::erase_if(moved, [last](int row) { return row > last; });
    if (!moved.empty() || last < m_last) {
        std::erase_if(m_order, [&](int row) { return moved.contains(row) || row > last; });
    }
    std::vector<int> toInsert(moved.begin(), moved.end());
    for (int row = m_last + 1; row <= last; ++row)
        toInsert.push_back(row);
    QByteArray key;
    for (int row : toInsert) {
        key.clear();
        m_key(key, row);
        m_order.insert(m_order.begin() + insertionPoint(key, row), row);
    }
    return true;
}

int SortedRowOrder::insertionPoint(const QByteArray& key, int row) const {
    QByteArray probe;
    auto less = [&](int other) {
        probe.clear();
        m_key(probe, other);
        const int c = view(probe).compare(view(key));
        return c < 0 || (c == 0 && other < row);
    };
    int lo = 0;
    int hi = int(m_order.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (less(m_order[size_t(mid)]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
