/*
 * Checks a table that is filled from loaded text or by append, then changed with setCell,
 * setFields or staged rows, and read back through cell and rowView. A line's fields start at
 * column 1, and an empty spare row follows the last real one, so rowCount() is last() + 2. Tests
 * with an asLines column run twice, with stored field ends and with lines split on demand, and
 * expect the same cells.
 */
#include "store/table/TMatrix.h"

#include <QTest>

#include <cstring>

class TestTMatrix : public QObject {
    Q_OBJECT

    static void expectEmptyRow(const TMatrix& t, int row) {
        for (int c = 0; c < t.columns(); ++c)
            QVERIFY2(t.cell(row, c).isEmpty(), qPrintable(QStringLiteral("column %1").arg(c)));
    }

    // Loads `lines` the way the reader does: the buffer keeps the bytes, cells point into it.
    // asLines: each row keeps only its line and is split when asked, else it keeps its ends.
    static void loadLines(TMatrix& t, const QList<QByteArray>& lines, bool asLines = false) {
        // The leading newline puts the first line at offset 1, which start below must match. For
        // "1,a" and "2,b" the lines begin at offsets 1 and 5.
        QByteArray text(1, '\n');
        for (const QByteArray& line : lines)
            text += line + "\n";
        BigBuffer data = allocateBig(size_t(text.size()));
        std::memcpy(data.get(), text.constData(), size_t(text.size()));
        // The table takes over the buffer and returns the segment number that the rows need to
        // find their bytes.
        const int seg = t.adoptSegment(std::move(data), text.size());
        qsizetype start = 1;
        for (const QByteArray& line : lines) {
            std::vector<qsizetype> ends;
            for (qsizetype i = 0; i <= line.size(); ++i) {
                // An end is the offset just past a field: "1,a" starting at 1 gives 2 and 4. The
                // size test comes first so that line[i] is not read past the end, and an empty
                // line still gives one end.
                if (i == line.size() || line[i] == ',')
                    ends.push_back(start + i);
            }
            if (asLines)
                t.setSpareFromLine(seg, start, line.size(), 0, false);
            else
                t.setSpareFromSegment(seg, start, ends);
            // The spare row must be filled before this call, which makes it the last row and
            // leaves a new empty spare behind it.
            t.commitSpare();
            start += line.size() + 1;
        }
    }

private slots:
    void startsNotLoadedWithOneEmptyRow() {
        TMatrix t(56);
        QCOMPARE(t.last(), -1);
        QCOMPARE(t.rowCount(), 1);
        expectEmptyRow(t, 0);
    }

    void appendKeepsOneSpareRow() {
        TMatrix t(20);
        QCOMPARE(t.append(), 0);
        QCOMPARE(t.rowCount(), 2);
        expectEmptyRow(t, 0);
        expectEmptyRow(t, 1);
        // Row 0 exists already, so nine more make rows 0 to 9. The next append returns 10, and
        // rowCount() is then 12 with the spare.
        for (int i = 1; i <= 9; ++i)
            t.append();
        t.setCell(9, 3, "x");
        QCOMPARE(t.append(), 10);
        QCOMPARE(t.last(), 10);
        QCOMPARE(t.rowCount(), 12);
        expectEmptyRow(t, 10);
        QCOMPARE(t.cell(9, 3), QByteArrayView("x"));
    }

    void resetDropsEverythingAndCanRepeat() {
        TMatrix t(18);
        loadLines(t, {"1,a,b", "2,c,d"});
        t.markRemoved(1);
        t.reset();
        QCOMPARE(t.last(), -1);
        QCOMPARE(t.rowCount(), 1);
        expectEmptyRow(t, 0);
        t.reset();
        QCOMPARE(t.rowCount(), 1);
        expectEmptyRow(t, 0);
    }

    static void rowShapes() {
        QTest::addColumn<bool>("asLines");
        QTest::newRow("ends kept") << false;
        QTest::newRow("split when asked") << true;
    }

