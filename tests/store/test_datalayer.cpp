// The data layer: the databases that announce each change, the indexes that follow them, the
// edit history, and the record list following its table.
#include "store/database/Database.h"
#include "store/database/EditHistory.h"
#include "store/database/Workspace.h"
#include "store/format/DbFiles.h"
#include "store/index/CellIndex.h"
#include "store/models/RecordListModel.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A loaded monster database of these records (ID, database name, name; the rest empty).
void loadMobs(Database& db, QTemporaryDir& dir, const QList<QByteArrayList>& records) {
    QByteArray text;
    for (const QByteArrayList& r : records) {
        QByteArrayList fields = r;
        while (fields.size() < 55)
            fields.append(QByteArray());
        text += fields.join(',') + "\r\n";
    }
    const QString path = dir.filePath(QStringLiteral("mob_db.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    f.close();
    db.setPath(FilePath::fromUser(path));
    db.load();
}

QByteArray rowBytes(const TMatrix& t, int row) {
    QByteArrayList cells;
    for (int c = 0; c < t.columns(); ++c)
        cells.append(t.cellBytes(row, c));
    return cells.join(',');
}

QByteArray tableBytes(const Database& db) {
    QByteArray all;
    for (int r = 0; r <= db.last(); ++r)
        all += rowBytes(db.table(), r) + '\n';
    return all;
}

} // namespace

class TestDataLayer : public QObject {
    Q_OBJECT

private slots:
    // The index answers as a scan of the columns would, before and after changes of every kind.
    void indexFollowsTheTable() {
        TMatrix t(6);
        for (int r = 0; r < 40; ++r) {
            t.append();
            t.setCell(r, 2, QByteArray::number(r % 7));
            t.setCell(r, 4, r % 5 == 0 ? QByteArray("501") : QByteArray("0"));
        }
        CellIndex index(t, {2, 4});
        auto scan = [&](QByteArrayView value) {
            std::vector<int> rows;
            for (int r = 0; r <= t.last(); ++r) {
                if (t.cell(r, 2) == value || t.cell(r, 4) == value)
                    rows.push_back(r);
            }
            return rows;
        };
        auto same = [&](QByteArrayView value) { QCOMPARE(index.rowsHolding(value), scan(value)); };
        for (const char* v : {"0", "3", "501", "", "5010", "x"})
            same(v);
        // Changes after the build: a cell, an added row, a taken-back row.
        t.setCell(3, 4, "501");
        t.setCell(5, 4, "0");
        same("501");
        same("0");
        t.setCell(t.append(), 2, "501");
        same("501");
        QCOMPARE(index.lastRowHolding("501"), t.last());
        t.dropLast();
        same("501");
        QCOMPARE(index.firstRowHolding("501"), 0);
        QCOMPARE(index.firstRowHolding("nothing"), -1);
        // Many changes: built again, still the same answers.
        for (int round = 0; round < 9000; ++round)
            t.setCell(round % 40, 2, QByteArray::number(round % 11));
        for (const char* v : {"0", "3", "10", "501"})
            same(v);
        t.reset();
        same("0");
    }

    // Rows far apart in one bucket: the steps between them take one, two and three bytes.
    void indexFindsRowsFarApart() {
        TMatrix t(6);
        const std::vector<int> holders = {0, 1, 128, 129, 16512, 16513, 16514, 200000, 299999};
        for (int r = 0; r < 300000; ++r)
            t.append();
        for (int r : holders)
            t.setCell(r, 4, "7777");
        t.setCell(150000, 2, "7777");
        CellIndex index(t, {2, 4});
        std::vector<int> expected = holders;
        expected.insert(expected.begin() + 7, 150000);
        QCOMPARE(index.rowsHolding("7777"), expected);
        // Every row has an empty cell in one of the two columns.
        QCOMPARE(index.rowsHolding("").size(), size_t(300000));
        QCOMPARE(index.lastRowHolding(""), 299999);
    }

    // A file of comments alone leaves the database not loaded; loading it again reads it into an
    // empty table, so its lines are kept once, not twice.
    void aSecondLoadStartsFromAnEmptyTable() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mob_skill_db.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("// only a header\r\n\r\n");
        f.close();
        Workspace ws;
        ws.skills.setPath(FilePath::fromUser(path));
        ws.skills.load();
        QVERIFY(!ws.skills.isLoaded());
        ws.history.append(ws.skills, QStringLiteral("Add a skill"), {{1, "1001"}});
        ws.history.undo();
        ws.skills.load();
        const int row = ws.history.append(ws.skills, QStringLiteral("Add a skill"), {{1, "1002"}});
        QCOMPARE(row, 0);
        QCOMPARE(WriteDb(DbKind::Skill, ws.skills.table()),
                 "// only a header\r\n\r\n1002" + QByteArray(16, ',') + "\r\n");
    }

    // Each change is announced once, naming its row; loads and unloads as a reset.
    void databaseAnnouncesEachChange() {
        QTemporaryDir dir;
        Database db(DbKind::Mob);
        QSignalSpy loaded(&db, &Database::loaded);
        QSignalSpy reset(&db, &Database::reset);
        QSignalSpy changed(&db, &Database::rowChanged);
        QSignalSpy removal(&db, &Database::removalChanged);
        QSignalSpy appended(&db, &Database::rowAppended);
        QSignalSpy dropped(&db, &Database::rowDropped);
        QSignalSpy modified(&db, &Database::modifiedChanged);
        loadMobs(db, dir, {{"1001", "A", "a"}, {"1002", "B", "b"}});
        QCOMPARE(loaded.count(), 1);
        QVERIFY(!db.isModified());

        EditHistory history;
        history.change(db, QStringLiteral("Update monster B"), 1, {{3, "bee"}});
        QCOMPARE(changed.takeFirst().at(0).toInt(), 1);
        QCOMPARE(modified.takeFirst().at(0).toBool(), true);
        history.change(db, QStringLiteral("Remove monster A"), 0, {{0, "REMOVED"}});
        QCOMPARE(removal.takeFirst(), (QList<QVariant>{0, true}));
        QCOMPARE(history.append(db, QStringLiteral("Add monster C"), {{1, "1003"}, {2, "C"}}), 2);
        QCOMPARE(appended.takeFirst().at(0).toInt(), 2);
        QCOMPARE(db.table().cell(2, 2), QByteArrayView("C"));
        history.undo();
        QCOMPARE(dropped.takeFirst().at(0).toInt(), 2);
        QCOMPARE(db.last(), 1);
        QVERIFY(modified.isEmpty()); // still modified, no new announcement

        // A copy elsewhere leaves the default file without the changes: still modified.
        db.saveCopy(FilePath::fromUser(dir.filePath(QStringLiteral("copy.txt"))));
        QVERIFY(modified.isEmpty());
        QVERIFY(db.isModified());
        db.save();
        QCOMPARE(modified.takeFirst().at(0).toBool(), false);
        db.unload();
        QCOMPARE(reset.count(), 1);
        QVERIFY(!db.isLoaded());
    }

    // Every change can be undone to the bytes before and redone to the bytes after; undoing back
    // to the saved state counts as saved.
    void undoAndRedoRestoreTheBytes() {
        QTemporaryDir dir;
        Workspace ws;
        loadMobs(ws.mobs, dir, {{"1001", "A", "a"}, {"1002", "B", "b"}});
        const QByteArray loaded = tableBytes(ws.mobs);
        EditHistory& h = ws.history;
        QSignalSpy applied(&h, &EditHistory::applied);

        h.change(ws.mobs, QStringLiteral("Update monster B"), 1, {{3, "bee"}, {4, "9"}});
        const QByteArray updated = tableBytes(ws.mobs);
        h.change(ws.mobs, QStringLiteral("Nothing"), 1, {{3, "bee"}}); // no change, no step
        const int row = h.append(ws.mobs, QStringLiteral("Add monster C"), {{1, "1003"}, {2, "C"}});
        h.change(ws.mobs, QStringLiteral("Remove monster A"), 0, {{0, "REMOVED"}});
        const QByteArray after = tableBytes(ws.mobs);
        QCOMPARE(h.stepCount(), size_t(3));
        QCOMPARE(h.undoText(), QStringLiteral("Remove monster A"));

        h.undo();
        h.undo();
        QCOMPARE(ws.mobs.last(), 1);
        QCOMPARE(applied.last(), (QList<QVariant>{QVariant::fromValue(&ws.mobs), row}));
        QCOMPARE(tableBytes(ws.mobs), updated);
        QVERIFY(ws.mobs.isModified());
        h.undo();
        QCOMPARE(tableBytes(ws.mobs), loaded);
        QVERIFY(!ws.mobs.isModified());
        QVERIFY(!h.canUndo());
        h.undo(); // nothing left: nothing happens

        h.redo();
        h.redo();
        h.redo();
        QCOMPARE(tableBytes(ws.mobs), after);
        QVERIFY(!h.canRedo());

        // A new change after an undo drops what was undone.
        h.undo();
        h.change(ws.mobs, QStringLiteral("Update monster A"), 0, {{3, "ay"}});
        QVERIFY(!h.canRedo());
        QCOMPARE(h.undoText(), QStringLiteral("Update monster A"));
    }

    // Loading or unloading one database forgets its steps and keeps the others'.
    void unloadForgetsOnlyItsOwnSteps() {
        QTemporaryDir dir;
        Workspace ws;
        loadMobs(ws.mobs, dir, {{"1001", "A", "a"}});
        ws.history.append(ws.items, QStringLiteral("Add item X"), {{1, "501"}, {2, "X"}});
        ws.history.change(ws.mobs, QStringLiteral("Update monster A"), 0, {{3, "b"}});
        ws.history.append(ws.items, QStringLiteral("Add item Y"), {{1, "502"}, {2, "Y"}});
        ws.history.undo(); // Y undone, can be redone
        ws.mobs.unload();
        QCOMPARE(ws.history.stepCount(), size_t(2));
        QCOMPARE(ws.history.undoText(), QStringLiteral("Add item X"));
        QCOMPARE(ws.history.redoText(), QStringLiteral("Add item Y"));
        ws.history.redo();
        QCOMPARE(ws.items.last(), 1);
    }

    // The list follows its table: a changed label moves its entry in a sorted list, the removal
    // mark and its undoing relabel the entry, a taken-back row leaves the list.
    void listFollowsItsTable() {
        QTemporaryDir dir;
        Database db(DbKind::Mob);
        loadMobs(db, dir, {{"1", "A", "apple"}, {"2", "B", "cherry"}, {"3", "C", "banana"}});
        RecordListModel list(db.table(), 3);
        QAbstractItemModelTester tester(&list);
        connect(&db, &Database::rowChanged, &list, &RecordListModel::rowChanged);
        connect(&db, &Database::removalChanged, &list, &RecordListModel::removalChanged);
        connect(&db, &Database::rowDropped, &list, &RecordListModel::rowDropped);
        list.setSorted(true);
        list.fill(db.last());
        auto texts = [&] {
            QStringList t;
            for (int p = 0; p < list.count(); ++p)
                t.append(list.text(p));
            return t;
        };
        QCOMPARE(texts(), (QStringList{"apple,0", "banana,2", "cherry,1"}));
        EditHistory history;
        const QString step = QStringLiteral("Update monster");
        history.change(db, step, 1, {{3, "aardvark"}});
        QCOMPARE(texts(), (QStringList{"aardvark,1", "apple,0", "banana,2"}));
        history.change(db, step, 0, {{3, "zebra"}});
        QCOMPARE(texts(), (QStringList{"aardvark,1", "banana,2", "zebra,0"}));
        history.change(db, step, 2, {{0, "REMOVED"}});
        QCOMPARE(texts(), (QStringList{"aardvark,1", "#REMOVED,2", "zebra,0"}));
        history.undo();
        QCOMPARE(texts(), (QStringList{"aardvark,1", "banana,2", "zebra,0"}));
        const int added = history.append(db, QStringLiteral("Add monster"), {{3, "mango"}});
        list.add(db.table().cell(added, 3), added);
        QCOMPARE(texts(), (QStringList{"aardvark,1", "banana,2", "mango,3", "zebra,0"}));
        history.undo();
        QCOMPARE(texts(), (QStringList{"aardvark,1", "banana,2", "zebra,0"}));
        QCOMPARE(list.positionOf(3), -1);
        QCOMPARE(list.ListPosOfRow(0, list.count() - 1), 2);
    }

    // A list of rows its page chose follows its database by itself: an appended record joins it
    // only when the page takes it, an add undone leaves it, and another encoding shows the same
    // rows in the same order, each with its table label.
    void aListOfChosenRowsFollowsItsDatabase() {
        QTemporaryDir dir;
        Database db(DbKind::Mob);
        loadMobs(db, dir, {{"1", "A", "apple"}, {"2", "B", "cherry"}, {"3", "C", "b\xe9\xe9t"}});
        RecordListModel list(db.table(), 3);
        QAbstractItemModelTester tester(&list);
        list.follow(db, {false, 2, [](int row) { return row % 2 == 0; }});
        const std::vector<int> chosen{2, 0};
        list.appendRows(chosen);
        auto texts = [&] {
            QStringList t;
            for (int p = 0; p < list.count(); ++p)
                t.append(list.text(p));
            return t;
        };
        QCOMPARE(texts(), (QStringList{"b\u00e9\u00e9t,2", "apple,0"}));
        EditHistory history;
        history.append(db, QStringLiteral("Add monster"), {{2, "D"}, {3, "date"}});
        QCOMPARE(texts(), (QStringList{"b\u00e9\u00e9t,2", "apple,0"}));
        history.append(db, QStringLiteral("Add monster"), {{2, "E"}, {3, "elder"}});
        QCOMPARE(texts(), (QStringList{"b\u00e9\u00e9t,2", "apple,0", "E,4"}));
        history.undo();
        QCOMPARE(texts(), (QStringList{"b\u00e9\u00e9t,2", "apple,0"}));
        history.redo();
        db.setEncoding(TextEncoding::ShiftJis);
        QCOMPARE(list.chosenRows(), (std::vector<int>{2, 0, 4}));
        QCOMPARE(list.text(0), decodeCell("b\xe9\xe9t", TextEncoding::ShiftJis) + ",2");
        QCOMPARE(texts().mid(1), (QStringList{"apple,0", "elder,4"}));
        db.unload();
        QCOMPARE(list.count(), 0);
        QVERIFY(list.chosenRows().empty());
    }
};

QTEST_GUILESS_MAIN(TestDataLayer)
#include "test_datalayer.moc"
