#pragma once

#include "store/format/DbFiles.h"

#include <QByteArray>

struct ExportSource;

// Records as a table of an SQLite database, for sqlite3 and every program that reads SQLite.
//
// The table is named after the kind (mob, item, skill) and has a column for each field, named
// as the filter names it ("DB_Name", "First_drop_%"), INTEGER for number fields and TEXT for the
// others, then "line" (the record's line in its file) and "row" (its row, from 0, as the editor
// counts). A number field's value goes in as a number when it is a whole number, as NULL when it
// is empty, and as its text otherwise; a text field's value as its text. The kind's key (the ID;
// a skill's monster ID and skill ID) is the table's primary key when every record's key is whole
// numbers and no two records share it, and has a plain index otherwise.
//
// The database is built in memory, in one transaction, and written the way a save is written:
// a new file, or one that replaces the old one only when it is whole. An existing database keeps
// its other tables; a table of the kind's name in it is replaced only with replaceTable.
namespace SqliteWriter {

QByteArray tableName(DbKind kind);

// Whether the database at path holds a table named after the kind; false when there is no
// file there or an empty one. Throws RuntimeError when the file is not an SQLite database or
// cannot be read.
bool holdsTable(const FilePath& path, DbKind kind);

// Throws RuntimeError when the file is not an SQLite database, holds the table already and
// replaceTable is false, or cannot be read or written (the old file then stays as it was); and
// OperationCancelled when progress says so.
void write(const ExportSource& source, const FilePath& path, bool replaceTable,
           const Progress& progress);

} // namespace SqliteWriter
