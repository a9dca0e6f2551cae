// The table of all records: its model under Qt's model tester, sorting by any column, the rows a
// filter chose in slices and what interrupts them, following the database, and cell edits that are
// undone and redone byte for byte.
#include "store/database/EditHistory.h"
#include "store/database/Workspace.h"
#include "store/format/DbFiles.h"
#include "store/models/RecordTableModel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList column(const QAbstractItemModel& m, int c) {
    QStringList texts;
    for (int r = 0; r < m.rowCount(); ++r)
        texts.append(m.index(r, c).data().toString());
    return texts;
}

std::vector<int> records(const RecordTableModel& m) {
    std::vector<int> shown;
    for (int r = 0; r < m.rowCount(); ++r)
        shown.push_back(m.recordAt(r));
    return shown;
}

// Skills enough for a filter's pass to take several slices: the first stops once it has more
// rows than a screen. Record r has rate r % 100.
QByteArray manySkills(int count) {
    QByteArray text;
    for (int r = 0; r < count; ++r)
        text += QByteArray::number(r + 1) + ",name" + QByteArray::number(r % 7) + ",x,1," +
                QByteArray::number(r % 100) + "\r\n";
    return text;
}

} // namespace

class TestRecordTable : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Workspace> ws;
    std::unique_ptr<RecordTableModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Skills: monster ID, monster name, state, skill ID, rate; the rate a number column.
    void load(const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("mob_skill_db.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        ws->skills.setPath(FilePath::fromUser(path));
        ws->skills.load();
    }

private slots:
    void init() {
        ws = std::make_unique<Workspace>();
        std::vector<bool> numbers(18, false);
        numbers[5] = true;
        QStringList captions;
        for (int c = 1; c <= 17; ++c)
            captions.append(QStringLiteral("F%1").arg(c));
        model = std::make_unique<RecordTableModel>(ws->skills, captions, numbers);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        load("1,b,x,1,100\r\n2,A,x,2,20\r\n3,c,x,3,9\r\n4,B,x,4,abc\r\n5,a,x,5,-3\r\n");
    }
    void cleanup() {
        tester.reset();
        model.reset();
        ws.reset();
    }

    void sortsNumbersAsNumbersAndTextAsTheLists() {
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "F2");
        model->sort(4, Qt::AscendingOrder); // the rate: numbers first, then other text
        QCOMPARE(column(*model, 4), (QStringList{"-3", "9", "20", "100", "abc"}));
        model->sort(4, Qt::DescendingOrder);
        QCOMPARE(column(*model, 4), (QStringList{"abc", "100", "20", "9", "-3"}));
        model->sort(1, Qt::AscendingOrder); // names ignoring case, ties in record order
        QCOMPARE(column(*model, 0), (QStringList{"2", "5", "1", "4", "3"}));
        model->setKeep([](int record) { return record == 1 || record == 3 || record == 4; });
        model->finishPass();
        QCOMPARE(column(*model, 0), (QStringList{"2", "5", "4"}));
        model->setKeep({});
        QCOMPARE(model->rowCount(), 5);
    }

    // Empty cells come last in either direction, in the records' order, as in a spreadsheet.
    void sortsEmptyCellsLast_data() {
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("number up")
            << 4 << Qt::AscendingOrder << QStringList{"5", "3", "1", "4", "2", "6"};
        QTest::newRow("number down")
            << 4 << Qt::DescendingOrder << QStringList{"4", "1", "3", "5", "2", "6"};
        QTest::newRow("text up") << 1 << Qt::AscendingOrder
                                 << QStringList{"6", "1", "4", "3", "2", "5"};
        QTest::newRow("text down")
            << 1 << Qt::DescendingOrder << QStringList{"3", "4", "1", "6", "2", "5"};
    }
    void sortsEmptyCellsLast() {
        QFETCH(int, sortColumn);
        QFETCH(Qt::SortOrder, order);
        QFETCH(QStringList, ids);
        ws->skills.unload();
        load("1,b,x,1,100\r\n2,,x,2,\r\n3,c,x,3,9\r\n4,B,x,4,abc\r\n5,,x,5,-3\r\n"
             "6,a,x,6,\r\n");
        model->sort(sortColumn, order);
        QCOMPARE(column(*model, 0), ids);
        // The other way first: a second click reverses the sort, and empty cells stay last.
        model->sort(sortColumn,
                    order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
        model->sort(sortColumn, order);
        QCOMPARE(column(*model, 0), ids);
    }

    // The current cell and a selection stay on their records when the rows change places.
    void aSortKeepsTheSelectionOnItsRecords() {
        QItemSelectionModel selection(model.get());
        selection.setCurrentIndex(model->index(2, 4), QItemSelectionModel::NoUpdate); // record 2
        selection.select(QItemSelection(model->index(0, 0), model->index(1, 1)),
                         QItemSelectionModel::Select); // records 0 and 1
        model->sort(1, Qt::DescendingOrder);
        QCOMPARE(model->recordAt(selection.currentIndex().row()), 2);
        QCOMPARE(selection.currentIndex().column(), 4);
        std::vector<int> selected;
        for (const QModelIndex& at : selection.selectedIndexes())
            selected.push_back(model->recordAt(at.row()));
        std::sort(selected.begin(), selected.end());
        QCOMPARE(selected, (std::vector<int>{0, 0, 1, 1}));
    }

    // A second click reverses what the first sorted, unless a record changed in between: then
    // the records are sorted anew.
    void aSortAfterAnEditPlacesTheRecordAnew() {
        model->sort(4, Qt::AscendingOrder);
        QCOMPARE(column(*model, 4), (QStringList{"-3", "9", "20", "100", "abc"}));
        ws->history.change(ws->skills, QStringLiteral("Edit skill"), 0, {{5, "5"}}); // 100 -> 5
        model->sort(4, Qt::DescendingOrder);
        QCOMPARE(column(*model, 4), (QStringList{"abc", "20", "9", "5", "-3"}));
    }

    // A filter fills the table in slices while events run: the first screen at once, the rest
    // as the slices come, in the table's order, ending as a pass in one piece would.
    void aFilterFillsTheTableInSlices() {
        ws->skills.unload();
        load(manySkills(3000));
        const auto even = [this](int record) {
            return ws->skills.table().cell(record, 5).toInt() % 2 == 0;
        };
        std::vector<int> expected;
        for (int r = 0; r < 3000; ++r) {
            if (r % 2 == 0)
                expected.push_back(r);
        }
        model->setKeep(even);
        QVERIFY(model->passing());
        QVERIFY(model->rowCount() >= 100); // a screen of rows
        QVERIFY(model->rowCount() < 1500);
        QSignalSpy finished(model.get(), &RecordTableModel::passFinished);
        QTRY_VERIFY(!model->passing());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(records(*model), expected);
        QCOMPARE(model->tableRowOf(2998), 1499);
        QCOMPARE(model->tableRowOf(2999), -1);
    }

    // What interrupts a pass: a new filter starts over; a change to a record the pass has not
    // reached yet counts, one it has placed keeps its row; a sort starts over in the new order
    // (asking again only of the records not reached); a record added joins at the end when it
    // matches; an unload empties the table and ends the pass.
    void whatInterruptsAPass() {
        ws->skills.unload();
        load(manySkills(3000));
        const TMatrix& table = ws->skills.table();
        auto rateBelow = [&table](int limit) {
            return [&table, limit](int record) { return table.cell(record, 5).toInt() < limit; };
        };
        auto expected = [&](const RecordTableModel::Keep& keep) {
            std::vector<int> rows;
            for (int r = 0; r <= table.last(); ++r) {
                if (keep(r))
                    rows.push_back(r);
            }
            return rows;
        };

        model->setKeep(rateBelow(90));
        QVERIFY(model->passing());
        model->setKeep(rateBelow(50)); // the next keystroke
        model->finishPass();
        QCOMPARE(records(*model), expected(rateBelow(50)));

        model->setKeep(rateBelow(50));
        QVERIFY(model->passing());
        QCOMPARE(model->recordAt(0), 0);
        ws->history.change(ws->skills, QStringLiteral("Edit skill"), 0, {{5, "99"}});
        ws->history.change(ws->skills, QStringLiteral("Edit skill"), 2900, {{5, "99"}});
        ws->history.change(ws->skills, QStringLiteral("Edit skill"), 2999, {{5, "1"}});
        model->finishPass();
        std::vector<int> rows = expected(rateBelow(50));
        rows.insert(rows.begin(), 0); // placed before its edit
        QCOMPARE(records(*model), rows);

        model->setKeep(rateBelow(50));
        QVERIFY(model->passing());
        int asked = 0;
        model->setKeep([&](int record) {
            ++asked;
            return rateBelow(50)(record);
        });
        const int firstSlice = asked;
        model->sort(4, Qt::DescendingOrder); // by rate
        model->finishPass();
        QCOMPARE(asked, 3000); // each record once
        QVERIFY(firstSlice < 3000);
        QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("49"));
        QCOMPARE(model->index(model->rowCount() - 1, 4).data().toString(), QStringLiteral("0"));
        QCOMPARE(model->rowCount(), int(expected(rateBelow(50)).size()));
        model->sort(-1, Qt::AscendingOrder);

        model->setKeep(rateBelow(50));
        QVERIFY(model->passing());
        const int added =
            ws->history.append(ws->skills, QStringLiteral("Add a skill"), {{1, "1"}, {5, "3"}});
        model->finishPass();
        QCOMPARE(model->recordAt(model->rowCount() - 1), added);
        ws->history.undo();
        QVERIFY(model->tableRowOf(added) < 0);
        QCOMPARE(records(*model), expected(rateBelow(50)));

        model->setKeep(rateBelow(50));
        QVERIFY(model->passing());
        ws->skills.unload();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->passing());
        QTest::qWait(20);
        QCOMPARE(model->rowCount(), 0);
    }

    // The table follows every change; an edit is one undo step, undone and redone byte for byte.
    void followsTheDatabaseAndEditsThroughTheHistory() {
        model->setEdit([this](int row, int column, const QString& text) {
            ws->history.change(ws->skills, QStringLiteral("Edit skill"), row,
                               {{column, text.toUtf8()}});
            return true;
        });
        const QByteArray before = WriteDb(DbKind::Skill, ws->skills.table());
        QVERIFY(model->setData(model->index(2, 4), QStringLiteral("77"), Qt::EditRole));
        QCOMPARE(model->index(2, 4).data().toString(), QStringLiteral("77"));
        const QByteArray after = WriteDb(DbKind::Skill, ws->skills.table());
        QVERIFY(after.contains("3,c,x,3,77"));
        ws->history.undo();
        QCOMPARE(WriteDb(DbKind::Skill, ws->skills.table()), before);
        QCOMPARE(model->index(2, 4).data().toString(), QStringLiteral("9"));
        ws->history.redo();
        QCOMPARE(WriteDb(DbKind::Skill, ws->skills.table()), after);

        ws->history.change(ws->skills, QStringLiteral("Remove a skill"), 1, {{0, "REMOVED"}});
        QCOMPARE(model->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), "1 removed");
        const int row = ws->history.append(ws->skills, QStringLiteral("Add a skill"), {{1, "6"}});
        QCOMPARE(model->rowCount(), 6);
        QCOMPARE(model->recordAt(5), row);
        ws->history.undo();
        QCOMPARE(model->rowCount(), 5);
        ws->skills.unload();
        QCOMPARE(model->rowCount(), 0);
        load("9,z,x,9,1\r\n");
        QCOMPARE(column(*model, 0), QStringList{"9"});
    }
};

QTEST_GUILESS_MAIN(TestRecordTable)
#include "test_recordtable.moc"
