// tarnwick-db: checks and normalises database files from a script.
//   tarnwick-db check mob|item|skill FILE        one line per corrupted line; exit 1 when any
//   tarnwick-db normalize mob|item|skill IN OUT  rewrites IN to OUT exactly as a save would
//   tarnwick-db lint ..., diff ..., git-diff ...  see the usage text and tools/Commands.h
// Exit 2 with the runtime's error text when a file cannot be read or written or memory runs out,
// or with the usage text on bad arguments. File names are passed to the system as given, bytes
// that are not UTF-8 included.
#include "store/DbFiles.h"
#include "store/RuntimeErrors.h"
#include "store/TMatrix.h"
#include "tools/Commands.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

namespace {

const char Usage[] =
    "usage: tarnwick-db check mob|item|skill FILE\n"
    "       tarnwick-db normalize mob|item|skill IN OUT\n"
    "check prints one line per line with too many fields (its file line from 1,\n"
    "record number from 0, first three fields); exit 1 when it found any, else 0.\n"
    "normalize reads IN and writes OUT exactly as the editor saves it.\n"
    "\n"
    "       tarnwick-db lint [--format text|json] [--mob FILE] [--item FILE] [--skill FILE]\n"
    "checks the given databases, alone and together: drop and MVP slots naming an item ID\n"
    "no item has (0 and empty mean no item), skills naming a monster ID no monster has\n"
    "(both only when the two files are given), duplicate monster and item IDs, duplicate\n"
    "monster database names, number fields that are not whole numbers, drop chances\n"
    "outside 0-10000, and the lines check reports. One line per finding: FILE:LINE: the\n"
    "record's kind, ID and name, then what is wrong; a duplicate is reported at each\n"
    "record after the first. Monsters first, then items, then skills, each in line order.\n"
    "With --format json each finding is a JSON object on a line of its own, with the\n"
    "members file, line, kind, row, id, name, check, column, field, value, first_line (the\n"
    "parts that apply) and message; a byte that is not part of valid UTF-8 is written as\n"
    "the escape \\udcXX (XX its hex value), as Python's surrogateescape does.\n"
    "Exit 1 when anything was found, else 0.\n"
    "\n"
    "       tarnwick-db diff mob|item|skill OLD NEW\n"
    "compares records, not lines: monsters and items are matched by ID, skills by monster\n"
    "ID and skill ID (shown as MONSTER/SKILL). When several records share an ID they are\n"
    "paired in file order and the rest are added or removed. Prints, in NEW's order,\n"
    "\"added ID NAME (line N)\", \"changed ID NAME (line N)\" followed by one line\n"
    "\"  Caption: old -> new\" per changed field (\"\" for an empty one), and \"moved\"\n"
    "for records whose order changed (as few as explain it); then, in OLD's order,\n"
    "\"removed ID NAME (was line N)\". Exit 1 when anything differs, 0 when the\n"
    "records are the same.\n"
    "\n"
    "       tarnwick-db git-diff mob|item|skill PATH OLD-FILE OLD-HEX OLD-MODE NEW-FILE ...\n"
    "is diff for git's diff.<driver>.command: it takes git's seven arguments, reads\n"
    "/dev/null as an empty database and exits 0 when it printed differences.\n"
    "\n"
    "Exit 2: a file could not be read or written, memory ran out, or bad arguments.\n";

int failure(const char* text) {
    std::fflush(stdout);
    std::fprintf(stderr, "tarnwick-db: %s.\n", text);
    return 2;
}

int usage() {
    std::fputs(Usage, stderr);
    return 2;
}

int check(DbKind kind, const FilePath& path) {
    TMatrix table(formatOf(kind).columns);
    int found = 0;
    LoadDb(kind, table, path, [&](qint64 fileLine) {
        const int row = table.last() + 1; // the record being read
        const QByteArray fields = table.cellBytes(row, 1) + ", " + table.cellBytes(row, 2) + ", " +
                                  table.cellBytes(row, 3);
        std::printf("line %lld, record %d: %s\n", static_cast<long long>(fileLine), row,
                    fields.constData());
        ++found;
        return true;
    });
    return found > 0 ? 1 : 0;
}

int normalize(DbKind kind, const FilePath& in, const FilePath& out) {
    TMatrix table(formatOf(kind).columns);
    LoadDb(kind, table, in);
    SaveDb(kind, table, out);
    return 0;
}

} // namespace

// The subcommands that take their own arguments.
struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};
constexpr Subcommand Subcommands[] = {
    {"lint", lintCommand},
    {"diff", diffCommand},
    {"git-diff", gitDiffCommand},
};

int main(int argc, char** argv) {
    for (const Subcommand& sub : Subcommands) {
        if (argc < 2 || std::strcmp(argv[1], sub.name) != 0)
            continue;
        try {
            const int code = sub.run(argc - 2, argv + 2);
            std::fflush(stdout);
            return code < 0 ? usage() : code;
        } catch (const RuntimeError& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "tarnwick-db: %s.\n", e.what());
            return 2;
        }
    }
    if (argc < 3)
        return usage();
    const std::optional<DbKind> kind = kindNamed(argv[2]);
    const bool isCheck = std::strcmp(argv[1], "check") == 0 && argc == 4;
    const bool isNormalize = std::strcmp(argv[1], "normalize") == 0 && argc == 5;
    if (!kind || (!isCheck && !isNormalize))
        return usage();
    try {
        if (isCheck)
            return check(*kind, FilePath::fromNative(argv[3]));
        return normalize(*kind, FilePath::fromNative(argv[3]), FilePath::fromNative(argv[4]));
    } catch (const RuntimeError& e) {
        return failure(e.what());
    } catch (const std::bad_alloc&) {
        return failure("Out of memory");
    }
}
