// tarnwick-db: checks and normalises database files from a script.
//   tarnwick-db check KIND FILE        one line per corrupted line; exit 1 when any
//   tarnwick-db normalize KIND IN OUT  rewrites IN to OUT exactly as a save would
//   tarnwick-db kinds                  the kinds, for scripts that write a settings file
//   tarnwick-db lint ..., diff ..., git-diff ..., query ..., export ..., import ...  see the
//   usage text and tools/Commands.h
// Exit 2 with the file's name and the runtime's error text when a file cannot be read or written
// or memory runs out, or with the usage text on bad arguments. File names are passed to the
// system as given, bytes that are not UTF-8 included. Names and values are written for the
// terminal: decoded with each file's encoding, as UTF-8.
#include "store/format/DbFiles.h"
#include "store/format/RecordLines.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/merge/ConflictBlocks.h"
#include "store/table/TMatrix.h"
#include "tools/Commands.h"
#include "tools/LoadedDb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// The usage text. {kinds} stands for the kinds' names ("mob|item|skill"), {kind files} for
// lint's option of each kind ("[--mob FILE] ...").
const char UsageText[] =
    "usage: tarnwick-db check {kinds} FILE\n"
    "       tarnwick-db normalize {kinds} IN OUT\n"
    "check prints one line per line with too many fields (its file line from 1,\n"
    "record number from 0, first three fields), per line a Ctrl+Z byte cuts short\n"
    "(the same, then what the reader keeps of it unread), and for a Ctrl+Z that ends\n"
    "the text before the file ends, and for each conflict a merge left (between\n"
    "<<<<<<< and >>>>>>> lines); exit 1 when it found any, else 0.\n"
    "normalize reads IN and writes OUT exactly as the editor saves it; OUT may be a\n"
    "device or a pipe (/dev/stdout), which is written directly.\n"
    "\n"
    "       tarnwick-db lint [--format text|json]{kind files}\n"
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
    "       tarnwick-db diff {kinds} OLD NEW\n"
    "compares records, not lines: monsters and items are matched by ID, skills by monster\n"
    "ID and skill ID (shown as MONSTER/SKILL). When several records share an ID they are\n"
    "paired in file order and the rest are added or removed. Prints, in NEW's order,\n"
    "\"added ID NAME (line N)\", \"changed ID NAME (line N)\" followed by one line\n"
    "\"  Caption: old -> new\" per changed field (\"\" for an empty one), and \"moved\"\n"
    "for records whose order changed (as few as explain it); then, in OLD's order,\n"
    "\"removed ID NAME (was line N)\". Exit 1 when anything differs, 0 when the\n"
    "records are the same. /dev/null reads as an empty database.\n"
    "\n"
    "       tarnwick-db git-diff {kinds} PATH OLD-FILE OLD-HEX OLD-MODE NEW-FILE ...\n"
    "is diff for git's diff.<driver>.command: it takes git's seven arguments, reads\n"
    "/dev/null as an empty database and exits 0 when it printed differences.\n"
    "\n"
    "       tarnwick-db query {kinds} FILE QUERY\n"
    "prints the records QUERY matches, read as the editor's filter box reads it\n"
    "(Level>50 moss, Drop=999 | MVP_drop=999, Name=~\"^(bog|fen)\"), one line each in\n"
    "file order: \"ID NAME (line N)\". Exit 0 when any matched, 1 when none, 2 when the\n"
    "query cannot be read (the message says where) or a regular expression needed too\n"
    "many steps on a record.\n"
    "\n"
    "       tarnwick-db merge [--dry-run] [--name NAME] {kinds}|auto BASE OURS THEIRS\n"
    "is git's merge driver for the database files: merges OURS and THEIRS, two versions\n"
    "made from BASE, by record and field and writes the result over OURS (as a save\n"
    "writes a file). Records are matched by ID (skills by monster ID, skill ID and\n"
    "state); a field changed on one side takes that change; changed differently on both,\n"
    "it is a conflict, written around the record's line as git writes one (<<<<<<< ours,\n"
    "||||||| base, =======, >>>>>>> theirs) and named on stderr. auto takes the kind the\n"
    "lines fit; NAME names the file in messages (git's %P); --dry-run prints what would\n"
    "change and writes nothing. Exit 0 when merged cleanly, 1 when conflicts remain.\n"
    "\n"
    "       tarnwick-db export {kinds} FILE OUT [--format csv|json|sqlite]\n"
    "                  [--query QUERY] [--fields A,B,...] [--bom] [--replace]\n"
    "writes the records of FILE (those QUERY matches, with the fields --fields names, by\n"
    "caption or filter name) to OUT: CSV for spreadsheets (a header of captions, UTF-8,\n"
    "CR LF; --bom starts it with a byte order mark for Excel), JSON (an object naming the\n"
    "file and its encoding, the records in \"records\"), or a table of an SQLite database\n"
    "named after the kind (another table of that name is replaced only with --replace).\n"
    "The format is told by OUT's ending (.csv, .json, .sqlite, .db) unless --format names it.\n"
    "\n"
    "       tarnwick-db import {kinds} FILE CSV [--dry-run]\n"
    "brings a spreadsheet's changes back: the CSV's rows (a header of captions, columns in\n"
    "any order, any left out) are matched to records by ID (skills: monster ID and skill\n"
    "ID); changed fields are stored in the file's encoding, rows with a new key are added,\n"
    "records the CSV lacks stay. Prints each change as diff does, then a summary, and writes\n"
    "FILE as a save does (--dry-run: nothing). A CSV that cannot be used whole is refused\n"
    "with its line and the reason, and nothing is written.\n"
    "\n"
    "       tarnwick-db kinds\n"
    "prints each kind on a line: its name, the line of the settings file that holds its\n"
    "default path (the version marker is line 0) and what a server names its file, for\n"
    "scripts that write a settings file.\n"
    "\n"
    "Options for every command, anywhere on the line (for git-diff, before its name):\n"
    "  --encoding NAME   read names and values in NAME (UTF-8, Windows-1252, Shift-JIS,\n"
    "                    EUC-KR, GBK, Big5) instead of each file's own encoding, which is\n"
    "                    detected as the editor does; text output is UTF-8. JSON output gives\n"
    "                    the decoded text and an \"encoding\" member per finding.\n"
    "  --format=json     the same as --format json; --encoding=NAME the same as above.\n"
    "  --force-kind      read a file as the kind given even when its lines look like\n"
    "                    another kind's; without it such a file is refused (exit 2).\n"
    "  -h, --help        this text.\n"
    "  --                ends the options: what follows is taken as given, so a file's\n"
    "                    name may start with a dash.\n"
    "\n"
    "Exit 2: a file could not be read or written, looks like another kind of database,\n"
    "memory ran out, or bad arguments.\n";

