/*
 * Works out what a bulk replace or a field change would write, without changing the database: the
 * outcome is a plan of new cell bytes, or a refusal and no rows. planReplace and planChange walk
 * the records and pass new values through addRecord (text) or addBytes (ready bytes) to
 * checkRecord, which decides whether they may be stored. One refused record ends the whole plan.
 * Cells of plain ASCII or plain digits take a shorter path that works on bytes. preview and
 * repeatedKeys read a finished plan while the table still holds the old values.
 */
#include "store/database/BulkEdit.h"

#include "store/checks/Lint.h"
#include "store/checks/RepeatedValues.h"
#include "store/format/DbFiles.h"
#include "store/format/FieldRefusal.h"
#include "store/format/KindFields.h"
#include "store/io/RuntimeErrors.h"
#include "store/query/BoundedRegex.h"
#include "store/text/CellText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace BulkEdit {

namespace {

constexpr int IdColumn = 1;
constexpr int DbNameColumn = 2;

// Stores new text for the cells of one record into the plan, checking that the record reads back
// as it is; false (with the refusal set) when it cannot be stored. cells: the record's view, split
// at least as far as the cells of texts.
bool checkRecord(const Database& db, int row, const FieldName& fieldName, Plan& plan);

// The row is opened in the plan before its cells are known, so the plan's last row is the record
// being worked on until checkRecord keeps or drops it. Cells whose bytes come out the same are
// left out.
bool addRecord(const Database& db, int row, const TMatrix::RowView& cells,
               const std::vector<std::pair<int, QString>>& texts, const FieldName& fieldName,
               Plan& plan) {
    const TMatrix& table = db.table();
    CellChanges& changes = plan.rows;
    changes.addRow(row);
    // Takes back only the row opened above. Rows of earlier records stay in the plan until
    // planReplace or planChange clears them.
    const auto refuse = [&](const QString& why) {
        changes.dropLastRow();
        plan.refusal = why;
        return false;
    };
    for (const auto& [column, text] : texts) {
        const QByteArrayView old = cells.cell(column);
        const std::optional<QByteArray> bytes = storedCell(old, text, table.encoding());
        if (!bytes)
            return refuse(FieldRefusal::encodingCannotHold(fieldName(column)));
        if (*bytes != old)
            changes.addCell(column, *bytes);
    }
    return checkRecord(db, row, fieldName, plan);
}

// The same for one cell whose bytes are known already.
bool addBytes(const Database& db, int row, const TMatrix::RowView& cells, int column,
              QByteArrayView bytes, const FieldName& fieldName, Plan& plan) {
    plan.rows.addRow(row);
    // With equal bytes the row stays without cells; checkRecord then drops it and reports success,
    // so an unchanged record is neither counted nor refused.
    if (bytes != cells.cell(column))
        plan.rows.addCell(column, bytes);
    return checkRecord(db, row, fieldName, plan);
}

// Checks the cells just added for a record (the plan's last row); counts them when they may be
// stored, else takes them back and says why.
bool checkRecord(const Database& db, int row, const FieldName& fieldName, Plan& plan) {
    const TMatrix& table = db.table();
    CellChanges& changes = plan.rows;
    const auto refuse = [&](const QString& why) {
        changes.dropLastRow();
        plan.refusal = why;
        return false;
    };
    const CellChanges::Cells added = changes.cellsOf(changes.rowCount() - 1);
    // No cell changed, which is a success. This comes before the test for removed rows, so a
    // removed record that would stay as it is does not refuse the plan.
    if (added.size() == 0) {
        changes.dropLastRow();
        return true;
    }
    if (table.isRemoved(row))
        return refuse(FieldRefusal::recordRemoved(row));
    // Each value on its own; a changed script with the whole record, which it must read back in.
    bool scripts = false;
    for (const CellChanges::Cell& c : added) {
        // Only changed cells are looked at, so a record whose ID was empty before and is left
        // alone does not end up here.
        if (c.column == IdColumn && c.value.isEmpty())
            return refuse(QStringLiteral("The ID of record %1 would be empty. Nothing was changed.")
                              .arg(row));
        if (const FieldProblem problem = CheckValue(db.kind(), c.column, c.value);
            problem != FieldProblem::None)
            return refuse(FieldRefusal::wouldNotReadBack(fieldName(c.column), problem));
        scripts = scripts || IsScriptColumn(db.kind(), c.column);
    }
    if (scripts) {
        // Splits the row again in full, since the caller's view may end at the last column it
        // needed.
        const TMatrix::RowView all = table.rowView(row);
        std::vector<QByteArray> fields;
        for (int c = 1; c < table.columns(); ++c)
            fields.push_back(all.cell(c).toByteArray());
        // Puts the new values over the old ones. Columns count from 1 and the vector from 0, so
        // column 1 is fields[0].
        for (const CellChanges::Cell& c : added)
            fields[size_t(c.column - 1)] = c.value.toByteArray();
        if (const FieldCheck check = CheckFields(db.kind(), fields))
            return refuse(FieldRefusal::wouldNotReadBack(fieldName(check.column), check.problem));
    }
    // Counted only after every check has passed, so a record dropped above leaves both totals as
    // they were.
    plan.records += 1;
    plan.fields += added.size();
    return true;
}

// A cell of plain digits, with a minus perhaps, reads the same in every encoding: its number is
// read from its bytes, without decoding it. Nothing for any other cell.
std::optional<qint64> plainNumber(QByteArrayView cell) {
    const bool negative = cell.startsWith('-');
    const QByteArrayView digits = cell.sliced(negative ? 1 : 0);
    // The largest number of 18 digits, 999999999999999999, is below the qint64 maximum of
    // 9223372036854775807, so the loop cannot overflow. Longer cells are left to wholeNumber,
    // which works on the decoded text.
    if (digits.isEmpty() || digits.size() > 18) // more may not fit
        return std::nullopt;
    qint64 n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Leading zeros add nothing: "007" gives 7, and a result computed from it is written
        // without them.
        n = n * 10 + (c - '0');
    }
    return negative ? -n : n;
}

