#include "store/SortedRowOrder.h"

#include <numeric>

#include "store/TMatrix.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {
// Beyond this many changed rows one full sort is cheaper than moving them one by one.
constexpr size_t MaxMoves = 2048;

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), size_t(bytes.size())};
}
} // namespace

SortedRowOrder::SortedRowOrder(const TMatrix& table, KeyFunction key, int column)
    : m_table(table), m_key(std::move(key)), m_column(column) {}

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
    std::vector<int> rows(size_t(std::max(last + 1, 0)));
    std::iota(rows.begin(), rows.end(), 0);
    m_order = sortedByKey(std::move(rows), m_key);
    // Room for rows added later: the first ones would otherwise copy the whole order into fresh
    // memory, which takes tens of ms for a million rows.
    m_order.reserve(m_order.size() + m_order.size() / 8);
}

std::vector<int> sortedByKey(std::vector<int> rows, const SortedRowOrder::KeyFunction& key) {
    const size_t n = rows.size();
    // All keys in one buffer: a million small allocations would cost more than the sort. Each
    // entry carries its key's first eight bytes as a number, which settles most comparisons.
    struct Entry {
        quint64 prefix;
        int row;
        int index; // of its key in the buffer
    };
    QByteArray keys;
    std::vector<qsizetype> ends(n);
    std::vector<Entry> entries(n);
    for (size_t i = 0; i < n; ++i) {
        const qsizetype begin = keys.size();
        key(keys, rows[i]);
        ends[i] = keys.size();
        quint64 prefix = 0;
        const qsizetype length = std::min<qsizetype>(keys.size() - begin, 8);
        for (qsizetype k = 0; k < 8; ++k)
            prefix = (prefix << 8) | (k < length ? uchar(keys[begin + k]) : 0);
        entries[i] = {prefix, rows[i], int(i)};
    }
    const char* base = keys.constData();
    auto keyAt = [&](int index) {
        const qsizetype begin = index == 0 ? 0 : ends[size_t(index) - 1];
        return std::string_view(base + begin, size_t(ends[size_t(index)] - begin));
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int c = keyAt(a.index).compare(keyAt(b.index));
        return c < 0 || (c == 0 && a.row < b.row);
    });
    for (size_t i = 0; i < n; ++i)
        rows[i] = entries[i].row;
    return rows;
}

bool SortedRowOrder::update(int last) {
    std::vector<int> moved;
    for (qsizetype i = m_journalSize; i < m_table.journalSize(); ++i) {
        const int row = m_table.journalRow(i);
        if (row <= m_last && (m_column < 0 || m_table.journalTouches(i, m_column)))
            moved.push_back(row);
    }
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    if (moved.size() + size_t(std::abs(last - m_last)) > MaxMoves)
        return false;
    // Rows past the new last (an undone add) leave the order; the rest move as usual.
    if (last < m_last)
        std::erase_if(moved, [last](int row) { return row > last; });
    if (last >= m_last && moved.size() <= 4) {
        // A few rows are found by a plain search each, which reads the order front to back;
        // looking each entry's row up among the moved ones would jump around in memory.
        for (int row : moved) {
            if (const auto at = std::find(m_order.begin(), m_order.end(), row); at != m_order.end())
                m_order.erase(at);
        }
    } else if (!moved.empty() || last < m_last) {
        // The pass looks at every entry of a large order: a flag a row answers at once, where a
        // hash set would cost a lookup each.
        std::vector<bool> isMoved(size_t(m_last) + 1);
        for (int row : moved)
            isMoved[size_t(row)] = true;
        std::erase_if(m_order, [&](int row) { return row > last || isMoved[size_t(row)]; });
    }
    std::vector<int> toInsert = std::move(moved);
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