// An error: the file it concerns, then the runtime's text.
int failure(const RuntimeError& e) {
    std::fflush(stdout);
    if (e.path().isEmpty())
        std::fprintf(stderr, "tarnwick-db: %s.\n", e.what());
    else
        std::fprintf(stderr, "tarnwick-db: %s: %s.\n", e.path().toUtf8().constData(), e.what());
    return 2;
}

#ifdef _WIN32
// Windows reads the files rather than mapping them: no page can be taken away.
void reportLostPages() {}

// The arguments in UTF-8, as paths are held here: the narrow argv has only the characters of
// the ANSI code page, and a Japanese name would not reach its file.
std::vector<QByteArray> utf8Arguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<QByteArray> arguments;
    for (int i = 0; wide && i < count; ++i)
        arguments.push_back(QString::fromWCharArray(wide[i]).toUtf8());
    ::LocalFree(wide);
    return arguments;
}
#else
// The files are mapped: another program that shortens one while it is read takes pages away, and
// reading one of them raises SIGBUS. Say so, rather than die of a bus error.
extern "C" void onLostPage(int) {
    static const char Message[] =
        "tarnwick-db: a file was shortened by another program while it was read; the output "
        "was left as it was.\n";
    [[maybe_unused]] const ssize_t n = ::write(2, Message, sizeof Message - 1);
    ::_exit(2);
}

