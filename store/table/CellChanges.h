#pragma once

#include <QByteArrayView>

#include <vector>

// Values for cells of many rows, all in one buffer: a replace over a million records holds a
// million values without a million allocations. Rows come in ascending order, each once, with
// their cells in ascending column order.
class CellChanges {
public:
    struct Cell {
        int column;
        QByteArrayView value;
    };

    // Starts the next row; the cells added from now on are its own.
    void addRow(int row);
    void addCell(int column, QByteArrayView value);
    // Takes back the row last started, with its cells (it turned out to change nothing).
    void dropLastRow();

    bool empty() const { return m_rows.empty(); }
    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    qsizetype cellCount() const { return qsizetype(m_cells.size()); }
    int row(qsizetype index) const { return m_rows[size_t(index)].row; }

    // The cells of the row at index, for a range-for.
    class Cells {
    public:
        class Iterator {
        public:
            Cell operator*() const { return m_changes->cellAt(m_at); }
            Iterator& operator++() {
                ++m_at;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

        private:
            friend class Cells;
            Iterator(const CellChanges* changes, size_t at) : m_changes(changes), m_at(at) {}
            const CellChanges* m_changes;
            size_t m_at;
        };
        Iterator begin() const { return {m_changes, m_first}; }
        Iterator end() const { return {m_changes, m_end}; }
        qsizetype size() const { return qsizetype(m_end - m_first); }

    private:
        friend class CellChanges;
        Cells(const CellChanges* changes, size_t first, size_t end)
            : m_changes(changes), m_first(first), m_end(end) {}
        const CellChanges* m_changes;
        size_t m_first;
        size_t m_end;
    };
    Cells cellsOf(qsizetype index) const;

    void reserve(qsizetype rows, qsizetype cells);
    // Bytes it keeps, for the benchmark.
    qsizetype memoryUse() const;

private:
    struct RowEntry {
        int row;
        size_t firstCell;
    };
    struct CellEntry {
        size_t offset;
        int column;
        int size;
    };
    Cell cellAt(size_t at) const {
        const CellEntry& c = m_cells[at];
        return {c.column, QByteArrayView(m_bytes.data() + c.offset, c.size)};
    }

    std::vector<RowEntry> m_rows;
    std::vector<CellEntry> m_cells;
    std::vector<char> m_bytes;
};
