// tarnwick-db merge [--dry-run] [--name NAME] mob|item|skill|auto BASE OURS THEIRS
//
// git's merge driver for the database files: merges by record and field, writes the result over
// OURS with the safe save (nothing is written when OURS cannot be read or a file is refused),
// and says on stderr what it could not merge. Exit 0 when it merged cleanly, 1 when conflicts
// remain in OURS, 2 on an error.
#include "store/format/DbFiles.h"
#include "store/format/KindFields.h"
#include "store/format/KindGuess.h"
#include "store/format/SkillSchema.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/merge/ThreeWayMerge.h"
#include "store/table/TMatrix.h"
#include "tools/Commands.h"
#include "tools/LoadedDb.h"
#include "tools/TerminalText.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The pointers refer to argv's own strings; nothing is copied, so argv has to outlive this struct
// and the Summary that refers to it.
struct MergeArgs {
    bool dryRun = false;
    const char* name = nullptr; // the file's name in messages (git's %P)
    const char* kind = nullptr;
    const char* base = nullptr;
    const char* ours = nullptr;
    const char* theirs = nullptr;
};

std::optional<MergeArgs> parse(int argc, char** argv) {
    MergeArgs a;
    int i = 0;
    // Options are taken only before the first argument that does not start with "--". An unknown
    // option, or --name with nothing after it, makes the whole parse fail.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--dry-run") == 0)
            a.dryRun = true;
        else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            a.name = argv[++i];
        else
            return std::nullopt;
    }
    if (argc - i != 4)
        return std::nullopt;
    a.kind = argv[i];
    a.base = argv[i + 1];
    a.ours = argv[i + 2];
    a.theirs = argv[i + 3];
    return a;
}

FilePath pathOf(const char* path) {
    return FilePath::fromNative(QByteArray(path));
}

// The kind named, or for "auto" the kind the files' lines fit (OURS first).
DbKind kindOf(const MergeArgs& a) {
    // A real kind name wins before "auto" is considered, so no file is opened to find the kind
    // when one is given.
    if (const std::optional<DbKind> kind = kindNamed(a.kind))
        return *kind;
    if (std::strcmp(a.kind, "auto") != 0)
        throw RuntimeError(QStringLiteral("%1 is no kind of database (mob, item, skill or auto)")
                               .arg(QString::fromUtf8(a.kind)));
    // The first file whose head fits a kind decides, and the later ones are not opened. BASE comes
    // last, so a /dev/null base is read here only when the other two gave no answer.
    for (const char* path : {a.ours, a.theirs, a.base}) {
        const FilePath file = pathOf(path);
        const QByteArray head =
            onFile(file, [&] { return FileIo::readHead(file, KindGuess::HeadBytes); });
        if (const std::optional<DbKind> kind = KindGuess::likelyKind(head))
            return *kind;
    }
    throw RuntimeError(
        QStringLiteral("%1: which kind of database it is cannot be told from its lines; name it "
                       "(mob, item or skill)")
            .arg(pathOf(a.ours).display()));
}

// A file that would not load as its kind is refused as the editor refuses it: a file of
// another kind, or one that is not text.
void refuseUnreadable(DbKind kind, const FilePath& path) {
    // The kind check comes first, so a file refused for its kind gets no backup warning.
    refuseOtherKind(kind, path);
    onFile(path, [&] {
        warnOfBackup(path);
        // The probe table is dropped at the end of the block: the read matters only for the
        // exception it may throw. Just the head is parsed, so the cost does not grow with the
        // file.
        TMatrix probe(kindInfo(kind).columns());
        ReadDb(kind, probe, FileIo::readHead(path, KindGuess::HeadBytes));
    });
}

