#pragma once

#include "store/io/FilePath.h"
#include "widgets/Dialogs.h"

#include <QString>

#include <vector>

class Database;
class RecordListModel;
namespace CsvImport {
struct Plan;
}
class TableWindow;
struct Workspace;

// Save -> "Export…" and Load -> "Import CSV…": records out to a spreadsheet, a web page or a
// query (CSV, JSON, SQLite, by the file name's ending), and a spreadsheet's changes back in.
class ExchangeCommands {
public:
    ExchangeCommands(Workspace& ws, Dialogs& dialogs) : m_ws(ws), m_dialogs(dialogs) {}

    // What a view of a database shows: its records and fields in their order, and the filter
    // typed above it.
    struct Shown {
        std::vector<int> rows;
        std::vector<int> columns;
        QString filter;
    };
    // The records a page's list shows (the filter's matches, in file order), with every field.
    static Shown shownBy(Database& db, RecordListModel& list, const QString& filter);
    // The records and fields the table window shows, in its order.
    static Shown shownBy(const TableWindow& table);

    // Exports the records shown, or when that is not all of them, all records if the user says
    // so; a long export shows its progress, and its Cancel leaves no file behind.
    void exportRecords(Database& db, const Shown& shown);
    // Reads a CSV against the database, shows what it would change, and makes it one step of
    // Edit -> Undo; a CSV that cannot be used whole is refused with its line and the reason.
    void importCsv(Database& db);

private:
    // Which records to export: the ones shown, or all; false when cancelled.
    bool chooseRecords(const Database& db, const Shown& shown, Shown& chosen);
    // The file to export to and whether it may be written there; false when cancelled.
    bool chooseExportFile(const Database& db, FilePath& path, bool& replaceTable);
    // Shows what the plan would change and asks; false when cancelled.
    bool mayImport(const Database& db, const CsvImport::Plan& plan);

    Workspace& m_ws;
    Dialogs& m_dialogs;
    FileDialogState m_exportDialog;
    FileDialogState m_importDialog;
};
