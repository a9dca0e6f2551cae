/*
 * Carries a table's selection and current cell across a reordering of its rows. takeFrom turns
 * table rows into record numbers and empties the selection model; once the caller has sorted the
 * table, putBack looks up where those records stand now and selects them again. Both calls need
 * the same table, with the sort between them.
 */
#include "shell/SelectionByRecord.h"

#include "store/models/RecordTableModel.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <map>

SelectionByRecord SelectionByRecord::takeFrom(QItemSelectionModel& selection,
                                              const RecordTableModel& table) {
    SelectionByRecord kept;
    const int rows = table.rowCount();
    for (const QItemSelectionRange& range : selection.selection()) {
        const Columns columns{range.left(), range.right()};
        // A range over every row is kept as its columns alone, so its cost does not grow with the
        // rows.
        if (range.top() == 0 && range.bottom() == rows - 1) {
            kept.m_wholeColumns.push_back(columns);
            continue;
        }
        for (int row = range.top(); row <= range.bottom(); ++row)
            kept.m_cells.push_back({table.recordAt(row), columns});
    }
    if (const QModelIndex current = selection.currentIndex(); current.isValid()) {
        kept.m_currentRecord = table.recordAt(current.row());
        kept.m_currentColumn = current.column();
    }
    // This drops the current cell too, so it must come after both have been read.
    selection.clear();
    return kept;
}

void SelectionByRecord::putBack(QItemSelectionModel& selection,
                                const RecordTableModel& table) const {
    const int rows = table.rowCount();
    if (rows == 0)
        return;
    QItemSelection cells;
    for (const Columns& c : m_wholeColumns)
        cells.append(QItemSelectionRange(table.index(0, c.left), table.index(rows - 1, c.right)));
    // The rows of each run of columns, in their new order, joined where they follow each other.
    std::map<std::pair<int, int>, std::vector<int>> rowsOfColumns;
    for (const Cells& c : m_cells) {
        if (const int row = table.tableRowOf(c.record); row >= 0)
            rowsOfColumns[{c.columns.left, c.columns.right}].push_back(row);
    }
    for (auto& [columns, at] : rowsOfColumns) {
        std::sort(at.begin(), at.end());
        for (size_t first = 0; first < at.size();) {
            size_t last = first;
            // Equal or adjoining rows extend the run: rows 3, 4, 4, 5, 9 give the ranges 3 to 5
            // and 9 to 9.
            while (last + 1 < at.size() && at[last + 1] <= at[last] + 1)
                ++last;
            cells.append(QItemSelectionRange(table.index(at[first], columns.first),
                                             table.index(at[last], columns.second)));
            first = last + 1;
        }
    }
    // NoUpdate moves the current cell without touching the selection.
    if (const int row = table.tableRowOf(m_currentRecord); row >= 0)
        selection.setCurrentIndex(table.index(row, m_currentColumn), QItemSelectionModel::NoUpdate);
    selection.select(cells, QItemSelectionModel::Select);
}
