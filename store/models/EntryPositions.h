#pragma once

#include <span>
#include <vector>

class TMatrix;

// The entries of a list, position by position, as the rows of the table they stand for, and
// the other way round each row's position (-1: the row has no entry). Both go together in every
// change, so finding a row's entry takes no scan of a million entries.
class EntryPositions {
public:
    explicit EntryPositions(const TMatrix& table) : m_table(table) {}

    int count() const { return int(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    int rowAt(int position) const { return m_rows[size_t(position)]; }
    int positionOf(int row) const {
        return row >= 0 && size_t(row) < m_position.size() ? m_position[size_t(row)] : -1;
    }
    const std::vector<int>& rows() const { return m_rows; }

    void insert(int position, int row);
    void erase(int position);
    // The entry at from goes to stand at to, the others closing up.
    void move(int from, int to);
    void append(std::span<const int> rows);
    // The entries become these rows, with room for more.
    void assign(const std::vector<int>& rows);
    // The same entries in another order.
    void reorder(std::vector<int> rows);
    void clear();

private:
    void indexRow(int row);
    void renumberFrom(size_t position);

    const TMatrix& m_table;
    std::vector<int> m_rows;     // position -> row
    std::vector<int> m_position; // row -> position, -1 when the row has no entry
};
