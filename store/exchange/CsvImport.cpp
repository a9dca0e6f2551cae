#include "store/exchange/CsvImport.h"

#include "store/checks/Lint.h"
#include "store/checks/RepeatedValues.h"
#include "store/exchange/CellUtf8.h"
#include "store/exchange/CsvReader.h"
#include "store/exchange/ExchangeFields.h"
#include "store/exchange/RecordRun.h"
#include "store/format/DbFiles.h"
#include "store/format/FieldRefusal.h"
#include "store/index/ValueIndex.h"
#include "store/io/RuntimeErrors.h"
#include "store/query/CellMatcher.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace CsvImport {

namespace {

constexpr int ReportEvery = 16384;
const QString NothingChanged = QStringLiteral(" Nothing was changed.");

bool allEmpty(const std::vector<QByteArrayView>& values) {
    return std::all_of(values.begin(), values.end(), [](QByteArrayView v) { return v.isEmpty(); });
}

// "the ID", "the Monster ID and the Skill ID".
QString keyNames(DbKind kind) {
    QStringList names;
    for (const int column : ExchangeFields::keyColumns(kind))
        names.append(QStringLiteral("the \"%1\"").arg(ExchangeFields::caption(kind, column)));
    return names.join(QStringLiteral(" and "));
}

// A whole number as a number prints: no "+", no leading zero, no "-0", up to 18 digits. Only
// such IDs are found by their value, since two spellings of one number are two keys.
bool isPlainNumber(QByteArrayView value, qint64& n) {
    const QByteArrayView digits = value.startsWith('-') ? value.sliced(1) : value;
    if (digits.isEmpty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == '0') ||
        (digits.size() < value.size() && digits == "0"))
        return false;
    return ExchangeFields::readWholeNumber(value, n);
}

// Finds the record a row of the CSV goes with: the next of the records with its key that no row
// went with yet. Most files hold their IDs as plain numbers in ascending order, one record each:
// those are found by a binary search, from where the last one was found; other keys through a
// hash index of the table.
class RecordMatcher {
public:
    RecordMatcher(const TMatrix& table, const std::vector<int>& key) : m_table(table) {
        if (key.size() == 1 && indexAscending(key[0]))
            return;
        m_ids.clear();
        m_rows.clear();
        indexByHash(key);
    }

    // The row for the key, or -1 when no record with it is left.
    int take(QByteArrayView first, QByteArrayView second) {
        return m_hash ? takeHashed(first, second) : takeAscending(first);
    }

private:
    bool indexAscending(int column);
    void indexByHash(const std::vector<int>& key);
    int takeAscending(QByteArrayView id);
    int takeHashed(QByteArrayView first, QByteArrayView second);

    const TMatrix& m_table;
    // Ascending: each record's ID, its row, and whether a row of the CSV went with it.
    std::vector<qint64> m_ids;
    std::vector<int> m_rows;
    std::vector<bool> m_taken;
    size_t m_guess = 0; // where the next ID most likely stands
    // Hashed: each key's value is the next of its records no row went with yet (-1: none left).
    std::unique_ptr<ValueIndex> m_hash;
    std::vector<int> m_next; // by row: the next record with the same key, -1 for none
};

bool RecordMatcher::indexAscending(int column) {
    m_ids.reserve(size_t(m_table.last() + 1));
    m_rows.reserve(size_t(m_table.last() + 1));
    for (int row = 0; row <= m_table.last(); ++row) {
        if (m_table.isRemoved(row))
            continue; // a save leaves it out: nothing to match
        qint64 id = 0;
        if (!isPlainNumber(m_table.rowView(row, column).cell(column), id) ||
            (!m_ids.empty() && id <= m_ids.back()))
            return false;
        m_ids.push_back(id);
        m_rows.push_back(row);
    }
    m_taken.assign(m_ids.size(), false);
    return true;
}