void reportLostPages() {
    struct sigaction action {};
    action.sa_handler = onLostPage;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}
#endif

void replaceAll(std::string& text, std::string_view what, const std::string& with) {
    size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

std::string usageText() {
    std::string kinds;
    std::string kindFiles;
    for (const KindInfo& kind : DbKinds) {
        if (!kinds.empty())
            kinds += '|';
        kinds += kind.cliName;
        kindFiles.append(" [--").append(kind.cliName).append(" FILE]");
    }
    std::string text = UsageText;
    replaceAll(text, "{kinds}", kinds);
    replaceAll(text, "{kind files}", kindFiles);
    return text;
}

int usage() {
    std::fputs(usageText().c_str(), stderr);
    return 2;
}

int help() {
    std::fputs(usageText().c_str(), stdout);
    return 0;
}

int listKinds() {
    for (const KindInfo& kind : DbKinds)
        std::printf("%s %d %s\n", kind.cliName, kind.settingsLine, kind.fileName);
    return 0;
}

// One line of check's report; reports of the same line keep the order they were made in.
struct Finding {
    qint64 line;
    QByteArray text;
};

// The conflicts a merge left in the file, and its markers that make none.
std::vector<Finding> conflictFindings(const LoadedDb& db) {
    if (db.read.conflictLine == 0)
        return {};
    const FilePath path = FilePath::fromNative(db.path);
    const FileIo::FileBuffer file = onFile(path, [&] { return FileIo::readFile(path, 0, 0); });
    const ConflictScan scan = findConflicts(QByteArrayView(file.data.get(), file.size));
    std::vector<Finding> found;
    for (const ConflictBlock& b : scan.blocks)
        found.push_back({b.firstLine, "line " + QByteArray::number(b.firstLine) +
                                          ": a conflict of a merge that was not finished, to "
                                          "line " +
                                          QByteArray::number(b.lastLine)});
    for (const ConflictProblem& p : scan.problems)
        found.push_back({p.line, "line " + QByteArray::number(p.line) + ": " + p.text.toUtf8()});
    return found;
}

int check(DbKind kind, const char* path) {
    const LoadedDb db = loadDb(kind, path);
    const TMatrix& table = *db.table;
    const auto fields = [&](int row) {
        return db.text(table.cell(row, 1)) + ", " + db.text(table.cell(row, 2)) + ", " +
               db.text(table.cell(row, 3));
    };
    const auto head = [&](qint64 line, int row) {
        return "line " + QByteArray::number(line) + ", record " + QByteArray::number(row) + ": ";
    };
    std::vector<Finding> found;
    for (int row : db.corruptRows)
        found.push_back(
            {lineOfRecord(db.lines, row), head(lineOfRecord(db.lines, row), row) + fields(row)});
    for (const CutLine& cut : db.read.cutLines) {
        if (cut.bytesAfter > 0)
            found.push_back({cut.fileLine, head(cut.fileLine, cut.row) + fields(cut.row) +
                                               ": a Ctrl+Z byte ends the line; the " +
                                               QByteArray::number(cut.bytesAfter) +
                                               " bytes after it are kept unread"});
    }
    if (db.read.textEndHoldsData)
        found.push_back({db.read.textEndLine, "line " + QByteArray::number(db.read.textEndLine) +
                                                  ": the text ends at a Ctrl+Z byte; the " +
                                                  QByteArray::number(db.read.textEndBytes) +
                                                  " bytes after it are kept unread"});
    for (Finding& f : conflictFindings(db))
        found.push_back(std::move(f));
    std::stable_sort(found.begin(), found.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    for (const Finding& f : found)
        std::printf("%s\n", f.text.constData());
    return found.empty() ? 0 : 1;
}

int normalize(DbKind kind, const FilePath& in, const FilePath& out) {
    refuseOtherKind(kind, in);
    TMatrix table(kindInfo(kind).columns());
    onFile(in, [&] {
        warnOfBackup(in);
        LoadDb(kind, table, in);
    });
    onFile(out, [&] { SaveDb(kind, table, out); });
    return 0;
}

// Takes the options every command knows out of the arguments: --help, --encoding NAME,
// --force-kind, and the NAME=VALUE forms, which become two arguments. False for a bad option.
// The arguments after "--" are taken as they are, so a file's name may start with a dash; so are
// the arguments git hands to git-diff, which are paths and hashes.
bool takeCommonOptions(std::vector<char*>& args, std::vector<QByteArray>& storage,
                       bool* wantsHelp) {
    std::vector<char*> rest;
    storage.reserve(args.size() * 2);
    for (size_t i = 0; i < args.size(); ++i) {
        const QByteArrayView arg(args[i]);
        if (arg == "git-diff" || arg == "--") {
            rest.insert(rest.end(), args.begin() + qsizetype(i) + (arg == "--" ? 1 : 0),
                        args.end());
            break;
        }
        if (arg == "-h" || arg == "--help") {
            *wantsHelp = true;
            continue;
        }
        if (arg == "--force-kind") {
            setKindForced(true);
            continue;
        }
        QByteArrayView option = arg;
        std::optional<QByteArrayView> value;
        if (arg.startsWith("--") && arg.contains('=')) {
            option = arg.first(arg.indexOf('='));
            value = arg.sliced(arg.indexOf('=') + 1);
        }
        if (option == "--encoding") {
            if (!value && i + 1 < args.size())
                value = QByteArrayView(args[++i]);
            const std::optional<TextEncoding> encoding =
                value ? encodingNamed(*value) : std::nullopt;
            if (!encoding)
                return false;
            setNameEncoding(encoding);
            continue;
        }
        if (value) {
            storage.push_back(option.toByteArray());
            rest.push_back(storage.back().data());
            storage.push_back(value->toByteArray());
            rest.push_back(storage.back().data());
            continue;
        }
        rest.push_back(args[i]);
    }
    args = std::move(rest);
    return true;
}

} // namespace

// The subcommands that take their own arguments.
struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};
constexpr Subcommand Subcommands[] = {
    {"lint", lintCommand},     {"diff", diffCommand},   {"git-diff", gitDiffCommand},
    {"query", queryCommand},   {"merge", mergeCommand}, {"export", exportCommand},
    {"import", importCommand},
};

