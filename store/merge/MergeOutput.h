#pragma once

#include "store/merge/RecordMerge.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <vector>

// Something the two sides changed each in its own way, which the merge leaves to the user.
struct MergeConflict {
    enum Kind {
        Fields,          // a record both sides changed in one field or more (clashes)
        RemovedInOurs,   // OURS removed the record, THEIRS changed it (without a base: THEIRS
                         // alone holds it)
        RemovedInTheirs, // THEIRS removed the record, OURS changed it (without a base: OURS
                         // alone holds it)
        Unstorable,      // a record THEIRS added holds text OURS' encoding cannot hold
        Lines,           // a block of comment and empty lines both sides changed
        EndOfText,       // the bytes after a Ctrl+Z that ends the text; OURS' are kept
    };
    Kind kind = Fields;
    // Each side's lines, by MergeSide, without their line ends: the record's line (none where
    // the side does not hold the record), or the block's lines.
    std::array<std::vector<QByteArray>, 3> lines;
    // A record added on both sides has no base. (The base's section is written all the same,
    // empty.)
    bool hasBase = true;
    std::vector<FieldClash> clashes; // Fields, Unstorable
    // The record concerned (for Lines the one they stand before; none at the end of the file):
    // a line of it and the side that holds that line.
    QByteArray record;
    MergeSide recordSide = MergeSide::Ours;
    qint64 oursLine = 0;   // where it stands in OURS, from 1 (0: OURS does not hold it)
    qint64 theirsLine = 0; // the same in THEIRS
};

// The marker lines around a conflict, as git writes them in a file it could not merge (with
// its conflict style diff3, which names the base).
namespace ConflictMarkers {
inline constexpr QByteArrayView Ours = "<<<<<<< ours";
inline constexpr QByteArrayView Base = "||||||| base";
inline constexpr QByteArrayView Split = "=======";
inline constexpr QByteArrayView Theirs = ">>>>>>> theirs";

// Which marker a line is, by its first seven bytes and a space or nothing after them, as git
// writes them whatever it names the sides.
enum class Marker { None, Ours, Base, Split, Theirs };
Marker markerOf(QByteArrayView line);
} // namespace ConflictMarkers

// Where a merge writes its result. Lines that stay are handed over as OURS' bytes with their
// own line ends; new lines get the line end OURS uses. The end of the last line is held back
// until the merge says whether the file ends with one.
class MergeOutput {
public:
    MergeOutput() = default;
    virtual ~MergeOutput() = default;

    // The line end of new lines; the merge sets it to the one OURS uses most.
    void setLineEnd(QByteArray end) { m_lineEnd = std::move(end); }
    const QByteArray& lineEnd() const { return m_lineEnd; }
    // Whole lines of OURS with their ends; the last one's end is its last endLength bytes (0:
    // the file's last line, which has none).
    void keep(QByteArrayView bytes, qsizetype endLength);
    // One line: its content and its end (none: OURS' usual one).
    void line(QByteArrayView content, QByteArrayView end = {});
    // Lines each ended by LF in the text, ended as OURS ends them.
    void lines(QByteArrayView linesEndedByLf);
    // A conflict: by default written as git writes one, its lines between the markers.
    virtual void conflict(const MergeConflict& conflict);
    // Writes the end of the last line now, where a line follows for sure.
    void endLine();
    // After the last line: whether the file ends with a line end, and the bytes from a Ctrl+Z
    // that ends the text.
    void finish(bool lastLineEnded, QByteArrayView endOfText);

protected:
    // Never called with no bytes.
    virtual void write(QByteArrayView bytes) = 0;

private:
    void put(QByteArrayView bytes) {
        if (!bytes.isEmpty())
            write(bytes);
    }
    void endLastLine();

    QByteArray m_lineEnd = "\r\n";
    QByteArray m_pendingEnd;    // the end of the last line written
    bool m_lastUnended = false; // the last line written has no end of its own
};

// A merge's result in memory.
class ByteMergeOutput : public MergeOutput {
public:
    QByteArray bytes;

protected:
    void write(QByteArrayView data) override { bytes.append(data.data(), data.size()); }
};
