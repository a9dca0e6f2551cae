#pragma once

#include "store/io/FileIdentity.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

// What a read of a database file tells besides the records, and the callbacks of long reads and
// writes: what the data layer needs of the file layer, without the file layer itself.

// Called for a line with too many fields. While it runs, the record being read is the table's
// spare row (row last() + 1) holding the fields read so far, and last() still names the previous
// record. fileLine counts physical lines of the file from 1. Returns true to go on being called,
// false to hear of no more such lines in this read (the reader still reads them all and counts
// them).
using CorruptLineHandler = std::function<bool(qint64 fileLine)>;

// A record line that a Ctrl+Z byte (26) cut short: the record holds the fields before it, and
// the bytes from it to the line's end are kept with the record and written back behind its last
// field that holds anything.
struct CutLine {
    int row;           // the record
    qint64 fileLine;   // from 1
    qint64 bytesAfter; // the bytes after the Ctrl+Z, to the line's end
};

struct ReadResult {
    qint64 corruptLines = 0; // lines with too many fields
    qint64 unreported = 0;   // of those, the ones the handler was not called for
    // A Ctrl+Z byte at the start of a line ends the text: the bytes from it to the end of the file
    // are kept unread (TMatrix::endOfText) and written back behind everything else.
    qint64 textEndLine = 0;        // its file line, 0 when the text runs to the end of the file
    qint64 textEndBytes = 0;       // the bytes after it
    bool textEndHoldsData = false; // they hold more than line ends and Ctrl+Z bytes
    std::vector<CutLine> cutLines;
    // The file has no LF and its lines end at CR alone (as old Macs wrote them): it was read
    // with CR as its line end, and a save writes CR LF.
    bool crLineEnds = false;
    // The file as it was read; nothing when it was not read from a file.
    std::optional<FileIo::FileIdentity> identity;
    // The first record line that begins a conflict as git writes one ("<<<<<<< ours"): the file
    // is in the middle of a merge. 0 when none does.
    qint64 conflictLine = 0;
};

// Told every few MB how many bytes of how many were read or written so far; returning false
// cancels the work, which then ends with OperationCancelled.
using Progress = std::function<bool(qint64 done, qint64 total)>;
