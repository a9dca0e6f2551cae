// tarnwick-db: checks and normalises database files from a script.
//   tarnwick-db check mob|item|skill FILE        one line per corrupted line; exit 1 when any
//   tarnwick-db normalize mob|item|skill IN OUT  rewrites IN to OUT exactly as a save would
// Exit 2 with the runtime's error text when a file cannot be read or written or memory runs out,
// or with the usage text on bad arguments. File names are passed to the system as given, bytes
// that are not UTF-8 included.
#include "store/DbFiles.h"
#include "store/RuntimeErrors.h"
#include "store/TMatrix.h"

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
    "Exit 2: a file could not be read or written, memory ran out, or bad arguments.\n";

std::optional<DbKind> kindOf(const char* name) {
    if (std::strcmp(name, "mob") == 0)
        return DbKind::Mob;
    if (std::strcmp(name, "item") == 0)
        return DbKind::Item;
    if (std::strcmp(name, "skill") == 0)
        return DbKind::Skill;
    return std::nullopt;
}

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

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::optional<DbKind> kind = kindOf(argv[2]);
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
