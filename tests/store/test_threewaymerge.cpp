// Three-way merges of database files by record and field, byte for byte.
#include "store/merge/MergeLines.h"
#include "store/merge/ThreeWayMerge.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>

namespace {

// A monster line with its missing fields, as a writer writes it: 55 fields.
QByteArray full(const QByteArray& line) {
    // 55 fields have 54 commas between them: "2,x,6" has 2, so 52 are added. Commas are counted
    // wherever they stand, so this suits monster lines and not lines with scripts. A line with 54
    // or more commas comes back unchanged.
    return line + QByteArray(54 - line.count(','), ',');
}

// Turns what a merge reports into short strings that a test can compare as a list, and keeps the
// clashing columns by record key for randomEdits.
class Recorder : public MergeReport {
public:
    QByteArrayList lines;
    // The clashing columns of each record in conflict (0: the record as a whole), by its key.
    std::map<QByteArray, std::set<int>> byKey;
    void conflict(const MergeConflict& c) override {
        // A conflict over comment lines belongs to no record, so it has no key and goes into the
        // list alone.
        if (c.kind != MergeConflict::Lines) {
            QByteArray scratch;
            // The key is read as that of a monster record, so byKey means something for monster
            // merges. toByteArray() makes a copy that does not depend on scratch, which ends with
            // this block.
            std::set<int>& columns =
                byKey[keyOfLine(mergeKeyOf(DbKind::Mob), c.record, false, scratch).toByteArray()];
            // Columns of a record count from 1, which leaves 0 free for a conflict without
            // clashing fields, such as a record removed on one side and changed on the other.
            if (c.clashes.empty())
                columns.insert(0);
            for (const FieldClash& f : c.clashes)
                columns.insert(f.column);
        }
        // Indexed by c.kind, so the order of these strings has to follow the order of the
        // MergeConflict kinds.
        static const char* const Kinds[] = {"fields",     "removed in ours", "removed in theirs",
                                            "unstorable", "lines",           "end of text"};
        QByteArray s = Kinds[c.kind];
        // The clashing columns follow the kind, with a ! where OURS' encoding cannot hold the
        // value. "fields 3 4" is a clash in columns 3 and 4, "fields 3!" one unstorable value in
        // column 3.
        for (const FieldClash& f : c.clashes)
            s += ' ' + QByteArray::number(f.column) + (f.unstorable ? "!" : "");
        lines << s;
    }
    // Records how often a key occurs in each of the three files. "shared 1 2/2/1" says that key 1
    // stands twice in two of them and once in the last, THEIRS.
    void sharedKey(QByteArrayView key, std::array<int, 3> n) override {
        lines << "shared " + key.toByteArray() + ' ' + QByteArray::number(n[0]) + '/' +
                     QByteArray::number(n[1]) + '/' + QByteArray::number(n[2]);
    }
};

// What a test needs to know of one merge: the bytes written, the count of conflicts from the
// merge's own statistics, and what the Recorder collected.
struct Merged {
    QByteArray bytes;
    qint64 conflicts = 0;
    QByteArrayList report; // the conflicts' kinds and clashing columns
    std::map<QByteArray, std::set<int>> byKey;
};

// Merges three texts held in memory. BASE and THEIRS go in as a MergeSource, which can also read a
// file piece by piece, while OURS is handed over as bytes.
Merged merge(const QByteArray& base, const QByteArray& ours, const QByteArray& theirs,
             DbKind kind = DbKind::Mob) {
    ByteMergeOutput out;
    Recorder report;
    MergeOptions options;
    options.kind = kind;
    const MergeStats stats =
        mergeThreeWay(options, MergeSource(base), ours, MergeSource(theirs), out, report);
    return {out.bytes, stats.conflicts, report.lines, report.byKey};
}

// The lines of a merged file with each conflict replaced by its OURS side.
QByteArray oursSide(const QByteArray& merged) {
    // Follows the conflict markers line by line. Lines outside a conflict and those after <<<<<<<
    // are kept; BASE and THEIRS are dropped. A conflict of 2,x,5 over 2,b,5 against 2,y,5 leaves
    // 2,x,5, and one that OURS removed leaves nothing. Empty lines are dropped too, among them the
    // empty piece split() yields after the last LF.
    QByteArray out;
    enum { Outside, Ours, Other } state = Outside;
    for (const QByteArray& line : merged.split('\n')) {
        if (line.startsWith("<<<<<<< "))
            state = Ours;
        else if (line.startsWith("||||||| ") || line == "=======")
            state = Other;
        else if (line.startsWith(">>>>>>> "))
            state = Outside;
        else if (state != Other && !line.isEmpty())
            out += line + '\n';
    }
    return out;
}

// A monster database of records with a few fields, and comment lines, for random edits.
struct RandomDb {
    struct Record {
        QByteArray block; // comment lines before it, each ended by LF
        QByteArray id;
        // Index 0 is column 2, so index and column differ by 2 wherever the two are compared.
        std::vector<QByteArray> fields; // fields 2..6
    };
    std::vector<Record> records;
    QByteArray trailing;

