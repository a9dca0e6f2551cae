#include "store/index/CellIndex.h"

#include "store/index/SideBySide.h"
#include "store/table/TMatrix.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {
// More changed rows than this, and looking at them one by one costs more than a new build.
constexpr size_t MaxDirty = 8192;
// From this many rows on a build is shared by two threads.
constexpr int RowsToShare = 1 << 16;
} // namespace

CellIndex::CellIndex(const TMatrix& table, std::vector<int> columns)
    : m_table(table), m_columns(std::move(columns)),
      m_lastColumn(*std::max_element(m_columns.begin(), m_columns.end())) {}

CellIndex::~CellIndex() {
    // A build beside reads the table and this index's columns: it ends before they go.
    if (m_pending.valid())
        m_pending.wait();
}

quint64 CellIndex::hashOf(QByteArrayView value) {
    quint64 h = 1469598103934665603ull; // FNV-1a
    for (char c : value) {
        h ^= uchar(c);
        h *= 1099511628211ull;
    }
    return h ^ (h >> 29);
}

size_t CellIndex::bucketOf(QByteArrayView value, int bits) {
    return size_t(hashOf(value) & ((quint64(1) << bits) - 1));
}

bool CellIndex::holds(int row, QByteArrayView value) const {
    const TMatrix::RowView cells = m_table.rowView(row, m_lastColumn);
    for (int column : m_columns) {
        if (sameCell(cells.cell(column), value))
            return true;
    }
    return false;
}

// Calls each(bucket) once for every bucket the row's values fall in (a row often holds "0" in
// several slots).
template <class Each> void CellIndex::forBucketsOf(int row, int bits, const Each& each) const {
    const TMatrix::RowView cells = m_table.rowView(row, m_lastColumn);
    std::array<quint32, TMatrix::MaxSplitColumns> seen;
    size_t count = 0;
    for (int column : m_columns) {
        const quint32 b = quint32(bucketOf(cells.cell(column), bits));
        if (std::find(seen.begin(), seen.begin() + qsizetype(count), b) !=
            seen.begin() + qsizetype(count))
            continue;
        seen[count++] = b;
        each(b);
    }
}

// The rows of one part of a build, from..to, and what its sizing pass learned of each bucket.
struct CellIndex::Part {
    int from;
    int to;
    std::vector<size_t> bytes; // of its steps, the first counted from the row before the part
    std::vector<int> first;    // its first row in the bucket, or -1
    std::vector<int> last;     // its last row in the bucket, or -1
};

void CellIndex::size(Part& part, int bits) const {
    const size_t buckets = size_t(1) << bits;
    part.bytes.assign(buckets, 0);
    part.first.assign(buckets, -1);
    part.last.assign(buckets, -1);
    for (int r = part.from; r <= part.to; ++r) {
        forBucketsOf(r, bits, [&](quint32 b) {
            part.bytes[b] += stepSize(quint32(r - part.last[b]));
            if (part.first[b] < 0)
                part.first[b] = r;
            part.last[b] = r;
        });
    }
}

void CellIndex::place(const CellIndex& index, const Part& part, int bits, Buckets& into,
                      std::vector<size_t> fill, std::vector<int> previous) {
    for (int r = part.from; r <= part.to; ++r) {
        index.forBucketsOf(r, bits, [&](quint32 b) {
            fill[b] = putStep(into.steps, fill[b], quint32(r - previous[b]));
            previous[b] = r;
        });
    }
}

CellIndex::Buckets CellIndex::build() const {
    const int last = m_table.last();
    Buckets into;
    // About a hundred values a bucket: the counts of a build for a million rows then stay in the
    // processor's cache, where with a few a bucket every count and every placement missed it.
    // A lookup checks the hundred, which takes some microseconds.
    const size_t values = size_t(last + 1) * m_columns.size();
    into.bits = std::max(10, int(std::bit_width(values / 128)));
    const int bits = into.bits;
    const size_t buckets = size_t(1) << bits;
    // Two passes over the rows, sizing and then placing: splitting each row twice costs less
    // than keeping every row's buckets between the passes (tens of MB for a million rows).
    // Each bucket holds the steps from one of its rows to the next, seven bits a byte: two
    // bytes a row for a million rows, where whole numbers took four. A large table is done in
    // two halves side by side, the second's steps placed behind the first's in every bucket.
    const int middle = last + 1 >= RowsToShare ? (last + 1) / 2 : last + 1;
    Part front{0, middle - 1, {}, {}, {}};
    Part back{middle, last, {}, {}, {}};
    const bool halves = back.from <= back.to;
    if (halves) {
        runSideBySide([&] { size(back, bits); }, [&] { size(front, bits); });
    } else {
        size(front, bits);
        size(back, bits); // empty
    }

    // The back's first step in a bucket counted from -1; it follows the front's last row there.
    into.start.assign(buckets + 1, 0);
    for (size_t b = 0; b < buckets; ++b) {
        size_t backBytes = back.bytes[b];
        if (back.first[b] >= 0 && front.last[b] >= 0)
            backBytes = backBytes - stepSize(quint32(back.first[b] + 1)) +
                        stepSize(quint32(back.first[b] - front.last[b]));
        back.bytes[b] = backBytes;
        into.start[b + 1] = into.start[b] + front.bytes[b] + backBytes;
    }
    into.steps.assign(into.start[buckets], 0);
    into.steps.shrink_to_fit();
    std::vector<size_t> backFill(buckets);
    for (size_t b = 0; b < buckets; ++b)
        backFill[b] = into.start[b] + front.bytes[b];
    auto placeFront = [&] {
        place(*this, front, bits, into, {into.start.begin(), into.start.end() - 1},
              std::vector<int>(buckets, -1));
    };
    if (halves) {
        runSideBySide([&] { place(*this, back, bits, into, std::move(backFill), front.last); },
                      placeFront);
    } else {
        placeFront();
    }
    into.builtLast = last;
    return into;
}