// The merge's result written over OURS, the old file kept until the new one is whole.
class SavedOutput : public MergeOutput {
public:
    // Keeps references to the writer and the path, so both must outlive this object. It only
    // passes bytes on; committing is left to mergeCommand.
    SavedOutput(FileIo::SafeWriter& writer, const FilePath& path)
        : m_writer(writer), m_path(path) {}

protected:
    void write(QByteArrayView bytes) override {
        onFile(m_path, [&] { m_writer.write(bytes.data(), bytes.size()); });
    }

private:
    FileIo::SafeWriter& m_writer;
    const FilePath& m_path;
};

// Lets a dry run go through the same merge as a real one, with the merged bytes dropped and only
// the report left.
class NoOutput : public MergeOutput {
protected:
    void write(QByteArrayView) override {}
};

// The summary on stderr and, for a dry run, the listing on stdout: names and values decoded
// with their file's encoding.
class Summary : public MergeReport {
public:
    Summary(DbKind kind, QByteArray name, const MergeArgs& args)
        : m_kind(kind), m_name(std::move(name)), m_args(args) {}

    // Has to be called before the other reports, because text() decodes with the encodings stored
    // here. Throwing from here also ends the command before the writer is committed, so OURS stays
    // as it was.
    void filesRead(const MergeStats& stats) override {
        m_encodings = stats.encodings;
        refuseUnfinished(stats);
    }

    // Fields and Unstorable give one line per clashing field, the other kinds one line in total.
    // recordSide says which file the record's line came from, and so which encoding its title is
    // decoded with.
    void conflict(const MergeConflict& c) override {
        const QByteArray head = m_name + ": conflict in ";
        switch (c.kind) {
        case MergeConflict::Fields:
            for (const FieldClash& f : c.clashes)
                say(head + title(c.record, c.recordSide) + ": " + clash(f));
            return;
        case MergeConflict::RemovedInOurs:
            say(head + title(c.record, c.recordSide) + ": removed in ours, changed in theirs");
            return;
        case MergeConflict::RemovedInTheirs:
            say(head + title(c.record, c.recordSide) + ": removed in theirs, changed in ours");
            return;
        case MergeConflict::Unstorable:
            for (const FieldClash& f : c.clashes)
                say(head + title(c.record, c.recordSide) + ": added in theirs; " + unstorable(f));
            return;
        case MergeConflict::Lines:
            say(head + "the comment lines " +
                (c.record.isEmpty() ? QByteArray("at the end of the file")
                                    : "before " + title(c.record, c.recordSide)));
            return;
        case MergeConflict::EndOfText:
            say(head + "the bytes after the Ctrl+Z that ends the text: ours' are kept");
            return;
        }
    }

    // The counts stand in the order base, ours, theirs. The key's commas become slashes to match
    // the form used in titles: "3001,136" is shown as "3001/136".
    void sharedKey(QByteArrayView key, std::array<int, 3> n) override {
        say(m_name + ": " + QByteArray::number(n[0]) + " records in base, " +
            QByteArray::number(n[1]) + " in ours and " + QByteArray::number(n[2]) +
            " in theirs have the key " + text(key.toByteArray().replace(',', '/'), S::Ours) +
            "; they are matched in the order they stand");
    }

    // Titles and values are decoded as ours, the after lines included. An added record is placed
    // by its anchor instead of a line number. A moved record may have changed fields too; with no
    // columns listed, fieldChanges adds nothing.
    void change(const MergeChange& c) override {
        QByteArray out;
        switch (c.kind) {
        case MergeChange::Changed:
            out = "changed " + title(c.before, S::Ours) + " (line " + number(c.line) + ")\n";
            out += fieldChanges(c);
            break;
        case MergeChange::Added:
            out = "added " + title(c.after, S::Ours) + " (" + place(c.anchor) + ")\n";
            break;
        case MergeChange::Removed:
            out = "removed " + title(c.before, S::Ours) + " (line " + number(c.line) + ")\n";
            break;
        case MergeChange::Moved:
            out = "moved " + title(c.before, S::Ours) + " (line " + number(c.line) + ", to " +
                  place(c.anchor) + ")\n";
            out += fieldChanges(c);
            break;
        case MergeChange::Lines:
            out = c.record.isEmpty()
                      ? QByteArray("changed the comment lines at the end\n")
                      : "changed the comment lines before " + title(c.record, S::Ours) + " (line " +
                            number(c.line) + ")\n";
            break;
        }
        // Written by length, so the output does not depend on a terminating null.
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    }

private:
    using S = MergeSide;

