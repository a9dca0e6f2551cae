#pragma once

#include "store/DbKinds.h"

#include <QDialog>

#include <memory>
#include <vector>

class BulkCommands;
class Database;
class Dialogs;
class FilterBar;
class QPushButton;
class QTableView;
class QTimer;
class RecordTableModel;
struct Workspace;

// View -> "Table": every record of one database side by side, one column per field. A header
// click sorts by that column (again: reversed); the page's filter applies, typed in either box;
// cells are edited in place, each edit one undo step; Return or a double-click shows the record
// on its page; columns can be hidden (the header's context menu) and moved, and stay so.
class TableWindow : public QDialog {
    Q_OBJECT
public:
    // pageFilter: the filter bar of the database's page, kept in step with the window's own.
    TableWindow(Workspace& ws, DbKind kind, Dialogs& dialogs, BulkCommands& bulk,
                FilterBar* pageFilter, QWidget* mainWindow);
    ~TableWindow() override;

    DbKind kind() const { return m_kind; }
    RecordTableModel* model() const { return m_model.get(); }
    QTableView* view() const { return Table; }
    // The records whose rows are selected, ascending.
    std::vector<int> selectedRecords() const;
    // Edit -> Change selected: over the selected records.
    void changeSelected();

signals:
    void showRecord(DbKind kind, int row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void setUpView();
    void connectView();
    void linkFilters();
    bool storeCell(int row, int column, const QString& text);
    void applyFilter();
    void chooseColumns(const QPoint& at);
    void restoreColumns();
    void saveColumns() const;

    Workspace& m_ws;
    DbKind m_kind;
    Database& m_db;
    Dialogs& m_dialogs;
    BulkCommands& m_bulk;
    FilterBar* m_pageFilter;
    std::unique_ptr<RecordTableModel> m_model;
    QTimer* m_filterDelay = nullptr;
    FilterBar* TableFilter = nullptr;
    QTableView* Table = nullptr;
    QPushButton* B_ChangeSelected = nullptr;
};
