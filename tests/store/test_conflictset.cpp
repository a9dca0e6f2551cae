// Files that hold the conflicts of a merge, loaded and resolved choice by choice.
#include "store/database/ConflictSet.h"
#include "store/database/Workspace.h"
#include "store/merge/MergeOutput.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Take = ConflictSet::Take;

// A monster line of a few fields.
QByteArray mob(const QByteArray& id, const QByteArray& hp, const QByteArray& drop = "501") {
    // The varied values land in fixed columns: the ID in 1, hp in 5 and drop in 7. The expected
    // conflict columns below rely on these positions.
    return id + ",M" + id + ",Mon,1," + hp + ",0," + drop;
}
// The same as a writer writes it: 55 fields.
QByteArray written(const QByteArray& line) {
    // 55 fields need 54 commas. A line from mob() has 6, so 48 are added.
    return line + QByteArray(54 - line.count(','), ',');
}

QByteArray block(const QByteArray& ours, const QByteArray& base, const QByteArray& theirs,
                 bool withBase = true) {
    // An empty side gives no line at all rather than a blank one, which is how a record removed on
    // that side looks.
    const auto lines = [](const QByteArray& l) { return l.isEmpty() ? l : l + '\n'; };
    return "<<<<<<< ours\n" + lines(ours) + (withBase ? "||||||| base\n" + lines(base) : "") +
           "=======\n" + lines(theirs) + ">>>>>>> theirs\n";
}

} // namespace

