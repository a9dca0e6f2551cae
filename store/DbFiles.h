#pragma once

#include "store/DbKinds.h"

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

// Called once for a line with too many fields. While it runs, the record being read is the
// table's spare row (row last() + 1) holding the fields read so far, and last() still names the
// previous record. fileLine counts physical lines of the file from 1.
using CorruptLineHandler = std::function<void(qint64 fileLine)>;

// Told every few MB how many bytes of how many were read or written so far; returning false
// cancels the work, which then ends with OperationCancelled.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Readers: the table must be in the not-loaded state. Throw EInOutError on failure.
void LoadDb(DbKind kind, TMatrix& table, const QString& path,
            const CorruptLineHandler& onCorrupt = {}, const Progress& progress = {});
void LoadMobDb(TMatrix& table, const QString& path, const CorruptLineHandler& onCorrupt = {});
void LoadItemDb(TMatrix& table, const QString& path, const CorruptLineHandler& onCorrupt = {});
void LoadSkillDb(TMatrix& table, const QString& path, const CorruptLineHandler& onCorrupt = {});

// Parses file contents held in memory, as the readers do.
void ReadDb(DbKind kind, TMatrix& table, const QByteArray& contents,
            const CorruptLineHandler& onCorrupt = {});

// Writers: every record not marked removed, CR LF after each line. The old file is replaced only
// when the new one is complete. Throw EInOutError on failure.
void SaveDb(DbKind kind, const TMatrix& table, const QString& path, const Progress& progress = {});
void SaveMobDb(const TMatrix& table, const QString& path);
void SaveItemDb(const TMatrix& table, const QString& path);
void SaveSkillDb(const TMatrix& table, const QString& path);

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
