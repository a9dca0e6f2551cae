// tarnwick-db lint [--format text|json] [--mob FILE] [--item FILE] [--skill FILE]
// (--format=json and --encoding NAME are taken by main)
#include "store/checks/LintText.h"
#include "store/format/KindFields.h"
#include "tools/Commands.h"
#include "tools/JsonString.h"
#include "tools/LoadedDb.h"

#include "store/format/RecordLines.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/merge/ConflictBlocks.h"
#include "store/merge/MergeLines.h"

#include <algorithm>
#include <array>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const char* kindWord(DbKind kind) {
    return kindInfo(kind).cliName;
}

struct LintArgs {
    bool json = false;
    const char* paths[KindCount] = {}; // by DbKind
};

std::optional<LintArgs> parse(int argc, char** argv) {
    LintArgs a;
    bool any = false;
    for (int i = 0; i < argc; ++i) {
        if (i + 1 >= argc)
            return std::nullopt;
        const char* option = argv[i];
        const char* value = argv[++i];
        if (std::strcmp(option, "--format") == 0) { // --format=json is split by the caller
            if (std::strcmp(value, "json") != 0 && std::strcmp(value, "text") != 0)
                return std::nullopt;
            a.json = std::strcmp(value, "json") == 0;
            continue;
        }
        // --mob, --item, --skill: a kind's name on the command line.
        const std::optional<DbKind> kind =
            std::strncmp(option, "--", 2) == 0 ? kindNamed(option + 2) : std::nullopt;
        if (!kind || a.paths[size_t(*kind)])
            return std::nullopt;
        a.paths[size_t(*kind)] = value;
        any = true;
    }
    return any ? std::optional(a) : std::nullopt;
}

// Writes each finding as it comes: a line of text, or a JSON object on a line of its own. Names
// and values are decoded with their file's encoding. The end of a file's text at a Ctrl+Z comes
// after the findings of its records, before those of the next file.
class Reporter {
public:
    Reporter(const std::optional<LoadedDb>* dbs, bool json) : m_dbs(dbs), m_json(json) {}

    void operator()(const LintFinding& f) { report(f, *m_dbs[int(f.kind)]); }
    // A finding of db, a version of the file the reporter's database of its kind read.
    void report(const LintFinding& f, const LoadedDb& db) {
        endsOfTextBefore(int(f.kind));
        const qint64 line = lineOfRecord(db.lines, f.row);
        const QByteArray first =
            f.firstRow >= 0 ? "line " + QByteArray::number(lineOfRecord(db.lines, f.firstRow))
                            : QByteArray();
        const QByteArray message = lintMessage(f, first);
        m_out.clear();
        if (m_json)
            json(f, db, line, message);
        else
            m_out += db.path + ':' + QByteArray::number(line) + ": " +
                     QByteArray(kindInfo(f.kind).findingNoun) + ' ' + recordTitle(db, f.row) +
                     ": " + db.text(message) + '\n';
        print();
    }

    // Writes the ends of text of the files before kind (all of them for 3).
    void endsOfTextBefore(int kind) {
        for (; m_nextFile < kind; ++m_nextFile) {
            const std::optional<LoadedDb>& db = m_dbs[m_nextFile];
            if (db && db->read.textEndHoldsData) {
                endOfText(*db);
                ++m_endsOfText;
            }
        }
    }
    qint64 endsOfText() const { return m_endsOfText; }

private:
    void print() { std::fwrite(m_out.constData(), 1, size_t(m_out.size()), stdout); }

    void endOfText(const LoadedDb& db) {
        const QByteArray message = "the text ends at a Ctrl+Z byte; the " +
                                   QByteArray::number(db.read.textEndBytes) +
                                   " bytes after it are kept unread";
        m_out.clear();
        if (m_json) {
            m_out += '{';
            member("file", db.path);
            member("line", db.read.textEndLine);
            member("kind", kindWord(db.kind));
            member("encoding", displayName(db.encoding()).toUtf8());
            member("check", "end-of-text");
            member("bytes", db.read.textEndBytes);
            member("message", message);
            m_out += "}\n";
        } else {
            m_out +=
                db.path + ':' + QByteArray::number(db.read.textEndLine) + ": " + message + '\n';
        }
        print();
    }

    void member(const char* name, QByteArrayView text) {
        m_out += m_out.size() > 1 ? ",\"" : "\"";
        m_out += name;
        m_out += "\":";
        appendJsonString(m_out, text);
    }
    // A name or value from the file, as text.
    void member(const char* name, QByteArrayView bytes, const LoadedDb& db) {
        m_out += ",\"";
        m_out += name;
        m_out += "\":";
        appendJsonText(m_out, bytes, db.encoding());
    }
    void member(const char* name, qint64 number) {
        m_out += ",\"";
        m_out += name;
        m_out += "\":";
        m_out += QByteArray::number(number);
    }

    void json(const LintFinding& f, const LoadedDb& db, qint64 line, const QByteArray& message) {
        const DiffKey key = kindInfo(f.kind).diffKey;
        const TMatrix::RowView cells = db.table->rowView(f.row);
        QByteArray id = cells.cell(key.first).toByteArray();
        if (key.second)
            id += '/' + cells.cell(key.second).toByteArray();
        m_out += '{';
        member("file", db.path);
        member("line", line);
        member("kind", kindWord(f.kind));
        member("encoding", displayName(db.encoding()).toUtf8());
        member("row", f.row);
        member("id", id, db);
        member("name", cells.cell(2), db);
        member("check", checkName(f.check));
        if (f.column > 0) {
            member("column", f.column);
            member("field", fieldLabel(f.kind, f.column));
            member("value", f.value, db);
        }
        if (f.firstRow >= 0)
            member("first_line", lineOfRecord(db.lines, f.firstRow));
        member("message", message, db);
        m_out += "}\n";
    }

