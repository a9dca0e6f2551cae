#pragma once

#include <vector>

class QItemSelectionModel;
class RecordTableModel;

// The selected cells of a table of records held by record rather than by table row, so that a
// sort can leave them on their records. Qt keeps a selection through a sort by one persistent
// index per selected row, which takes seconds for a column of a million records; here a range
// that spans every row stays one range, whatever the order.
class SelectionByRecord {
public:
    // Takes the selection and the current cell out of selection, leaving it empty.
    static SelectionByRecord takeFrom(QItemSelectionModel& selection,
                                      const RecordTableModel& table);
    // Selects the same cells again, wherever their records stand now.
    void putBack(QItemSelectionModel& selection, const RecordTableModel& table) const;

private:
    struct Columns {
        int left;
        int right;
    };
    struct Cells {
        int record;
        Columns columns;
    };
    std::vector<Columns> m_wholeColumns;
    std::vector<Cells> m_cells;
    int m_currentRecord = -1;
    int m_currentColumn = -1;
};
