#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <vector>

class Database;

// Every record of a database as a table: one row per record (removed ones marked), one column per
// field, headed by the fields' captions. It follows the database by itself. The rows shown can
// be narrowed to a set (the page's filter) and sorted by any column: numbers as numbers in the
// number columns, text in the order of the record lists.
//
// Cells are edited through a function the owner gives, which stores the text through the data
// layer (one undo step) or refuses it.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Stores text into row's column; false when it was refused (the function says why).
    using Edit = std::function<bool(int row, int column, const QString& text)>;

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
    // Shows only these records (ascending rows); all of them again with showAll().
    void showOnly(std::vector<int> rows);
    void showAll();
    // The record shown in a table row, and the table row of a record (-1: not shown).
    int recordAt(int tableRow) const { return m_rows[size_t(tableRow)]; }
    int tableRowOf(int record) const;
    // The table column of a field column, and back.
    static int fieldColumn(int tableColumn) { return tableColumn + 1; }

private:
    void follow();
    void rebuild();
    void placeRows();
    void sortRows();
    void rowsOfRecordsChanged(const QList<int>& records);

    Database& m_db;
    QStringList m_captions;
    std::vector<bool> m_numbers; // by field column
    Edit m_edit;
    std::vector<int> m_rows;     // table row -> record
    std::vector<int> m_tableRow; // record -> table row, -1 when not shown
    std::vector<int> m_chosen;   // the records a filter chose; empty with m_all
    bool m_all = true;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