class TestConflictSet : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Workspace> m_ws;

    // Writes the bytes to a file and loads them in a new workspace. The returned reference belongs
    // to m_ws and dangles after the next call.
    Database& load(const QByteArray& bytes) {
        const QString path = m_dir.filePath("mob_db.txt");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        // Closing flushes the bytes to disk before the database reads them.
        f.close();
        m_ws = std::make_unique<Workspace>();
        Database& db = m_ws->mobs;
        db.setPath(FilePath::fromUser(path));
        db.load();
        return db;
    }
    // Saves to the database's own path and returns what is on disk, or nothing if the file cannot
    // be opened.
    QByteArray saved(Database& db) {
        db.save();
        QFile f(db.path().display());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // The editor's own driver's conflicts and git's line merge's, with or without the base,
    // become OURS' side in the table and conflicts of the fields both changed.
    void loadsConflictsAsRecords_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArrayList>("rows"); // the table's first fields, row by row
        QTest::addColumn<QByteArrayList>("open"); // per conflict: row and its items' columns
        // Hp goes from 45 to 50 on one side and to 55 on the other, so row 1 has a conflict in
        // column 5 only.
        QTest::newRow("a field both changed")
            << "1,a\n" + block(mob("2", "50"), mob("2", "45"), mob("2", "55")) + "3,c\n"
            << QByteArrayList{"1", "2", "3"} << QByteArrayList{"1: 5"};
        // Record 2's hp changed only on ours (45 to 50) and merges; its drop went from 501 to 7
        // and to 8, which conflicts. Record 3's hp went from 8 to 9 and to 7.
        QTest::newRow("git's line merge: fields apart merge, the same field conflicts")
            << block(mob("2", "50", "7") + '\n' + mob("3", "9"),
                     mob("2", "45") + '\n' + mob("3", "8"),
                     mob("2", "45", "8") + '\n' + mob("3", "7"))
            << QByteArrayList{"2", "3"} << QByteArrayList{"0: 7", "1: 5"};
        // Without a base nobody can tell which side changed a field, so both differing fields, hp
        // and drop, stay open.
        QTest::newRow("git's line merge without the base: each field held differently")
            << block(mob("2", "50"), {}, mob("2", "55", "8"), false) << QByteArrayList{"2"}
            << QByteArrayList{"0: 5 7"};
        // Column 0 stands for the record's removal, not for one of its fields.
        QTest::newRow("removed on theirs, changed on ours")
            << "1,a\n" + block(mob("2", "50"), mob("2", "45"), {}) << QByteArrayList{"1", "2"}
            << QByteArrayList{"1: 0"};
        QTest::newRow("removed on ours: theirs' record, marked removed")
            << "1,a\n" + block({}, mob("2", "45"), mob("2", "55")) << QByteArrayList{"1", "-2"}
            << QByteArrayList{"1: 0"};
        // Lines that hold no record belong to the record that follows them, so the conflict names
        // row 1, which is record 3.
        QTest::newRow("comment lines")
            << "1,a\n" + block("// ours", "// base", "// theirs") + "3,c\n"
            << QByteArrayList{"1", "3"} << QByteArrayList{"1: lines"};
    }
    void loadsConflictsAsRecords() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArrayList, rows);
        QFETCH(QByteArrayList, open);
        Database& db = load(file);
        QByteArrayList table;
        // A minus sign before the ID marks a removed row.
        for (int r = 0; r <= db.last(); ++r)
            table << (db.table().isRemoved(r) ? "-" : "") + db.table().cellBytes(r, 1);
        QCOMPARE(table, rows);
        QVERIFY(db.conflicts());
        QByteArrayList conflicts;
        for (const ConflictSet::Conflict& c : db.conflicts()->conflicts()) {
            QByteArray s = QByteArray::number(c.row) + ':';
            for (const ConflictSet::Item& i : c.items)
                s += ' ' + (i.column == ConflictSet::Lines ? QByteArray("lines")
                                                           : QByteArray::number(i.column));
            conflicts << s;
        }
        QCOMPARE(conflicts, open);
        // The file still holds markers and the table does not, so the database counts as modified
        // right after loading.
        QVERIFY(db.isModified());
    }

    // Each choice is one step of the history; saving writes the resolved records without a
    // marker.
    void choicesAreStepsAndSaveWritesNoMarkers() {
        // Record 2 conflicts in hp and drop, which makes one open record with two items; the
        // comment block is the second conflict.
        Database& db = load(block(mob("2", "50", "7"), mob("2", "45", "6"), mob("2", "55", "8")) +
                            block("// ours", "// base", "// theirs") + mob("3", "1") + '\n');
        ConflictSet& set = *db.conflicts();
        QCOMPARE(set.openRecords(), 1);
        QCOMPARE(set.openLines(), 1);
        EditHistory& history = m_ws->history;
        set.choose(history, 0, 0, Take::Theirs);
        QCOMPARE(db.table().cellBytes(0, 5), QByteArray("55"));
        // A value typed by hand, held by neither side, also resolves an item.
        set.choose(history, 0, 1, Take::Value, "9");
        QCOMPARE(db.table().cellBytes(0, 7), QByteArray("9"));
        // A record stays open until its last item is chosen.
        QCOMPARE(set.openRecords(), 0);
        set.choose(history, 1, 0, Take::Theirs);
        QVERIFY(!set.anyOpen());
        QCOMPARE(history.undoText(),
                 QStringLiteral("Choose theirs for the comment lines before 3 M3"));
        QCOMPARE(saved(db), written(mob("2", "55", "9")) + "\r\n// theirs\r\n" +
                                written(mob("3", "1")) + "\r\n");

        // The choices are undone from the last to the first: the comment lines open again with
        // ours, then the drop goes back to ours' 7, which reopens the record.
        history.undo();
        QCOMPARE(set.openLines(), 1);
        QCOMPARE(db.table().linesBefore(1).toByteArray(), QByteArray("// ours\r\n"));
        history.undo();
        QCOMPARE(db.table().cellBytes(0, 7), QByteArray("7"));
        QCOMPARE(set.openRecords(), 1);
        history.redo();
        QCOMPARE(db.table().cellBytes(0, 7), QByteArray("9"));
        QCOMPARE(set.openRecords(), 0);
    }

    void takeAllIsOneStep() {
        // The second block is a record that ours removed and theirs changed, so taking theirs must
        // bring it back as well as change a field.
        Database& db = load(block(mob("2", "50"), mob("2", "45"), mob("2", "55")) +
                            block({}, mob("4", "45"), mob("4", "46")) + mob("5", "1") + '\n');
        ConflictSet& set = *db.conflicts();
        QCOMPARE(set.openRecords(), 2);
        const size_t steps = m_ws->history.stepCount();
        set.chooseAll(m_ws->history, Take::Theirs);
        QCOMPARE(m_ws->history.stepCount(), steps + 1);
        QVERIFY(!set.anyOpen());
        QCOMPARE(saved(db), written(mob("2", "55")) + "\r\n" + written(mob("4", "46")) + "\r\n" +
                                written(mob("5", "1")) + "\r\n");
        m_ws->history.undo();
        QCOMPARE(set.openRecords(), 2);
        // Undoing the single step also restores the removal mark on record 4.
        QVERIFY(db.table().isRemoved(1));
    }

    // Markers nested or cut make no conflict: the lines are read as they stand, and why is
    // said.
    void brokenMarkersAreReadAsTheyStand_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problem");
        QTest::newRow("cut") << QByteArray("1,a\n<<<<<<< ours\n2,b\n=======\n2,c\n")
                             << "Line 2: the conflict that begins there does not end (no >>>>>>> "
                                "line follows); its lines are read as they stand.";
        QTest::newRow("nested")
            << QByteArray("<<<<<<< ours\n1,a\n<<<<<<< ours\n1,b\n=======\n1,c\n>>>>>>> theirs\n")
            << "Line 3: a conflict begins inside the conflict that begins on line 1, whose lines "
               "are read as they stand.";
    }
    void brokenMarkersAreReadAsTheyStand() {
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        Database& db = load(file);
        QVERIFY(db.conflicts());
        QCOMPARE(db.conflicts()->problems().size(), size_t(1));
        const ConflictProblem& found = db.conflicts()->problems().front();
        QCOMPARE(QStringLiteral("Line %1: ").arg(found.line) + found.text, problem);
        // The opening marker has become an ordinary record whose first field is the marker text.
        // It is row 1 where "1,a" comes before it, otherwise row 0.
        QCOMPARE(db.table().cellBytes(file.startsWith("1,a") ? 1 : 0, 1),
                 QByteArray("<<<<<<< ours"));
    }
};

QTEST_GUILESS_MAIN(TestConflictSet)
#include "test_conflictset.moc"
