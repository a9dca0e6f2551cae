#pragma once

#include "store/merge/RecordMerge.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <vector>

// The conflicts a merge left in a file, as git writes them: a "<<<<<<<" line, OURS' lines, an
// optional "|||||||" line with the base's lines, a "=======" line, THEIRS' lines and a ">>>>>>>"
// line. The file's lines are taken as the reader takes them (LF, CR LF, or CR alone in a file
// without LF).
struct ConflictBlock {
    struct Section {
        qsizetype begin = 0; // the bytes of its lines, with their line ends
        qsizetype end = 0;
        qint64 firstLine = 0; // of its first line, from 1
    };
    qsizetype begin = 0; // the "<<<<<<<" line's start
    qsizetype end = 0;   // after the ">>>>>>>" line and its line end
    qint64 firstLine = 0;
    qint64 lastLine = 0;
    bool hasBase = false;
    std::array<Section, 3> sections; // by MergeSide: base, ours, theirs
};

// Markers that do not make a conflict: one begun inside another, or one without its end. Its
// lines are read as they stand. The text follows "Line N: ".
struct ConflictProblem {
    qint64 line = 0;
    QString text;
};

struct ConflictScan {
    std::vector<ConflictBlock> blocks;
    std::vector<ConflictProblem> problems;
    bool any() const { return !blocks.empty() || !problems.empty(); }
};

ConflictScan findConflicts(QByteArrayView contents);

// The file as one side of its conflicts has it (OURS' or THEIRS'): each block replaced by that
// side's lines. fileLines[i] is the line of the file that the result's line i + 1 comes from.
QByteArray sideOfConflicts(QByteArrayView contents, const ConflictScan& scan, MergeSide side,
                           std::vector<qint64>& fileLines);