void CellIndex::take(Buckets buckets) {
    m_buckets = std::move(buckets);
    m_dirty.clear();
}

size_t CellIndex::stepSize(quint32 step) {
    return size_t(std::max(1, (int(std::bit_width(step)) + 6) / 7));
}

size_t CellIndex::putStep(std::vector<quint8>& steps, size_t at, quint32 step) {
    while (step >= 0x80) {
        steps[at++] = quint8(step | 0x80);
        step >>= 7;
    }
    steps[at++] = quint8(step);
    return at;
}

void CellIndex::catchUp() {
    settle();
    if (!m_valid || m_generation != m_table.generation()) {
        take(build());
    } else {
        for (qsizetype i = m_journalSize; i < m_table.journalSize(); ++i) {
            const int row = m_table.journalRow(i);
            if (row <= m_buckets.builtLast && touchesColumns(i))
                m_dirty.push_back(row);
        }
        std::sort(m_dirty.begin(), m_dirty.end());
        m_dirty.erase(std::unique(m_dirty.begin(), m_dirty.end()), m_dirty.end());
        const size_t added = size_t(std::max(0, m_table.last() - m_buckets.builtLast));
        if (m_dirty.size() + added > MaxDirty)
            take(build());
    }
    m_valid = true;
    m_generation = m_table.generation();
    m_journalSize = m_table.journalSize();
}

bool CellIndex::touchesColumns(qsizetype journalIndex) const {
    for (int column : m_columns) {
        if (m_table.journalTouches(journalIndex, column))
            return true;
    }
    return false;
}

void CellIndex::prepare() {
    catchUp();
}

void CellIndex::prepareBeside() {
    settle();
    if (m_valid && m_generation == m_table.generation())
        return; // the journal brings it up to date at the next lookup
    m_pendingGeneration = m_table.generation();
    m_pendingJournalSize = m_table.journalSize();
    m_pending = std::async(std::launch::async, [this] { return build(); });
}

bool CellIndex::builtBeside() const {
    return m_pending.valid() &&
           m_pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void CellIndex::settle() {
    if (!m_pending.valid())
        return;
    // get() leaves the future empty, the build's exception included: a failed build is
    // forgotten, and the next lookup builds again.
    take(m_pending.get());
    m_valid = true;
    m_generation = m_pendingGeneration;
    m_journalSize = m_pendingJournalSize;
}

std::vector<int> CellIndex::candidates(QByteArrayView value) {
    catchUp();
    std::vector<int> rows;
    if (!m_buckets.start.empty()) {
        const size_t b = bucketOf(value, m_buckets.bits);
        int row = -1;
        for (size_t at = m_buckets.start[b]; at < m_buckets.start[b + 1];) {
            quint32 step = 0;
            for (int shift = 0;; shift += 7) {
                const quint8 byte = m_buckets.steps[at++];
                step |= quint32(byte & 0x7f) << shift;
                if (!(byte & 0x80))
                    break;
            }
            row += int(step);
            rows.push_back(row);
        }
    }
    if (!m_dirty.empty()) {
        const size_t middle = rows.size();
        rows.insert(rows.end(), m_dirty.begin(), m_dirty.end());
        std::inplace_merge(rows.begin(), rows.begin() + qsizetype(middle), rows.end());
    }
    for (int r = m_buckets.builtLast + 1; r <= m_table.last(); ++r)
        rows.push_back(r);
    return rows;
}

std::vector<int> CellIndex::rowsHolding(QByteArrayView value) {
    std::vector<int> rows = candidates(value);
    const int last = m_table.last();
    int previous = -1;
    std::erase_if(rows, [&](int r) {
        if (r == previous || r > last)
            return true;
        previous = r;
        return !holds(r, value);
    });
    return rows;
}

int CellIndex::firstRowHolding(QByteArrayView value) {
    const std::vector<int> rows = rowsHolding(value);
    return rows.empty() ? -1 : rows.front();
}

int CellIndex::lastRowHolding(QByteArrayView value) {
    const std::vector<int> rows = rowsHolding(value);
    return rows.empty() ? -1 : rows.back();
}