void RecordMatcher::indexByHash(const std::vector<int>& key) {
    m_hash = std::make_unique<ValueIndex>(m_table, key[0], key.size() > 1 ? key[1] : 0);
    m_next.assign(size_t(m_table.last() + 1), -1);
    std::vector<int> lastOfKey(size_t(m_table.last() + 1), -1); // by the key's first record
    for (int row = 0; row <= m_table.last(); ++row) {
        if (m_table.isRemoved(row))
            continue;
        bool wasNew = false;
        const int first = m_hash->insert(row, &wasNew);
        if (!wasNew)
            m_next[size_t(lastOfKey[size_t(first)])] = row;
        lastOfKey[size_t(first)] = row;
    }
}

int RecordMatcher::takeAscending(QByteArrayView id) {
    qint64 n = 0;
    if (!isPlainNumber(id, n))
        return -1;
    size_t at = m_guess;
    if (at >= m_ids.size() || m_ids[at] != n)
        at = size_t(std::lower_bound(m_ids.begin(), m_ids.end(), n) - m_ids.begin());
    if (at >= m_ids.size() || m_ids[at] != n || m_taken[at])
        return -1;
    m_taken[at] = true;
    m_guess = at + 1;
    return m_rows[at];
}

int RecordMatcher::takeHashed(QByteArrayView first, QByteArrayView second) {
    int* next = m_hash->find({first, second});
    if (!next || *next < 0)
        return -1;
    const int row = *next;
    *next = m_next[size_t(row)];
    return row;
}

// Works a plan out row by row.
class Planner {
public:
    Planner(DbKind kind, const TMatrix& table, Plan& plan)
        : m_kind(kind), m_table(table), m_plan(plan), m_encoding(table.encoding()),
          m_key(ExchangeFields::keyColumns(kind)), m_matcher(table, m_key) {}

    bool readHeader(const std::vector<QByteArrayView>& captions);
    // plain: the values stand one after another with a comma between each two.
    bool readRow(const std::vector<QByteArrayView>& values, qint64 line, bool plain);
    bool refuse(qint64 line, const QString& text) {
        m_plan.refusal = text;
        m_plan.refusalLine = line;
        return false;
    }
    QString repeats(int column) const;

private:
    RepeatedValues newValues(int column) const;
    int matchedRow(const std::vector<QByteArrayView>& values);
    bool change(int row, const std::vector<QByteArrayView>& values, qint64 line);
    bool sameRecord(const TMatrix::RowView& cells, const std::vector<QByteArrayView>& values) const;
    bool add(const std::vector<QByteArrayView>& values, qint64 line);
    std::optional<QByteArray> stored(QByteArrayView value, QByteArrayView original, int column,
                                     qint64 line);
    bool acceptable(int column, const QByteArray& bytes, qint64 line);
    bool readsBack(const std::vector<QByteArray>& fields, qint64 line);
    bool isKey(int column) const {
        return std::find(m_key.begin(), m_key.end(), column) != m_key.end();
    }
    QString caption(int column) const { return ExchangeFields::caption(m_kind, column); }

    DbKind m_kind;
    const TMatrix& m_table;
    Plan& m_plan;
    TextEncoding m_encoding;
    std::vector<int> m_key;
    RecordMatcher m_matcher;
    std::vector<int> m_columns;  // by position in the CSV: the table column
    std::vector<size_t> m_keyAt; // by key column: its position in the CSV
    // Every field in file order: a record that did not change may be the row's line of the
    // CSV, byte for byte.
    bool m_wholeRecords = false;
    bool m_plainRow = false;
};

