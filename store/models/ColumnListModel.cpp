/*
 * Presents one table column as a sorted list. The model keeps row numbers alone, copied from
 * m_order inside a reset, and decodes each cell's text when a view asks. Sorting ahead with
 * sortRows leaves those entries untouched, so a later fill or refresh can take up the kept order.
 */
#include "store/models/ColumnListModel.h"

#include "store/index/SortKey.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

ColumnListModel::ColumnListModel(const TMatrix& table, int column, QObject* parent)
    : QAbstractListModel(parent), m_table(table), m_column(column),
      m_order(
          table,
          [this](QByteArray& key, int row) {
              SortKey::appendFolded(key, m_table.cell(row, m_column), m_table.encoding());
          },
          column) {}

int ColumnListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ColumnListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    // The table may have shrunk since the last fill, so an entry can name a row past its end; it
    // then reads as empty.
    const int row = m_rows[size_t(index.row())];
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || row >= m_table.rowCount())
        return {};
    return decodeCell(m_table.cell(row, m_column), m_table.encoding());
}

void ColumnListModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ColumnListModel::resort() {
    m_order.invalidate();
    clear();
}

void ColumnListModel::fill(int last) {
    beginResetModel();
    if (last >= 0)
        m_rows = m_order.rowsUpTo(last);
    else
        m_rows.clear();
    endResetModel();
}

void ColumnListModel::sortRows(int last) {
    if (last >= 0)
        (void)m_order.rowsUpTo(last);
}

bool ColumnListModel::refresh(int last) {
    // A negative last means no rows: a list already empty reports no change and is not reset.
    if (last < 0) {
        if (m_rows.empty())
            return false;
        clear();
        return true;
    }
    const std::vector<int>& rows = m_order.rowsUpTo(last);
    // The order counts too: rows 2, 0, 1 becoming 0, 2, 1 resets the model.
    if (rows == m_rows) {
        // Same entries in the same order: a changed cell that kept its place is drawn anew.
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return false;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
    return true;
}
