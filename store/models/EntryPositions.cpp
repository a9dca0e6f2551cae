#include "store/models/EntryPositions.h"

#include "store/table/TMatrix.h"

#include <algorithm>

void EntryPositions::insert(int position, int row) {
    indexRow(row);
    m_rows.insert(m_rows.begin() + position, row);
    renumberFrom(size_t(position));
}

void EntryPositions::erase(int position) {
    const int row = m_rows[size_t(position)];
    m_rows.erase(m_rows.begin() + position);
    m_position[size_t(row)] = -1;
    renumberFrom(size_t(position));
}

void EntryPositions::move(int from, int to) {
    const int row = m_rows[size_t(from)];
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, row);
    for (int p = std::min(from, to); p <= std::max(from, to); ++p)
        m_position[size_t(m_rows[size_t(p)])] = p;
}

void EntryPositions::append(std::span<const int> rows) {
    for (int row : rows) {
        indexRow(row);
        m_position[size_t(row)] = count();
        m_rows.push_back(row);
    }
}

void EntryPositions::assign(const std::vector<int>& rows) {
    clear();
    // Room for entries added later: the first ones would otherwise copy the whole list into
    // fresh memory, which takes tens of ms for a million entries.
    m_rows.reserve(rows.size() + rows.size() / 8);
    m_rows.assign(rows.begin(), rows.end());
    if (!m_rows.empty())
        indexRow(*std::max_element(m_rows.begin(), m_rows.end()));
    renumberFrom(0);
}

void EntryPositions::reorder(std::vector<int> rows) {
    m_rows = std::move(rows);
    renumberFrom(0);
}

void EntryPositions::clear() {
    for (int row : m_rows)
        m_position[size_t(row)] = -1;
    m_rows.clear();
}

// The index reaches every row of the table, with room for records added later.
void EntryPositions::indexRow(int row) {
    if (size_t(row) >= m_position.size()) {
        const size_t rows = std::max(size_t(row) + 1, size_t(m_table.rowCount()));
        m_position.reserve(rows + rows / 8);
        m_position.resize(rows, -1);
    }
}

void EntryPositions::renumberFrom(size_t position) {
    for (size_t p = position; p < m_rows.size(); ++p)
        m_position[size_t(m_rows[p])] = int(p);
}