    void cellsPointIntoTheLoadedLines_data() { rowShapes(); }
    void cellsPointIntoTheLoadedLines() {
        QFETCH(bool, asLines);
        TMatrix t(6);
        loadLines(t, {"1,Mossling,,x", "22,B,C,D,E"}, asLines);
        QCOMPARE(t.last(), 1);
        QCOMPARE(t.rowCount(), 3);
        // Column 0 takes nothing from the line. "1,Mossling,,x" fills columns 1 to 4, so column 3
        // is empty because its field is, and column 5 because the line has ended.
        QCOMPARE(t.cell(0, 0), QByteArrayView(""));
        QCOMPARE(t.cell(0, 1), QByteArrayView("1"));
        QCOMPARE(t.cell(0, 2), QByteArrayView("Mossling"));
        QCOMPARE(t.cell(0, 3), QByteArrayView(""));
        QCOMPARE(t.cell(0, 4), QByteArrayView("x"));
        QCOMPARE(t.cell(0, 5), QByteArrayView(""));
        QCOMPARE(t.cell(1, 5), QByteArrayView("E"));
        expectEmptyRow(t, 2);
    }

    void setCellChangesOnlyThatCell_data() { rowShapes(); }
    void setCellChangesOnlyThatCell() {
        QFETCH(bool, asLines);
        TMatrix t(6);
        loadLines(t, {"1,a,b,c,d", "2,e,f,g,h"}, asLines);
        t.setCell(0, 3, "a longer value, with a comma");
        QCOMPARE(t.cell(0, 3), QByteArrayView("a longer value, with a comma"));
        QCOMPARE(t.cell(0, 2), QByteArrayView("a"));
        QCOMPARE(t.cell(0, 4), QByteArrayView("c"));
        QCOMPARE(t.cell(1, 3), QByteArrayView("f"));
        t.setCell(0, 3, "");
        QCOMPARE(t.cell(0, 3), QByteArrayView(""));
        QCOMPARE(t.cell(0, 5), QByteArrayView("d"));
    }

    // The scripts of an item line keep their commas; a cell asked for alone, or in a row split
    // up to it, is the row's cell,
    // and a changed row hands its end offsets on to the next row changed once it is dropped.
    void linesWithScriptsSplitLikeTheReader() {
        TMatrix t(20);
        t.setLineRule({19, true});
        QByteArray line = "501,Tonic";
        // 501 and Tonic take columns 1 and 2, and each number lands in the column it names, so the
        // two scripts fall in columns 18 and 19, the last of the 20.
        for (int f = 3; f <= 17; ++f)
            line += "," + QByteArray::number(f);
        line += ",{ a(1,2); },{ if (b) { c; } }";
        // The third line holds more commas than a row has cells.
        loadLines(t, {line, "502,Herb", "503" + QByteArray(80, ',')}, true);
        const TMatrix::RowView row = t.rowView(0);
        // A cell asked for alone, a view split only up to c and a full view must agree. Rows 1 and
        // 2 repeat this for a line with too few fields and one with too many.
        for (int c = 0; c < 20; ++c) {
            QCOMPARE(t.cell(0, c), row.cell(c));
            QCOMPARE(t.rowView(0, c).cell(c), row.cell(c));
            QCOMPARE(t.rowView(1, c).cell(c), t.rowView(1).cell(c));
            QCOMPARE(t.rowView(2, c).cell(c), t.rowView(2).cell(c));
        }
        QCOMPARE(t.cell(0, 17), QByteArrayView("17"));
        QCOMPARE(t.cell(0, 18), QByteArrayView("{ a(1,2); }"));
        QCOMPARE(t.cell(0, 19), QByteArrayView("{ if (b) { c; } }"));
        QCOMPARE(t.cell(1, 2), QByteArrayView("Herb"));
        QCOMPARE(t.cell(1, 19), QByteArrayView(""));

        // Row 3 is changed and dropped so that row 1 can take over its end offsets. "Herb" must
        // survive beside the new "7", and row 3, the spare again, must not show "Seed".
        const int added = t.append();
        t.setCell(added, 2, "Seed");
        t.dropLast();
        t.setCell(1, 3, "7");
        QCOMPARE(t.cell(1, 2), QByteArrayView("Herb"));
        QCOMPARE(t.cell(1, 3), QByteArrayView("7"));
        expectEmptyRow(t, 3);
        QCOMPARE(t.cell(0, 19), QByteArrayView("{ if (b) { c; } }"));

        // A staged row copies the cells around its change, scripts and all.
        TMatrix::StagedRows staged = t.startStaging();
        const std::pair<int, QByteArrayView> cell{17, "seventeen"};
        t.stage(staged, 0, t.rowView(0), {&cell, 1});
        t.commit(std::move(staged));
        QCOMPARE(t.cell(0, 16), QByteArrayView("16"));
        QCOMPARE(t.cell(0, 17), QByteArrayView("seventeen"));
        QCOMPARE(t.cell(0, 18), QByteArrayView("{ a(1,2); }"));
        QCOMPARE(t.cell(0, 19), QByteArrayView("{ if (b) { c; } }"));
    }

