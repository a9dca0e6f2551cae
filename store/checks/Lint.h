#pragma once

#include "store/format/DbFiles.h"

#include <QByteArrayView>

#include <array>
#include <functional>
#include <span>

class TMatrix;

// The checks that look at a server's databases as a whole: links between the files, duplicate
// keys, and values a server would not take. They run over tables in memory, so the command line
// (tarnwick-db lint) and the editor run the same code.

enum class LintCheck {
    CorruptLine,      // the reader found too many fields on the record's line
    CutLine,          // a Ctrl+Z byte ended the record's line early; value: the bytes after it
    DuplicateId,      // the record's ID is also the ID of an earlier record of the file
    DuplicateName,    // the monster's database name is also an earlier monster's
    NotWholeNumber,   // a number field holds something other than an optional "-" and digits
    ChanceOutOfRange, // a drop chance outside 0..10000
    UnknownItem,      // a drop or MVP slot names an item ID that no item has
    UnknownMonster,   // a skill names a monster ID that no monster has
};

struct LintFinding {
    LintCheck check;
    DbKind kind;
    int row;              // the record's table row
    int column = 0;       // the field concerned; 0 for the whole record
    QByteArrayView value; // that field's bytes (valid while the sink runs)
    int firstRow = -1;    // duplicates: the earlier record with the same value
};

// One database to check, or none (table nullptr). Rows marked removed are not checked and do not
// count as existing, since a save leaves them out.
struct LintDatabase {
    const TMatrix* table = nullptr;
    std::span<const int> corruptRows; // rows the reader reported, ascending
};

// By kind; a kind not given has table nullptr.
using LintDatabases = std::array<LintDatabase, KindCount>;

using LintSink = std::function<void(const LintFinding&)>;

// Reports every finding to the sink as it is found, database by database (monsters, items,
// skills), each in row order, and within a record in the order of LintCheck and then of columns.
// Links are checked only when both databases are given. Returns the number of findings.
qint64 lintDatabases(const LintDatabases& dbs, const LintSink& sink);

// The value is an optional "-" and one or more ASCII digits. Empty fields are not numbers but
// count as unset, not as a fault.
bool isWholeNumber(QByteArrayView value);
