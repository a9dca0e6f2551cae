#pragma once

#include "widgets/Dialogs.h"

#include <vector>

class Database;
class RecordListModel;
struct Workspace;

// Edit -> "Replace…" over the database of the page in front (or the records its list shows), and
// "Change selected…" over the records selected in the table of all records. Each shows how many
// records and fields would change, and the first changes, before it changes them, and is one
// undo step; a cancel anywhere leaves the records as they were.
class BulkCommands {
public:
    BulkCommands(Workspace& ws, Dialogs& dialogs) : m_ws(ws), m_dialogs(dialogs) {}

    // list: the page's list, whose filter may narrow the replace to the records it shows.
    void replace(Database& db, RecordListModel& list);
    // column: the field the dialog starts on, or 0 for none, so that the user chooses.
    void changeSelected(Database& db, const std::vector<int>& records, int column = 0);

private:
    void replaceIn(Database& db, RecordListModel& list);
    void changeIn(Database& db, const std::vector<int>& records, int column);
    bool askReplace(const Database& db, const RecordListModel& list);
    BulkEdit::Plan planReplace(Database& db, RecordListModel& list);
    bool askChange(const Database& db, int records, int column);
    BulkEdit::Plan planChange(const Database& db, const std::vector<int>& records,
                              const QString& working);
    bool mayApply(const Database& db, const BulkEdit::Plan& plan, const QString& nothing,
                  const QString& question, const QString& verb);

    Workspace& m_ws;
    Dialogs& m_dialogs;
    ReplaceDialogState m_replace; // as the dialog was last left
    ChangeDialogState m_change;
};