    void setFieldsKeepsTheRemovalMark() {
        TMatrix t(4);
        t.append();
        t.markRemoved(0);
        // The three fields go to columns 1 to 3, so "z" is read back from column 3.
        const QByteArray fields[] = {"x", "y", "z"};
        t.setFields(0, fields);
        QVERIFY(t.isRemoved(0));
        QCOMPARE(t.cell(0, 3), QByteArrayView("z"));
    }

    // The arguments are the column, the last row to search, itself included, and the value. "IMP"
    // is in row 2, so a search up to row 1 misses it, and -1 searches no row.
    void valueExistsIsExactAndCountsRemovedRows() {
        TMatrix t(56);
        loadLines(t, {"1001,MOSS", "1002,BAT", "1003,IMP"});
        t.markRemoved(1);
        QVERIFY(t.ValueExists(1, t.last(), "1002"));
        QVERIFY(t.ValueExists(2, t.last(), "IMP"));
        QVERIFY(!t.ValueExists(2, t.last(), "imp"));
        QVERIFY(!t.ValueExists(2, t.last(), "IMP "));
        QVERIFY(!t.ValueExists(1, -1, "1001"));
        QVERIFY(!t.ValueExists(2, 1, "IMP"));
        QVERIFY(t.ValueExists(3, t.last(), ""));
    }

    // Staged rows read as they were until the commit, then with every changed cell and every other
    // cell as it was: rows kept as lines (a missing field, an empty one, one at the end), rows
    // with ends of their own, a removed one, one changed before, an empty one.
    void stagedRowsShowOnceCommitted_data() { rowShapes(); }
    void stagedRowsShowOnceCommitted() {
        QFETCH(bool, asLines);
        TMatrix t(7);
        t.setLineRule({6, false});
        loadLines(t, {"1,a,,c", "2,b,x,y,z,w", "3,c,d,e,f,g", "4", "5,e,f,g,h,i"}, asLines);
        t.markRemoved(2);
        t.setCell(4, 3, "changed before");
        t.append();
        using Cells = std::vector<std::pair<int, QByteArrayView>>;
        // Rows are staged in this order, which the journal checks below rely on. Row 0 gets column
        // 6 though its line ends at column 4, so column 5 between them must stay empty.
        const std::vector<std::pair<int, Cells>> changes = {
            {0, {{2, "A longer one"}, {6, "last"}}},
            {1, {{1, ""}, {3, "Y"}, {4, "ZZ"}}},
            {2, {{6, "g2"}}},
            {3, {{1, "40"}, {5, "e"}}},
            {4, {{3, ""}}},
            {5, {{2, "new"}}},
        };
        std::vector<std::vector<QByteArray>> before(size_t(t.last() + 1));
        for (int r = 0; r <= t.last(); ++r) {
            for (int c = 0; c < t.columns(); ++c)
                before[size_t(r)].push_back(t.cellBytes(r, c));
        }
        std::vector<std::vector<QByteArray>> after = before;
        TMatrix::StagedRows staged = t.startStaging();
        for (const auto& [row, cells] : changes) {
            t.stage(staged, row, t.rowView(row), cells);
            for (const auto& [column, value] : cells)
                after[size_t(row)][size_t(column)] = value.toByteArray();
        }
        QCOMPARE(staged.size(), qsizetype(changes.size()));
        const qsizetype journal = t.journalSize();
        // The view is taken anew on each call, so the same check serves before and after the
        // commit.
        auto expect = [&](const std::vector<std::vector<QByteArray>>& rows) {
            for (int r = 0; r <= t.last(); ++r) {
                const TMatrix::RowView view = t.rowView(r);
                for (int c = 0; c < t.columns(); ++c) {
                    const QByteArray want = rows[size_t(r)][size_t(c)];
                    QVERIFY2(t.cell(r, c) == want && view.cell(c) == want,
                             qPrintable(QStringLiteral("row %1, column %2").arg(r).arg(c)));
                }
            }
        };
        expect(before);
        QCOMPARE(t.journalSize(), journal);
        t.commit(std::move(staged));
        expect(after);
        QVERIFY(t.isRemoved(2));
        // The commit adds one entry per changed cell: 2 + 3 + 1 + 2 + 1 + 1 = 10. The first two
        // belong to row 0, so the entry at journal + 2 is row 1's change in column 1.
        QCOMPARE(t.journalSize(), journal + 10);
        QCOMPARE(t.journalRow(journal + 2), 1);
        QVERIFY(t.journalTouches(journal + 2, 1) && !t.journalTouches(journal + 2, 3));
    }

