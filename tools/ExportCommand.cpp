// tarnwick-db export mob|item|skill FILE OUT [--format csv|json|sqlite] [--query QUERY]
//                   [--fields A,B,...] [--bom] [--replace]
#include "store/exchange/ExchangeFields.h"
#include "store/exchange/Export.h"
#include "store/exchange/ExportSource.h"
#include "store/exchange/SqliteWriter.h"
#include "store/format/KindFields.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/query/KindFilterFields.h"
#include "store/query/RecordFilter.h"
#include "tools/Commands.h"
#include "tools/LoadedDb.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

struct ExportArguments {
    std::vector<const char*> files; // KIND FILE OUT
    const char* format = nullptr;
    std::optional<QString> query;
    std::optional<QString> fields;
    ExportOptions options;
};

// The command's own options, anywhere among its arguments; false for one without its value.
bool readArguments(int argc, char** argv, ExportArguments& args) {
    for (int i = 0; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        const bool valued = arg == "--format" || arg == "--query" || arg == "--fields";
        if (valued && i + 1 >= argc)
            return false;
        if (arg == "--format")
            args.format = argv[++i];
        else if (arg == "--query")
            args.query = QString::fromUtf8(argv[++i]);
        else if (arg == "--fields")
            args.fields = QString::fromUtf8(argv[++i]);
        else if (arg == "--bom")
            args.options.bom = true;
        else if (arg == "--replace")
            args.options.replaceTable = true;
        else
            args.files.push_back(argv[i]);
    }
    return args.files.size() == 3;
}

int refuse(const QString& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "tarnwick-db: %s\n", text.toUtf8().constData());
    return 2;
}

// The columns --fields names, in its order; nothing (and a message) for a name no field has.
std::optional<std::vector<int>> namedColumns(DbKind kind, const QString& names) {
    std::vector<int> columns;
    for (const QString& name : names.split(QLatin1Char(','))) {
        const int column = ExchangeFields::columnNamed(kind, name);
        if (column == 0) {
            QStringList known;
            for (const int c : ExchangeFields::allColumns(kind))
                known.append(ExchangeFields::caption(kind, c));
            refuse(QStringLiteral("no field of a %1 is called \"%2\". The fields: %3.")
                       .arg(QLatin1String(kindInfo(kind).noun), name.trimmed(),
                            known.join(QStringLiteral(", "))));
            return std::nullopt;
        }
        columns.push_back(column);
    }
    return columns;
}

std::optional<ExportFormat> formatOf(const ExportArguments& args) {
    if (args.format)
        return exportFormatNamed(args.format);
    return exportFormatOf(QString::fromUtf8(args.files[2]));
}

// Why OUT may not be written, or nothing: it is the database itself, or an SQLite database with
// the kind's table when --replace was not given.
std::optional<QString> outRefusal(DbKind kind, ExportFormat format, const ExportArguments& args) {
    const FilePath in = FilePath::fromNative(args.files[1]);
    const FilePath out = FilePath::fromNative(args.files[2]);
    if (const std::optional<FileIo::FileIdentity> was = FileIo::identityOf(in);
        was && was == FileIo::identityOf(out))
        return QStringLiteral("%1 is the database itself: an export would replace its records. "
                              "Name another file to write.")
            .arg(out.display());
    if (format == ExportFormat::Sqlite && !args.options.replaceTable &&
        onFile(out, [&] { return SqliteWriter::holdsTable(out, kind); }))
        return QStringLiteral("%1 holds a table named \"%2\" already; --replace replaces it.")
            .arg(out.display(), QLatin1String(kindInfo(kind).cliName));
    return std::nullopt;
}

} // namespace

// Writes the records of FILE (those QUERY matches, the fields --fields names) to OUT in the
// format named, or told by OUT's ending. Exit 0 when written, 2 with a message on stderr when
// nothing was: an argument that cannot be used, a file that cannot be read or written.
int exportCommand(int argc, char** argv) {
    ExportArguments args;
    if (!readArguments(argc, argv, args))
        return -1;
    const std::optional<DbKind> kind = kindNamed(args.files[0]);
    if (!kind)
        return -1;
    const std::optional<ExportFormat> format = formatOf(args);
    if (!format)
        return refuse(args.format ? QStringLiteral("--format takes csv, json or sqlite.")
                                  : QStringLiteral("say which format to write with --format csv, "
                                                   "json or sqlite: the name of the file to write "
                                                   "ends in none of .csv, .json, .sqlite, .db."));
    const std::optional<std::vector<int>> columns =
        args.fields ? namedColumns(*kind, *args.fields) : ExchangeFields::allColumns(*kind);
    if (!columns)
        return 2;
    const RecordFilter filter(args.query.value_or(QString()), filterFields(*kind));
    if (!filter.error().isEmpty())
        return refuse(QStringLiteral("the query cannot be used. %1").arg(filter.error()));
    if (const std::optional<QString> why = outRefusal(*kind, *format, args))
        return refuse(*why);

    // Mapped, not copied: the database is only read, by a process that then ends.
    const LoadedDb db = loadDb(*kind, args.files[1], false, FileAccess::Map);
    ExportSource source{*kind,
                        db.table.get(),
                        {},
                        *columns,
                        db.lines,
                        FilePath::fromNative(db.path).display(),
                        args.query.value_or(QString())};
    for (const int row : recordsToWrite(*db.table)) {
        if (filter.matches(*db.table, row))
            source.rows.push_back(row);
    }
    if (const QString reason = filter.stopReason(*db.table); !reason.isEmpty())
        return refuse(QStringLiteral("the query cannot be used. %1").arg(reason));
    const FilePath out = FilePath::fromNative(args.files[2]);
    onFile(out, [&] { exportRecords(source, *format, out, args.options); });
    return 0;
}
