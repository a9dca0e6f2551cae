#include "store/index/KeyedSort.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

namespace KeyedSort {

namespace {

// Fewer rows than this a part, and starting a thread costs more than it saves.
constexpr size_t MinPartRows = size_t(1) << 15;
constexpr size_t MaxParts = 8;

struct Entry {
    const char* key;
    qsizetype size;
    int row;
};

bool before(const Entry& a, const Entry& b) {
    const int c = std::memcmp(a.key, b.key, size_t(std::min(a.size, b.size)));
    return c < 0 || (c == 0 && a.size < b.size);
}

// Runs work(part) for parts 0..parts-1, each on a thread of its own but the last, which runs
// here; an exception of any is thrown here once all have ended.
template <class Work> void inParts(size_t parts, const Work& work) {
    std::vector<std::exception_ptr> failed(parts);
    auto run = [&](size_t part) {
        try {
            work(part);
        } catch (...) {
            failed[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (size_t part = 0; part + 1 < parts; ++part)
        threads.emplace_back(run, part);
    run(parts - 1);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : failed) {
        if (e)
            std::rethrow_exception(e);
    }
}

} // namespace

std::vector<int> sorted(std::vector<int> rows, const KeyFunction& key) {
    const size_t n = rows.size();
    if (n < 2)
        return rows;
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t parts = std::clamp(n / MinPartRows, size_t(1), std::min(MaxParts, cores));
    auto firstOf = [&](size_t part) { return n * part / parts; };

    // The keys are made in the order of the rows, which reads the table front to back; in the
    // order of the entries every key would be a miss of the processor's caches.
    const int last = *std::max_element(rows.begin(), rows.end());
    std::vector<int> positionOf(size_t(last) + 1, -1);
    for (size_t i = 0; i < n; ++i)
        positionOf[size_t(rows[i])] = int(i);
    auto firstRowOf = [&](size_t part) {
        return int((qint64(last) + 1) * qint64(part) / qint64(parts));
    };
    // Each part's keys in one buffer of its own: no allocation a key.
    std::vector<QByteArray> keys(parts);
    // Left unset here: each is set once, by the thread that makes its key.
    const std::unique_ptr<Entry[]> entries(new Entry[n]);
    const std::unique_ptr<qsizetype[]> offsets(new qsizetype[n]);
    inParts(parts, [&](size_t part) {
        QByteArray& buffer = keys[part];
        buffer.reserve(qsizetype(n / parts) * 24);
        for (int row = firstRowOf(part); row < firstRowOf(part + 1); ++row) {
            const int at = positionOf[size_t(row)];
            if (at < 0)
                continue;
            offsets[at] = buffer.size();
            key(buffer, row);
            entries[at] = {nullptr, buffer.size() - offsets[at], row};
        }
    });
    // The buffers are complete now: the keys' places in them are known.
    inParts(parts, [&](size_t part) {
        for (int row = firstRowOf(part); row < firstRowOf(part + 1); ++row) {
            const int at = positionOf[size_t(row)];
            if (at >= 0)
                entries[at].key = keys[part].constData() + offsets[at];
        }
    });
    std::vector<char> inOrder(parts);
    inParts(parts, [&](size_t part) {
        // Each part checks its own pairs and the one that joins it to the part before.
        const Entry* first = entries.get() + firstOf(part) - (part > 0 ? 1 : 0);
        const Entry* end = entries.get() + firstOf(part + 1);
        inOrder[part] = std::is_sorted(first, end, before);
    });
    if (std::all_of(inOrder.begin(), inOrder.end(), [](char ok) { return ok; }))
        return rows;

    inParts(parts, [&](size_t part) {
        std::sort(entries.get() + firstOf(part), entries.get() + firstOf(part + 1), before);
    });
    // Sorted runs are merged in pairs, the pairs of one round side by side.
    for (size_t width = 1; width < parts; width *= 2) {
        const size_t pairs = (parts + 2 * width - 1) / (2 * width);
        inParts(pairs, [&](size_t pair) {
            const size_t left = pair * 2 * width;
            const size_t middle = std::min(left + width, parts);
            const size_t right = std::min(left + 2 * width, parts);
            if (middle < right)
                std::inplace_merge(entries.get() + firstOf(left), entries.get() + firstOf(middle),
                                   entries.get() + firstOf(right), before);
        });
    }
    for (size_t i = 0; i < n; ++i)
        rows[i] = entries[i].row;
    return rows;
}

} // namespace KeyedSort
