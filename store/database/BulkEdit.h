#pragma once

#include "store/database/Database.h"
#include "store/table/CellChanges.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Changes to many records at once, worked out before anything changes: Edit -> Replace over the
// records of a database (or the ones a filter shows), and Change selected in the table of all
// records. A plan says how many records and fields would change; it is refused as a whole when
// any new value cannot be stored, and carried out as one undo step.
namespace BulkEdit {

struct Plan {
    CellChanges rows; // the cells that change, by row
    qsizetype records = 0;
    qsizetype fields = 0;
    qsizetype skipped = 0; // records an arithmetic change leaves alone because the field is empty
    QString refusal;       // why nothing may change; empty when the plan can be carried out
};

struct ReplaceRequest {
    QString find;
    QString replaceWith;
    bool regularExpression = false;
    bool wholeField = false; // the whole field must match, else every match in it is replaced
    bool matchCase = false;
    int column = 0;         // one field, or 0 for every field
    bool keyFields = false; // the ID and database name (columns 1 and 2) too
};

enum class Change { Set, Add, Subtract, Multiply };
struct ChangeRequest {
    int column = 0; // 0: no field chosen yet
    Change change = Change::Set;
    QString value;
    bool skipEmpty = true; // arithmetic leaves records whose field is empty as they are
};

// One change of a plan as its confirmation shows it: the record ("1002 GRUBBLE"), the field, and
// the field's text before and after.
struct PreviewLine {
    QString record;
    QString field;
    QString before;
    QString after;
};

// The name a refusal gives a field ("Level").
using FieldName = std::function<QString(int column)>;
// Told every so many records how far the work is; false cancels it.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// records: the rows to look at, ascending; nothing: every record.
Plan planReplace(const Database& db, const std::optional<std::vector<int>>& records,
                 const ReplaceRequest& request, const FieldName& fieldName,
                 const Progress& progress = {});
// Sets a field of the records to a value, or for whole numbers adds, subtracts or multiplies
// (rounded to a whole number). A number field is set only to a whole number or emptied.
Plan planChange(const Database& db, const std::vector<int>& records, const ChangeRequest& request,
                const FieldName& fieldName, const Progress& progress = {});

// The first changes of a plan, at most `lines` of them, in the order of records and fields.
std::vector<PreviewLine> preview(const Database& db, const Plan& plan, const FieldName& fieldName,
                                 qsizetype lines);

// What a plan would make repeat among the values the checks want unique (the IDs, and the
// monsters' DB names), as a warning for the user; empty when nothing would.
QString repeatedKeys(const Database& db, const Plan& plan, const FieldName& fieldName);

// "1 record", "2 records": a count with its noun, which takes an "s" in the plural.
QString counted(qsizetype n, const QString& noun);

} // namespace BulkEdit
