/*
 * Takes a database's records out to a CSV, JSON or SQLite file and brings changes from a CSV back
 * in. For an export, one of the shownBy overloads first turns a view into rows, columns and filter
 * text; exportRecords then settles which records and which file, and hands the result to the
 * writer. An import runs the other way: the CSV becomes a plan, the plan is previewed, and only an
 * accepted plan reaches the edit history. Both directions need a loaded database, and each
 * question answered with a cancel ends the command before anything is written or changed.
 */
#include "shell/ExchangeCommands.h"

#include "shell/TableWindow.h"
#include "store/database/Workspace.h"
#include "store/exchange/CsvImport.h"
#include "store/exchange/ExchangeFields.h"
#include "store/exchange/Export.h"
#include "store/exchange/ExportSource.h"
#include "store/exchange/SqliteWriter.h"
#include "store/format/KindFields.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/models/RecordListModel.h"
#include "store/models/RecordTableModel.h"
#include "store/text/CellText.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QString fileNameOf(const FilePath& path) {
    return QFileInfo(path.display()).fileName();
}

// "monsters", "items", "monster skills".
QString nounsOf(const Database& db) {
    return QLatin1String(db.info().noun) + QLatin1Char('s');
}

QString counted(qsizetype n, const QString& noun) {
    return BulkEdit::counted(n, noun);
}

// The returned callback holds work by reference, so the WorkFeedback must outlive the export or
// the CSV reading it is passed to. What update returns goes back to that worker, which is how the
// dialog's answer reaches it.
Progress progressOf(WorkFeedback& work) {
    return [&work](qint64 done, qint64 total) { return work.update(done, total); };
}

// At most this many changes are shown before an import makes them.
constexpr qsizetype PreviewLines = 10;

} // namespace

// The result is sorted by row number whatever order the list has, while the table window's
// overload below keeps the order on screen.
ExchangeCommands::Shown ExchangeCommands::shownBy(Database& db, RecordListModel& list,
                                                  const QString& filter) {
    // Filter text that is typed but not in force is left out, so the export does not name a filter
    // that chose nothing.
    Shown shown{{}, ExchangeFields::allColumns(db.kind()), list.filtering() ? filter : QString()};
    // Comes before count() is read, so the loop goes over the entries as they stand after the
    // pass.
    list.finishPass();
    const TMatrix& table = db.table();
    for (int p = 0; p < list.count(); ++p) {
        const QModelIndex entry = list.index(p);
        // The record on screen that the filter does not match is no record the filter chose.
        if (entry.data(RecordListModel::OutsideFilterRole).toBool())
            continue;
        // A list entry can name a row past the table's last one or a removed one; neither is a
        // record to export.
        const int row = entry.data(RecordListModel::RowRole).toInt();
        if (row <= table.last() && !table.isRemoved(row))
            shown.rows.push_back(row);
    }
    std::sort(shown.rows.begin(), shown.rows.end());
    return shown;
}

// Nothing is sorted here: recordAt maps each line of the view to its row, so the window's own
// order of records and fields carries into the file.
ExchangeCommands::Shown ExchangeCommands::shownBy(const TableWindow& window) {
    const RecordTableModel& model = *window.model();
    const TMatrix& table = window.database().table();
    Shown shown{{}, window.fieldsShown(), window.filterText()};
    for (int r = 0; r < model.rowCount(); ++r) {
        const int row = model.recordAt(r);
        if (!table.isRemoved(row))
            shown.rows.push_back(row);
    }
    return shown;
}

void ExchangeCommands::exportRecords(Database& db, const Shown& shown) {
    if (!db.isLoaded()) {
        m_dialogs.message(QStringLiteral("Load the %1 database first: there is nothing to "
                                         "export.")
                              .arg(QLatin1String(db.info().noun)));
        return;
    }
    Shown chosen;
    FilePath path;
    bool replaceTable = false;
    // The records are settled before the file is asked for, and a cancel in the first question
    // skips the second. Both calls fill their output arguments, which count only when both return
    // true.
    if (!chooseRecords(db, shown, chosen) || !chooseExportFile(db, path, replaceTable))
        return;
    // The dereference relies on chooseExportFile having turned down a name whose ending gives no
    // format.
    const ExportFormat format = *exportFormatOf(path.display());
    // The source points at the database's table instead of holding a copy, so the table must stay
    // as it is until the export ends.
    const ExportSource source{
        db.kind(),           &db.table(),  chosen.rows, chosen.columns, savedLines(db.table()),
        db.path().display(), chosen.filter};
    const std::unique_ptr<WorkFeedback> work =
        m_dialogs.startWork(QStringLiteral("Exporting to %1").arg(fileNameOf(path)));
    // The leading :: in the call picks the free function; without it the name would find this
    // class's own exportRecords.
    onFile(path, [&] {
        ExportOptions options;
        options.replaceTable = replaceTable;
        ::exportRecords(source, format, path, options, progressOf(*work));
    });
}

