#pragma once

#include "store/format/DbKinds.h"
#include "store/format/ReadResult.h"
#include "store/io/FilePath.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <vector>

class TMatrix;

// How a reader takes a file in. Copy reads it into memory of the table's own. Map maps it: less
// work, but the table then shares the file's pages, and another program that shortens the file
// makes a later read of its cells kill the process; for processes that read, write and end.
enum class FileAccess { Copy, Map };

// Readers: the table must be in the not-loaded state. The record fields go into the table; the
// lines that hold no record, the rest of a line past its last field, and the bytes a Ctrl+Z cut
// off are kept with it, and the table's encoding is guessed from the bytes (detectEncoding).
// Throw EInOutError when the file cannot be read (a path that is not a regular file is refused as
// access denied, never waited on), and RuntimeError, with nothing loaded, for a file the table
// cannot hold (a line of 4 GiB or more, more than 2^31 - 3 records) or that is not text.
ReadResult LoadDb(DbKind kind, TMatrix& table, const FilePath& path,
                  const CorruptLineHandler& onCorrupt = {}, const Progress& progress = {},
                  FileAccess access = FileAccess::Copy);
ReadResult LoadMobDb(TMatrix& table, const FilePath& path,
                     const CorruptLineHandler& onCorrupt = {});
ReadResult LoadItemDb(TMatrix& table, const FilePath& path,
                      const CorruptLineHandler& onCorrupt = {});
ReadResult LoadSkillDb(TMatrix& table, const FilePath& path,
                       const CorruptLineHandler& onCorrupt = {});

// Parses file contents held in memory, as the readers do.
ReadResult ReadDb(DbKind kind, TMatrix& table, const QByteArray& contents,
                  const CorruptLineHandler& onCorrupt = {});

// Writers: every record not marked removed, CR LF after each line, the rest of its line behind
// it; the kept lines that hold no record before the record they stood before (also when it is
// removed), the trailing block and then the bytes after the end of the text at the end. The old
// file is replaced only when the new one is complete. Throw EInOutError on failure. Return the
// written file's identity (nothing for a device or a pipe).
std::optional<FileIo::FileIdentity> SaveDb(DbKind kind, const TMatrix& table, const FilePath& path,
                                           const Progress& progress = {});
void SaveMobDb(const TMatrix& table, const FilePath& path);
void SaveItemDb(const TMatrix& table, const FilePath& path);
void SaveSkillDb(const TMatrix& table, const FilePath& path);

// How many records the file at path holds, as a reader counts them: 0 when there is no regular
// file there (nothing, a device, a pipe) or it holds none. Throws EInOutError when the file
// cannot be read.
qint64 CountRecords(DbKind kind, const FilePath& path);

// The bytes a writer would write.
QByteArray WriteDb(DbKind kind, const TMatrix& table);

// One record's line on its own, for work that compares records of several files (the merge):
// its fields (columns 1 .. columns-1) and the bytes past its last field (TMatrix::restOfLine).
struct RecordFields {
    std::vector<QByteArray> fields;
    QByteArray rest;
    friend bool operator==(const RecordFields&, const RecordFields&) = default;
};
// The record a reader takes from one physical line (without its line end) of a file that ends
// its lines at LF; the line must hold a record (not empty, not a comment, not the end of text).
RecordFields ReadRecordLine(DbKind kind, QByteArrayView line);
// The line a writer writes for the record, without its CR LF.
QByteArray RecordLineBytes(DbKind kind, const RecordFields& record);

// Why a record's fields would not read back as the same record.
enum class FieldProblem { None, Comma, LineBreak, EndOfText, Script, Comment };
struct FieldCheck {
    int column = 0; // 1-based column of the first field with a problem, 0 for none
    FieldProblem problem = FieldProblem::None;
    explicit operator bool() const { return problem != FieldProblem::None; }
};
// fields holds columns 1 .. columns-1.
FieldCheck CheckFields(DbKind kind, std::span<const QByteArray> fields);
// What is wrong with one value in its column on its own (a comma, a line break, a Ctrl+Z, a
// comment's "//" in column 1). A script column also needs CheckFields: whether the script reads
// back depends on the whole line.
FieldProblem CheckValue(DbKind kind, int column, QByteArrayView value);
bool IsScriptColumn(DbKind kind, int column);

// Test seam: the longest line a reader accepts (0 restores the table's own limit), so that the
// refusal of a file the table cannot hold is tested without a file of 4 GiB.
namespace DbFilesTesting {
void setMaxLineBytes(qsizetype bytes);
} // namespace DbFilesTesting