    // Records end in LF and are written without trailing commas, in the short form that a merge
    // copies but does not write itself.
    QByteArray bytes() const {
        QByteArray out;
        for (const Record& r : records) {
            out += r.block + r.id;
            for (const QByteArray& f : r.fields)
                out += ',' + f;
            out += '\n';
        }
        return out + trailing;
    }
    // Returns the first record with this ID, or nullptr. The pointer is good as long as the list
    // of records is not changed.
    const Record* find(const QByteArray& id) const {
        for (const Record& r : records) {
            if (r.id == id)
                return &r;
        }
        return nullptr;
    }
};

// All choices come from one seeded generator, so a seed that fails gives the same databases in the
// next run. An added or reordered draw changes everything drawn after it.
class RandomEdits {
public:
    explicit RandomEdits(quint32 seed) : m_random(seed) {}
    // Gives 0 to n - 1, so n must be positive.
    int below(int n) { return int(m_random.bounded(quint32(n))); }
    bool chance(int percent) { return below(100) < percent; }
    QByteArray word(const char* prefix) { return prefix + QByteArray::number(below(1000)); }

    RandomDb base(int records) {
        RandomDb db;
        for (int i = 0; i < records; ++i) {
            // Initializers in braces are evaluated from left to right, which fixes the order of
            // the draws whatever the compiler. IDs run from 1000 upward without gaps or
            // duplicates.
            RandomDb::Record r{chance(10) ? "// note " + word("n") + '\n' : QByteArray(),
                               QByteArray::number(1000 + i),
                               {word("m"), word(""), word(""), word(""), word("")}};
            db.records.push_back(r);
        }
        db.trailing = chance(50) ? "// end\n" : "";
        return db;
    }

    // Changes fields (values starting with side, so that the two sides never change a field
    // alike by chance, except where `alike` says), removes and adds records, changes comments;
    // with moves, takes some records elsewhere.
    RandomDb edit(const RandomDb& base, const char* side, bool moves) {
        RandomDb db;
        for (const RandomDb::Record& old : base.records) {
            // About 6 in 100 records are left out, which is a removal by this side.
            if (chance(6))
                continue;
            RandomDb::Record r = old;
            if (chance(35)) {
                const int field = below(5);
                // Values of the two sides start with different letters and cannot be equal.
                // "alike" with the ID gives both sides the same value if they pick the same field:
                // a change on both sides that must not conflict.
                r.fields[size_t(field)] = chance(20) ? "alike" + r.id : word(side);
            }
            if (chance(3))
                r.block = "// " + word(side) + '\n';
            db.records.push_back(r);
            // The ID starts with the side's letter, as in o4711, so an added record meets neither
            // a base ID, which is a number, nor one added by the other side.
            if (chance(3))
                db.records.push_back(
                    {{}, side + QByteArray::number(below(100000)), {word(side), "1", "", "", ""}});
        }
        if (moves) {
            // Up to three records are taken out and put back elsewhere. With more than two records
            // at the start, at least two remain after erase(), so below() gets a positive number.
            for (int i = 0; i < 3 && db.records.size() > 2; ++i) {
                const size_t from = size_t(below(int(db.records.size())));
                // A copy, since erase() on the next line ends the original.
                RandomDb::Record r = db.records[from];
                db.records.erase(db.records.begin() + qsizetype(from));
                db.records.insert(db.records.begin() + below(int(db.records.size())), r);
            }
        }
        db.trailing = chance(10) ? "// " + word(side) + '\n' : base.trailing;
        return db;
    }

private:
    QRandomGenerator m_random;
};

// The records of a merged file (its OURS sides) by ID.
std::map<QByteArray, std::vector<QByteArray>> recordsOf(const QByteArray& merged) {
    // Reads the merged text with the program's own reader, after oursSide() has taken out the
    // markers, which would otherwise be read as records.
    TMatrix table(kindInfo(DbKind::Mob).columns());
    ReadDb(DbKind::Mob, table, oursSide(merged));
    std::map<QByteArray, std::vector<QByteArray>> records;
    // Row by row, with column 1 as the ID and columns 2 to 6 in the order of RandomDb's fields. Of
    // two records with one ID, the later replaces the earlier.
    for (int r = 0; r <= table.last(); ++r) {
        std::vector<QByteArray> fields;
        for (int c = 2; c <= 6; ++c)
            fields.push_back(table.cellBytes(r, c));
        records[table.cellBytes(r, 1)] = fields;
    }
    return records;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // A failure to open or to write gives an empty path. On success the file is closed as the
    // function returns, so the caller can read all of it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray conflict(const QByteArray& ours, const QByteArray& base, const QByteArray& theirs,
                    const QByteArray& end = "\n") {
    // An empty side gets no line at all, not an empty one, as for a record that one side has
    // removed.
    const auto section = [&](const QByteArray& lines) {
        return lines.isEmpty() ? QByteArray() : lines + end;
    };
    return "<<<<<<< ours" + end + section(ours) + "||||||| base" + end + section(base) +
           "=======" + end + section(theirs) + ">>>>>>> theirs" + end;
}

} // namespace

