/*
 * Checks the sorted and unsorted lists made from a table's rows, and the keyed sorting beneath
 * them, against orders written out by hand or worked out by a plain sort. A test fills a table,
 * lets a model fill itself up to a given last row, and compares the entry texts, which join a
 * label, a comma and the row number. Cell changes are made on the table itself, so a list takes
 * them up through clear and fill or through rowsChanged. Labels given to single entries stand
 * until that refill. The random tests use fixed seeds, so a failure repeats.
 */
#include "store/index/KeyedSort.h"
#include "store/index/SortedRowOrder.h"
#include "store/io/RuntimeErrors.h"
#include "store/models/ColumnListModel.h"
#include "store/models/RecordListModel.h"
#include "store/table/TMatrix.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>
#include <string_view>

namespace {

// A monster-like table whose column 3 holds the given labels.
void fillTable(TMatrix& t, const QList<QByteArray>& labels) {
    // Emptying the table first makes the appended rows count from 0, so label i lands in row i and
    // the expected texts can name rows by their place in the list.
    t.reset();
    for (const QByteArray& label : labels) {
        const int row = t.append();
        t.setCell(row, 1, QByteArray::number(1000 + row));
        t.setCell(row, 2, "DB_" + label);
        t.setCell(row, 3, label);
    }
}

QStringList texts(const RecordListModel& m) {
    QStringList result;
    for (int p = 0; p < m.count(); ++p)
        result.append(m.text(p));
    return result;
}

// E is named by the caller and F deduced. An exception of another type is not caught here, so it
// fails the test instead of passing as a wrong message.
template <class E, class F> QString errorOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.text();
    }
    return QStringLiteral("no error");
}

} // namespace

// Each private slot builds its own table and models, so the tests share no state and may run in
// any order. The table is declared before the model that reads it, so it is destroyed after it.
class TestRecordListModel : public QObject {
    Q_OBJECT
private slots:
    void unsortedFillFollowsRows() {
        TMatrix t(56);
        fillTable(t, {"Mossling", "bat", "Imp", "", "Ghoul"});
        RecordListModel m(t, 3);
        QAbstractItemModelTester tester(&m);
        m.fill(t.last());
        // An empty label still gives an entry, ",3", so position and row stay equal in an unsorted
        // list.
        QCOMPARE(texts(m), QStringList({"Mossling,0", "bat,1", "Imp,2", ",3", "Ghoul,4"}));
        QCOMPARE(m.rowOf(3), 3);
        QCOMPARE(m.ListPosOfRow(3, t.last()), 3);
        QCOMPARE(m.data(m.index(1), Qt::DisplayRole).toString(), QStringLiteral("bat,1"));
    }

    void sortedOrderIsCaseInsensitiveOverTheWholeText() {
        TMatrix t(56);
        QList<QByteArray> labels(12, "Twin");
        labels[0] = "imp";
        labels[1] = "Bat";
        labels[2] = "IMP";
        labels[3] = "apple";
        fillTable(t, labels);
        RecordListModel m(t, 3);
        QAbstractItemModelTester tester(&m);
        m.setSorted(true);
        m.fill(t.last());
        // The row digits take part in the comparison as text: "Twin,10" comes before "Twin,4"
        // because '1' sorts before '4'. They also decide between "imp,0" and "IMP,2", whose labels
        // are equal once case is ignored.
        QCOMPARE(texts(m),
                 QStringList({"apple,3", "Bat,1", "imp,0", "IMP,2", "Twin,10", "Twin,11", "Twin,4",
                              "Twin,5", "Twin,6", "Twin,7", "Twin,8", "Twin,9"}));
        QCOMPARE(m.ListPosOfRow(3, t.last()), 0);
        QCOMPARE(m.ListPosOfRow(9, t.last()), 11);
    }

    void addPlacesTheEntryByItsOwnLabel() {
        TMatrix t(56);
        fillTable(t, {"Bat", "Imp"});
        RecordListModel m(t, 3);
        m.setSorted(true);
        m.fill(t.last());
        const int row = t.append();
        t.setCell(row, 2, "CROW");
        // Column 3 of the new row is still empty, so an entry placed by its cell would read ",2"
        // and come first. The label passed in puts it between Bat and Imp.
        QCOMPARE(m.add("CROW", row), 1);
        QCOMPARE(texts(m), QStringList({"Bat,0", "CROW,2", "Imp,1"}));
        m.setSorted(false);
        // With sorting off the entry goes to the end, and row 7 need not exist in the table
        // because the label comes with the call.
        QCOMPARE(m.add("Zed", 7), 3);
    }

