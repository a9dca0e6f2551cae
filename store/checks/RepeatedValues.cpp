/*
 * Counts in two steps: the values of a change first, then the untouched records that hold one of
 * them. All calls of add must come before countKept, which looks up only values already counted.
 */
#include "store/checks/RepeatedValues.h"

#include "store/table/TMatrix.h"

#include <algorithm>

void RepeatedValues::add(int row, const QByteArray& value) {
    if (row >= 0)
        m_changed.push_back(row);
    // The count before the increment is 0 only for a new value.
    if (m_count[value]++ == 0)
        m_values.push_back(value);
}

void RepeatedValues::countKept(const TMatrix& table, int column) {
    std::sort(m_changed.begin(), m_changed.end());
    auto next = m_changed.begin();
    for (int row = 0; row <= table.last(); ++row) {
        // A changed record holds its new value, counted already.
        if (next != m_changed.end() && *next == row) {
            while (next != m_changed.end() && *next == row)
                ++next;
            continue;
        }
        if (table.isRemoved(row))
            continue;
        const QByteArrayView value = table.cell(row, column);
        // Wraps the cell's bytes without a copy; the key serves this lookup only.
        const auto at = m_count.find(QByteArray::fromRawData(value.data(), value.size()));
        if (at != m_count.end())
            ++*at;
    }
}

RepeatedValues::Result RepeatedValues::result() const {
    Result r;
    for (const QByteArray& value : m_values) {
        const qsizetype n = m_count.value(value);
        if (n < 2)
            continue;
        ++r.repeated;
        // Strictly greater, so a tie keeps the value added first.
        if (n > r.most) {
            r.most = n;
            r.mostHeld = value;
        }
    }
    return r;
}