    // Dropped rows leave the table as it was; the slots and bytes they took serve the next ones.
    void droppedStagedRowsLeaveNothing() {
        TMatrix t(5);
        loadLines(t, {"1,a,b,c", "2,d,e,f"});
        t.setCell(1, 2, "D");
        const qsizetype journal = t.journalSize();
        // Repeating lets later rounds reuse what earlier drops gave back. Row 0 is still as
        // loaded, while row 1 was changed before.
        for (int round = 0; round < 3; ++round) {
            TMatrix::StagedRows staged = t.startStaging();
            for (int row = 0; row <= 1; ++row) {
                const std::pair<int, QByteArrayView> cell{3, "x"};
                t.stage(staged, row, t.rowView(row), {&cell, 1});
            }
            t.drop(std::move(staged));
        }
        QCOMPARE(t.cell(0, 3), QByteArrayView("b"));
        QCOMPARE(t.cell(1, 2), QByteArrayView("D"));
        QCOMPARE(t.cell(1, 3), QByteArrayView("e"));
        QCOMPARE(t.journalSize(), journal);
        // A direct change and a commit after the drops must not disturb each other: row 0 keeps
        // "C", and row 1 keeps "D" beside the staged "7".
        t.setCell(0, 4, "C");
        TMatrix::StagedRows staged = t.startStaging();
        const std::pair<int, QByteArrayView> cell{1, "7"};
        t.stage(staged, 1, t.rowView(1), {&cell, 1});
        t.commit(std::move(staged));
        QCOMPARE(t.cell(0, 4), QByteArrayView("C"));
        QCOMPARE(t.cell(1, 1), QByteArrayView("7"));
        QCOMPARE(t.cell(1, 2), QByteArrayView("D"));
    }

    void journalNamesChangedRowsUntilReset() {
        TMatrix t(4);
        loadLines(t, {"1,a", "2,b"});
        const qsizetype before = t.journalSize();
        t.setCell(1, 2, "c");
        QCOMPARE(t.journalSize(), before + 1);
        QCOMPARE(t.journalRow(before), 1);
        // The journal starts again from 0 on reset, so an old position no longer names the same
        // entry; the new generation tells the two apart.
        const quint64 generation = t.generation();
        t.reset();
        QVERIFY(t.generation() != generation);
        QCOMPARE(t.journalSize(), 0);
    }
};

// Supplies a main() without an application object. The .moc include has to stay because the
// Q_OBJECT class is declared in a .cpp.
QTEST_APPLESS_MAIN(TestTMatrix)
#include "test_tmatrix.moc"
