/*
 * Packs changed cells into three arrays that grow and shrink only at their end: a row keeps the
 * index of its first cell, a cell the offset of its bytes. Rows and cells therefore come in order,
 * and only the row started last can still take cells or be dropped.
 */
#include "store/table/CellChanges.h"

#include <QtGlobal>

void CellChanges::addRow(int row) {
    Q_ASSERT(m_rows.empty() || m_rows.back().row < row);
    m_rows.push_back({row, m_cells.size()});
}

void CellChanges::addCell(int column, QByteArrayView value) {
    Q_ASSERT(!m_rows.empty());
    Q_ASSERT(m_cells.size() == m_rows.back().firstCell || m_cells.back().column < column);
    m_cells.push_back({m_bytes.size(), column, int(value.size())});
    m_bytes.insert(m_bytes.end(), value.begin(), value.end());
}

void CellChanges::dropLastRow() {
    Q_ASSERT(!m_rows.empty());
    const size_t first = m_rows.back().firstCell;
    // A row without cells owns no bytes, so the buffer is cut only when it has some.
    if (first < m_cells.size())
        m_bytes.resize(m_cells[first].offset);
    m_cells.resize(first);
    m_rows.pop_back();
}

CellChanges::Cells CellChanges::cellsOf(qsizetype index) const {
    const size_t first = m_rows[size_t(index)].firstCell;
    const size_t end =
        size_t(index) + 1 < m_rows.size() ? m_rows[size_t(index) + 1].firstCell : m_cells.size();
    return {this, first, end};
}

void CellChanges::reserve(qsizetype rows, qsizetype cells) {
    m_rows.reserve(size_t(rows));
    m_cells.reserve(size_t(cells));
}

qsizetype CellChanges::memoryUse() const {
    return qsizetype(m_rows.capacity() * sizeof(RowEntry) + m_cells.capacity() * sizeof(CellEntry) +
                     m_bytes.capacity());
}