// Text of plain ASCII is the same bytes in every encoding offered, but for the backslash and the
// tilde, which Shift-JIS decoders may read as a yen sign and an overline (see storedCell).
std::optional<QByteArray> plainBytes(const QString& text) {
    // Empty text passes as plain and gives empty bytes, so emptying a field or deleting the text
    // found also works without decoding.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x80 && c != u'\\' && c != u'~';
    });
    return plain ? std::optional(text.toLatin1()) : std::nullopt;
}

// Must accept the same characters as plainBytes, because replacedPlain compares the cell with the
// search text byte by byte. The cast to uchar matters where char is signed: a byte such as 0xE9
// would be negative there and count as below 0x80.
bool isPlain(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return uchar(c) < 0x80 && c != '\\' && c != '~'; });
}

// Every match of find in a cell of plain ASCII replaced, as QString::replace replaces them in its
// text: left to right, none overlapping. Between plain ASCII texts, ignoring case is ignoring the
// case of the letters A to Z. Nothing when find does not occur.
std::optional<QByteArray> replacedPlain(QByteArrayView cell, QByteArrayView find,
                                        QByteArrayView with, bool matchCase) {
    const auto fold = [matchCase](char c) {
        return !matchCase && c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    };
    // Reads find.size() bytes from the position on, so the caller must make sure that many are
    // left; the loop condition below does.
    const auto matchAt = [&](qsizetype at) {
        for (qsizetype k = 0; k < find.size(); ++k) {
            if (fold(cell[at + k]) != fold(find[k]))
                return false;
        }
        return true;
    };
    std::optional<QByteArray> result;
    qsizetype copied = 0;
    // The search text must not be empty: a match of length 0 would never move the position on.
    // planReplace refuses an empty search before it gets here.
    for (qsizetype at = 0; at + find.size() <= cell.size();) {
        if (!matchAt(at)) {
            ++at;
            continue;
        }
        if (!result)
            result.emplace();
        // Appends the stretch since the last match, then the replacement. Replacing "aa" with "b"
        // in "xaaaa": the match at 1 appends "x" and "b" and sets copied to 3, the match at 3
        // appends only "b", and the result is "xbb".
        result->append(cell.sliced(copied, at - copied));
        result->append(with);
        at += find.size();
        copied = at;
    }
    // A result exists after any match, even when the replacement equals the text found; addRecord
    // leaves out cells whose bytes stay the same.
    if (result)
        result->append(cell.sliced(copied));
    return result;
}

