// The table of all records: its model under Qt's model tester, sorting by any column, the rows a
// filter chose, following the database, and cell edits that are undone and redone byte for byte.
#include "store/DbFiles.h"
#include "store/EditHistory.h"
#include "store/RecordTableModel.h"
#include "store/Workspace.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList column(const QAbstractItemModel& m, int c) {
    QStringList texts;
    for (int r = 0; r < m.rowCount(); ++r)
        texts.append(m.index(r, c).data().toString());
    return texts;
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
        model->showOnly({1, 3, 4});
        QCOMPARE(column(*model, 0), (QStringList{"2", "5", "4"}));
        model->showAll();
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
