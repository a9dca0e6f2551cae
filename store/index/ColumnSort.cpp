#include "store/index/ColumnSort.h"

#include "store/index/SortKey.h"
#include "store/io/BigBuffer.h"
#include "store/table/TMatrix.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>

namespace {

// The sort's own buffers, tens of MB for a million records: large ones are given back to the
// system when the sort ends, rather than left in the heap to keep the process that much larger.
template <class T> using Scratch = std::vector<T, BigAllocator<T>>;

std::optional<qint64> wholeNumber(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    const bool negative = text[0] == '-';
    if (negative && text.size() == 1)
        return std::nullopt;
    quint64 value = 0;
    for (qsizetype i = negative ? 1 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    // Nineteen digits may not fit: such a number sorts as text.
    if (value > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return negative ? -qint64(value) : qint64(value);
}

struct Number {
    qint64 value;
    int record;
};

// Each number with its record in one 64-bit word, the value (less the smallest) above the record.
// The numbers come in the records' order, so sorting the words stably by their upper halves alone
// orders them by value with ties in the records' order: a byte at a time, as many bytes as the
// values' range needs (two for the usual fields).
void appendSortedNumbers(const Scratch<Number>& numbers, std::vector<int>& out) {
    if (numbers.empty())
        return;
    const auto [low, high] =
        std::minmax_element(numbers.begin(), numbers.end(),
                            [](const Number& a, const Number& b) { return a.value < b.value; });
    const qint64 lowest = low->value;
    const quint64 range = quint64(high->value) - quint64(lowest);
    if (range > 0xFFFFFFFFu) {
        Scratch<Number> sorted(numbers.begin(), numbers.end());
        std::sort(sorted.begin(), sorted.end(), [](const Number& a, const Number& b) {
            return a.value != b.value ? a.value < b.value : a.record < b.record;
        });
        for (const Number& n : sorted)
            out.push_back(n.record);
        return;
    }
    Scratch<quint64> words(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        words[i] =
            ((quint64(numbers[i].value) - quint64(lowest)) << 32) | quint32(numbers[i].record);
    Scratch<quint64> spare(numbers.size());
    for (int byte = 0; byte < 4 && (range >> (8 * byte)) != 0; ++byte) {
        const int shift = 32 + 8 * byte;
        std::array<size_t, 257> start{};
        for (quint64 w : words)
            ++start[((w >> shift) & 0xFF) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        for (quint64 w : words)
            spare[start[(w >> shift) & 0xFF]++] = w;
        words.swap(spare);
    }
    for (quint64 w : words)
        out.push_back(int(w & 0xFFFFFFFFu));
}

// A text's key, folded as the lists fold it, is not kept: each entry carries its first sixteen
// bytes as two numbers that order as the bytes do (zeros after its end), which settles nearly
// every comparison. Only entries whose heads tie with longer keys have their keys made again.
struct TextEntry {
    quint64 high;
    quint64 low;
    quint32 record;
    quint32 length; // of the key, at most 17: beyond sixteen bytes only "longer" counts
};

bool before(const TextEntry& a, const TextEntry& b) {
    if (a.high != b.high)
        return a.high < b.high;
    if (a.low != b.low)
        return a.low < b.low;
    // A shorter key with the same head is a prefix of the other and comes first.
    if (a.length != b.length)
        return a.length < b.length;
    return a.record < b.record;
}

TextEntry entryOf(const QByteArray& key, int record) {
    TextEntry e{0, 0, quint32(record), quint32(std::min<qsizetype>(key.size(), 17))};
    const qsizetype length = std::min<qsizetype>(key.size(), 16);
    for (qsizetype k = 0; k < 16; ++k) {
        quint64& half = k < 8 ? e.high : e.low;
        half = (half << 8) | (k < length ? uchar(key[k]) : 0);
    }
    return e;
}

// Entries with equal heads and keys longer than sixteen bytes, by their whole keys.
void sortLongKeys(std::span<TextEntry> run, const TMatrix& table, int column) {
    QByteArray keys;
    std::vector<qsizetype> starts;
    for (const TextEntry& e : run) {
        starts.push_back(keys.size());
        SortKey::appendFolded(keys, table.cell(int(e.record), column), table.encoding());
    }
    starts.push_back(keys.size());
    auto keyAt = [&](size_t i) {
        return std::string_view(keys.constData() + starts[i], size_t(starts[i + 1] - starts[i]));
    };
    std::vector<size_t> order(run.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = keyAt(a).compare(keyAt(b));
        return c < 0 || (c == 0 && run[a].record < run[b].record);
    });
    std::vector<TextEntry> sorted;
    sorted.reserve(run.size());
    for (size_t i : order)
        sorted.push_back(run[i]);
    std::copy(sorted.begin(), sorted.end(), run.begin());
}

// First by the top two bytes of the head, stably, into buckets that fit the cache; then each
// bucket by whole heads.
void sortTexts(Scratch<TextEntry>& entries, const TMatrix& table, int column) {
    constexpr int BucketBits = 16;
    constexpr int Buckets = 1 << BucketBits;
    std::vector<quint32> start(Buckets + 1, 0);
    for (const TextEntry& e : entries)
        ++start[(e.high >> (64 - BucketBits)) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    Scratch<TextEntry> bucketed(entries.size());
    {
        std::vector<quint32> fill(start.begin(), start.end() - 1);
        for (const TextEntry& e : entries)
            bucketed[fill[e.high >> (64 - BucketBits)]++] = e;
    }
    entries.swap(bucketed);
    for (int b = 0; b < Buckets; ++b) {
        if (start[size_t(b) + 1] - start[size_t(b)] > 1)
            std::sort(entries.begin() + start[size_t(b)], entries.begin() + start[size_t(b) + 1],
                      before);
    }
    for (auto run = entries.begin(); run != entries.end();) {
        auto end = run + 1;
        while (end != entries.end() && end->high == run->high && end->low == run->low)
            ++end;
        // Within a run the longest keys come last, ordered by record until sorted here.
        auto longKeys = std::find_if(run, end, [](const TextEntry& e) { return e.length > 16; });
        if (end - longKeys > 1)
            sortLongKeys(std::span<TextEntry>(longKeys, end), table, column);
        run = end;
    }
}

} // namespace

ColumnOrder sortByColumn(const TMatrix& table, int column, bool numbers, std::vector<int> storage) {
    const int count = std::max(table.last() + 1, 0);
    Scratch<Number> numbered;
    Scratch<TextEntry> texts;
    std::vector<int> empty;
    QByteArray key;
    for (int record = 0; record < count; ++record) {
        const QByteArrayView cell = table.cell(record, column);
        if (cell.isEmpty()) {
            empty.push_back(record);
            continue;
        }
        if (numbers) {
            if (const std::optional<qint64> n = wholeNumber(cell)) {
                if (numbered.empty())
                    numbered.reserve(size_t(count - record));
                numbered.push_back({*n, record});
                continue;
            }
        }
        key.resize(0); // keeps its capacity, where clear() would give it up
        SortKey::appendFolded(key, cell, table.encoding());
        if (texts.empty())
            texts.reserve(size_t(count - record));
        texts.push_back(entryOf(key, record));
    }
    ColumnOrder order;
    order.records = std::move(storage);
    order.records.clear();
    order.records.reserve(size_t(count));
    appendSortedNumbers(numbered, order.records);
    numbered = {};
    sortTexts(texts, table, column);
    for (const TextEntry& e : texts)
        order.records.push_back(int(e.record));
    order.emptyFrom = order.records.size();
    order.records.insert(order.records.end(), empty.begin(), empty.end());
    return order;
}
