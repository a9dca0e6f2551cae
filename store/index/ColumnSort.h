#pragma once

#include <cstddef>
#include <vector>

class TMatrix;

// Every record of a table in the order of one column, as the table window sorts them: in a number
// column the whole numbers first, by value, then the other texts ignoring case, in the order of
// the record lists; ties in the records' order. The records whose cell is empty follow, in the
// records' order: a reversed sort reverses the others alone, so that they stay last either way.
struct ColumnOrder {
    std::vector<int> records;  // 0..last, each once
    std::size_t emptyFrom = 0; // where the records with an empty cell begin
};

// storage: a vector whose memory the order may take over (the last order of the same table).
ColumnOrder sortByColumn(const TMatrix& table, int column, bool numbers,
                         std::vector<int> storage = {});