    const std::optional<LoadedDb>* m_dbs;
    bool m_json;
    int m_nextFile = 0; // the ends of text of the files before it are written
    qint64 m_endsOfText = 0;
    QByteArray m_out;
};

// A file in the middle of a merge holds two versions of the records in its conflicts: it is
// checked as OURS' side and as THEIRS' side have it, the marker lines and the base's left out.
struct SideOfMerge {
    LoadedDb db;
    std::vector<bool> inConflict; // by row: its line stands in a conflict
};

SideOfMerge sideOf(const LoadedDb& file, MergeSide side) {
    const FilePath path = FilePath::fromNative(file.path);
    const FileIo::FileBuffer bytes = onFile(path, [&] { return FileIo::readFile(path, 0, 0); });
    const QByteArrayView contents(bytes.data.get(), bytes.size);
    const ConflictScan scan = findConflicts(contents);
    std::vector<qint64> fileLines;
    const QByteArray lines = sideOfConflicts(contents, scan, side, fileLines);
    SideOfMerge s{{file.kind,
                   file.path,
                   std::make_unique<TMatrix>(kindInfo(file.kind).columns()),
                   {},
                   {},
                   {}},
                  {}};
    TMatrix& table = *s.db.table;
    s.db.read = ReadDb(file.kind, table, lines, [&](qint64) {
        s.db.corruptRows.push_back(table.last() + 1);
        return true;
    });
    table.setEncoding(file.encoding());
    for (qint64 line : RecordLines::of(lines, endsLinesWithCr(lines))) {
        const qint64 fileLine = fileLines[size_t(line - 1)];
        s.db.lines.push_back(fileLine);
        s.inConflict.push_back(
            std::any_of(scan.blocks.begin(), scan.blocks.end(), [&](const ConflictBlock& b) {
                return fileLine > b.firstLine && fileLine < b.lastLine;
            }));
    }
    return s;
}

// A finding kept until the findings of both sides are in, to be told in line order.
struct HeldFinding {
    LintFinding finding;
    QByteArray value;
    const LoadedDb* db;
    qint64 line;
};

// The findings of OURS' sides, and those of THEIRS' sides on the records of their conflicts,
// file by file in line order. Returns how many there were.
qint64 lintBothSides(const std::optional<LoadedDb>* loaded, Reporter& reporter) {
    // By side, OURS' then THEIRS': the files in the middle of a merge as the side has them.
    std::array<std::array<std::optional<SideOfMerge>, KindCount>, 2> sides;
    std::vector<HeldFinding> held;
    for (size_t side = 0; side < 2; ++side) {
        std::array<const LoadedDb*, KindCount> dbs{};
        LintDatabases given;
        for (size_t k = 0; k < KindCount; ++k) {
            if (!loaded[k])
                continue;
            if (loaded[k]->read.conflictLine > 0)
                sides[side][k] =
                    sideOf(*loaded[k], side == 0 ? MergeSide::Ours : MergeSide::Theirs);
            dbs[k] = sides[side][k] ? &sides[side][k]->db : &*loaded[k];
            given[k] = {dbs[k]->table.get(), dbs[k]->corruptRows};
        }
        lintDatabases(given, [&](const LintFinding& f) {
            const size_t k = size_t(f.kind);
            const std::optional<SideOfMerge>& merged = sides[side][k];
            if (side == 1 && (!merged || !merged->inConflict[size_t(f.row)]))
                return;
            held.push_back({f, f.value.toByteArray(), dbs[k], lineOfRecord(dbs[k]->lines, f.row)});
        });
    }
    std::stable_sort(held.begin(), held.end(), [](const HeldFinding& a, const HeldFinding& b) {
        return a.finding.kind != b.finding.kind ? a.finding.kind < b.finding.kind : a.line < b.line;
    });
    for (HeldFinding& h : held) {
        h.finding.value = h.value;
        reporter.report(h.finding, *h.db);
    }
    return qint64(held.size());
}

} // namespace

int lintCommand(int argc, char** argv) {
    const std::optional<LintArgs> args = parse(argc, argv);
    if (!args)
        return -1;
    std::optional<LoadedDb> dbs[KindCount];
    LintDatabases given;
    for (size_t k = 0; k < KindCount; ++k) {
        if (!args->paths[k])
            continue;
        dbs[k] = loadDb(DbKind(k), args->paths[k]);
        given[k] = {dbs[k]->table.get(), dbs[k]->corruptRows};
    }
    Reporter reporter(dbs, args->json);
    const bool inMerge = std::any_of(std::begin(dbs), std::end(dbs), [](const auto& db) {
        return db && db->read.conflictLine > 0;
    });
    qint64 found = inMerge ? lintBothSides(dbs, reporter)
                           : lintDatabases(given, [&](const LintFinding& f) { reporter(f); });
    reporter.endsOfTextBefore(int(KindCount));
    found += reporter.endsOfText();
    return found > 0 ? 1 : 0;
}
