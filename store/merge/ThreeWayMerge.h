#pragma once

#include "store/io/FilePath.h"
#include "store/merge/MergeOutput.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// A merge of two versions of a database made from one base, record by record and field by
// field, as git's merge driver for the database files.
//
// Records are matched by their key (MergeKey); when several records of a file share a key, the
// first of them goes with the first of the other file, and so on. A field changed on one side
// takes that change, changed alike on both the change, changed differently it is a conflict. A
// record added on one side is added after the record that precedes it there (at the start when
// none does); added on both sides, the fields they hold differently conflict. A record removed
// on one side and unchanged on the other goes; changed on the other it is a conflict. A record
// one side moved (relative to the base; as few as explain the new order) and the other did not
// moves. The comment and empty lines before a record travel with it and merge as a block, as
// the block at the end of the file does. Lines that stay keep their bytes; new lines get the
// line end OURS uses most; a value from another file in another encoding is stored in OURS'
// encoding, and is a conflict where OURS' cannot hold it.
//
// OURS is held in memory; BASE and THEIRS may be read piece by piece, the merge keeping of them
// only a few numbers a record and the lines that differ from OURS: so the memory of a merge of
// three large files that differ in a few records is little more than one file's.

// A file of a merge: bytes in memory, or a path read piece by piece.
class MergeSource {
public:
    explicit MergeSource(QByteArrayView bytes) : m_bytes(bytes) {}
    // pieceSize: how much is read at a time.
    explicit MergeSource(FilePath path, qsizetype pieceSize = qsizetype(1) << 20)
        : m_path(std::move(path)), m_pieceSize(pieceSize) {}
    bool inMemory() const { return !m_path; }
    QByteArrayView bytes() const { return m_bytes; }
    // Hands the file's bytes over in order. Throws EInOutError.
    void read(const std::function<void(QByteArrayView)>& piece) const;

private:
    QByteArrayView m_bytes;
    std::optional<FilePath> m_path;
    qsizetype m_pieceSize = 0;
};

// A change a merge makes to OURS, for a listing of what it would do.
struct MergeChange {
    enum Kind {
        Changed, // fields THEIRS changed: columns, before -> after
        Added,   // after, placed after OURS' line `after` (0: at the start)
        Removed, // before, at line
        Moved,   // before -> after (its merged line), from line to after the line `anchor`
        Lines,   // the comment and empty lines before a record (record) or at the end
    };
    Kind kind = Changed;
    QByteArray before; // OURS' line
    QByteArray after;  // the result's line, in OURS' encoding
    std::vector<int> columns;
    QByteArray record; // Lines: a line of the record they stand before; none at the end
    qint64 line = 0;   // OURS' line of the record
    qint64 anchor = 0; // Added, Moved: the line of OURS it now follows; 0 for the start
};

struct MergeStats;

// What a merge tells while it runs.
class MergeReport {
public:
    virtual ~MergeReport() = default;
    // The three files were read, nothing written yet: the encodings and the conflicts of an
    // earlier merge are known. An exception thrown here ends the merge.
    virtual void filesRead(const MergeStats&) {}
    virtual void conflict(const MergeConflict&) {}
    // Only when MergeOptions::listChanges is set.
    virtual void change(const MergeChange&) {}
    // Records that share a key, matched in the order they stand, where it matters: a record of
    // them differs between the files or their numbers do. counts by MergeSide.
    virtual void sharedKey(QByteArrayView key, std::array<int, 3> counts) {
        Q_UNUSED(key);
        Q_UNUSED(counts);
    }
};

struct MergeOptions {
    DbKind kind = DbKind::Mob;
    // The encoding all three files are read in; nothing: each file's own, detected as the
    // editor detects it.
    std::optional<TextEncoding> encoding;
    bool listChanges = false;
    // There is no base (a conflict git wrote without one): a record one side alone holds is a
    // conflict (RemovedInOurs or RemovedInTheirs without a base), not an addition.
    bool twoWay = false;
};

struct MergeStats {
    qint64 conflicts = 0;
    qint64 changed = 0; // OURS' records with fields from THEIRS
    qint64 added = 0;
    qint64 removed = 0;
    qint64 moved = 0;
    std::array<TextEncoding, 3> encodings{}; // by MergeSide, as the merge read them
    // The first line of each file (by MergeSide) that begins a conflict as git writes one: the
    // file is still in the middle of a merge. 0: none.
    std::array<qint64, 3> conflictLines{};
};

// Merges; the result goes to out, and the conflicts to report as well as into out.
MergeStats mergeThreeWay(const MergeOptions& options, const MergeSource& base, QByteArrayView ours,
                         const MergeSource& theirs, MergeOutput& out, MergeReport& report);