    void relabelKeepsThePlaceUntilTheNextFill() {
        TMatrix t(56);
        fillTable(t, {"Dd", "Bb", "Aa", "Cc"});
        RecordListModel m(t, 3);
        m.setSorted(true);
        m.fill(t.last());
        // The argument is a position, not a row: position 2 holds "Cc,3". By its new text the
        // entry would sort to the front, since '#' comes before letters, yet it must stay where it
        // is.
        m.relabelRemoved(2);
        QCOMPARE(texts(m), QStringList({"Aa,2", "Bb,1", "#REMOVED,3", "Dd,0"}));
        QCOMPARE(m.rowOf(2), 3);
        QCOMPARE(m.ListPosOfRow(3, t.last()), 2);
        m.relabelRemoved(2);
        QCOMPARE(m.text(2), QStringLiteral("#REMOVED,3"));
        m.clear();
        m.fill(t.last());
        // The cell itself was never changed, so the refill brings back "Cc,3".
        QCOMPARE(texts(m), QStringList({"Aa,2", "Bb,1", "Cc,3", "Dd,0"}));
    }

    void rowTextThatIsNoInteger() {
        TMatrix t(56);
        fillTable(t, {"plain", "x", "after"});
        RecordListModel m(t, 3);
        // Table cells never hold a comma; an entry added with a label of its own may.
        m.add("plain", 0);
        m.add("with,comma", 1);
        m.add("after", 2);
        // Position -1 reads as an empty text here instead of raising a list index error, so the
        // failure comes from converting '' to a number.
        QCOMPARE(errorOf<EConvertError>([&] { m.rowOf(-1); }),
                 QStringLiteral("'' is not a valid integer value"));
        // The row is what follows the first comma: "with,comma,1" leaves "comma,1", which is no
        // integer.
        QCOMPARE(errorOf<EConvertError>([&] { m.rowOf(1); }),
                 QStringLiteral("'comma,1' is not a valid integer value"));
        QCOMPARE(m.ListPosOfRow(0, t.last()), 0);
        // The scan converts every entry it passes: the comma entry stops it before row 2.
        QCOMPARE(errorOf<EConvertError>([&] { m.ListPosOfRow(2, t.last()); }),
                 QStringLiteral("'comma,1' is not a valid integer value"));
    }

    void scanPastTheListsEnd() {
        TMatrix t(56);
        fillTable(t, {"a", "b", "c"});
        RecordListModel m(t, 3);
        // The second argument bounds the scan, not the length of the list. With last row 2 and no
        // entries, the scan already fails at position 0.
        QCOMPARE(errorOf<EListError>([&] { m.ListPosOfRow(1, t.last()); }),
                 QStringLiteral("List index out of bounds (0)"));
        QCOMPARE(errorOf<EListError>([&] { m.text(0); }),
                 QStringLiteral("List index out of bounds (0)"));
        m.add("a", 0);
        QCOMPARE(m.ListPosOfRow(0, t.last()), 0);
        // The bound is inclusive: with 0 only position 0 is looked at, and finding no match there
        // gives -1 without reading past the end.
        QCOMPARE(m.ListPosOfRow(5, 0), -1);
    }

    void keptLabelSurvivesACellChange() {
        TMatrix t(18);
        fillTable(t, {"s1", "s2"});
        RecordListModel m(t, 3);
        m.fill(t.last());
        // The label must be kept before the cell is overwritten, since the old text is taken from
        // the cell.
        m.keepLabel(1, t.cell(1, 3));
        t.setCell(1, 3, "changed");
        QCOMPARE(m.text(1), QStringLiteral("s2,1"));
        m.clear();
        m.fill(t.last());
        QCOMPARE(m.text(1), QStringLiteral("changed,1"));
    }

