#pragma once

#include "store/format/DbFiles.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

struct ExportSource;

// The ways out of Tarnwick: CSV for spreadsheets, JSON for web pages and scripts, SQLite for
// queries (see CsvWriter, JsonWriter and SqliteWriter).
enum class ExportFormat { Csv, Json, Sqlite };

// "csv", "json", "sqlite"; nothing for another name.
std::optional<ExportFormat> exportFormatNamed(QByteArrayView name);
// The format a file's name ends in: .csv, .json, or .sqlite, .sqlite3, .db (any case); nothing
// for another ending.
std::optional<ExportFormat> exportFormatOf(const QString& fileName);

struct ExportOptions {
    bool bom = false;          // CSV: UTF-8's byte order mark first, for Excel
    bool replaceTable = false; // SQLite: a table of the kind's name is replaced
};

// Writes the records to path in the format. Throws RuntimeError (EInOutError for the file's
// own failures) with the old file left as it was, and OperationCancelled when progress says so.
void exportRecords(const ExportSource& source, ExportFormat format, const FilePath& path,
                   const ExportOptions& options, const Progress& progress = {});
