/*
 * Picks an export format from a name or a file's ending and hands the records to that format's
 * writer. Each writer gets just the option that concerns it: bom for CSV, replaceTable for SQLite,
 * neither for JSON.
 */
#include "store/exchange/Export.h"

#include "store/exchange/CsvWriter.h"
#include "store/exchange/JsonWriter.h"
#include "store/exchange/SqliteWriter.h"

std::optional<ExportFormat> exportFormatNamed(QByteArrayView name) {
    // Matched exactly, so "CSV" gives nothing, unlike the endings below, which match in any case.
    if (name == "csv")
        return ExportFormat::Csv;
    if (name == "json")
        return ExportFormat::Json;
    if (name == "sqlite")
        return ExportFormat::Sqlite;
    return std::nullopt;
}

std::optional<ExportFormat> exportFormatOf(const QString& fileName) {
    const struct {
        const char* ending;
        ExportFormat format;
    } endings[] = {{".csv", ExportFormat::Csv},
                   {".json", ExportFormat::Json},
                   {".sqlite", ExportFormat::Sqlite},
                   {".sqlite3", ExportFormat::Sqlite},
                   {".db", ExportFormat::Sqlite}};
    // No ending here is the tail of another ("a.sqlite3" does not end in ".sqlite"), so their
    // order does not matter.
    for (const auto& e : endings) {
        if (fileName.endsWith(QLatin1String(e.ending), Qt::CaseInsensitive))
            return e.format;
    }
    return std::nullopt;
}

void exportRecords(const ExportSource& source, ExportFormat format, const FilePath& path,
                   const ExportOptions& options, const Progress& progress) {
    switch (format) {
    case ExportFormat::Csv:
        CsvWriter::write(source, path, options.bom, progress);
        return;
    case ExportFormat::Json:
        JsonWriter::write(source, path, progress);
        return;
    case ExportFormat::Sqlite:
        SqliteWriter::write(source, path, options.replaceTable, progress);
        return;
    }
}
