#include "store/index/SortedRowOrder.h"

#include <numeric>

#include "store/table/TMatrix.h"

#include <algorithm>
#include <cstring>
#include <span>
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

namespace {
// A key's first sixteen bytes as two numbers that order as the bytes do, zeros after its end.
struct KeyHead {
    quint64 high = 0;
    quint64 low = 0;
    friend bool operator==(const KeyHead&, const KeyHead&) = default;
    friend auto operator<=>(const KeyHead&, const KeyHead&) = default;
};

KeyHead headOf(const QByteArray& key) {
    KeyHead head;
    const qsizetype length = std::min<qsizetype>(key.size(), 16);
    for (qsizetype k = 0; k < 16; ++k) {
        quint64& half = k < 8 ? head.high : head.low;
        half = (half << 8) | (k < length ? uchar(key[k]) : 0);
    }
    return head;
}

struct SortEntry {
    KeyHead head;
    int row;
    quint32 length; // of the key, at most 17: beyond sixteen bytes only "longer" counts
};

// Entries whose heads are equal, ordered by their whole keys, ties by row.
void sortRun(std::span<SortEntry> run, const SortedRowOrder::KeyFunction& key) {
    const bool shortKeys =
        std::all_of(run.begin(), run.end(), [](const SortEntry& e) { return e.length <= 16; });
    if (shortKeys) {
        // The head is the whole key: a shorter key comes first, as it is a prefix of the other.
        std::sort(run.begin(), run.end(), [](const SortEntry& a, const SortEntry& b) {
            return a.length != b.length ? a.length < b.length : a.row < b.row;
        });
        return;
    }
    QByteArray keys;
    std::vector<std::pair<qsizetype, int>> spans; // where each key starts, and its row
    spans.reserve(run.size());
    for (const SortEntry& e : run) {
        spans.emplace_back(keys.size(), e.row);
        key(keys, e.row);
    }
    std::vector<size_t> order(run.size());
    std::iota(order.begin(), order.end(), size_t(0));
    auto keyAt = [&](size_t i) {
        const qsizetype end = i + 1 < spans.size() ? spans[i + 1].first : keys.size();
        return std::string_view(keys.constData() + spans[i].first, size_t(end - spans[i].first));
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = keyAt(a).compare(keyAt(b));
        return c < 0 || (c == 0 && spans[a].second < spans[b].second);
    });
    std::vector<SortEntry> sorted;
    sorted.reserve(run.size());
    for (size_t i : order)
        sorted.push_back(run[i]);
    std::copy(sorted.begin(), sorted.end(), run.begin());
}
} // namespace

std::vector<int> sortedByKey(std::vector<int> rows, const SortedRowOrder::KeyFunction& key) {
    // Keys are not kept: each entry carries its key's head, which settles nearly every
    // comparison (a name and ",row" mostly fit). Only rows whose heads tie with a longer key
    // have their keys made again, a run at a time. A million keys held at once would cost tens
    // of MB at the moment a load is at its largest.
    std::vector<SortEntry> entries(rows.size());
    QByteArray scratch;
    for (size_t i = 0; i < rows.size(); ++i) {
        scratch.clear();
        key(scratch, rows[i]);
        entries[i] = {headOf(scratch), rows[i], quint32(std::min<qsizetype>(scratch.size(), 17))};
    }
    std::sort(entries.begin(), entries.end(),
              [](const SortEntry& a, const SortEntry& b) { return a.head < b.head; });
    for (auto run = entries.begin(); run != entries.end();) {
        const auto end = std::find_if(run + 1, entries.end(),
                                      [&](const SortEntry& e) { return !(e.head == run->head); });
        if (end - run > 1)
            sortRun(std::span<SortEntry>(run, end), key);
        run = end;
    }
    for (size_t i = 0; i < rows.size(); ++i)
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
