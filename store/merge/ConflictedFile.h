#pragma once

#include "store/format/DbKinds.h"
#include "store/merge/ConflictBlocks.h"
#include "store/merge/MergeOutput.h"
#include "store/text/TextEncoding.h"

#include <QByteArray>

#include <vector>

// A file that holds the conflicts of a merge (from tarnwick-db merge, or from git's own line
// merge), made into the file the editor reads: each conflict block is merged again by record and
// field (without a base when git wrote none), what merges cleanly is taken, and of what does not
// OURS' side stands in the file, with the records that THEIRS alone holds among them, to be
// marked removed. The conflicts are kept with where their lines stand.
struct ConflictedFile {
    struct Pending {
        MergeConflict conflict;
        qsizetype at = 0;    // where its lines start in `lines`
        qsizetype until = 0; // and end
        qint64 fileLine = 0; // the line of the file where its block began
    };
    QByteArray lines;
    std::vector<Pending> conflicts;
    qsizetype blocks = 0;
};

// encoding: the file's, which every block is read in.
ConflictedFile mergeConflicts(DbKind kind, QByteArrayView contents, const ConflictScan& scan,
                              TextEncoding encoding);
