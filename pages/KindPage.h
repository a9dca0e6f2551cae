#pragma once

class FilterBar;
class QWidget;
class RecordListModel;

// What the main window asks of the page of any kind: the page itself for its tab, its start,
// showing a record, the list of its entries and the filter over it, and what the keys of the
// page in front do. The main window reaches a page through this alone.
class KindPage {
public:
    virtual ~KindPage() = default;

    // The page, as its tab shows it.
    virtual QWidget* widget() = 0;
    // Start-up, once the settings are read and every table holds its one empty row.
    virtual void startUp() {}
    // Selects the entry that names row and shows the row.
    virtual void showRecord(int row) = 0;
    virtual RecordListModel* listModel() const = 0;
    // The filter bar over the page's list, whose query decides what the list shows.
    virtual FilterBar* filterBar() const = 0;
    // Ctrl+F: the page's search, as its Search button starts it while the button is enabled.
    // A page without a search does nothing.
    virtual void search() {}
    // Ctrl+Shift+F: the filter box takes the focus with its text selected.
    void focusFilter();
};
