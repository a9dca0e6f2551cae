#pragma once

#include "pages/KindPage.h"
#include "pages/PageContext.h"
#include "pages/RecordCommands.h"
#include "widgets/FieldBoxes.h"

#include <QWidget>

#include <memory>

class FilterBar;
class ListFilter;
class QLabel;
class QPushButton;
class RecordListModel;
class RecordListView;

// What the pages of records with an ID and a database name share (the Monsters and Items
// pages): the list of every record, which follows its database by itself and labels each entry
// from the kind's label column; the edit boxes of the record shown; the counters; the commands
// (add, update, remove, sort, search), their buttons and the rule that they act on the record on
// screen. A page adds its own controls and what it shows beside a record's fields.
class RecordPage : public QWidget, public KindPage {
    Q_OBJECT
public:
    ~RecordPage() override;

    QWidget* widget() override { return this; }
    // Selects the entry that names row (found as ListPosOfRow does) and shows the row.
    void showRecord(int row) override;
    // The row whose cells the boxes show; -1 when none.
    int shownRow() const { return m_shownRow; }
    RecordListModel* listModel() const override { return m_list.get(); }
    FilterBar* filterBar() const override { return m_controls.filter; }
    void search() override;

    // The page's own controls that the shared steps use.
    struct Controls {
        RecordListView* list;
        FilterBar* filter;
        QLabel* position; // the selected entry's position
        QLabel* last;     // the last row
        QPushButton* add;
        QPushButton* update;
        QPushButton* remove;
        QPushButton* sortByName;
        QPushButton* sortById;
        QPushButton* search;
    };
    const Controls& controls() const { return m_controls; }

protected:
    RecordPage(PageContext& ctx, Database& db, FieldSchema schema, QWidget* parent);
    // Once the page's form is built: the list, the counters and the commands are tied to it.
    void setUp(Controls controls, RecordCommandTexts texts);

    // The record routines: show a row (byClick: from a click in the list), fill the list.
    void show(int row, bool byClick);
    void fillList(bool showFirst);
    void listClicked();
    // What the page shows beside the record's fields.
    virtual void showBeside(int row, bool byClick) = 0;
    // Before a load fills the list: the indexes the page asks are brought up to date.
    virtual void prepareIndexes() {}

    RecordCommands& commands() { return *m_commands; }
    FieldBoxes& fields() const { return *m_fields; }
    Database& db() const { return m_db; }
    const TMatrix& table() const;

    PageContext& m_ctx;

private:
    void connectButtons();
    void followData();
    void followSelection();
    void rowDropped(int row);
    void showCounters();

    Database& m_db;
    std::unique_ptr<RecordListModel> m_list;
    std::unique_ptr<FieldBoxes> m_fields;
    std::unique_ptr<RecordCommands> m_commands;
    Controls m_controls{};
    ListFilter* m_filter = nullptr;
    int m_shownRow = -1;
};
