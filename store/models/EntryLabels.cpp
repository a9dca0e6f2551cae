/*
 * Composes what list entries read and resolves them back to rows. Labels set for single rows sit
 * in m_own and win over the table's cell; m_commaRows is kept in step with them.
 */
#include "store/models/EntryLabels.h"

#include "store/io/RuntimeErrors.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <algorithm>

EntryLabels::EntryLabels(const TMatrix& table, int column) : m_table(table), m_column(column) {}

QByteArrayView EntryLabels::labelOf(int row) const {
    if (!m_own.isEmpty()) {
        auto it = m_own.constFind(row);
        if (it != m_own.constEnd())
            return *it;
    }
    // A row past the table's end without a label of its own reads as empty.
    if (row >= m_table.rowCount())
        return {};
    return m_table.cell(row, m_column);
}

QString EntryLabels::text(int row) const {
    return decodeCell(labelOf(row), m_table.encoding()) + QLatin1Char(',') + QString::number(row);
}

int EntryLabels::rowReadBack(int row) const {
    const QByteArrayView label = labelOf(row);
    const qsizetype comma = label.indexOf(',');
    // Label "a,b" at row 7 gives the text "a,b,7", so the exception names "b,7".
    if (comma >= 0) {
        throw EConvertError(decodeCell(label.sliced(comma + 1), m_table.encoding()) +
                            QLatin1Char(',') + QString::number(row));
    }
    return row;
}

bool EntryLabels::ownIs(int row, QByteArrayView label) const {
    auto it = m_own.constFind(row);
    return it != m_own.constEnd() && *it == label;
}

void EntryLabels::setOwn(int row, QByteArrayView label) {
    // Erasing first keeps a row relabelled twice from standing twice in m_commaRows.
    std::erase(m_commaRows, row);
    if (label.contains(','))
        m_commaRows.push_back(row);
    m_own.insert(row, label.toByteArray());
}

void EntryLabels::dropOwn(int row) {
    m_own.remove(row);
    std::erase(m_commaRows, row);
}

QList<int> EntryLabels::dropAll() {
    const QList<int> rows = m_own.keys();
    m_own.clear();
    m_commaRows.clear();
    return rows;
}