bool ExchangeCommands::chooseRecords(const Database& db, const Shown& shown, Shown& chosen) {
    Shown all{recordsToWrite(db.table()), ExchangeFields::allColumns(db.kind()), QString()};
    // Every record and field, perhaps in another order (the table's): nothing to choose.
    const bool allRows = shown.rows.size() == all.rows.size();
    const bool allColumns = shown.columns.size() == all.columns.size();
    // Only the counts are compared. With 200 of 200 records but 5 of 12 fields shown, allColumns
    // is false and the question is asked; with both complete, shown is taken as it stands, which
    // keeps the table window's order.
    if (allRows && allColumns) {
        chosen = shown;
        return true;
    }
    const QString records = counted(qsizetype(shown.rows.size()), QStringLiteral("record"));
    const QString what =
        allColumns
            ? QStringLiteral("the %1 shown").arg(records)
            : QStringLiteral("the %1 shown with the %2 shown")
                  .arg(records, counted(qsizetype(shown.columns.size()), QStringLiteral("field")));
    const int answer =
        m_dialogs.ask(QStringLiteral("Export %1, or all %2 %3 with every field?")
                          .arg(what)
                          .arg(all.rows.size())
                          .arg(nounsOf(db)),
                      {QStringLiteral("Shown"), QStringLiteral("All"), QStringLiteral("Cancel")});
    if (answer == 2)
        return false;
    // Answer 0 is "Shown" and 1 is "All", by their place in the button list, so reordering the
    // buttons means changing these numbers. Choosing all also drops the filter text, as all was
    // built with an empty one.
    chosen = answer == 0 ? shown : all;
    return true;
}

bool ExchangeCommands::chooseExportFile(const Database& db, FilePath& path, bool& replaceTable) {
    // The dialog state is a member that lasts from one export to the next, so the title is set
    // anew each time for the database at hand.
    m_exportDialog.title = QStringLiteral("Export %1").arg(nounsOf(db));
    m_exportDialog.defaultExtension = QStringLiteral("csv");
    m_exportDialog.nameFilters = {QStringLiteral("CSV for spreadsheets (*.csv)"),
                                  QStringLiteral("JSON (*.json)"),
                                  QStringLiteral("SQLite database (*.sqlite *.sqlite3 *.db)")};
    const std::optional<QString> name = m_dialogs.saveFile(m_exportDialog);
    if (!name)
        return false;
    path = FilePath::fromUser(*name);
    const std::optional<ExportFormat> format = exportFormatOf(*name);
    if (!format) {
        m_dialogs.message(QStringLiteral("Tarnwick exports to CSV (.csv), JSON (.json) and "
                                         "SQLite (.sqlite, .sqlite3, .db) files, and \"%1\" ends "
                                         "in none of these. Nothing was exported.")
                              .arg(fileNameOf(path)));
        return false;
    }
    if (*format == ExportFormat::Sqlite) {
        // The file keeps its other tables: only a table of the same name is replaced.
        replaceTable = onFile(path, [&] { return SqliteWriter::holdsTable(path, db.kind()); });
        // Without a table of that name there is nothing to ask, even if the file exists. After a
        // yes, replaceTable stays true and reaches the writer through ExportOptions; after a no it
        // is still true, but the false returned here stops the export.
        return !replaceTable ||
               m_dialogs.confirm(
                   QStringLiteral("%1 holds a table named \"%2\" already. Replace "
                                  "the table?")
                       .arg(path.display(), QString::fromUtf8(SqliteWriter::tableName(db.kind()))),
                   QStringLiteral("Replace"));
    }
    // CSV and JSON take the place of the whole file, so here its mere existence calls for the
    // question.
    return !FileIo::exists(path) ||
           m_dialogs.confirm(QStringLiteral("%1 exists already. Replace it?").arg(path.display()),
                             QStringLiteral("Replace"));
}

