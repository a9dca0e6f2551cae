// tarnwick-db diff mob|item|skill OLD NEW
// tarnwick-db git-diff mob|item|skill PATH OLD-FILE OLD-HEX OLD-MODE NEW-FILE NEW-HEX NEW-MODE
#include "store/format/KindFields.h"
#include "tools/Commands.h"
#include "tools/LoadedDb.h"

#include "store/checks/RecordDiff.h"
#include "store/format/RecordLines.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

QByteArray shown(const LoadedDb& db, QByteArrayView value) {
    return value.isEmpty() ? QByteArray("\"\"") : db.text(value);
}

// The kept rests of the lines a Ctrl+Z cut, in record order.
std::vector<QByteArrayView> cutRests(const LoadedDb& db) {
    std::vector<QByteArrayView> rests;
    for (const CutLine& cut : db.read.cutLines)
        rests.push_back(db.table->restOfLine(cut.row));
    return rests;
}

// What a Ctrl+Z keeps out of the comparison, when it differs between the files: the bytes after
// the end of the text, and the rests of the lines it cut. Returns the number of differences.
qint64 printCtrlZ(const LoadedDb& before, const LoadedDb& after) {
    qint64 differences = 0;
    QByteArray out;
    if (cutRests(before) != cutRests(after)) {
        ++differences;
        for (const LoadedDb* db : {&before, &after}) {
            for (const CutLine& cut : db->read.cutLines) {
                if (cut.bytesAfter > 0)
                    out += db->path + ':' + QByteArray::number(cut.fileLine) +
                           ": a Ctrl+Z byte ends the line; the " +
                           QByteArray::number(cut.bytesAfter) +
                           " bytes after it are not compared\n";
            }
        }
    }
    if (before.table->endOfText() != after.table->endOfText() &&
        (before.read.textEndHoldsData || after.read.textEndHoldsData)) {
        ++differences;
        for (const LoadedDb* db : {&before, &after}) {
            if (db->read.textEndHoldsData)
                out += db->path + ':' + QByteArray::number(db->read.textEndLine) +
                       ": the text ends at a Ctrl+Z byte; the " +
                       QByteArray::number(db->read.textEndBytes) +
                       " bytes after it are not compared\n";
        }
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return differences;
}

// Prints the changes in the form the usage text describes; returns how many there were.
qint64 printDiff(const LoadedDb& before, const LoadedDb& after) {
    const TMatrix& a = *before.table;
    const TMatrix& b = *after.table;
    QByteArray out;
    const auto lineOf = [](const LoadedDb& db, int row) {
        return QByteArray::number(lineOfRecord(db.lines, row));
    };
    const qint64 kept = printCtrlZ(before, after);
    return kept + diffTables(a, b, kindInfo(after.kind).diffKey, [&](const RecordChange& c) {
               out.clear();
               switch (c.kind) {
               case RecordChange::Added:
                   out += "added " + recordTitle(after, c.newRow) + " (line " +
                          lineOf(after, c.newRow) + ")\n";
                   break;
               case RecordChange::Removed:
                   out += "removed " + recordTitle(before, c.oldRow) + " (was line " +
                          lineOf(before, c.oldRow) + ")\n";
                   break;
               case RecordChange::Changed: {
                   const char* verb = !c.moved            ? "changed "
                                      : c.columns.empty() ? "moved "
                                                          : "moved, changed ";
                   out += verb + recordTitle(after, c.newRow) + " (line " + lineOf(after, c.newRow);
                   const qint64 was = lineOfRecord(before.lines, c.oldRow);
                   if (was != lineOfRecord(after.lines, c.newRow))
                       out += ", was line " + QByteArray::number(was);
                   out += ")\n";
                   for (int col : c.columns)
                       out += "  " + fieldLabel(after.kind, col) + ": " +
                              shown(before, a.cell(c.oldRow, col)) + " -> " +
                              shown(after, b.cell(c.newRow, col)) + '\n';
                   break;
               }
               }
               std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
           });
}

} // namespace

int diffCommand(int argc, char** argv) {
    if (argc != 3)
        return -1;
    const std::optional<DbKind> kind = kindNamed(argv[0]);
    if (!kind)
        return -1;
    // /dev/null stands for a file that is not there yet, or no longer, as it does for git.
    const LoadedDb before = loadDb(*kind, argv[1], true);
    const LoadedDb after = loadDb(*kind, argv[2], true);
    return printDiff(before, after) > 0 ? 1 : 0;
}

// Git runs an external diff command with seven arguments (path, then the old file, its hash and
// mode, then the new ones), or with the path alone for an unmerged file. A file that exists on
// one side only is named /dev/null on the other. Git stops at an exit code other than 0, so
// differences exit 0 here.
int gitDiffCommand(int argc, char** argv) {
    if (argc < 2)
        return -1;
    const std::optional<DbKind> kind = kindNamed(argv[0]);
    if (!kind)
        return -1;
    if (argc == 2) {
        std::printf("* Unmerged path %s\n", argv[1]);
        return 0;
    }
    if (argc != 8)
        return -1;
    const LoadedDb before = loadDb(*kind, argv[2], true);
    const LoadedDb after = loadDb(*kind, argv[5], true);
    std::printf("diff --tarnwick-db a/%s b/%s\n", argv[1], argv[1]);
    std::fflush(stdout);
    printDiff(before, after);
    return 0;
}