// Merges small texts and compares the result byte for byte, line ends and trailing commas
// included. cases() holds the rules one by one, randomEdits() checks them against a plain
// reckoning of its own, and piecesMergeAsAWhole() ties reading from files to merging in memory.
class TestThreeWayMerge : public QObject {
    Q_OBJECT

private slots:
    void cases_data() {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("ours");
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArrayList>("report");
        // Three records of three fields, far fewer than the 55 of a full line. A line that was
        // copied stays this short, and one that was put together from both sides shows by its
        // commas.
        const QByteArray three = "1,a,5\n2,b,5\n3,c,5\n";

        QTest::newRow("nothing changed") << three << three << three << three << QByteArrayList{};
        QTest::newRow("ours alone changed")
            << three << QByteArray("1,a,5\n2,x,5\n3,c,5\n") << three
            << QByteArray("1,a,5\n2,x,5\n3,c,5\n") << QByteArrayList{};
        // THEIRS' line is copied with its one trailing comma; it is not filled up to 55 fields.
        QTest::newRow("theirs alone changed: its line as it stands")
            << three << three << QByteArray("1,a,5\n2,b,6,\n3,c,5\n")
            << QByteArray("1,a,5\n2,b,6,\n3,c,5\n") << QByteArrayList{};
        // Neither side's line holds both changes, so a new one is written with all its fields:
        // 2,x,6 and 52 commas.
        QTest::newRow("different fields of one record")
            << three << QByteArray("1,a,5\n2,x,5\n3,c,5\n") << QByteArray("1,a,5\n2,b,6\n3,c,5\n")
            << "1,a,5\n" + full("2,x,6") + "\n3,c,5\n"
            << QByteArrayList{};
        QTest::newRow("the same change on both sides")
            << three << QByteArray("1,a,5\n2,x,5\n3,c,5\n") << QByteArray("1,a,5\n2,x,5\n3,c,5\n")
            << QByteArray("1,a,5\n2,x,5\n3,c,5\n") << QByteArrayList{};
        QTest::newRow("one field changed differently")
            << three << QByteArray("1,a,5\n2,x,5\n3,c,5\n") << QByteArray("1,a,5\n2,y,5\n3,c,5\n")
            << "1,a,5\n" + conflict("2,x,5", "2,b,5", "2,y,5") + "3,c,5\n"
            << QByteArrayList{"fields 2"};
        // Field 2 clashes, x against y. OURS' 7 in field 3 and THEIRS' 9 in field 4 do not, so
        // both sides of the conflict show them and the user has just field 2 to decide.
        QTest::newRow("a clash beside a change taken: each side has the other's change")
            << three << QByteArray("1,a,5\n2,x,7\n3,c,5\n") << QByteArray("1,a,5\n2,y,5,9\n3,c,5\n")
            << "1,a,5\n" + conflict(full("2,x,7,9"), "2,b,5", full("2,y,7,9")) + "3,c,5\n"
            << QByteArrayList{"fields 2"};
        // An empty value where BASE had one is a change like any other: it is kept beside THEIRS'
        // 4 in the new field 4.
        QTest::newRow("a field emptied on one side")
            << three << QByteArray("1,a,5\n2,,5\n3,c,5\n") << QByteArray("1,a,5\n2,b,5,4\n3,c,5\n")
            << "1,a,5\n" + full("2,,5,4") + "\n3,c,5\n"
            << QByteArrayList{};
        // OURS' added comma leaves the fields equal to BASE, so THEIRS alone has changed the
        // record and its line is taken, without the comma.
        QTest::newRow("a trailing comma is no change")
            << three << QByteArray("1,a,5,\n2,b,5\n3,c,5\n") << QByteArray("1,a,6\n2,b,5\n3,c,5\n")
            << QByteArray("1,a,6\n2,b,5\n3,c,5\n") << QByteArrayList{};

        // OURS has moved record 2 to the end. The new record 9 follows record 2, its neighbour in
        // THEIRS, and not the line number it had there.
        QTest::newRow("added by theirs after the record before it")
            << three << QByteArray("1,a,5\n3,c,5\n2,b,5\n")
            << QByteArray("1,a,5\n2,b,5\n9,n,1\n3,c,5\n")
            << QByteArray("1,a,5\n3,c,5\n2,b,5\n9,n,1\n") << QByteArrayList{};
        // With no record before it to follow, the new one goes in front of the first.
        QTest::newRow("added by theirs at the start")
            << three << three << "0,z,0\n" + three << "0,z,0\n" + three << QByteArrayList{};
        QTest::newRow("added by both, at their places")
            << three << QByteArray("1,a,5\n7,o,1\n2,b,5\n3,c,5\n")
            << QByteArray("1,a,5\n2,b,5\n3,c,5\n8,t,1\n")
            << QByteArray("1,a,5\n7,o,1\n2,b,5\n3,c,5\n8,t,1\n") << QByteArrayList{};
        QTest::newRow("added by both alike") << three << three + "9,n,1\n"
                                             << three + "9,n,1\n"
                                             << three + "9,n,1\n"
                                             << QByteArrayList{};
        // BASE has no such record, so its section is empty. Field 3 is 1 against 2 and field 4 is
        // empty against 4; field 2 is n on both sides and is not reported.
        QTest::newRow("added by both with one key: the fields they hold differently conflict")
            << three << three + "9,n,1\n"
            << three + "9,n,2,4\n"
            << three + conflict("9,n,1", "", "9,n,2,4") << QByteArrayList{"fields 3 4"};
        QTest::newRow("removed by theirs") << three << three << QByteArray("1,a,5\n3,c,5\n")
                                           << QByteArray("1,a,5\n3,c,5\n") << QByteArrayList{};
        QTest::newRow("removed by both")
            << three << QByteArray("1,a,5\n3,c,5\n") << QByteArray("1,a,5\n3,c,5\n")
            << QByteArray("1,a,5\n3,c,5\n") << QByteArrayList{};
        // A removal wins over an unchanged record, as in the rows above, but not over a changed
        // one: that would lose OURS' x without a word.
        QTest::newRow("removed by theirs, changed by ours")
            << three << QByteArray("1,a,5\n2,x,5\n3,c,5\n") << QByteArray("1,a,5\n3,c,5\n")
            << "1,a,5\n" + conflict("2,x,5", "2,b,5", "") + "3,c,5\n"
            << QByteArrayList{"removed in theirs"};
        QTest::newRow("removed by ours, changed by theirs")
            << three << QByteArray("1,a,5\n3,c,5\n") << QByteArray("1,a,5\n2,y,5\n3,c,5\n")
            << "1,a,5\n" + conflict("", "2,b,5", "2,y,5") + "3,c,5\n"
            << QByteArrayList{"removed in ours"};
        // Place and content are merged apart: the record goes where THEIRS moved it and keeps the
        // x from OURS.
        QTest::newRow("moved by theirs, changed by ours")
            << three << QByteArray("1,a,5\n2,x,5\n3,c,5\n") << QByteArray("2,b,5\n1,a,5\n3,c,5\n")
            << QByteArray("2,x,5\n1,a,5\n3,c,5\n") << QByteArrayList{};

        QTest::newRow("a comment added by theirs")
            << three << three << QByteArray("1,a,5\n// bogs\n2,b,5\n3,c,5\n")
            << QByteArray("1,a,5\n// bogs\n2,b,5\n3,c,5\n") << QByteArrayList{};
        // The conflict covers the comment lines alone; the record below them is the same on all
        // sides and stands outside the markers.
        QTest::newRow("comments changed on both sides differently")
            << QByteArray("// x\n1,a,5\n") << QByteArray("// y\n1,a,5\n")
            << QByteArray("// z\n1,a,5\n") << conflict("// y", "// x", "// z") + "1,a,5\n"
            << QByteArrayList{"lines"};
        QTest::newRow("comments and a record changed on both sides in other ways")
            << QByteArray("// x\n1,a,5\n") << QByteArray("// y\n1,b,5\n")
            << QByteArray("// x\n1,a,6\n") << "// y\n" + full("1,b,6") + "\n"
            << QByteArrayList{};
        // Comment lines belong to the record that follows them, so they are removed together with
        // it.
        QTest::newRow("the comment of a record theirs removed goes with it")
            << QByteArray("1,a,5\n// the second\n2,b,5\n")
            << QByteArray("1,a,5\n// the second\n2,b,5\n") << QByteArray("1,a,5\n")
            << QByteArray("1,a,5\n") << QByteArrayList{};
        QTest::newRow("a trailing comment changed by theirs") << three + "// end\n"
                                                              << three + "// end\n"
                                                              << three + "// the end\n\n"
                                                              << three + "// the end\n\n"
                                                              << QByteArrayList{};
        QTest::newRow("a file of comments alone")
            << QByteArray("// a\n") << QByteArray("// a\n// b\n") << QByteArray("// a\n")
            << QByteArray("// a\n// b\n") << QByteArrayList{};

        // What comes from THEIRS takes the line ends of OURS, comments as well as records. Copying
        // THEIRS' bytes as they stand would leave a file with mixed line ends.
        QTest::newRow("OURS' line ends: new lines get CR LF")
            << three << QByteArray("1,a,5\r\n2,b,5\r\n3,c,5\r\n")
            << QByteArray("1,a,5\n2,b,5\n3,c,5\n4,d,1\n// new\n")
            << QByteArray("1,a,5\r\n2,b,5\r\n3,c,5\r\n4,d,1\r\n// new\r\n") << QByteArrayList{};
        QTest::newRow("a replaced line keeps its own line end")
            << three << QByteArray("1,a,5\r\n2,b,5\n3,c,5\r\n")
            << QByteArray("1,a,5\n2,b,6\n3,c,5\n") << QByteArray("1,a,5\r\n2,b,6\n3,c,5\r\n")
            << QByteArrayList{};
        QTest::newRow("lines that end at CR alone")
            << QByteArray("1,a,5\r2,b,5\r") << QByteArray("1,a,5\r2,b,5\r3,c,5\r")
            << QByteArray("1,a,6\n2,b,5\n") << QByteArray("1,a,6\r2,b,5\r3,c,5\r")
            << QByteArrayList{};
        QTest::newRow("the last line without its end stays so")
            << QByteArray("1,a,5\n2,b,5") << QByteArray("1,a,5\n2,b,5")
            << QByteArray("1,a,5\n2,b,6") << QByteArray("1,a,5\n2,b,6") << QByteArrayList{};
        // OURS' last line gets the line end it lacked, or the new record would run into it.
        QTest::newRow("a record added behind a last line without its end")
            << QByteArray("1,a,5") << QByteArray("1,a,5") << QByteArray("1,a,5\n2,b,6\n")
            << QByteArray("1,a,5\n2,b,6\n") << QByteArrayList{};
        // A Ctrl+Z at the start of a line ends the records. What follows it is merged as one
        // piece: OURS still has BASE's "old", so THEIRS' "new" is taken.
        QTest::newRow("the text ends at a Ctrl+Z") << QByteArray("1,a,5\n\x1a"
                                                                 "old")
                                                   << QByteArray("1,a,5\n\x1a"
                                                                 "old")
                                                   << QByteArray("1,a,6\n\x1a"
                                                                 "new")
                                                   << QByteArray("1,a,6\n\x1a"
                                                                 "new")
                                                   << QByteArrayList{};
        // Inside a line, the Ctrl+Z cuts that line alone: record 2 on the next line is still
        // merged, to 2,x,6.
        QTest::newRow("a line cut by a Ctrl+Z keeps what follows it")
            << QByteArray("1,a,5\x1a rest\n2,b,5\n") << QByteArray("1,a,5\x1a rest\n2,x,5\n")
            << QByteArray("1,a,5\x1a rest\n2,b,6\n") << "1,a,5\x1a rest\n" + full("2,x,6") + "\n"
            << QByteArrayList{};
        // The first record with key 1 is compared with the first in the other files, the second
        // with the second. So THEIRS' 6 and OURS' 7 land in different records; the shared key is
        // reported but is no conflict.
        QTest::newRow("duplicate keys are matched in order")
            << QByteArray("1,first,5\n1,second,5\n") << QByteArray("1,first,5\n1,second,7\n")
            << QByteArray("1,first,6\n1,second,5\n") << QByteArray("1,first,6\n1,second,7\n")
            << QByteArrayList{"shared 1 2/2/2"};
        // THEIRS' one record is matched with the first of the two, so the second counts as
        // removed.
        QTest::newRow("a duplicate removed by theirs")
            << QByteArray("1,first,5\n1,second,5\n") << QByteArray("1,first,5\n1,second,5\n")
            << QByteArray("1,first,5\n") << QByteArray("1,first,5\n")
            << QByteArrayList{"shared 1 2/2/1"};
    }
    void cases() {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, ours);
        QFETCH(QByteArray, theirs);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArrayList, report);
        const Merged m = merge(base, ours, theirs);
        QCOMPARE(m.bytes, expected);
        QCOMPARE(m.report, report);
        // A shared key is a remark and not a conflict, so the merge's own count must equal the
        // number of the other reports.
        QCOMPARE(m.conflicts, std::count_if(report.begin(), report.end(), [](const QByteArray& r) {
                     return !r.startsWith("shared");
                 }));
    }

    // A monster's skill in several states is several records: a state THEIRS adds between two
    // goes between them, and OURS' change stays with the state it was made in.
    void skillsAreKeyedByTheirState() {
        // Both records have the same ID and the same skill, so idle and walk are all that tells
        // them apart. Matched by order instead, THEIRS' chase would have been taken for a changed
        // walk.
        const QByteArray base = "1002,Poring@NPC_EMOTION,idle,197,2000\n"
                                "1002,Poring@NPC_EMOTION,walk,197,200\n";
        const Merged m = merge(base,
                               "1002,Poring@NPC_EMOTION,idle,197,2000\n"
                               "1002,Poring@NPC_EMOTION,walk,197,300\n",
                               "1002,Poring@NPC_EMOTION,idle,197,2000\n"
                               "1002,Poring@NPC_EMOTION,chase,197,50\n"
                               "1002,Poring@NPC_EMOTION,walk,197,200\n",
                               DbKind::Skill);
        QCOMPARE(m.bytes, QByteArray("1002,Poring@NPC_EMOTION,idle,197,2000\n"
                                     "1002,Poring@NPC_EMOTION,chase,197,50\n"
                                     "1002,Poring@NPC_EMOTION,walk,197,300\n"));
        QCOMPARE(m.conflicts, 0);
    }

    // A merge reads and writes single records as the reader and the writers do.
    void recordLines_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("line");
        const int mob = int(DbKind::Mob);
        const int item = int(DbKind::Item);
        QTest::newRow("few fields") << mob << QByteArray("1,a,5");
        // 55 commas, one more than the 55 fields need.
        QTest::newRow("a trailing comma") << mob << full("1,a,5") + ',';
        QTest::newRow("too many fields") << mob << full("1,a,5") + ",x,y";
        QTest::newRow("a lone CR") << mob << QByteArray("1,a\r,5");
        QTest::newRow("cut by a Ctrl+Z") << mob
                                         << QByteArray("1,a,5,,\x1a"
                                                       "rest,of");
        QTest::newRow("scripts") << item
                                 << QByteArray("901,Box,Box,,,,,,,,,,,,,,,{ a(1,2); },{ b; }");
        QTest::newRow("nested braces, no comma between")
            << item << QByteArray("901,Box,Box,,,,,,,,,,,,,,,{ if (a) { b; } },{ c, d; }");
        QTest::newRow("past the second script")
            << item << QByteArray("901,Box,Box,,,,,,,,,,,,,,,{ a; },{ b; } note");
        // The brace is never closed, so the commas behind it have no script end to be measured
        // against.
        QTest::newRow("an open script") << item << QByteArray("901,Box,Box,,,,,,,,,,,,,,,{ a, b,");
    }
    void recordLines() {
        QFETCH(int, kind);
        QFETCH(QByteArray, line);
        const DbKind k = DbKind(kind);
        TMatrix table(kindInfo(k).columns());
        // The line goes through the whole-file reader as a file of one record, and its row 0 is
        // the standard for ReadRecordLine.
        ReadDb(k, table, line + '\n');
        const RecordFields record = ReadRecordLine(k, line);
        // The table's columns start at 1 and the record's fields at 0, so column c is fields[c -
        // 1].
        for (int c = 1; c < table.columns(); ++c)
            QCOMPARE(record.fields[size_t(c - 1)], table.cellBytes(0, c));
        QCOMPARE(record.rest, table.restOfLine(0).toByteArray());
        // A record's bytes come without a line end, while the file writer ends the line with CR
        // LF, which is added here to compare the two.
        QCOMPARE(RecordLineBytes(k, record) + "\r\n", WriteDb(k, table));
    }

    // Files in different encodings compare as text, and what THEIRS changed goes into OURS in
    // OURS' encoding.
    void encodings() {
        // A Windows-1252 base and THEIRS, OURS turned into UTF-8.
        const QByteArray western = "1,Caf\xe9,5\n2,Cr\xe8me,5\n";
        // In bytes every line of OURS differs from BASE, but as text none does, so the real
        // changes are THEIRS' alone. The last literal is split because \xe9 followed directly by
        // an e would be read as one longer hex number.
        const Merged m = merge(western, "1,Caf\xc3\xa9,5\n2,Cr\xc3\xa8me,5\n",
                               "1,Caf\xe9,6\n2,Cr\xe8me br\xfbl\xe9"
                               "e,5\n");
        // THEIRS' lines cannot be copied, because their bytes are in another encoding. Both
        // records are written anew in UTF-8 and so come out with all their fields.
        QCOMPARE(m.bytes, full("1,Caf\xc3\xa9,6") + '\n' +
                              full("2,Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
                                   "e,5") +
                              '\n');
        QCOMPARE(m.conflicts, 0);

        // A Shift-JIS OURS and base, THEIRS turned into UTF-8 with two names changed: one to a
        // Japanese name, one to a name Shift-JIS cannot hold.
        QFile file(QStringLiteral(ENCODING_SAMPLES "/ja-one-symbol.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray sjis = file.readAll();
        // The whole file is decoded before it is split, so THEIRS has the same lines as OURS but
        // in UTF-8. Those not replaced below must count as unchanged.
        QByteArrayList lines = decodeCell(sjis, TextEncoding::ShiftJis).toUtf8().split('\n');
        lines[1] = QStringLiteral("3002,PORIMO,ポリモ改,5,60").toUtf8();
        lines[2] = QStringLiteral("3003,DROPIN,Dropín,7,90").toUtf8();
        const Merged j = merge(sjis, sjis, lines.join('\n'));
        QByteArrayList expected = sjis.split('\n');
        // encodeCell gives an optional, read here without a test because Shift-JIS has all the
        // characters of this name.
        expected[1] =
            full("3002,PORIMO," + *encodeCell(QStringLiteral("ポリモ改"), TextEncoding::ShiftJis) +
                 ",5,60");
        // OURS and BASE are the same bytes, so this would be a plain change by THEIRS if its í
        // could be stored. As it cannot, the record is a conflict, and THEIRS' section holds the
        // line in UTF-8 inside a Shift-JIS file.
        expected[2] = "<<<<<<< ours\n" + expected[2] + "\n||||||| base\n" + expected[2] +
                      "\n=======\n" + full(lines[2]) + "\n>>>>>>> theirs";
        QCOMPARE(j.bytes, expected.join('\n'));
        QCOMPARE(j.report, QByteArrayList{"fields 3!"});
    }

    // A random base, two random edits of it: every field one side alone changed is in the
    // result, every field both changed differently is a conflict, and a side merged with an
    // unchanged base comes out byte for byte.
    void randomEdits() {
        // The counters show at the end whether the seeds reached each case. A record stays on both
        // sides with a chance of 0.94 × 0.94, about 0.88, so of 40 × 60 = 2,400 records some 280
        // should lack a side, against the 200 required.
        int clashes = 0;
        int oneSide = 0;
        int removedChecked = 0;
        for (quint32 seed = 1; seed <= 40; ++seed) {
            RandomEdits random(seed);
            const RandomDb base = random.base(60);
            // Both edits start from the same BASE but draw further numbers from the one generator,
            // so they differ.
            const RandomDb ours = random.edit(base, "o", false);
            const RandomDb theirs = random.edit(base, "t", false);
            const Merged m = merge(base.bytes(), ours.bytes(), theirs.bytes());
            const auto result = recordsOf(m.bytes);
            for (const RandomDb::Record& b : base.records) {
                const RandomDb::Record* o = ours.find(b.id);
                const RandomDb::Record* t = theirs.find(b.id);
                const auto conflicts = m.byKey.find(b.id);
                if (!o || !t) {
                    // The side that still has the record, or nullptr if both removed it. In that
                    // case changed is false: no conflict may be reported, and the record must be
                    // gone.
                    const RandomDb::Record* kept = o ? o : t;
                    const bool changed = kept && kept->fields != b.fields;
                    // A removal conflicts exactly when the remaining side changed a field. Changed
                    // comment lines do not count here.
                    QVERIFY2(changed == (conflicts != m.byKey.end()), b.id.constData());
                    removedChecked += 1;
                    QVERIFY2(changed || !result.count(b.id), b.id.constData());
                    // The comparison of fields below needs the record on both sides.
                    continue;
                }
                QVERIFY2(result.count(b.id), b.id.constData());
                for (size_t f = 0; f < b.fields.size(); ++f) {
                    const QByteArray& bv = b.fields[f];
                    const QByteArray& ov = o->fields[f];
                    const QByteArray& tv = t->fields[f];
                    // All three values must differ. Base m5 with o1 and t2 is a clash; alike1003
                    // on both sides is not.
                    const bool clash = ov != bv && tv != bv && ov != tv;
                    const bool reported =
                        conflicts != m.byKey.end() && conflicts->second.count(int(f) + 2);
                    clashes += clash;
                    // Counts fields that one side changed and the other left as they were; a
                    // change made alike by both does not count.
                    oneSide += !clash && (ov != bv) != (tv != bv);
                    // The equality works both ways: a clash that was not reported fails, and so
                    // does a conflict reported without a clash.
                    QVERIFY2(clash == reported,
                             (b.id + " field " + QByteArray::number(f + 2)).constData());
                    // Covers a change by either side, the same change by both, and no change. It
                    // holds even in a record with a clash elsewhere, because the OURS side of a
                    // conflict already includes what THEIRS changed in other fields.
                    if (!clash)
                        QCOMPARE(result.at(b.id)[f], ov != bv ? ov : tv);
                }
            }
            // Records that either side added have no counterpart in BASE, so the loop above has
            // not seen them.
            for (const RandomDb* side : {&ours, &theirs}) {
                for (const RandomDb::Record& r : side->records) {
                    if (!base.find(r.id))
                        QVERIFY2(result.count(r.id), r.id.constData());
                }
            }
            // One side alone changed: that side, byte for byte, moves and comments included.
            const RandomDb moved = random.edit(base, "t", true);
            // Run once with the edited file as THEIRS and once as OURS. Comparing whole files also
            // covers the order of records and the comments, which recordsOf() leaves out.
            QCOMPARE(merge(base.bytes(), base.bytes(), moved.bytes()).bytes, moved.bytes());
            QCOMPARE(merge(base.bytes(), moved.bytes(), base.bytes()).bytes, moved.bytes());
        }
        // The edits made each case often enough to mean something.
        QVERIFY(clashes > 40 && oneSide > 500 && removedChecked > 200);
    }

    // Read piece by piece, in pieces of any size, the files merge as they do in memory.
    void piecesMergeAsAWhole() {
        QTemporaryDir dir;
        for (quint32 seed = 1; seed <= 10; ++seed) {
            RandomEdits random(seed);
            const RandomDb base = random.base(40);
            QByteArray ours = random.edit(base, "o", true).bytes();
            QByteArray theirs = random.edit(base, "t", true).bytes();
            // Seeds 3, 6 and 9 give the three files three kinds of line end: LF in BASE, CR LF in
            // OURS and CR alone in THEIRS.
            if (seed % 3 == 0) {
                ours.replace("\n", "\r\n");
                theirs.replace("\n", "\r");
            }
            // The merge in memory is the standard, so this test asks for the same result and not
            // for a right one, which the other tests check.
            const QByteArray whole = merge(base.bytes(), ours, theirs).bytes;
            const QString basePath = writeFile(dir, "base.txt", base.bytes());
            const QString theirsPath = writeFile(dir, "theirs.txt", theirs);
            // Pieces of 1 and 2 bytes break up every line, 7 and 64 put the breaks at shifting
            // places, and 4096 holds the whole base file at once.
            for (qsizetype piece : {1, 2, 7, 64, 4096}) {
                ByteMergeOutput out;
                Recorder report;
                mergeThreeWay({}, MergeSource(FilePath::fromUser(basePath), piece), ours,
                              MergeSource(FilePath::fromUser(theirsPath), piece), out, report);
                // The merged bytes may not depend on where a piece ended, whether inside a field,
                // at a line end or between a comment and its record.
                QCOMPARE(out.bytes, whole);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestThreeWayMerge)
#include "test_threewaymerge.moc"
