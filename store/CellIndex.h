#pragma once

#include <QByteArrayView>

#include <vector>

class TMatrix;

// Which rows hold a value in one of a few columns (an item ID in a monster's eleven drop slots,
// an item's ID), answered without a pass over the table. The index is built once: a bucket per
// hash of the value, each bucket's rows in row order. Afterwards it follows the table's change
// journal: rows changed since the build, and rows added behind it, are looked at directly, and
// the whole index is built again only when many rows changed. Every answer is checked against
// the cells, so an outdated bucket entry never shows.
class CellIndex {
public:
    CellIndex(const TMatrix& table, std::vector<int> columns);

    // Rows 0..last() holding value in one of the columns, ascending, each once.
    std::vector<int> rowsHolding(QByteArrayView value);
    // The first or the last of those rows; -1 when there is none.
    int firstRowHolding(QByteArrayView value);
    int lastRowHolding(QByteArrayView value);
    // Brings the index up to date now (after a load), so that no later lookup pays for it.
    void prepare();

private:
    static quint64 hashOf(QByteArrayView value);
    size_t bucketOf(QByteArrayView value) const;
    bool holds(int row, QByteArrayView value) const;
    template <class Each> void forBucketsOf(int row, const Each& each) const;
    struct Part;
    void size(Part& part, size_t buckets) const;
    void place(const Part& part, std::vector<size_t> fill, std::vector<int> previous);
    void rebuild();
    // A bucket's rows are kept as the steps between them (the first from -1), little-endian
    // seven bits a byte, the high bit telling that more follow.
    static size_t stepSize(quint32 step);
    size_t putStep(size_t at, quint32 step);
    void catchUp();
    // Whether a journal entry may have changed one of the columns.
    bool touchesColumns(qsizetype journalIndex) const;
    // Candidate rows in ascending order, unchecked.
    std::vector<int> candidates(QByteArrayView value);

    const TMatrix& m_table;
    std::vector<int> m_columns;
    int m_lastColumn;
    int m_bucketBits = 0;
    std::vector<size_t> m_bucketStart; // bucket b's steps are m_steps[start[b] .. start[b+1])
    std::vector<quint8> m_steps;
    int m_builtLast = -1;     // rows up to here are in the buckets
    std::vector<int> m_dirty; // rows changed since the build, ascending, each once
    bool m_valid = false;
    quint64 m_generation = 0;
    qsizetype m_journalSize = 0;
};
