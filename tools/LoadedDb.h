#pragma once

#include "store/format/DbFiles.h"
#include "store/table/TMatrix.h"
#include "tools/TerminalText.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

// A database file read for a report: its table, what the reader found, and each record's file
// line.
struct LoadedDb {
    DbKind kind;
    QByteArray path; // as given on the command line
    std::unique_ptr<TMatrix> table;
    std::vector<int> corruptRows;
    std::vector<qint64> lines;
    ReadResult read;

    // The encoding its names are read in: the file's own, or the one --encoding named.
    TextEncoding encoding() const { return table->encoding(); }
    // Bytes of the file as the terminal shows them.
    QByteArray text(QByteArrayView bytes) const { return forTerminal(bytes, encoding()); }
};

// The encoding every file's names are read in (from --encoding); nothing: each file's own.
void setNameEncoding(std::optional<TextEncoding> encoding);
std::optional<TextEncoding> nameEncoding();

// Whether a file that looks like another kind is read as the kind given (--force-kind).
void setKindForced(bool forced);

// Throws a RuntimeError naming the file and the kind it looks like when its first lines fit
// another kind much better than kind, as the editor asks before it loads one; a monster file
// normalised as items would gain commas on every line. Nothing when --force-kind was given.
void refuseOtherKind(DbKind kind, const FilePath& path);

// Throws EInOutError, naming the file, when it cannot be read. A file that looks like another
// kind is refused (refuseOtherKind). A path of "/dev/null" with emptyForNull gives an empty
// database (git names a file that does not exist on one side so).
// A file with a backup from a save that did not finish is read, with a warning on stderr.
// access: how the reader takes the file in (see FileAccess); a command that only reads the
// file maps it.
LoadedDb loadDb(DbKind kind, const char* path, bool emptyForNull = false,
                FileAccess access = FileAccess::Copy);

// Warns on stderr when the file has a backup from a save that did not finish.
void warnOfBackup(const FilePath& path);

// The record's ID and name for the terminal: "3001 NIMOTHGRO"; a skill "3001/136 Nimothgro@...".
QByteArray recordTitle(const LoadedDb& db, int row);
