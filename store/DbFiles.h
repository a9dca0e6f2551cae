#pragma once

#include "store/DbKinds.h"
#include "store/FilePath.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <span>

class TMatrix;

// What sets the kinds' files apart.
struct DbFormat {
    int columns;        // table columns, the removal mark included
    int corruptMessage; // message number for a line with too many fields
};
DbFormat formatOf(DbKind kind);

// Called for a line with too many fields. While it runs, the record being read is the table's
// spare row (row last() + 1) holding the fields read so far, and last() still names the previous
// record. fileLine counts physical lines of the file from 1. Returns true to go on being called,
// false to hear of no more such lines in this read (the reader still reads them all and counts
// them).
using CorruptLineHandler = std::function<bool(qint64 fileLine)>;

struct ReadResult {
    qint64 corruptLines = 0; // lines with too many fields
    qint64 unreported = 0;   // of those, the ones the handler was not called for
};

// Told every few MB how many bytes of how many were read or written so far; returning false
// cancels the work, which then ends with OperationCancelled.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Readers: the table must be in the not-loaded state. The record fields go into the table; the
// lines that hold no record and the rest of a line past its last field are kept with it, and
// the table's encoding is guessed from the bytes (detectEncoding). Throw EInOutError when the
// file cannot be read (a path that is not a regular file is refused as access denied, never
// waited on), and RuntimeError, with nothing loaded, for a file the table cannot hold (a line
// of 4 GiB or more, more than 2^31 - 3 records).
ReadResult LoadDb(DbKind kind, TMatrix& table, const FilePath& path,
                  const CorruptLineHandler& onCorrupt = {}, const Progress& progress = {});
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
// removed), the trailing block at the end. The old file is replaced only when the new one is
// complete. Throw EInOutError on failure.
void SaveDb(DbKind kind, const TMatrix& table, const FilePath& path, const Progress& progress = {});
void SaveMobDb(const TMatrix& table, const FilePath& path);
void SaveItemDb(const TMatrix& table, const FilePath& path);
void SaveSkillDb(const TMatrix& table, const FilePath& path);

// How many records the file at path holds, as a reader counts them: 0 when there is no regular
// file there (nothing, a device, a pipe) or it holds none. Throws EInOutError when the file
// cannot be read.
qint64 CountRecords(DbKind kind, const FilePath& path);

// The bytes a writer would write.
QByteArray WriteDb(DbKind kind, const TMatrix& table);

// Why a record's fields would not read back as the same record.
enum class FieldProblem { None, Comma, LineBreak, EndOfText, Script, Comment };
struct FieldCheck {
    int column = 0; // 1-based column of the first field with a problem, 0 for none
    FieldProblem problem = FieldProblem::None;
    explicit operator bool() const { return problem != FieldProblem::None; }
};
// fields holds columns 1 .. columns-1.
FieldCheck CheckFields(DbKind kind, std::span<const QByteArray> fields);

// Test seam: the longest line a reader accepts (0 restores the table's own limit), so that the
// refusal of a file the table cannot hold is tested without a file of 4 GiB.
namespace DbFilesTesting {
void setMaxLineBytes(qsizetype bytes);
} // namespace DbFilesTesting