// Covers the whole qint64 range. toLongLong clears ok for text that is no number and for one that
// does not fit, so both give nothing.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Why the value typed cannot serve the change at all; empty when it can.
QString valueRefusal(DbKind kind, const ChangeRequest& request, const QString& field) {
    const QString& value = request.value;
    switch (request.change) {
    case Change::Set: {
        const std::vector<int> numbers = numberColumns(kind);
        // Only columns listed as numbers are held to this; any other column takes the text as
        // typed, subject to the checks made for each record.
        const bool number =
            std::find(numbers.begin(), numbers.end(), request.column) != numbers.end();
        // Emptying a number field leaves it unset, which the checks accept.
        if (number && !value.isEmpty() && !isWholeNumber(value.toUtf8()))
            return QStringLiteral("\"%1\" holds whole numbers, and \"%2\" is not one. Nothing was "
                                  "changed.")
                .arg(field, value);
        return {};
    }
    // This test is what lets computed read the operand without checking it again.
    case Change::Add:
    case Change::Subtract:
        if (!wholeNumber(value))
            return QStringLiteral("\"%1\" is not a whole number. Nothing was changed.").arg(value);
        return {};
    // The factor may be a fraction such as 1.5. An infinite factor or NaN is refused, as no whole
    // number could come out of it.
    case Change::Multiply: {
        bool ok = false;
        const double factor = value.toDouble(&ok);
        if (!ok || !std::isfinite(factor))
            return QStringLiteral("\"%1\" is not a number. Nothing was changed.").arg(value);
        return {};
    }
    }
    return {};
}

// The result of the arithmetic, or nothing when it leaves the range of whole numbers.
std::optional<qint64> computed(const ChangeRequest& request, qint64 number) {
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    // The product is rounded to the nearest whole number, halves away from zero: 5 times 1.5 is
    // 7.5 and gives 8, and -5 gives -8.
    if (request.change == Change::Multiply) {
        // 2^63 is the first double past the range.
        const double product = std::round(double(number) * request.value.toDouble());
        // Written as a negation so that NaN, for which every comparison is false, is refused too.
        // The limit applies to the size alone, so -2^63 is also turned away.
        if (!(std::fabs(product) < 9223372036854775808.0))
            return std::nullopt;
        return qint64(product);
    }
    qint64 operand = *wholeNumber(request.value);
    if (request.change == Change::Subtract) {
        // The smallest qint64 has no positive counterpart, so negating it would overflow.
        if (operand == Min)
            return std::nullopt;
        operand = -operand;
    }
    // Tested before adding, since signed overflow is undefined. With operand 5, a number of Max -
    // 5 still passes and gives exactly Max, while Max - 4 is refused. For an operand of zero or
    // less, Min - operand cannot overflow either.
    if (operand > 0 ? number > Max - operand : number < Min - operand)
        return std::nullopt;
    return number + operand;
}

// The record as a preview names it: its ID and DB name.
QString recordName(const TMatrix& table, int row) {
    // Read from the table, so a plan that changes the ID or the name still shows the record under
    // its old ones.
    return decodeCell(table.cell(row, IdColumn), table.encoding()) + QLatin1Char(' ') +
           decodeCell(table.cell(row, DbNameColumn), table.encoding());
}

