// Times one read or one save of a database file, for bench/run.sh.
//   bench_store read mob|item|skill FILE        -> "seconds records peak_rss_kib"
//   bench_store write mob|item|skill IN OUT     -> "seconds bytes" for the save alone
//   bench_store columns mob|item|skill FILE     -> the seconds of passes over every row after
//       the read: the second cell alone, the last cell alone, and every cell of a row view
//   bench_store index mob|item|skill FILE       -> the seconds of building the index of the
//       monsters' drop columns (the ID column for the others) after the read
#include "store/format/DbFiles.h"
#include "store/format/MonsterSchema.h"
#include "store/index/CellIndex.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/TMatrix.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#ifdef __unix__
#include <sys/resource.h>
#endif

namespace {

long peakRssKib() {
#ifdef __unix__
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return -1;
#endif
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A pass reads the cells' bytes, so that none is left out; the sum is printed to keep it.
void passes(const TMatrix& table) {
    const int last = table.columns() - 1;
    quint64 sum = 0;
    auto timed = [&](const char* what, auto&& cellsOfRow) {
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r <= table.last(); ++r)
            cellsOfRow(r);
        std::printf("%-28s %.4f s\n", what, secondsSince(start));
    };
    timed("cell(row, 2)", [&](int r) { sum += quint64(table.cell(r, 2).size()); });
    timed("cell(row, last)", [&](int r) { sum += quint64(table.cell(r, last).size()); });
    timed("rowView(row), every cell", [&](int r) {
        const TMatrix::RowView row = table.rowView(r);
        for (int c = 1; c <= last; ++c)
            sum += quint64(row.cell(c).size());
    });
    std::printf("(%llu bytes)\n", static_cast<unsigned long long>(sum));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: bench_store read|columns KIND FILE | write KIND IN OUT\n", stderr);
        return 2;
    }
    const DbKind kind = std::strcmp(argv[2], "mob") == 0    ? DbKind::Mob
                        : std::strcmp(argv[2], "item") == 0 ? DbKind::Item
                                                            : DbKind::Skill;
    try {
        TMatrix table(kindInfo(kind).columns());
        const auto start = std::chrono::steady_clock::now();
        // As tarnwick-db reads.
        LoadDb(kind, table, FilePath::fromNative(argv[3]));
        const double read = secondsSince(start);
        if (std::strcmp(argv[1], "read") == 0) {
            std::printf("%.4f %d %ld\n", read, table.last() + 1, peakRssKib());
            return 0;
        }
        if (std::strcmp(argv[1], "columns") == 0) {
            passes(table);
            return 0;
        }
        if (std::strcmp(argv[1], "index") == 0) {
            const std::vector<int> columns =
                kind == DbKind::Mob
                    ? std::vector<int>(MonsterItemColumns.begin(), MonsterItemColumns.end())
                    : std::vector<int>{0};
            const auto indexStart = std::chrono::steady_clock::now();
            CellIndex index(table, columns);
            index.prepare();
            std::printf("%.4f\n", secondsSince(indexStart));
            return 0;
        }
        if (argc < 5)
            return 2;
        const auto saveStart = std::chrono::steady_clock::now();
        SaveDb(kind, table, FilePath::fromNative(argv[4]));
        std::printf("%.4f\n", secondsSince(saveStart));
        return 0;
    } catch (const RuntimeError& e) {
        std::fprintf(stderr, "bench_store: %s.\n", e.what());
        return 2;
    }
}
