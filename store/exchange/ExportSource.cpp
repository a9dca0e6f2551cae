/*
 * Walks a table in row order to tell which records a save keeps and on which line each would
 * stand.
 */
#include "store/exchange/ExportSource.h"

#include "store/table/TMatrix.h"

#include <algorithm>

std::vector<qint64> savedLines(const TMatrix& table) {
    std::vector<qint64> lines(size_t(table.last() + 1), 0);
    qint64 line = 1;
    for (int row = 0; row <= table.last(); ++row) {
        // The kept lines before a record are written before it, also when it is removed.
        const QByteArrayView before = table.linesBefore(row);
        // Here line is the next free line: with two kept lines before it, the first record gets 3
        // and line moves on to 4.
        line += std::count(before.begin(), before.end(), '\n');
        if (table.isRemoved(row))
            continue;
        lines[size_t(row)] = line++;
    }
    return lines;
}

std::vector<int> recordsToWrite(const TMatrix& table) {
    std::vector<int> rows;
    rows.reserve(size_t(table.last() + 1));
    for (int row = 0; row <= table.last(); ++row) {
        if (!table.isRemoved(row))
            rows.push_back(row);
    }
    return rows;
}
