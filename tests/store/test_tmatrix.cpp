#include "store/TMatrix.h"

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
        QByteArray text(1, '\n');
        for (const QByteArray& line : lines)
            text += line + "\n";
        BigBuffer data = allocateBig(size_t(text.size()));
        std::memcpy(data.get(), text.constData(), size_t(text.size()));
        const int seg = t.adoptSegment(std::move(data), text.size());
        qsizetype start = 1;
        for (const QByteArray& line : lines) {
            std::vector<qsizetype> ends;
            for (qsizetype i = 0; i <= line.size(); ++i) {
                if (i == line.size() || line[i] == ',')
                    ends.push_back(start + i);
            }
            if (asLines)
                t.setSpareFromLine(seg, start, line.size(), 0, false);
            else
                t.setSpareFromSegment(seg, start, ends);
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
        for (int f = 3; f <= 17; ++f)
            line += "," + QByteArray::number(f);
        line += ",{ a(1,2); },{ if (b) { c; } }";
        // The third line holds more commas than a row has cells.
        loadLines(t, {line, "502,Herb", "503" + QByteArray(80, ',')}, true);
        const TMatrix::RowView row = t.rowView(0);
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

        const int added = t.append();
        t.setCell(added, 2, "Seed");
        t.dropLast();
        t.setCell(1, 3, "7");
        QCOMPARE(t.cell(1, 2), QByteArrayView("Herb"));
        QCOMPARE(t.cell(1, 3), QByteArrayView("7"));
        expectEmptyRow(t, 3);
        QCOMPARE(t.cell(0, 19), QByteArrayView("{ if (b) { c; } }"));
    }

    void setFieldsKeepsTheRemovalMark() {
        TMatrix t(4);
        t.append();
        t.markRemoved(0);
        const QByteArray fields[] = {"x", "y", "z"};
        t.setFields(0, fields);
        QVERIFY(t.isRemoved(0));
        QCOMPARE(t.cell(0, 3), QByteArrayView("z"));
    }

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

    void journalNamesChangedRowsUntilReset() {
        TMatrix t(4);
        loadLines(t, {"1,a", "2,b"});
        const qsizetype before = t.journalSize();
        t.setCell(1, 2, "c");
        QCOMPARE(t.journalSize(), before + 1);
        QCOMPARE(t.journalRow(before), 1);
        const quint64 generation = t.generation();
        t.reset();
        QVERIFY(t.generation() != generation);
        QCOMPARE(t.journalSize(), 0);
    }
};

QTEST_APPLESS_MAIN(TestTMatrix)
#include "test_tmatrix.moc"