int run(int argc, char** argv) {
    for (const Subcommand& sub : Subcommands) {
        if (argc < 2 || std::strcmp(argv[1], sub.name) != 0)
            continue;
        const int code = sub.run(argc - 2, argv + 2);
        std::fflush(stdout);
        return code < 0 ? usage() : code;
    }
    if (argc == 2 && std::strcmp(argv[1], "kinds") == 0)
        return listKinds();
    if (argc < 3)
        return usage();
    const std::optional<DbKind> kind = kindNamed(argv[2]);
    const bool isCheck = std::strcmp(argv[1], "check") == 0 && argc == 4;
    const bool isNormalize = std::strcmp(argv[1], "normalize") == 0 && argc == 5;
    if (!kind || (!isCheck && !isNormalize))
        return usage();
    if (isCheck)
        return check(*kind, argv[3]);
    return normalize(*kind, FilePath::fromNative(argv[3]), FilePath::fromNative(argv[4]));
}

int main(int argc, char** argv) {
#ifdef _WIN32
    // Output bytes as they are: reports and normalised files keep their line ends.
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    std::vector<QByteArray> utf8 = utf8Arguments();
    std::vector<char*> args;
    for (QByteArray& argument : utf8)
        args.push_back(argument.data());
#else
    std::vector<char*> args(argv, argv + argc);
#endif
    std::vector<QByteArray> storage;
    bool wantsHelp = false;
    if (!takeCommonOptions(args, storage, &wantsHelp))
        return usage();
    if (wantsHelp)
        return help();
    reportLostPages();
    try {
        return run(int(args.size()), args.data());
    } catch (const RuntimeError& e) {
        return failure(e);
    } catch (const std::bad_alloc&) {
        return failure(RuntimeError(QStringLiteral("Out of memory")));
    }
}