    void typeAheadFindsTheFirstEntryIgnoringCase() {
        TMatrix t(56);
        fillTable(t, {"Bat", "mossling", "Moth", "M\xc3\xb6we", "Moss"});
        RecordListModel m(t, 3);
        m.fill(t.last());
        QCOMPARE(m.findPrefix(QStringLiteral("MO")), 1);
        QCOMPARE(m.findPrefix(QStringLiteral("mot")), 2);
        // The cell holds the UTF-8 bytes of a small o with umlaut and the search has the capital,
        // so ignoring case must work beyond ASCII.
        QCOMPARE(m.findPrefix(QStringLiteral("M\u00d6")), 3);
        // The prefix is matched against the whole entry text, so the comma and row pass over
        // "mossling,1" and find "Moss,4".
        QCOMPARE(m.findPrefix(QStringLiteral("moss,4")), 4);
        QCOMPARE(m.findPrefix(QStringLiteral("x")), -1);
        // What the search keeps follows changed cells, added entries and dropped own labels.
        t.setCell(0, 3, "Xylo");
        m.clear();
        m.fill(t.last());
        QCOMPARE(m.findPrefix(QStringLiteral("xy")), 0);
        QCOMPARE(m.findPrefix(QStringLiteral("bat")), -1);
        const int row = t.append();
        m.add("Quill", row);
        QCOMPARE(m.findPrefix(QStringLiteral("qu")), 5);
        m.relabelRemoved(1);
        QCOMPARE(m.findPrefix(QStringLiteral("#rem")), 1);
        m.clear();
        m.fill(t.last());
        QCOMPARE(m.findPrefix(QStringLiteral("qu")), -1);
        // Row 5 never got a cell in column 3, so without its own label it reads ",5".
        QCOMPARE(m.findPrefix(QStringLiteral(",5")), 5);
    }

    // Refilling after a few changed rows moves them alone; the result must equal a full sort.
    void refillAfterChangesEqualsAFreshSort() {
        QRandomGenerator rng(7);
        TMatrix t(56);
        QList<QByteArray> labels;
        for (int i = 0; i < 300; ++i)
            labels.append(QByteArray(1, char('a' + rng.bounded(5))) +
                          QByteArray::number(rng.bounded(40)));
        fillTable(t, labels);
        RecordListModel kept(t, 3);
        kept.setSorted(true);
        kept.fill(t.last());
        for (int round = 0; round < 20; ++round) {
            for (int k = 0; k < 3; ++k) {
                const int row = int(rng.bounded(t.last() + 1));
                t.setCell(row, 3,
                          QByteArray(1, char('A' + rng.bounded(6))) + QByteArray::number(round));
            }
            // Every fourth round also adds a row, so the refill has to place new rows along with
            // the moved ones.
            if (round % 4 == 0)
                t.setCell(t.append(), 3, "new" + QByteArray::number(round));
            kept.clear();
            kept.fill(t.last());
            // A new model has no earlier order to start from, while the kept one carries its order
            // through all twenty rounds.
            RecordListModel fresh(t, 3);
            fresh.setSorted(true);
            fresh.fill(t.last());
            QCOMPARE(texts(kept), texts(fresh));
        }
    }