bool Planner::readHeader(const std::vector<QByteArrayView>& captions) {
    const QString noun = QLatin1String(kindInfo(m_kind).noun);
    for (size_t i = 0; i < captions.size(); ++i) {
        const QString text = QString::fromUtf8(captions[i]);
        const int column = ExchangeFields::columnNamed(m_kind, text);
        if (column == 0)
            return refuse(1, QStringLiteral("Column %1 is headed \"%2\", which names no field of "
                                            "a %3.%4")
                                 .arg(i + 1)
                                 .arg(text, noun, NothingChanged));
        const auto twice = std::find(m_columns.begin(), m_columns.end(), column);
        if (twice != m_columns.end())
            return refuse(1, QStringLiteral("Columns %1 and %2 are both \"%3\".%4")
                                 .arg(twice - m_columns.begin() + 1)
                                 .arg(i + 1)
                                 .arg(caption(column), NothingChanged));
        m_columns.push_back(column);
    }
    for (const int key : m_key) {
        const auto at = std::find(m_columns.begin(), m_columns.end(), key);
        if (at == m_columns.end())
            return refuse(1, QStringLiteral("There is no \"%1\" column: records are matched by "
                                            "%2.%3")
                                 .arg(caption(key), keyNames(m_kind), NothingChanged));
        m_keyAt.push_back(size_t(at - m_columns.begin()));
    }
    m_wholeRecords = m_columns == ExchangeFields::allColumns(m_kind);
    return true;
}

bool Planner::readRow(const std::vector<QByteArrayView>& values, qint64 line, bool plain) {
    m_plainRow = plain;
    if (allEmpty(values))
        return true;
    if (values.size() != m_columns.size())
        return refuse(line, QStringLiteral("The line holds %1 values, and the header %2 "
                                           "columns.%3")
                                .arg(values.size())
                                .arg(m_columns.size())
                                .arg(NothingChanged));
    ++m_plan.rows;
    const int row = matchedRow(values);
    return row >= 0 ? change(row, values, line) : add(values, line);
}

// The record the row goes with, or -1 for none: its key's next record no row went with yet.
int Planner::matchedRow(const std::vector<QByteArrayView>& values) {
    // A key as the table holds it: plain ASCII as it is; other text in each form it may take.
    std::vector<std::vector<QByteArray>> forms;
    for (const size_t at : m_keyAt) {
        const QByteArrayView value = values[at];
        if (isAsciiBytes(value))
            forms.push_back({value.toByteArray()});
        else
            forms.push_back(CellMatcher(QString::fromUtf8(value), m_encoding).forms());
    }
    const std::vector<QByteArray> none{QByteArray()};
    const std::vector<QByteArray>& seconds = forms.size() > 1 ? forms[1] : none;
    for (const QByteArray& first : forms[0]) {
        for (const QByteArray& second : seconds) {
            if (const int row = m_matcher.take(first, second); row >= 0)
                return row;
        }
    }
    return -1;
}

// A record whose fields stand one after another with a comma between each two (recordRun), and
// a row of the CSV read as a plain line, split at each of its commas: when the two runs of bytes
// are the same, they hold the same commas, so the same fields, and the record is unchanged.
bool Planner::sameRecord(const TMatrix::RowView& cells,
                         const std::vector<QByteArrayView>& values) const {
    if (!m_wholeRecords || !m_plainRow)
        return false;
    const std::optional<QByteArrayView> record = recordRun(cells, m_table.columns() - 1);
    const QByteArrayView line(values.front().data(),
                              values.back().data() + values.back().size() - values.front().data());
    return record && *record == line;
}