void ExchangeCommands::importCsv(Database& db) {
    if (!db.isLoaded()) {
        m_dialogs.message(QStringLiteral("Load the %1 database first: an import changes the "
                                         "records loaded.")
                              .arg(QLatin1String(db.info().noun)));
        return;
    }
    m_importDialog.title = QStringLiteral("Import CSV into the %1").arg(nounsOf(db));
    m_importDialog.defaultExtension = QStringLiteral("csv");
    m_importDialog.nameFilters = {QStringLiteral("CSV (*.csv)"), QStringLiteral("All files (*)")};
    const std::optional<QString> name = m_dialogs.openFile(m_importDialog);
    if (!name)
        return;
    const FilePath path = FilePath::fromUser(*name);
    FileIo::FileBuffer csv = onFile(path, [&] { return FileIo::readFile(path, 0, 0); });
    const std::unique_ptr<WorkFeedback> work =
        m_dialogs.startWork(QStringLiteral("Reading %1").arg(fileNameOf(path)));
    // The span only borrows the buffer, so csv has to stay alive while the plan is made from it.
    // The table is compared, not changed: edits wait for the history call at the end.
    const CsvImport::Plan plan =
        CsvImport::plan(db.kind(), db.table(), std::span<char>(csv.data.get(), size_t(csv.size)),
                        progressOf(*work));
    // A refusal is tested first and ends the import as a whole; no part of the plan is applied.
    if (plan.refused()) {
        m_dialogs.message(QStringLiteral("%1, line %2: %3")
                              .arg(fileNameOf(path))
                              .arg(plan.refusalLine)
                              .arg(plan.refusal));
        return;
    }
    if (plan.changesNothing()) {
        m_dialogs.message(QStringLiteral("%1 changes none of the %2. Nothing was changed.")
                              .arg(fileNameOf(path), nounsOf(db)));
        return;
    }
    if (!mayImport(db, plan))
        return;
    // Changes and additions go in through a single call, so that one Undo takes back both.
    m_ws.history.changeAndAppend(db, QStringLiteral("Import %1").arg(fileNameOf(path)),
                                 plan.changes, plan.added);
}

bool ExchangeCommands::mayImport(const Database& db, const CsvImport::Plan& plan) {
    const BulkEdit::FieldName fieldName = [&db](int column) {
        return QString::fromUtf8(fieldLabel(db.kind(), column));
    };
    // BulkEdit::preview takes its own kind of plan, so the CSV's changes are copied into one.
    // addCell names no row: its cells belong to the row added just before, so addRow must come
    // first.
    BulkEdit::Plan changes;
    for (const auto& [row, cells] : plan.changes) {
        changes.rows.addRow(row);
        for (const auto& [column, value] : cells)
            changes.rows.addCell(column, value);
    }
    ChangesPreview preview;
    preview.lines = BulkEdit::preview(db, changes, fieldName, PreviewLines);
    const TextEncoding encoding = db.encoding();
    // Added records get only the lines that changed ones leave free. If the changes fill 7 of the
    // 10 lines, at most 3 added records are listed; if they fill all 10, none is, though the
    // question still counts them.
    for (size_t i = 0; i < plan.added.size() && qsizetype(preview.lines.size()) < PreviewLines;
         ++i) {
        QStringList key;
        // Columns 1 and 2 stand for the new record in the preview, joined by a space in the order
        // the plan gives them.
        for (const auto& [column, bytes] : plan.added[i]) {
            if (column == 1 || column == 2)
                key.append(decodeCell(bytes, encoding));
        }
        preview.lines.push_back(
            {key.join(QLatin1Char(' ')), QStringLiteral("(new record)"), QString(), QString()});
    }
    QStringList parts;
    if (!plan.changes.empty())
        parts.append(QStringLiteral("%1 in %2 will change")
                         .arg(counted(plan.fields, QStringLiteral("field")),
                              counted(qsizetype(plan.changes.size()), QStringLiteral("record"))));
    if (!plan.added.empty())
        parts.append(QStringLiteral("%1 will be added")
                         .arg(counted(qsizetype(plan.added.size()), QStringLiteral("record"))));
    // Changed fields count singly but an added record counts once, however many cells it has: 3
    // fields in 2 records plus 1 new record make 4. Only a total of 1 gives "Import it?".
    preview.changes = plan.fields + qsizetype(plan.added.size());
    preview.question =
        parts.join(QStringLiteral(", and ")) +
        (preview.changes == 1 ? QStringLiteral(". Import it?") : QStringLiteral(". Import them?"));
    preview.warning = plan.warning;
    preview.acceptText = QStringLiteral("Import");
    return m_dialogs.confirmChanges(preview);
}
