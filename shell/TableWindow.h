#pragma once

#include "store/database/Database.h"
#include "store/format/DbKinds.h"

#include <QDialog>

#include <map>
#include <memory>
#include <vector>

class BulkCommands;
class Dialogs;
class FilterBar;
class QPushButton;
class QTableView;
class RecordFilter;
class RecordTableModel;
class TableWindowView;
struct Workspace;

// View -> "Table": every record of one database side by side, one column per field. A header
// click sorts by that column (again: reversed); the page's filter applies, typed in either box;
// cells are edited in place, each edit one undo step; Return or a double-click shows the record
// on its page; columns can be hidden (the header's context menu) and moved, and stay so, while ID
// and name stay first and in view. A selection of cells copies as tab-separated text, and such text
// pastes into the cells from the selected one on, all of it one undo step or, when any value cannot
// be stored, none of it.
class TableWindow : public QDialog {
    Q_OBJECT
public:
    // pageFilter: the filter bar of the database's page, kept in step with the window's own.
    TableWindow(Workspace& ws, DbKind kind, Dialogs& dialogs, BulkCommands& bulk,
                FilterBar* pageFilter, QWidget* mainWindow);
    ~TableWindow() override;

    DbKind kind() const { return m_kind; }
    const Database& database() const { return m_db; }
    RecordTableModel* model() const { return m_model.get(); }
    QTableView* view() const;
    // The records with a selected cell, ascending.
    std::vector<int> selectedRecords() const;
    // The field columns shown, in their order on screen.
    std::vector<int> fieldsShown() const;
    // The filter typed above the table; empty: none.
    QString filterText() const;
    // Edit -> Change selected: over the selected records.
    void changeSelected();
    // Opens a little below and right of another table window, so neither hides the other.
    void placeBeside(const QWidget& other);
    // The selected cells as tab-separated text, on the clipboard.
    void copy() const;
    // The clipboard's tab-separated text into the cells from the selected one on (one value into
    // every selected cell).
    void paste();

signals:
    void showRecord(DbKind kind, int row);
    // Its Export button: the records and fields it shows, to a file.
    void exportRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void setUpView();
    void connectView();
    void linkFilters();
    void addKeys();
    bool storeCell(int row, int column, const QString& text);
    // Why the record's fields cannot take these texts (the checks of Update), or nothing.
    QString refusal(int row, const std::vector<std::pair<int, QString>>& texts,
                    Database::Cells& cells) const;
    QList<QStringList> selectedTexts() const;
    // By table row: the field columns and the texts pasted into them.
    using PastedTexts = std::map<int, std::vector<std::pair<int, QString>>>;
    QString placePaste(const QList<QStringList>& pasted, PastedTexts& texts) const;
    QString checkPaste(const PastedTexts& texts, Database::RowCells& rows) const;
    // The shown columns in their order on screen.
    std::vector<int> columnsOnScreen() const;
    void applyFilter();
    void showCount();
    void checkStopped();
    void chooseColumns(const QPoint& at);
    void restoreColumns();
    // Each column as wide as its widest text in a sample of the rows.
    void fitColumns();
    void saveColumns() const;

    Workspace& m_ws;
    DbKind m_kind;
    Database& m_db;
    Dialogs& m_dialogs;
    BulkCommands& m_bulk;
    FilterBar* m_pageFilter;
    std::unique_ptr<RecordTableModel> m_model;
    std::shared_ptr<const RecordFilter> m_filter; // the one the model applies
    bool m_fitPending = false;                    // fitted while no row showed
    FilterBar* TableFilter = nullptr;
    TableWindowView* Table = nullptr;
    QPushButton* changeSelectedButton = nullptr;
    QPushButton* exportButton = nullptr;
};