bool Planner::change(int row, const std::vector<QByteArrayView>& values, qint64 line) {
    const TMatrix::RowView cells = m_table.rowView(row);
    if (sameRecord(cells, values))
        return true;
    const bool perCell = !isWholeTable(m_encoding);
    Database::Cells changed;
    bool scripts = false;
    for (size_t i = 0; i < values.size(); ++i) {
        const int column = m_columns[i];
        const QByteArrayView cell = cells.cell(column);
        // The same bytes are the same text, but in a table read in an East Asian encoding,
        // which reads UTF-8's bytes as other characters.
        if (isKey(column) || (sameCell(values[i], cell) && (perCell || isAsciiBytes(cell))))
            continue;
        const std::optional<QByteArray> bytes = stored(values[i], cell, column, line);
        if (!bytes)
            return false;
        if (*bytes == cell)
            continue;
        if (!acceptable(column, *bytes, line))
            return false;
        scripts = scripts || IsScriptColumn(m_kind, column);
        changed.emplace_back(column, *bytes);
    }
    if (changed.empty())
        return true;
    if (scripts) {
        std::vector<QByteArray> fields;
        for (int c = 1; c < m_table.columns(); ++c)
            fields.push_back(cells.cell(c).toByteArray());
        for (const auto& [column, bytes] : changed)
            fields[size_t(column - 1)] = bytes;
        if (!readsBack(fields, line))
            return false;
    }
    m_plan.fields += qsizetype(changed.size());
    m_plan.changes.emplace_back(row, std::move(changed));
    m_plan.changeLines.push_back(line);
    return true;
}

bool Planner::add(const std::vector<QByteArrayView>& values, qint64 line) {
    std::vector<QByteArray> fields(size_t(m_table.columns() - 1));
    for (size_t i = 0; i < values.size(); ++i) {
        const int column = m_columns[i];
        const std::optional<QByteArray> bytes = stored(values[i], {}, column, line);
        if (!bytes || !acceptable(column, *bytes, line))
            return false;
        fields[size_t(column - 1)] = *bytes;
    }
    for (const int key : m_key) {
        if (fields[size_t(key - 1)].isEmpty())
            return refuse(line, QStringLiteral("No record has this key, and a new record needs "
                                               "%1, which is empty here.%2")
                                    .arg(keyNames(m_kind), NothingChanged));
    }
    if (kindInfo(m_kind).scripts && !readsBack(fields, line))
        return false;
    Database::Cells cells;
    for (int column = 1; column < m_table.columns(); ++column) {
        if (!fields[size_t(column - 1)].isEmpty())
            cells.emplace_back(column, std::move(fields[size_t(column - 1)]));
    }
    m_plan.added.push_back(std::move(cells));
    m_plan.addedLines.push_back(line);
    return true;
}

// What to store for a value of the CSV in place of original; nothing, with the refusal set,
// when it cannot be stored.
std::optional<QByteArray> Planner::stored(QByteArrayView value, QByteArrayView original, int column,
                                          qint64 line) {
    if (!isAsciiBytes(value) && !value.isValidUtf8()) {
        refuse(line, QStringLiteral("The value of \"%1\" is not UTF-8 text. Save the CSV as UTF-8 "
                                    "(in Excel: \"CSV UTF-8\") and import it again.%2")
                         .arg(caption(column), NothingChanged));
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = storedCell(original, QString::fromUtf8(value), m_encoding);
    if (!bytes)
        refuse(line, FieldRefusal::encodingCannotHold(caption(column)));
    return bytes;
}

// Whether the field may hold the bytes: a number field a whole number or nothing, every field
// what reads back from the file as it is.
bool Planner::acceptable(int column, const QByteArray& bytes, qint64 line) {
    if (ExchangeFields::isNumberColumn(m_kind, column) && !bytes.isEmpty() && !isWholeNumber(bytes))
        return refuse(line,
                      QStringLiteral("\"%1\" holds whole numbers, and \"%2\" is not one.%3")
                          .arg(caption(column), decodeCell(bytes, m_encoding), NothingChanged));
    if (const FieldProblem problem = CheckValue(m_kind, column, bytes);
        problem != FieldProblem::None)
        return refuse(line, FieldRefusal::wouldNotReadBack(caption(column), problem));
    return true;
}

bool Planner::readsBack(const std::vector<QByteArray>& fields, qint64 line) {
    if (const FieldCheck check = CheckFields(m_kind, fields))
        return refuse(line, FieldRefusal::wouldNotReadBack(caption(check.column), check.problem));
    return true;
}

// The new values the plan puts in a column, in the order of the CSV, with the records whose
// value there changes.
RepeatedValues Planner::newValues(int column) const {
    RepeatedValues values;
    const auto take = [&](const Database::Cells& cells, int row) {
        for (const auto& [c, bytes] : cells) {
            if (c == column)
                values.add(row, bytes);
        }
    };
    for (const auto& [row, cells] : m_plan.changes)
        take(cells, row);
    for (const Database::Cells& cells : m_plan.added)
        take(cells, -1);
    return values;
}

// The values of a column the checks want unique that the plan would make repeat, as a warning
// naming the one most held; empty when none would.
QString Planner::repeats(int column) const {
    RepeatedValues values = newValues(column);
    if (values.empty())
        return {};
    values.countKept(m_table, column);
    const auto [repeated, most, mostHeld] = values.result();
    if (repeated == 0)
        return {};
    const QString field = caption(column);
    QString text = QStringLiteral("%1s would repeat, which the checks report: %2 %3s would have "
                                  "the %1 \"%4\".")
                       .arg(field)
                       .arg(most)
                       .arg(QLatin1String(kindInfo(m_kind).noun), decodeCell(mostHeld, m_encoding));
    if (repeated > 1)
        text += QStringLiteral(" %1 more %2s would repeat too.").arg(repeated - 1).arg(field);
    return text;
}

} // namespace

