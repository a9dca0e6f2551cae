// tarnwick-db import mob|item|skill FILE CSV [--dry-run]
#include "store/exchange/CsvImport.h"
#include "store/exchange/ExchangeFields.h"
#include "store/format/DbFiles.h"
#include "store/format/KindFields.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/text/CellText.h"
#include "tools/Commands.h"
#include "tools/LoadedDb.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

QByteArray shown(const LoadedDb& db, QByteArrayView value) {
    return value.isEmpty() ? QByteArray("\"\"") : db.text(value);
}

QByteArray csvLine(qint64 line) {
    return " (CSV line " + QByteArray::number(line) + ")\n";
}

// The key and name of a new record, as recordTitle gives them for a record of the table.
QByteArray newTitle(const LoadedDb& db, const Database::Cells& cells) {
    const DiffKey key = kindInfo(db.kind).diffKey;
    const auto valueOf = [&](int column) {
        for (const auto& [c, bytes] : cells) {
            if (c == column)
                return bytes;
        }
        return QByteArray();
    };
    QByteArray title = valueOf(key.first);
    if (key.second)
        title += '/' + valueOf(key.second);
    return db.text(title + ' ' + valueOf(2));
}

// Every change, as diff prints one: "changed ID NAME (CSV line N)" with a line for each field,
// and "added ID NAME (CSV line N)".
void printChanges(const LoadedDb& db, const CsvImport::Plan& plan) {
    QByteArray out;
    for (size_t i = 0; i < plan.changes.size(); ++i) {
        const auto& [row, cells] = plan.changes[i];
        out = "changed " + recordTitle(db, row) + csvLine(plan.changeLines[i]);
        for (const auto& [column, bytes] : cells)
            out += "  " + fieldLabel(db.kind, column) + ": " +
                   shown(db, db.table->cell(row, column)) + " -> " + shown(db, bytes) + '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    }
    for (size_t i = 0; i < plan.added.size(); ++i) {
        out = "added " + newTitle(db, plan.added[i]) + csvLine(plan.addedLines[i]);
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    }
}

// "2 fields changed in 1 record, 1 record added".
QString summary(const CsvImport::Plan& plan) {
    const auto counted = [](qsizetype n, const char* noun) {
        return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun),
                                                    n == 1 ? QString() : QStringLiteral("s"));
    };
    return QStringLiteral("%1 changed in %2, %3 added")
        .arg(counted(plan.fields, "field"), counted(qsizetype(plan.changes.size()), "record"),
             counted(qsizetype(plan.added.size()), "record"));
}

} // namespace

// Brings a spreadsheet's changes in: prints each change, then a summary, and writes FILE as a
// save does (with --dry-run, nothing). Exit 0 when done, 2 when the CSV was refused (the line
// and the reason on stderr, nothing written) or a file could not be read or written.
int importCommand(int argc, char** argv) {
    std::vector<const char*> files;
    bool dryRun = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dry-run") == 0)
            dryRun = true;
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 3)
        return -1;
    const std::optional<DbKind> kind = kindNamed(files[0]);
    if (!kind)
        return -1;
    LoadedDb db = loadDb(*kind, files[1]);
    const FilePath csvPath = FilePath::fromNative(files[2]);
    // Mapped, not copied: the process reads it once and ends (tarnwick-db says so, should another
    // program shorten the file meanwhile).
    FileIo::FileBuffer csv = onFile(csvPath, [&] { return FileIo::mapFile(csvPath, 0, 0); });
    const CsvImport::Plan plan =
        CsvImport::plan(*kind, *db.table, std::span<char>(csv.data.get(), size_t(csv.size)));
    if (plan.refused()) {
        std::fprintf(stderr, "tarnwick-db: %s:%lld: %s\n", files[2],
                     static_cast<long long>(plan.refusalLine), plan.refusal.toUtf8().constData());
        return 2;
    }
    printChanges(db, plan);
    if (!plan.warning.isEmpty())
        std::printf("warning: %s\n", plan.warning.toUtf8().constData());
    const FilePath file = FilePath::fromNative(db.path);
    const QByteArray name = file.display().toUtf8();
    if (plan.changesNothing()) {
        std::printf("%s: the CSV changes nothing; the file was left as it was.\n",
                    name.constData());
        return 0;
    }
    if (dryRun) {
        std::printf("%s: %s; nothing was written (--dry-run).\n", name.constData(),
                    summary(plan).toUtf8().constData());
        return 0;
    }
    CsvImport::apply(*db.table, plan);
    onFile(file, [&] { SaveDb(*kind, *db.table, file); });
    std::printf("%s: %s.\n", name.constData(), summary(plan).toUtf8().constData());
    return 0;
}
