#pragma once

#include "store/database/Database.h"

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

class TMatrix;

// A spreadsheet's changes brought back: a CSV with a header line of field captions (as an
// export writes it, or as a spreadsheet saves it after edits, with columns moved or left out)
// read against a table. Each row is matched to a record by the kind's key (the ID; a skill's
// monster ID and skill ID): when several records share a key, the first row with it goes with
// the first record, the second with the second, and a row left over is a new record. A matched
// record's fields that the CSV changed are stored, in the table's encoding; a row whose key no
// record has is added; records the CSV lacks are left alone, never removed. Rows with no value
// at all are passed over, as spreadsheets leave them.
//
// The plan is refused as a whole, naming the line of the CSV, for a header that names an unknown
// field or one field twice or lacks a key field, a row with another number of values than the
// header, broken quoting, text that is not UTF-8, a number field given something other than a
// whole number, and a value that cannot be stored (a character the table's encoding cannot hold,
// a comma outside a script, a new record without its key).
namespace CsvImport {

struct Plan {
    Database::RowCells changes;         // by row, in the order of the CSV
    std::vector<qint64> changeLines;    // the CSV line of each change
    std::vector<Database::Cells> added; // the new records, in the order of the CSV
    std::vector<qint64> addedLines;
    qsizetype fields = 0; // changed fields, in all
    qint64 rows = 0;      // rows of records read
    // Values that the checks want unique and that the import would make repeat; empty: none.
    QString warning;
    // Why nothing may change, and the line of the CSV it concerns; empty: the plan may be
    // carried out.
    QString refusal;
    qint64 refusalLine = 0;

    bool refused() const { return !refusal.isEmpty(); }
    bool changesNothing() const { return changes.empty() && added.empty(); }
};

// Reads the CSV's bytes against the table; the reader rewrites quoted values in place. Throws
// OperationCancelled when progress says so.
Plan plan(DbKind kind, const TMatrix& table, std::span<char> csv, const Progress& progress = {});

// Carries the plan out on the table itself, as tarnwick-db does (the editor goes through its
// edit history).
void apply(TMatrix& table, const Plan& plan);

} // namespace CsvImport