namespace {

// Reads the header and every row into the plan; false when the planner refused it.
bool readRows(Planner& planner, CsvReader& reader, const Progress& progress) {
    const auto unreadable = [&] {
        return planner.refuse(
            reader.line(),
            QStringLiteral("The line cannot be read: %1.%2").arg(reader.error(), NothingChanged));
    };
    switch (reader.next()) {
    case CsvReader::Status::End:
        return planner.refuse(1, QStringLiteral("The file is empty: it holds no header line of "
                                                "field captions.%1")
                                     .arg(NothingChanged));
    case CsvReader::Status::Error:
        return unreadable();
    case CsvReader::Status::Row:
        break;
    }
    if (!planner.readHeader(reader.values()))
        return false;
    for (qint64 n = 0;; ++n) {
        if (progress && n % ReportEvery == 0 && !progress(reader.done(), reader.total()))
            throw OperationCancelled();
        switch (reader.next()) {
        case CsvReader::Status::End:
            return true;
        case CsvReader::Status::Error:
            return unreadable();
        case CsvReader::Status::Row:
            if (!planner.readRow(reader.values(), reader.line(), reader.plain()))
                return false;
            break;
        }
    }
}

} // namespace

Plan plan(DbKind kind, const TMatrix& table, std::span<char> csv, const Progress& progress) {
    Plan result;
    Planner planner(kind, table, result);
    CsvReader reader(csv.data(), qsizetype(csv.size()));
    if (!readRows(planner, reader, progress)) {
        // Nothing of a refused plan may be carried out.
        Plan refused;
        refused.refusal = result.refusal;
        refused.refusalLine = result.refusalLine;
        return refused;
    }
    QStringList warnings;
    if (kindInfo(kind).uniqueIds)
        warnings.append(planner.repeats(1));
    if (kindInfo(kind).uniqueNames)
        warnings.append(planner.repeats(2));
    warnings.removeAll(QString());
    result.warning = warnings.join(QLatin1Char(' '));
    return result;
}

void apply(TMatrix& table, const Plan& plan) {
    for (const auto& [row, cells] : plan.changes) {
        for (const auto& [column, bytes] : cells)
            table.setCell(row, column, bytes);
    }
    for (const Database::Cells& cells : plan.added) {
        const int row = table.append();
        for (const auto& [column, bytes] : cells)
            table.setCell(row, column, bytes);
    }
}

} // namespace CsvImport