// The warning for one column whose values the checks want unique. The plan's new values are
// counted with the values of every other record a save keeps; the most held is named.
QString repeatsIn(const Database& db, const Plan& plan, int column, const QString& field) {
    RepeatedValues values;
    for (qsizetype i = 0; i < plan.rows.rowCount(); ++i) {
        for (const CellChanges::Cell& c : plan.rows.cellsOf(i)) {
            // A record whose plan touches other columns only is not added; countKept then counts
            // it with the value it holds in the table.
            if (c.column == column)
                values.add(plan.rows.row(i), c.value.toByteArray());
        }
    }
    // Without a new value in this column the scan over the whole table is spared.
    if (values.empty())
        return {};
    const TMatrix& table = db.table();
    values.countKept(table, column);
    const auto [repeated, most, mostHeld] = values.result();
    if (repeated == 0)
        return {};
    // The three texts are filled in by one call of arg, so a value that itself contains "%1" is
    // shown as it is.
    QString text = QStringLiteral("%1s would repeat, which the checks report: %2 would have the "
                                  "%1 \"%3\".")
                       .arg(field, counted(most, QLatin1String(db.info().noun)),
                            decodeCell(mostHeld, table.encoding()));
    // One repeated value is named already, hence the minus 1: with three of them and the field
    // "ID", this adds "2 more IDs would repeat too."
    if (repeated > 1)
        text += QStringLiteral(" %1 would repeat too.")
                    .arg(counted(repeated - 1, QStringLiteral("more ") + field));
    return text;
}

} // namespace