    static QByteArray number(qint64 n) { return QByteArray::number(n); }
    static QByteArray place(qint64 anchor) {
        return anchor > 0 ? "after line " + number(anchor) : QByteArray("at the start");
    }
    void say(const QByteArray& line) const {
        // Empties stdout's buffer first, so the listing and the messages keep their order when
        // both streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", line.constData());
    }
    QByteArray text(QByteArrayView bytes, S side) const {
        return forTerminal(bytes, m_encodings[size_t(side)]);
    }
    // An empty value is shown as a pair of quotes, so that a cleared field does not look like a
    // missing word in the message.
    QByteArray value(QByteArrayView bytes, S side) const {
        return bytes.isEmpty() ? QByteArray("\"\"") : text(bytes, side);
    }
    // A column number at or above the kind's column count has no caption of its own and stands for
    // the text after the named fields.
    QByteArray caption(int column) const {
        return column < kindInfo(m_kind).columns() ? fieldLabel(m_kind, column)
                                                   : QByteArray("The rest of the line");
    }

    // "3001 NIMOTHGRO"; a skill "3001/136 Nimothgro@NPC_HIDE (idle)".
    QByteArray title(QByteArrayView line, S side) const {
        const RecordFields r = ReadRecordLine(m_kind, line);
        const DiffKey key = kindInfo(m_kind).diffKey;
        // Key columns count from 1 and the parsed fields from 0, hence the minus one; a second key
        // of 0 means there is none. The parts are joined as raw bytes and decoded once at the end.
        QByteArray out = r.fields[size_t(key.first - 1)];
        if (key.second)
            out += '/' + r.fields[size_t(key.second - 1)];
        out += ' ' + r.fields[1];
        // Skills are matched by state as well, so the state is needed to tell apart two records
        // with the same monster and skill.
        if (m_kind == DbKind::Skill)
            out += " (" + r.fields[size_t(SkillState - 1)] + ')';
        return text(out, side);
    }

    QByteArray clash(const FieldClash& f) const {
        // Ours did not change the field, so the encoding is the only obstacle and the shorter
        // message is enough.
        if (f.unstorable && f.ours == f.base)
            return unstorable(f);
        QByteArray out = caption(f.column) + ' ' + value(f.ours, S::Ours) + " (ours) / " +
                         value(f.theirs, S::Theirs) + " (theirs)";
        // hasBase separates a record that is new on both sides from one whose base value is empty.
        // With base 5, ours 7 and theirs 9, the caption is followed by "7 (ours) / 9 (theirs),
        // base 5".
        out += f.hasBase ? ", base " + value(f.base, S::Base) : QByteArray(", added on both sides");
        if (f.unstorable)
            out += "; theirs cannot be stored in " + encodingName() + ", ours' encoding";
        return out;
    }
    QByteArray unstorable(const FieldClash& f) const {
        return caption(f.column) + " " + value(f.theirs, S::Theirs) +
               " (theirs) cannot be stored in " + encodingName() + ", ours' encoding";
    }
    QByteArray encodingName() const { return displayName(m_encodings[size_t(S::Ours)]).toUtf8(); }

