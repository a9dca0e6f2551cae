#pragma once

#include "pages/PageContext.h"
#include "store/database/Database.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FieldBoxes;
class QLabel;
class RecordListModel;
class RecordListView;
class RowSignatures;

// The texts and message numbers that set the record commands of the pages apart.
struct RecordCommandTexts {
    // None for the Monster skills page: its Add is its own, and it has no sort or search.
    QString addCaption = {};
    QString idPrompt = {};
    QString namePrompt = {};
    Message bothMessage = {};
    Message idUsedMessage = {};
    Message nameUsedMessage = {};
    QString searchPrompt = {};
    // The steps' names in the Edit menu, %1 being the record's column 2 (a database name, or a
    // skill's monster name): "Update monster %1".
    QString addStep;
    QString updateStep;
    QString removeStep;
    // After an update every entry shows its record's label again, as in a list filled anew;
    // false: the list is not filled again, and the updated entry keeps the label it showed.
    bool updateRelabels = true;
};

// Add, update, remove, sort and search: the commands of the record pages (the Monster skills page
// uses update and remove).
// Changes go through the edit history; the page follows the announcements of its database.
class RecordCommands {
public:
    struct Page {
        Database& db;
        RecordListModel& list;
        RecordListView& view;
        const FieldBoxes& fields;
        std::function<void(int row)> show;
        std::function<void(bool showFirst)> fill;
        std::function<int()> shownRow;
    };

    RecordCommands(PageContext& ctx, Page page, RecordCommandTexts texts);
    ~RecordCommands();

    void add();
    void update();
    void remove();
    void sort(bool byName);
    void search(const QString& defaultText);
    // Brings the search's row signatures up to date, so the first search is as quick as the next.
    void prepareSearch();
    // Selects the entry that names row, as the list's scan finds it, and shows the row.
    void selectAndShow(int row);
    // "Update monster PORING": the step's name in the Edit menu.
    QString stepText(const QString& format, QByteArrayView name) const;

private:
    std::optional<std::vector<QByteArray>> newRecordFields(const QString& id, const QString& name);
    bool acceptable(std::span<const QByteArray> fields) const;
    // ValueExists over the whole table for the ID (1) or database name (2) column.
    bool exists(int column, QByteArrayView value);
    // The selected entry's row, when it is the record shown; otherwise says so and gives -1.
    int shownSelectedRow();

    PageContext& m_ctx;
    Page m_page;
    RecordCommandTexts m_texts;
    std::unique_ptr<RowSignatures> m_searchSignatures; // ID, database name and name
};

// The selected entry of a page is not the record its boxes show: Update and Remove refuse.
void refuseNotShown(Dialogs& dialogs, const QString& noun);
