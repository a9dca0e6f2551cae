#pragma once

#include "store/DbKinds.h"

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

// A whole number (an optional "-" and digits, leading zeros allowed) that fits 64 bits: what an
// INTEGER column of SQLite holds it as.
std::optional<qint64> wholeNumber(QByteArrayView value);
// A whole number written as JSON writes numbers (no leading zero, no "-0") that a JSON reader
// holds exactly (at most 2^53 - 1 either way, the doubles of JavaScript): anything else goes as
// a string, so that "007" or a 20-digit ID keeps its text.
bool isJsonNumber(QByteArrayView value);

} // namespace ExchangeFields
