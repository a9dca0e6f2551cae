#pragma once

#include "store/index/SortedRowOrder.h"

#include <QAbstractListModel>

#include <vector>

class TMatrix;

// A sorted list of one column's texts, one entry per row as of the last fill (the monster choice
// box of the Items page lists the monsters' database names this way).
class ColumnListModel : public QAbstractListModel {
    Q_OBJECT
public:
    ColumnListModel(const TMatrix& table, int column, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void clear();
    // Forgets the kept order (the cells' encoding changed) and empties the list.
    void resort();
    // One entry for each row 0..last, in case-insensitive order of the column's text.
    void fill(int last);
    // Brings the entries up to rows 0..last as they are now; resets the model only when the
    // entries or their order changed (returns true then).
    bool refresh(int last);
    // Sorts rows 0..last for the next fill or refresh, touching no entry and emitting nothing, so
    // that it may run on another thread while nothing changes the table.
    void sortRows(int last);
    int tableRow(int position) const { return m_rows.at(size_t(position)); }

private:
    const TMatrix& m_table;
    int m_column;
    std::vector<int> m_rows;
    SortedRowOrder m_order;
};
