#pragma once

#include <QByteArrayView>

#include <span>
#include <vector>

class TMatrix;

// A 64-bit signature per row of a few columns' values: two bits set for each value. A scan for a
// value skips every row whose signature lacks its bits, and reads the cells of the others only
// (about one row in eight for eleven values), so it touches megabytes instead of the table.
// Signatures are kept between scans and redone for the rows the table's journal names.
class RowSignatures {
public:
    RowSignatures(const TMatrix& table, std::vector<int> columns);

    static quint64 bitsOf(QByteArrayView value);
    // The signatures of rows 0..table.last(), current.
    const std::vector<quint64>& current();

private:
    quint64 signatureOf(int row) const;

    const TMatrix& m_table;
    std::vector<int> m_columns;
    int m_lastColumn;
    std::vector<quint64> m_signatures;
    bool m_valid = false;
    quint64 m_generation = 0;
    qsizetype m_journalSize = 0;
};
