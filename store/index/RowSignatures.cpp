/*
 * Condenses the chosen columns of each table row into one 64-bit mask; a row can hold a value only
 * if its mask has all of that value's bits. When the table's generation differs from the
 * remembered one, current() recomputes every mask. Otherwise it adds masks for new rows and
 * replays the journal from where the last call stopped.
 */
#include "store/index/RowSignatures.h"

#include "store/table/TMatrix.h"

#include <algorithm>

// columns must not be empty: the iterator to its largest entry is dereferenced.
RowSignatures::RowSignatures(const TMatrix& table, std::vector<int> columns)
    : m_table(table), m_columns(std::move(columns)),
      m_lastColumn(*std::max_element(m_columns.begin(), m_columns.end())) {}

quint64 RowSignatures::bitsOf(QByteArrayView value) {
    // FNV-1a; two of its bit groups pick the two bits.
    quint64 h = 1469598103934665603ull;
    for (char c : value) {
        h ^= uchar(c);
        h *= 1099511628211ull;
    }
    // Both groups may pick the same bit: if h ends in 000011 000011, only bit 3 is set.
    return (quint64(1) << (h & 63)) | (quint64(1) << ((h >> 6) & 63));
}

const std::vector<quint64>& RowSignatures::current() {
    const size_t rows = size_t(m_table.last() + 1);
    if (!m_valid || m_generation != m_table.generation()) {
        // Room for records added later: the first ones would otherwise copy the whole vector
        // into fresh memory, which takes tens of ms for a million rows.
        m_signatures.reserve(rows + rows / 8);
        m_signatures.resize(rows);
        for (size_t r = 0; r < rows; ++r)
            m_signatures[r] = signatureOf(int(r));
    } else {
        const size_t known = m_signatures.size();
        m_signatures.resize(rows);
        for (size_t r = known; r < rows; ++r)
            m_signatures[r] = signatureOf(int(r));
        for (qsizetype i = m_journalSize; i < m_table.journalSize(); ++i) {
            const int row = m_table.journalRow(i);
            const bool touched = std::any_of(m_columns.begin(), m_columns.end(), [&](int column) {
                return m_table.journalTouches(i, column);
            });
            // The journal may name rows that the resize has just cut off; these are skipped.
            if (size_t(row) < rows && touched)
                m_signatures[size_t(row)] = signatureOf(row);
        }
    }
    m_valid = true;
    m_generation = m_table.generation();
    m_journalSize = m_table.journalSize();
    return m_signatures;
}

quint64 RowSignatures::signatureOf(int row) const {
    const TMatrix::RowView cells = m_table.rowView(row, m_lastColumn);
    quint64 signature = 0;
    for (int column : m_columns)
        signature |= bitsOf(cells.cell(column));
    return signature;
}
