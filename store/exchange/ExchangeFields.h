#pragma once

#include "store/format/DbKinds.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// How the fields of a kind are named and typed where records leave for other programs (CSV,
// JSON, SQLite) and come back (CSV).
namespace ExchangeFields {

// The caption a field goes out under: its label on the page ("DB Name", "First drop item").
QString caption(DbKind kind, int column);
// Every field's column, 1 .. columns - 1.
std::vector<int> allColumns(DbKind kind);

// The column a name stands for: a caption, or the name the filter knows it by ("DB_Name",
// "Job_Expierience"), in any case and with spaces or "_" alike; 0 when no single field has it.
int columnNamed(DbKind kind, QStringView name);

// The name of a field's column in SQL: its caption with "_" for the spaces, as the filter names
// it ("DB_Name", "First_drop_%").
QByteArray sqlName(DbKind kind, int column);

// The columns that tell records apart when an import matches them: the ID, for skills the
// monster's ID and the skill ID together.
std::vector<int> keyColumns(DbKind kind);

bool isNumberColumn(DbKind kind, int column);

// A whole number (an optional "-" and digits, leading zeros allowed) that fits 64 bits, into n:
// what an INTEGER column of SQLite holds it as. False for anything else. Inline, and without an
// optional to hand back, as exports ask it of every cell.
bool readLongWholeNumber(QByteArrayView value, qint64& n);
inline bool readWholeNumber(QByteArrayView value, qint64& n) {
    const bool negative = !value.isEmpty() && value[0] == '-';
    const qsizetype first = negative ? 1 : 0;
    const qsizetype digits = value.size() - first;
    // Up to 18 digits fit whatever they are.
    if (digits > 18)
        return readLongWholeNumber(value, n);
    if (digits == 0)
        return false;
    qint64 sum = 0;
    for (qsizetype i = first; i < value.size(); ++i) {
        const unsigned digit = unsigned(uchar(value[i])) - '0';
        if (digit > 9)
            return false;
        sum = sum * 10 + qint64(digit);
    }
    n = negative ? -sum : sum;
    return true;
}
inline std::optional<qint64> wholeNumber(QByteArrayView value) {
    qint64 n = 0;
    return readWholeNumber(value, n) ? std::optional<qint64>(n) : std::nullopt;
}

// A whole number written as JSON writes numbers (no leading zero, no "-0") that a JSON reader
// holds exactly (at most 2^53 - 1 either way, the doubles of JavaScript): anything else goes as
// a string, so that "007" or a 20-digit ID keeps its text.
bool isJsonNumber(QByteArrayView value);

} // namespace ExchangeFields