    QByteArray fieldChanges(const MergeChange& c) const {
        const RecordFields before = ReadRecordLine(m_kind, c.before);
        const RecordFields after = ReadRecordLine(m_kind, c.after);
        // Maps a column from 1 to its field, and a column past the last field to the rest of the
        // line: with three fields, 3 reads fields[2] and 4 reads rest.
        const auto at = [&](const RecordFields& r, int column) {
            return column <= int(r.fields.size()) ? r.fields[size_t(column - 1)] : r.rest;
        };
        QByteArray out;
        for (int column : c.columns)
            out += "  " + caption(column) + ": " + value(at(before, column), S::Ours) + " -> " +
                   value(at(after, column), S::Ours) + '\n';
        return out;
    }

    // A file still in the middle of a merge is not merged again: its markers would be taken
    // for records.
    void refuseUnfinished(const MergeStats& stats) const {
        // The order has to match conflictLines, or the message would name the wrong file.
        const char* paths[] = {m_args.base, m_args.ours, m_args.theirs};
        for (size_t side = 0; side < 3; ++side) {
            // Zero means no conflict marker was found on that side. The first side with one is
            // reported and ends the merge.
            if (const qint64 line = stats.conflictLines[side])
                throw RuntimeError(QStringLiteral("%1: line %2 begins a conflict of a merge that "
                                                  "was not finished; resolve it first")
                                       .arg(pathOf(paths[side]).display())
                                       .arg(line));
        }
    }

    DbKind m_kind;
    QByteArray m_name;
    const MergeArgs& m_args;
    std::array<TextEncoding, 3> m_encodings{};
};

} // namespace

// Returning -1 makes the caller print the usage text and exit with 2. Failures on files leave as
// exceptions instead.
int mergeCommand(int argc, char** argv) {
    const std::optional<MergeArgs> args = parse(argc, argv);
    if (!args)
        return -1;
    const DbKind kind = kindOf(*args);
    const FilePath ours = pathOf(args->ours);
    // /dev/null stands for a base that is not there, as it does for git.
    const bool noBase = std::strcmp(args->base, "/dev/null") == 0;
    // The files are checked before a writer exists, so a refusal here cannot touch OURS.
    for (const char* path : {args->base, args->ours, args->theirs}) {
        // Compares the pointers, not the text, so only the BASE argument is excused; /dev/null
        // given as OURS or THEIRS is still checked.
        if (path != args->base || !noBase)
            refuseUnreadable(kind, pathOf(path));
    }
    // OURS is read whole before a writer is opened on the same path. oursBytes only points into
    // this buffer, which must therefore live until the merge returns.
    const FileIo::FileBuffer oursFile = onFile(ours, [&] { return FileIo::readFile(ours, 0, 0); });
    const QByteArrayView oursBytes(oursFile.data.get(), oursFile.size);
    // An absent base becomes an empty text, so no record has a base version to compare with.
    const MergeSource base =
        noBase ? MergeSource(QByteArrayView()) : MergeSource(pathOf(args->base));
    const MergeSource theirs(pathOf(args->theirs));
    MergeOptions options;
    options.kind = kind;
    options.encoding = nameEncoding();
    options.listChanges = args->dryRun;
    // git passes the driver temporary files, so without --name the messages show a temporary path.
    Summary summary(kind, args->name ? QByteArray(args->name) : QByteArray(args->ours), *args);
    MergeStats stats;
    if (args->dryRun) {
        NoOutput out;
        stats = mergeThreeWay(options, base, oursBytes, theirs, out, summary);
    } else {
        // A writer that is not committed leaves OURS as it was.
        std::optional<FileIo::SafeWriter> writer;
        onFile(ours, [&] { writer.emplace(ours); });
        SavedOutput out(*writer, ours);
        stats = mergeThreeWay(options, base, oursBytes, theirs, out, summary);
        // Commits after the merge has returned, with or without conflicts, since the conflict
        // blocks have to reach OURS for the user to resolve. An exception before this point skips
        // the commit.
        onFile(ours, [&] { writer->commit(); });
    }
    std::fflush(stdout);
    // A dry run uses the same exit codes, so it can tell in advance whether the merge would be
    // clean.
    return stats.conflicts > 0 ? 1 : 0;
}
