/*
 * Maps a kind's columns to the names and number forms used outside the program, and names back to
 * columns. Captions and SQL names both come from fieldLabel, while columnNamed compares normalised
 * names against the filter's fields. The number checks build on each other: isJsonNumber asks
 * wholeNumber, which leaves values of more than 18 digits to readLongWholeNumber.
 */
#include "store/exchange/ExchangeFields.h"

#include "store/format/KindFields.h"
#include "store/query/KindFilterFields.h"

#include <limits>

namespace ExchangeFields {

namespace {

// Spaces and "_" alike, so that "DB Name" and "db_name" name the same field.
QString comparable(QStringView name) {
    return name.trimmed().toString().replace(QLatin1Char(' '), QLatin1Char('_')).toCaseFolded();
}

} // namespace

QString caption(DbKind kind, int column) {
    return QString::fromUtf8(fieldLabel(kind, column));
}

std::vector<int> allColumns(DbKind kind) {
    std::vector<int> columns;
    for (int column = 1; column < kindInfo(kind).columns(); ++column)
        columns.push_back(column);
    return columns;
}

int columnNamed(DbKind kind, QStringView name) {
    const QString wanted = comparable(name);
    for (const FilterField& field : filterFields(kind)) {
        // A filter field over several columns is passed over, since its name could not say which
        // one is meant.
        if (field.columns.size() == 1 && comparable(field.name) == wanted)
            return field.columns.front();
    }
    return 0;
}

QByteArray sqlName(DbKind kind, int column) {
    return fieldLabel(kind, column).replace(' ', '_');
}

std::vector<int> keyColumns(DbKind kind) {
    const DiffKey key = kindInfo(kind).diffKey;
    if (key.second)
        return {key.first, key.second};
    return {key.first};
}

bool isNumberColumn(DbKind kind, int column) {
    const FieldSpec* field = fieldOf(kind, column);
    return field && field->value == FieldValue::Number;
}

bool readLongWholeNumber(QByteArrayView value, qint64& out) {
    const bool negative = value.startsWith('-');
    const QByteArrayView digits = negative ? value.sliced(1) : value;
    // Counted on the negative side, which holds one more.
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    qint64 n = 0;
    for (const char c : digits) {
        const int digit = c - '0';
        // Tested before the step, so that n never overflows. With n at -922337203685477580, a
        // digit 8 gives a bound equal to n and passes, landing on Min; a 9 gives
        // -922337203685477579 and is refused.
        if (digit < 0 || digit > 9 || n < (Min + digit) / 10)
            return false;
        n = n * 10 - digit;
    }
    // 9223372036854775808 fits only with its minus sign.
    if (!negative && n == Min)
        return false;
    out = negative ? n : -n;
    return true;
}

bool isJsonNumber(QByteArrayView value) {
    const bool negative = value.startsWith('-');
    const QByteArrayView digits = negative ? value.sliced(1) : value;
    // wholeNumber accepts leading zeros and "-0", so these are refused here by their text.
    if (digits.isEmpty() || digits.size() > 16 || (digits.size() > 1 && digits[0] == '0') ||
        (negative && digits == "0"))
        return false;
    const std::optional<qint64> n = wholeNumber(value);
    constexpr qint64 Exact = (qint64(1) << 53) - 1;
    return n && *n <= Exact && *n >= -Exact;
}

} // namespace ExchangeFields
