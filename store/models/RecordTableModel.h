#pragma once

#include "store/text/TextEncoding.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <vector>

class Database;
class QTimer;

// Every record of a database as a table: one row per record (removed ones marked), one column per
// field, headed by the fields' captions. It follows the database by itself. The rows shown can
// be narrowed by a filter and sorted by any column: numbers as numbers in the number columns,
// text in the order of the record lists, empty cells last.
//
// Cells are edited through a function the owner gives, which stores the text through the data
// layer (one undo step) or refuses it.
//
// A million records cost next to nothing beyond the database while the table shows them in file
// order: the rows are the records. A sort keeps the order of every record; a filter keeps the
// rows it shows and two bits a record.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Stores text into row's column; false when it was refused (the function says why).
    using Edit = std::function<bool(int row, int column, const QString& text)>;
    using Keep = std::function<bool(int record)>;

    RecordTableModel(Database& db, QStringList captions, std::vector<bool> numberColumns,
                     QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

    void setEdit(Edit edit) { m_edit = std::move(edit); }

    // A filter: only the records keep() accepts are shown, in the table's order (nothing: every
    // record). Setting one fills the table anew in slices while events run, the first at once,
    // so typing goes on; a new filter cancels the slices of the last one. A record shown keeps
    // its row when an edit makes it no longer match, until a filter is set again.
    void setKeep(Keep keep);
    bool filtering() const { return bool(m_keep); }
    // True while slices of a filter are still to run.
    bool passing() const { return m_keep && m_passAt < orderSize(); }
    // Runs the rest of the slices at once.
    void finishPass();

    // The record shown in a table row, and the table row of a record (-1: not shown).
    int recordAt(int tableRow) const {
        if (m_keep)
            return m_rows[size_t(tableRow)];
        return m_order.empty() ? tableRow : m_order[size_t(tableRow)];
    }
    int tableRowOf(int record) const;
    // The table column of a field column, and back.
    static int fieldColumn(int tableColumn) { return tableColumn + 1; }

signals:
    // A filter's slices have all run.
    void passFinished();

private:
    void follow();
    void reload();
    void appendRecord(int record);
    void dropRecord(int record);
    // The records in the table's order: the sort's, else file order.
    size_t orderSize() const { return m_order.empty() ? size_t(m_records) : m_order.size(); }
    int orderAt(size_t position) const {
        return m_order.empty() ? int(position) : m_order[position];
    }
    // Puts every record in the order of the sort column (or file order).
    void sortRecords();
    bool orderStillHolds() const;
    // The filter's slices start again from the first record in the table's order.
    void restartPass();
    void runSlice();
    void scheduleSlice();
    void placeFound();
    bool keeps(int record);
    void forgetTableRows() { m_tableRowsValid = false; }
    int newRowOf(int record, size_t lookups) const;
    void rowsOfRecordsChanged(const QList<int>& records);

    Database& m_db;
    QStringList m_captions;
    std::vector<bool> m_numbers; // by field column
    Edit m_edit;
    int m_records = 0; // the records the table knows, 0..m_records-1

    // The sort: every record in its order, empty while the table shows file order.
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<int> m_order;
    size_t m_emptyFrom = 0; // where the records with an empty cell begin in m_order
    struct SortedState {
        quint64 generation = 0;
        qsizetype journalSize = -1;
        int records = -1;
        TextEncoding encoding = TextEncoding::Utf8;
    } m_sortedAt; // the table as it was sorted

    // The filter: the records shown, in the table's order, found by slices that look at the
    // order from m_passAt on. What it said of a record is kept, so that a pass that starts again
    // over another order asks again only of the records it had not reached.
    Keep m_keep;
    std::vector<int> m_rows;
    std::vector<int> m_found; // found by the slices, not yet placed in the table
    QElapsedTimer m_placed;   // since rows were last placed
    size_t m_passAt = 0;
    std::vector<bool> m_looked; // by record
    std::vector<bool> m_kept;
    QTimer* m_passTimer = nullptr;

    // Record -> table row, built when first asked after the rows changed.
    mutable std::vector<int> m_tableRows;
    mutable bool m_tableRowsValid = false;
};
