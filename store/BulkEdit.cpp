/*
 * Works out mass edits, find and replace over many cells or one change to a single column, as a
 * Plan and leaves the table itself untouched. planReplace and planChange first check the request,
 * then compute the new text record by record and hand it to addRecord. addRecord turns the text
 * into bytes, checks that the record would still read back and appends the changed cells to the
 * plan. The first refusal ends the work and empties the plan's rows, so a plan with a refusal
 * carries no part of the edit.
 */
#include "store/BulkEdit.h"

#include "store/BoundedRegex.h"
#include "store/CellText.h"
#include "store/DbFiles.h"
#include "store/FieldRefusal.h"
#include "store/RuntimeErrors.h"

#include <QRegularExpression>

#include <cmath>

namespace BulkEdit {

namespace {

// addRecord refuses to empty the ID, and planReplace leaves both columns alone unless the request
// has keyFields set.
constexpr int IdColumn = 1;
constexpr int DbNameColumn = 2;

// Stores new text for the cells of one record into the plan, checking that the record reads back
// as it is; false (with the refusal set) when it cannot be stored.
bool addRecord(const Database& db, int row, const std::vector<std::pair<int, QString>>& texts,
               const FieldName& fieldName, Plan& plan) {
    const TMatrix& table = db.table();
    Database::Cells cells;
    for (const auto& [column, text] : texts) {
        const std::optional<QByteArray> bytes =
            storedCell(table.cell(row, column), text, table.encoding());
        if (!bytes) {
            plan.refusal = FieldRefusal::encodingCannotHold(fieldName(column));
            return false;
        }
        // Compared as bytes, so a cell that would be stored just as it stands is neither written
        // nor counted.
        if (*bytes != table.cell(row, column))
            cells.emplace_back(column, *bytes);
    }
    // This comes before the check for removed records: a removed record whose cells would not
    // change is no reason to refuse.
    if (cells.empty())
        return true;
    if (table.isRemoved(row)) {
        plan.refusal = FieldRefusal::recordRemoved(row);
        return false;
    }
    // Each value on its own; a changed script with the whole record, which it must read back in.
    bool scripts = false;
    for (const auto& [column, bytes] : cells) {
        if (column == IdColumn && bytes.isEmpty()) {
            plan.refusal =
                QStringLiteral("The ID of record %1 would be empty. Nothing was changed.").arg(row);
            return false;
        }
        if (const FieldProblem problem = CheckValue(db.kind(), column, bytes);
            problem != FieldProblem::None) {
            plan.refusal = FieldRefusal::wouldNotReadBack(fieldName(column), problem);
            return false;
        }
        // Only noted here, because the check of the whole record needs all its new values, and
        // those are laid over the old ones below.
        scripts = scripts || IsScriptColumn(db.kind(), column);
    }
    if (scripts) {
        // Column 0 is left out, so column c sits at index c - 1: a new value for column 5 replaces
        // fields[4]. All changed cells go in before the check, so that two scripts changed
        // together are judged together.
        std::vector<QByteArray> fields;
        for (int c = 1; c < table.columns(); ++c)
            fields.push_back(table.cellBytes(row, c));
        for (const auto& [column, bytes] : cells)
            fields[size_t(column - 1)] = bytes;
        if (const FieldCheck check = CheckFields(db.kind(), fields)) {
            plan.refusal = FieldRefusal::wouldNotReadBack(fieldName(check.column), check.problem);
            return false;
        }
    }
    // Reached only when every check has passed. The cells are counted before they are moved into
    // the plan, which leaves the vector without them.
    plan.records += 1;
    plan.fields += qsizetype(cells.size());
    plan.rows.emplace_back(row, std::move(cells));
    return true;
}

// The whole text must be a decimal number that fits 64 bits: "12" gives 12, while "1.5", "12a" and
// an empty text give nothing.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

// Goes through the given records, or through the whole table when there are none given, and
// collects for each record the texts that differ after the replacement. addRecord then accepts or
// refuses them as one record. A cancelled run leaves by exception, so no half-made plan is
// returned.
Plan planReplace(const Database& db, const std::optional<std::vector<int>>& records,
                 const ReplaceRequest& request, const FieldName& fieldName,
                 const Progress& progress) {
    Plan plan;
    const QRegularExpression::PatternOptions options =
        request.matchCase ? QRegularExpression::NoPatternOption
                          : QRegularExpression::CaseInsensitiveOption;
    // A plain search text is escaped, so that "a.b" finds only those three characters and its dot
    // does not stand for any character.
    QString pattern =
        request.regularExpression ? request.find : QRegularExpression::escape(request.find);
    // The anchoring holds the pattern as one group: "a|b" must then match the whole field as "a"
    // or as "b", not merely start or end with one of them.
    if (request.wholeField)
        pattern = QRegularExpression::anchoredPattern(pattern);
    const QRegularExpression expression = BoundedRegex::compile(pattern, options);
    if (!expression.isValid()) {
        plan.refusal = QStringLiteral("The regular expression is not valid: %1 (at character %2). "
                                      "Nothing was changed.")
                           .arg(expression.errorString())
                           .arg(BoundedRegex::errorOffset(expression) + 1);
        return plan;
    }
    // Rows planned for earlier records are dropped too, so that the refusal's "Nothing was
    // changed" holds for the whole run.
    auto tooManySteps = [&](int row, int column) {
        plan.rows.clear();
        plan.refusal = QStringLiteral("The regular expression needed too many steps in the field "
                                      "\"%1\" of record %2 and was stopped. Nothing was changed. "
                                      "%3")
                           .arg(fieldName(column))
                           .arg(row)
                           .arg(BoundedRegex::tooManySteps());
        return plan;
    };
    // An empty search text has a meaning only for the whole field, where it matches the empty
    // cells and so can fill them. Within a field it would match at every position.
    if (request.find.isEmpty() && !request.wholeField) {
        plan.refusal = QStringLiteral("Type the text to find.");
        return plan;
    }
    const TMatrix& table = db.table();
    // A column above 0 limits the search to that column, anything else means all of them from 1
    // on: a table of 20 columns is searched from 1 to 19.
    const int first = request.column > 0 ? request.column : 1;
    const int last = request.column > 0 ? request.column : table.columns() - 1;
    const qint64 total = records ? qint64(records->size()) : qint64(table.last() + 1);
    for (qint64 i = 0; i < total; ++i) {
        // Asked at row 0 and then every 16384 rows, which keeps the cost of the callback small
        // beside the work.
        if (progress && i % 16384 == 0 && !progress(i, total))
            throw OperationCancelled();
        const int row = records ? (*records)[size_t(i)] : int(i);
        if (table.isRemoved(row))
            continue; // not written to the file: nothing to replace there
        std::vector<std::pair<int, QString>> texts;
        const TMatrix::RowView cells = table.rowView(row);
        for (int column = first; column <= last; ++column) {
            // This holds for a single chosen column as well: naming a key column without keyFields
            // plans nothing.
            if (!request.keyFields && (column == IdColumn || column == DbNameColumn))
                continue;
            const QString text = decodeCell(cells.cell(column), table.encoding());
            QString replaced = text;
            if (request.regularExpression) {
                const std::optional<QString> all =
                    BoundedRegex::replaceAll(expression, text, request.replaceWith);
                if (!all)
                    return tooManySteps(row, column);
                replaced = *all;
            } else if (request.wholeField) {
                // The replacement goes in as typed here and in the plain search below, so a "\1"
                // in it stays those two characters.
                replaced = expression.match(text).hasMatch() ? request.replaceWith : text;
            } else {
                replaced.replace(request.find, request.replaceWith,
                                 request.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
            }
            if (replaced != text)
                texts.emplace_back(column, replaced);
        }
        if (!texts.empty() && !addRecord(db, row, texts, fieldName, plan)) {
            plan.rows.clear();
            return plan;
        }
    }
    return plan;
}

// Gives one column of the listed records a new value, either the typed text or the result of a sum
// with the old number. Removed records are not skipped as in planReplace: addRecord refuses the
// whole change when one of them would get a different value.
Plan planChange(const Database& db, const std::vector<int>& records, const ChangeRequest& request,
                const FieldName& fieldName) {
    Plan plan;
    // The value is read both ways because the changes differ in what they accept: "1.5" will do
    // for Multiply, but Add and Subtract need a whole number. Set takes any text, and leaves it to
    // addRecord to judge.
    const std::optional<qint64> operand = wholeNumber(request.value);
    bool ok = false;
    const double factor = request.value.toDouble(&ok);
    if (request.change == Change::Multiply ? !ok : (request.change != Change::Set && !operand)) {
        plan.refusal =
            QStringLiteral("\"%1\" is not a number. Nothing was changed.").arg(request.value);
        return plan;
    }
    const TMatrix& table = db.table();
    for (int row : records) {
        QString text = request.value;
        if (request.change != Change::Set) {
            const QString old = decodeCell(table.cell(row, request.column), table.encoding());
            const std::optional<qint64> number = wholeNumber(old);
            // An empty cell is not a whole number either, so one empty cell among the records
            // refuses the change for all of them.
            if (!number) {
                plan.rows.clear();
                plan.refusal = QStringLiteral("The field \"%1\" of record %2 holds \"%3\", which "
                                              "is not a whole number. Nothing was changed.")
                                   .arg(fieldName(request.column))
                                   .arg(row)
                                   .arg(old);
                return plan;
            }
            // The product is rounded to the nearest whole number, halves away from zero: 7 times
            // 0.5 is 3.5 and gives 4, and -7 gives -4.
            const qint64 value = request.change == Change::Add ? *number + *operand
                                 : request.change == Change::Subtract
                                     ? *number - *operand
                                     : qint64(std::llround(double(*number) * factor));
            // The number is written afresh, so leading zeros go: "007" plus 1 becomes "8".
            text = QString::number(value);
        }
        if (!addRecord(db, row, {{request.column, text}}, fieldName, plan)) {
            plan.rows.clear();
            return plan;
        }
    }
    return plan;
}

} // namespace BulkEdit