    // The sort compares keys by their first sixteen bytes and makes only tied ones again: keys
    // around that length, sharing long heads, with zero and high bytes, must come out in the
    // order of a plain sort of the whole keys.
    void sortByKeyEqualsAPlainSortOfTheKeys() {
        QRandomGenerator rng(11);
        // The length is given because the leading zero byte would otherwise end the string at
        // once.
        const QByteArray alphabet("\0a\xff", 3);
        const QByteArray head("0123456789abcdef");
        std::vector<QByteArray> keys;
        for (int i = 0; i < 4000; ++i) {
            QByteArray key = head.left(rng.bounded(17));
            for (int n = rng.bounded(9); n > 0; --n)
                key += alphabet[rng.bounded(3)];
            keys.push_back(key);
        }
        std::vector<int> rows(keys.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::shuffle(rows.begin(), rows.end(), std::mt19937(3));
        std::vector<int> expected = rows;
        std::sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int c = std::string_view(keys[size_t(a)].data(), size_t(keys[size_t(a)].size()))
                              .compare(std::string_view(keys[size_t(b)].data(),
                                                        size_t(keys[size_t(b)].size())));
            // Equal keys do occur here, and they must come out by row number. The rows are
            // shuffled beforehand, so that order can't simply be left over from the input.
            return c < 0 || (c == 0 && a < b);
        });
        const std::vector<int> sorted =
            sortedByKey(rows, [&](QByteArray& key, int row) { key += keys[size_t(row)]; });
        QVERIFY(sorted == expected);
    }

    // The keys made and sorted on several threads come out as a plain sort orders them: keys that
    // share long heads, with zero and high bytes, one the start of another; rows in order already
    // come back as they were.
    void keyedSortEqualsAPlainSortOfTheKeys() {
        QRandomGenerator rng(5);
        const QByteArray alphabet("\0a\xff", 3);
        std::vector<QByteArray> keys;
        for (int i = 0; i < 100000; ++i) {
            QByteArray key = QByteArray("0123456789abcdef").left(rng.bounded(17));
            for (int n = rng.bounded(4); n > 0; --n)
                key += alphabet[rng.bounded(3)];
            // The number after the comma makes each key unique, so the plain sort below needs no
            // rule for ties.
            keys.push_back(key + ',' + QByteArray::number(i));
        }
        std::vector<int> rows(keys.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::shuffle(rows.begin(), rows.end(), std::mt19937(9));
        rows.resize(rows.size() - 7); // not every row
        std::vector<int> expected = rows;
        std::sort(expected.begin(), expected.end(),
                  [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        const auto key = [&](QByteArray& k, int row) { k += keys[size_t(row)]; };
        const std::vector<int> sorted = KeyedSort::sorted(rows, key);
        QVERIFY(sorted == expected);
        QVERIFY(KeyedSort::sorted(sorted, key) == expected);
    }

    // Many rows changed at once: the sorted list takes its order anew, the selected entry kept.
    void manyChangedRowsTakeTheirOrderAnew() {
        TMatrix t(56);
        QList<QByteArray> labels;
        for (int i = 0; i < 200; ++i)
            labels.append("m" + QByteArray::number(i % 17));
        fillTable(t, labels);
        RecordListModel m(t, 3);
        QAbstractItemModelTester tester(&m);
        m.setSorted(true);
        m.fill(t.last());
        const QPersistentModelIndex selected = m.index(m.positionOf(42));
        QList<int> changed;
        for (int row = 0; row < 200; row += 2) {
            // Only the case of the letter changes, so no entry moves and no layout change may be
            // announced.
            t.setCell(row, 3, "M" + QByteArray::number(row % 17)); // the same order
            changed.append(row);
        }
        QSignalSpy layouts(&m, &QAbstractItemModel::layoutChanged);
        m.rowsChanged(changed);
        QCOMPARE(layouts.count(), 0);
        for (int row : changed)
            t.setCell(row, 3, "z" + QByteArray::number(row));
        // All cells are changed before this one call, so moving a hundred entries is announced as
        // a single layout change.
        m.rowsChanged(changed);
        QCOMPARE(layouts.count(), 1);
        RecordListModel fresh(t, 3);
        fresh.setSorted(true);
        fresh.fill(t.last());
        QCOMPARE(texts(m), texts(fresh));
        // The persistent index was taken on row 42 and must have been carried to that entry's new
        // position.
        QCOMPARE(m.text(selected.row()), QStringLiteral("z42,42"));
    }

    void columnListIsSortedByItsColumn() {
        TMatrix t(56);
        fillTable(t, {"b", "C", "a"});
        ColumnListModel m(t, 2);
        QAbstractItemModelTester tester(&m);
        m.fill(t.last());
        QCOMPARE(m.rowCount(), 3);
        // These entries show the bare cell without a row number. Case is ignored: by bytes "DB_C"
        // would come first.
        QCOMPARE(m.data(m.index(0), Qt::DisplayRole).toString(), QStringLiteral("DB_a"));
        QCOMPARE(m.data(m.index(2), Qt::DisplayRole).toString(), QStringLiteral("DB_C"));
        t.append();
        m.clear();
        // The argument is the last row to list, so one less leaves out the row just appended.
        m.fill(t.last() - 1);
        QCOMPARE(m.rowCount(), 3);
    }
};

QTEST_APPLESS_MAIN(TestRecordListModel)
#include "test_recordlistmodel.moc"
