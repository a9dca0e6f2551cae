#pragma once

class RecordListModel;

// What the main window asks of the page of any kind: show a record, and the list of its entries.
class KindPage {
public:
    virtual ~KindPage() = default;
    // Selects the entry that names row and shows the row.
    virtual void showRecord(int row) = 0;
    virtual RecordListModel* listModel() const = 0;
};