Plan planReplace(const Database& db, const std::optional<std::vector<int>>& records,
                 const ReplaceRequest& request, const FieldName& fieldName,
                 const Progress& progress) {
    Plan plan;
    const QRegularExpression::PatternOptions options =
        request.matchCase ? QRegularExpression::NoPatternOption
                          : QRegularExpression::CaseInsensitiveOption;
    // Escaping makes ordinary text match literally, so the dot in "a.b" stands for a dot only. An
    // ordinary search within a field does not match with this expression but goes through
    // replacedPlain or QString::replace.
    QString pattern =
        request.regularExpression ? request.find : QRegularExpression::escape(request.find);
    // Anchored at both ends, so a match covers the entire cell.
    if (request.wholeField)
        pattern = QRegularExpression::anchoredPattern(pattern);
    const QRegularExpression expression = BoundedRegex::compile(pattern, options);
    if (!expression.isValid()) {
        // The offset counts from 0, the position shown to the user from 1.
        plan.refusal = QStringLiteral("The regular expression is not valid: %1 (at character %2). "
                                      "Nothing was changed.")
                           .arg(expression.errorString())
                           .arg(BoundedRegex::errorOffset(expression) + 1);
        return plan;
    }
    // Drops the records planned so far, so a search that was stopped midway leaves nothing to
    // apply.
    auto tooManySteps = [&](int row, int column) {
        plan.rows = {};
        plan.refusal = QStringLiteral("The regular expression needed too many steps in the field "
                                      "\"%1\" of record %2 and was stopped. Nothing was changed. "
                                      "%3")
                           .arg(fieldName(column))
                           .arg(row)
                           .arg(BoundedRegex::tooManySteps());
        return plan;
    };
    // With wholeField an empty search is meaningful: the anchored pattern matches empty fields,
    // which lets a user fill them.
    if (request.find.isEmpty() && !request.wholeField) {
        plan.refusal = QStringLiteral("Type the text to find.");
        return plan;
    }
    const TMatrix& table = db.table();
    // A column of 0 or less asks for every field, from 1 to columns() - 1.
    const int first = request.column > 0 ? request.column : 1;
    const int last = request.column > 0 ? request.column : table.columns() - 1;
    // Without a list of records the loop index is the row itself, and last() is the highest row,
    // hence the plus 1.
    const qint64 total = records ? qint64(records->size()) : qint64(table.last() + 1);
    const bool plainRequest = !request.regularExpression && !request.wholeField;
    const std::optional<QByteArray> plainFind =
        plainRequest ? plainBytes(request.find) : std::nullopt;
    // Set only when both texts are plain, so testing plainWith in the loop is enough to read
    // plainFind as well.
    const std::optional<QByteArray> plainWith =
        plainFind ? plainBytes(request.replaceWith) : std::nullopt;
    for (qint64 i = 0; i < total; ++i) {
        // Asked at 0, 16384, 32768 and so on. Cancelling leaves by an exception, so the caller
        // never receives half a plan.
        if (progress && i % 16384 == 0 && !progress(i, total))
            throw OperationCancelled();
        const int row = records ? (*records)[size_t(i)] : int(i);
        if (table.isRemoved(row))
            continue; // not written to the file: nothing to replace there
        std::vector<std::pair<int, QString>> texts;
        // Split up to the last column searched, which covers every cell that addRecord reads from
        // this view.
        const TMatrix::RowView cells = table.rowView(row, last);
        for (int column = first; column <= last; ++column) {
            // Applies even when the ID or name is the one column chosen: without keyFields such a
            // request changes nothing.
            if (!request.keyFields && (column == IdColumn || column == DbNameColumn))
                continue;
            // Most cells of a large table are plain ASCII and hold no match: they are looked at
            // as bytes, without decoding them.
            if (plainWith && isPlain(cells.cell(column))) {
                if (const std::optional<QByteArray> replaced = replacedPlain(
                        cells.cell(column), *plainFind, *plainWith, request.matchCase))
                    texts.emplace_back(column, QString::fromLatin1(*replaced));
                // Also taken when nothing was found, as a plain cell needs no second look as text.
                continue;
            }
            const QString text = decodeCell(cells.cell(column), table.encoding());
            QString replaced = text;
            if (request.regularExpression) {
                const std::optional<QString> all =
                    BoundedRegex::replaceAll(expression, text, request.replaceWith);
                // No value here means the step limit was hit, not that nothing matched.
                if (!all)
                    return tooManySteps(row, column);
                replaced = *all;
            } else if (request.wholeField) {
                replaced = expression.match(text).hasMatch() ? request.replaceWith : text;
            } else {
                replaced.replace(request.find, request.replaceWith,
                                 request.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
            }
            if (replaced != text)
                texts.emplace_back(column, replaced);
        }
        // All changed cells of a record go in together, so a script is checked against the record
        // with all its new values. The refusal text is already set when this fails.
        if (!texts.empty() && !addRecord(db, row, cells, texts, fieldName, plan)) {
            plan.rows = {};
            return plan;
        }
    }
    return plan;
}

Plan planChange(const Database& db, const std::vector<int>& records, const ChangeRequest& request,
                const FieldName& fieldName, const Progress& progress) {
    Plan plan;
    const TMatrix& table = db.table();
    // Refused before fieldName is asked about a column that is not there.
    if (request.column < 1 || request.column >= table.columns()) {
        plan.refusal = QStringLiteral("Choose the field to change. Nothing was changed.");
        return plan;
    }
    const QString field = fieldName(request.column);
    plan.refusal = valueRefusal(db.kind(), request, field);
    if (!plan.refusal.isEmpty())
        return plan;
    // For refusals worded in this function. addBytes and addRecord set their own text, so after
    // them only the rows are cleared.
    const auto refuse = [&plan](const QString& why) {
        plan.rows = {};
        plan.refusal = why + QStringLiteral(" Nothing was changed.");
        return plan;
    };
    const qint64 total = qint64(records.size());
    // Only one column changes, so the number of records bounds both the rows and the cells.
    plan.rows.reserve(total, total);
    // One list serves all records; the loop replaces only its text.
    std::vector<std::pair<int, QString>> texts{{request.column, QString()}};
    // A million records: the common cells are worked out from their bytes, the rest as text.
    const std::optional<QByteArray> plainValue =
        request.change == Change::Set ? plainBytes(request.value) : std::nullopt;
    for (qint64 i = 0; i < total; ++i) {
        if (progress && i % 16384 == 0 && !progress(i, total))
            throw OperationCancelled();
        // Removed rows are not skipped here as planReplace does; checkRecord refuses the plan when
        // one of them would change.
        const int row = records[size_t(i)];
        const TMatrix::RowView cells = table.rowView(row, request.column);
        const std::optional<qint64> number =
            request.change == Change::Set ? std::nullopt : plainNumber(cells.cell(request.column));
        if (plainValue || number) {
            // The longest qint64, -9223372036854775808, takes 20 characters, so 24 are enough. The
            // array is declared outside the branch because bytes may point into it when addBytes
            // is called.
            std::array<char, 24> digits;
            QByteArrayView bytes;
            if (plainValue) {
                bytes = *plainValue;
            } else {
                const std::optional<qint64> value = computed(request, *number);
                if (!value)
                    return refuse(
                        QStringLiteral("The field \"%1\" of record %2 would be too large.")
                            .arg(field)
                            .arg(row));
                const auto written =
                    std::to_chars(digits.data(), digits.data() + digits.size(), *value);
                bytes = QByteArrayView(digits.data(), written.ptr - digits.data());
            }
            if (!addBytes(db, row, cells, request.column, bytes, fieldName, plan)) {
                plan.rows = {};
                return plan;
            }
            continue;
        }
        // Left for this path are a value to set that is not plain ASCII, and cells that
        // plainNumber could not read.
        QString& text = texts.front().second;
        text = request.value;
        if (request.change != Change::Set) {
            const QString old = decodeCell(cells.cell(request.column), table.encoding());
            // plainNumber gives nothing for an empty cell, so every empty field under arithmetic
            // arrives here and skipEmpty need not be looked at earlier. Skipped records are
            // counted apart from changed ones.
            if (old.isEmpty() && request.skipEmpty) {
                plan.skipped += 1;
                continue;
            }
            if (old.isEmpty())
                return refuse(QStringLiteral("The field \"%1\" of record %2 is empty. Tick \"Skip "
                                             "records whose field is empty\" to leave such "
                                             "records as they are.")
                                  .arg(field)
                                  .arg(row));
            // A second try for cells such as a number of 19 digits, which may still fit.
            const std::optional<qint64> number = wholeNumber(old);
            if (!number)
                return refuse(QStringLiteral("The field \"%1\" of record %2 holds \"%3\", which is "
                                             "not a whole number.")
                                  .arg(field)
                                  .arg(row)
                                  .arg(old));
            const std::optional<qint64> value = computed(request, *number);
            if (!value)
                return refuse(QStringLiteral("The field \"%1\" of record %2 would be too large.")
                                  .arg(field)
                                  .arg(row));
            text = QString::number(*value);
        }
        if (!addRecord(db, row, cells, texts, fieldName, plan)) {
            plan.rows = {};
            return plan;
        }
    }
    return plan;
}

std::vector<PreviewLine> preview(const Database& db, const Plan& plan, const FieldName& fieldName,
                                 qsizetype lines) {
    std::vector<PreviewLine> result;
    const TMatrix& table = db.table();
    for (qsizetype i = 0; i < plan.rows.rowCount(); ++i) {
        const int row = plan.rows.row(i);
        const QString record = recordName(table, row);
        for (const CellChanges::Cell& c : plan.rows.cellsOf(i)) {
            // The limit counts fields, not records, and is tested before each line is added: 0
            // gives an empty list, and a record with several changed fields can be cut off
            // partway.
            if (qsizetype(result.size()) >= lines)
                return result;
            // The old value comes from the table and the new one from the plan, so this has to run
            // before the plan is applied.
            result.push_back({record, fieldName(c.column),
                              decodeCell(table.cell(row, c.column), table.encoding()),
                              decodeCell(c.value, table.encoding())});
        }
    }
    return result;
}

QString repeatedKeys(const Database& db, const Plan& plan, const FieldName& fieldName) {
    QStringList warnings;
    if (db.info().uniqueIds)
        warnings.append(repeatsIn(db, plan, IdColumn, fieldName(IdColumn)));
    if (db.info().uniqueNames)
        warnings.append(repeatsIn(db, plan, DbNameColumn, fieldName(DbNameColumn)));
    // repeatsIn returns an empty string when nothing repeats. Taking those out keeps a lone
    // separator from the result, which is empty when there is nothing to warn about.
    warnings.removeAll(QString());
    return warnings.join(QLatin1Char('\r'));
}

QString counted(qsizetype n, const QString& noun) {
    // The plural is the noun with an "s", so callers must pass nouns that form it that way: 1
    // gives "1 record", 0 gives "0 records".
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? noun : noun + QLatin1Char('s'));
}

} // namespace BulkEdit
