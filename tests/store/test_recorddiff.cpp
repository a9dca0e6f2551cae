// Record-by-record differences between two versions of a table.
#include "store/checks/RecordDiff.h"
#include "store/format/DbFiles.h"
#include "store/table/TMatrix.h"

#include <QTest>

namespace {

// Skill tables keyed by monster (field 1) and skill (field 4), or by field 1 alone.
QByteArrayList diff(const QByteArray& before, const QByteArray& after, DiffKey key = {1, 4}) {
    // Both tables get the column count of the skill kind, so the two files are read alike and a
    // column number means the same field in both.
    TMatrix a(kindInfo(DbKind::Skill).columns());
    TMatrix b(kindInfo(DbKind::Skill).columns());
    ReadDb(DbKind::Skill, a, before);
    ReadDb(DbKind::Skill, b, after);
    QByteArrayList out;
    const qint64 n = diffTables(a, b, key, [&](const RecordChange& c) {
        // Indexed by c.kind, so these words must stay in the order of the enum's values: 0 added,
        // 1 removed, 2 changed.
        static const char* const Kinds[] = {"added", "removed", "changed"};
        // Builds "kind oldRow newRow", with rows counted from 0 and -1 for the side that lacks the
        // record, then " moved" and the changed fields counted from 1.
        QByteArray s = QByteArray(Kinds[c.kind]) + ' ' + QByteArray::number(c.oldRow) + ' ' +
                       QByteArray::number(c.newRow);
        if (c.moved)
            s += " moved";
        for (int col : c.columns)
            s += ' ' + QByteArray::number(col);
        out << s;
    });
    // A returned count that differs from the number of callbacks adds an extra entry, which makes
    // the caller's comparison fail.
    if (n != out.size())
        out << "wrong count";
    return out;
}

} // namespace

class TestRecordDiff : public QObject {
    Q_OBJECT

private slots:
    void changes_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArrayList>("expected");
        // Line ends are no part of a record: CRLF, or no line end after the last record, is no
        // difference.
        QTest::newRow("same") << QByteArray("1,a,,7\n2,b,,7\n") << QByteArray("1,a,,7\r\n2,b,,7")
                              << QByteArrayList{};
        QTest::newRow("fields changed")
            << QByteArray("1,a,x,7,5\n2,b,,7\n") << QByteArray("1,a,y,7,6\n2,b,,7\n")
            << QByteArrayList{"changed 0 0 3 5"};
        // Record 3 keeps its row, and the added record is reported ahead of the removed one.
        QTest::newRow("added and removed")
            << QByteArray("1,a,,7\n2,b,,7\n3,c,,7\n") << QByteArray("1,a,,7\n4,d,,7\n3,c,,7\n")
            << QByteArrayList{"added -1 1", "removed 1 -1"};
        // Record 1/8 goes from row 1 to row 0 but is not "moved": moves are judged by the order
        // among paired records, and it is the one pair here.
        QTest::newRow("the key is monster and skill")
            << QByteArray("1,a,,7\n1,a,,8\n") << QByteArray("1,a,,8\n1,a,,9\n")
            << QByteArrayList{"added -1 1", "removed 0 -1"};
        // Records 2, 3 and 4 keep their order, so moving record 1 alone explains the new file.
        QTest::newRow("one record moved to the end")
            << QByteArray("1,,,7\n2,,,7\n3,,,7\n4,,,7\n")
            << QByteArray("2,,,7\n3,,,7\n4,,,7\n1,,,7\n") << QByteArrayList{"changed 0 3 moved"};
        QTest::newRow("moved and changed")
            << QByteArray("1,,,7\n2,,,7\n3,,,7\n") << QByteArray("2,,,7\n3,,,7\n1,x,,7\n")
            << QByteArrayList{"changed 0 2 moved 2"};
        // The first old record pairs with the one new record, so field 2 differs; the second old
        // record has no partner left and counts as removed.
        QTest::newRow("duplicates pair in file order")
            << QByteArray("1,first,,7\n1,second,,7\n") << QByteArray("1,second,,7\n")
            << QByteArrayList{"changed 0 0 2", "removed 1 -1"};
        QTest::newRow("a duplicate added")
            << QByteArray("1,a,,7\n") << QByteArray("1,a,,7\n1,a,,7\n")
            << QByteArrayList{"added -1 1"};
        QTest::newRow("from empty")
            << QByteArray() << QByteArray("1,a,,7\n") << QByteArrayList{"added -1 0"};
        QTest::newRow("to empty") << QByteArray("1,a,,7\n") << QByteArray()
                                  << QByteArrayList{"removed 0 -1"};
    }
    void changes() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QByteArrayList, expected);
        QCOMPARE(diff(before, after), expected);
    }

    // Reversing n records moves all but one: the fewest that explain the new order.
    void fewestMoves() {
        // In a reversed list no two records keep their order, so one can stay and 49 of the 50
        // must move. Key {1, 0} pairs by field 1 alone.
        QByteArray before, after;
        for (int i = 0; i < 50; ++i) {
            before += QByteArray::number(i) + ",x\n";
            after += QByteArray::number(49 - i) + ",x\n";
        }
        QCOMPARE(diff(before, after, {1, 0}).size(), 49);
    }

    void removedRowsTakeNoPart() {
        TMatrix a(kindInfo(DbKind::Mob).columns());
        TMatrix b(kindInfo(DbKind::Mob).columns());
        ReadDb(DbKind::Mob, a, "1,A\n2,B\n");
        ReadDb(DbKind::Mob, b, "1,A\n2,B\n");
        // The row stays in the table and carries a mark; the diff must treat it as absent, so its
        // partner in the old table comes out as removed.
        b.markRemoved(1);
        int removed = 0;
        QCOMPARE(diffTables(a, b, {1, 0},
                            [&](const RecordChange& c) {
                                // Counts just the expected change; with the total of 1 below, this
                                // shows that nothing else was reported.
                                removed += c.kind == RecordChange::Removed && c.oldRow == 1;
                            }),
                 qint64(1));
        QCOMPARE(removed, 1);
    }
};

QTEST_GUILESS_MAIN(TestRecordDiff)
#include "test_recorddiff.moc"
