#pragma once

#include "pages/PageContext.h"
#include "store/DbFiles.h"

#include <QString>

#include <functional>
#include <memory>

class FieldBoxes;
class QLabel;
class RecordListModel;
class RecordListView;
class RowSignatures;
class TMatrix;

// The texts and message numbers that set the monster and item commands apart.
struct RecordCommandTexts {
    DbKind kind;
    QString addCaption;
    QString idPrompt;
    QString namePrompt;
    int bothMessage;
    int idUsedMessage;
    int nameUsedMessage;
    QString searchPrompt;
};

// Add, update, remove, sort and search: the commands the Monsters and Items pages share.
// The page supplies how a row is shown and how its list is filled.
class RecordCommands {
public:
    struct Page {
        TMatrix& table;
        RecordListModel& list;
        RecordListView& view;
        const FieldBoxes& fields;
        QLabel& maxCounter;
        std::function<void(int row)> show;
        std::function<void(bool showFirst)> fill;
    };

    RecordCommands(PageContext& ctx, Page page, RecordCommandTexts texts);
    ~RecordCommands();

    void add();
    void update(const std::function<void(int row)>& store);
    void remove();
    void sort(bool byName);
    void search(const QString& defaultText);
    // Brings the search's row signatures up to date, so the first search is as quick as the next.
    void prepareSearch();
    // Selects the entry that names row, as the list's scan finds it, and shows the row.
    void selectAndShow(int row);

private:
    bool acceptable(std::span<const QByteArray> fields) const;
    // ValueExists over the whole table for the ID (1) or database name (2) column.
    bool exists(int column, QByteArrayView value);

    PageContext& m_ctx;
    Page m_page;
    RecordCommandTexts m_texts;
    std::unique_ptr<RowSignatures> m_searchSignatures; // ID, database name and name
};
