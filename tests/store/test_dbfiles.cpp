/*
 * Checks the reader and writer of the comma-separated database files, mostly by reading bytes into
 * a table, writing the table and comparing. Three promises run through the tests: what holds no
 * record or does not fit is kept and written back, a second read and write changes nothing more,
 * and lines that do not fit are reported by their file line number. Further tests cover refusing a
 * file whole, guessing that a file belongs to another kind, and checking fields before they are
 * stored. The helpers at the top turn tables into short texts, so that expected records fit on one
 * line.
 */
#include "store/format/DbFiles.h"
#include "store/format/KindGuess.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/TMatrix.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Records in a compact form: fields 1.. joined by '|', trailing empty fields left out.
QByteArray rowText(const TMatrix& t, int row) {
    // Column 0 is left out because it holds the removal mark and not a field of the file. Cutting
    // empty fields at the end makes "1,a" and "1,a,,," look the same here, so tests that care
    // about padding compare written bytes instead.
    int lastField = t.columns() - 1;
    // The loop may go down to 0, and then a blank row gives an empty text.
    while (lastField > 0 && t.cell(row, lastField).isEmpty())
        --lastField;
    QByteArray text;
    for (int c = 1; c <= lastField; ++c) {
        if (c > 1)
            text += '|';
        text += t.cell(row, c).toByteArray();
    }
    return text;
}

// Stops at last(), so the spare row behind the last record is not listed.
QByteArrayList rowsOf(const TMatrix& t) {
    QByteArrayList rows;
    for (int r = 0; r <= t.last(); ++r)
        rows << rowText(t, r);
    return rows;
}

// "1,2,...,n": a line of n numbered fields.
QByteArray numbered(int n) {
    // Field n holds the number n, so a field that is lost or shifted shows at once in a
    // comparison.
    QByteArrayList fields;
    for (int i = 1; i <= n; ++i)
        fields << QByteArray::number(i);
    return fields.join(',');
}

// What one read gave: the records as text and the file lines, counted from 1, that were reported
// as not fitting.
struct Read {
    QByteArrayList rows;
    QList<qint64> corruptLines;
};

Read readBytes(DbKind kind, const QByteArray& bytes) {
    TMatrix t(kindInfo(kind).columns());
    Read out;
    // Returning true asks for further reports, so each line that does not fit is collected.
    ReadDb(kind, t, bytes, [&](qint64 line) {
        out.corruptLines << line;
        return true;
    });
    out.rows = rowsOf(t);
    return out;
}

// One read and one write, as a load and a save do. No handler is passed, so lines that do not fit
// are read without a report.
QByteArray normalized(DbKind kind, const QByteArray& bytes) {
    TMatrix t(kindInfo(kind).columns());
    ReadDb(kind, t, bytes);
    return WriteDb(kind, t);
}

// A complete item line of 19 fields: 17 plain ones and two scripts. The comma inside a(1,2) must
// not split the first script.
const QByteArray WorkedItem = "901,Test_Box,Test Box,2,10,5,1,,,,,1,2,,,,,{ a(1,2); },{ b; }";
const QByteArray WorkedItemRow = "901|Test_Box|Test Box|2|10|5|1|||||1|2|||||{ a(1,2); }|{ b; }";

} // namespace

class TestDbFiles : public QObject {
    Q_OBJECT

private slots:
    void readsLines_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArrayList>("rows");
        QTest::addColumn<QList<qint64>>("corruptLines");
        const int mob = int(DbKind::Mob), skill = int(DbKind::Skill);
        using L = QList<qint64>;

        QTest::newRow("LF") << skill << QByteArray("1,a\n2,b\n") << QByteArrayList{"1|a", "2|b"}
                            << L{};
        QTest::newRow("CR LF, last line unterminated")
            << skill << QByteArray("1,a\r\n2,b") << QByteArrayList{"1|a", "2|b"} << L{};
        // A CR that does not end a line vanishes and joins what stands around it: "1\r2" becomes
        // 12. The CR at the very end is dropped too.
        QTest::newRow("lone CR dropped")
            << skill << QByteArray("1\r2,a\rb\r\r\n3\r") << QByteArrayList{"12|ab", "3"} << L{};
        QTest::newRow("byte 26 at line start ends the input")
            << skill << QByteArray("1,a\r\n\x1a\r\n2,b\r\n") << QByteArrayList{"1|a"} << L{};
        // The CR is removed first, which leaves byte 26 as the first byte of its line, so it ends
        // the text as in the row before.
        QTest::newRow("byte 26 after a dropped CR is at the line start")
            << skill << QByteArray("1,a\n\r\x1a\n2,b\n") << QByteArrayList{"1|a"} << L{};
        // Here byte 26 ends only its own line. The bytes behind it make no field and no report,
        // and the next line is read as usual.
        QTest::newRow("byte 26 inside a line ends that line")
            << skill << QByteArray("1,a\x1ajunk,x\r\n2,b\n") << QByteArrayList{"1|a", "2|b"} << L{};
        // With the mark in front, the line no longer starts with two slashes, so it is a record
        // and not a comment.
        QTest::newRow("byte-order mark is data") << skill << QByteArray("\xEF\xBB\xBF//x,y\n")
                                                 << QByteArrayList{"\xEF\xBB\xBF//x|y"} << L{};
        QTest::newRow("empty lines and comments skipped")
            << skill << QByteArray("\n//a,b\r\n\r\n1,a\n//\n") << QByteArrayList{"1|a"} << L{};
        QTest::newRow("a comment once its CR is dropped")
            << skill << QByteArray("/\r/a,b\n1\n") << QByteArrayList{"1"} << L{};
        QTest::newRow("slash and blank-slash-slash are data")
            << skill << QByteArray("/\n //x\n") << QByteArrayList{"/", " //x"} << L{};
        QTest::newRow("fields verbatim") << skill << QByteArray(" 1 ,\"a b\",,'x'\t\n")
                                         << QByteArrayList{" 1 |\"a b\"||'x'\t"} << L{};
        QTest::newRow("only comments: nothing loaded")
            << mob << QByteArray("//a\r\n\r\n//b") << QByteArrayList{} << L{};
        QTest::newRow("skill with 10 fields")
            << skill << numbered(10) + "\r\n"
            << QByteArrayList{numbered(10).replace(',', '|')} << L{};
        // One comma after the last field is accepted without a report.
        QTest::newRow("skill with 17 fields and a trailing comma")
            << skill << numbered(17) + ",\r\n"
            << QByteArrayList{numbered(17).replace(',', '|')} << L{};
        // Line numbers count physical lines, the comment included.
        QTest::newRow("skill with 18 fields")
            << skill << "//c\n" + numbered(18) + "\r\n" + numbered(2)
            << QByteArrayList{numbered(17).replace(',', '|'), "1|2"} << L{2};
        // The first comma is the accepted one; the second begins an 18th field, even though that
        // field is empty.
        QTest::newRow("two trailing commas are one too many")
            << skill << numbered(17) + ",,\n"
            << QByteArrayList{numbered(17).replace(',', '|')} << L{1};
        // The extra CR is dropped before the fields are counted, so the comma still counts as the
        // last thing on the line.
        QTest::newRow("a CR LF after the trailing comma is no field")
            << skill << numbered(17) + ",\r\r\n"
            << QByteArrayList{numbered(17).replace(',', '|')} << L{};
        // The first 55 fields are kept and the line is reported; the short line after it shows
        // that the reader starts afresh.
        QTest::newRow("monster with a 56th field, then a normal line")
            << mob << numbered(56) + "\n" + numbered(3) + "\n"
            << QByteArrayList{numbered(55).replace(',', '|'), "1|2|3"} << L{1};
        QTest::newRow("monster with an empty 56th field and more")
            << mob << numbered(55) + ",,x\n"
            << QByteArrayList{numbered(55).replace(',', '|')} << L{1};
    }
    void readsLines() {
        QFETCH(int, kind);
        QFETCH(QByteArray, input);
        const Read got = readBytes(DbKind(kind), input);
        // QTEST compares with the column of that name in the current data row, so these columns
        // need no QFETCH.
        QTEST(got.rows, "rows");
        QTEST(got.corruptLines, "corruptLines");
    }

    void readsItemScripts_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArrayList>("rows");
        QTest::addColumn<QList<qint64>>("corruptLines");
        QTest::addColumn<QByteArray>("written");
        // 17 fields and the comma behind them, so that what a row adds begins at the first script,
        // field 18.
        const QByteArray head = "901,Test_Box,Test Box,2,10,5,1,,,,,1,2,,,,,";
        const QByteArray headRow = "901|Test_Box|Test Box|2|10|5|1|||||1|2|||||";
        using L = QList<qint64>;

        QTest::newRow("worked example")
            << WorkedItem + "\r\n"
            << QByteArrayList{WorkedItemRow} << L{} << WorkedItem + "\r\n";
        // What follows the second script is reported, and kept behind it.
        QTest::newRow("a note after the second script")
            << WorkedItem + " note\n"
            << QByteArrayList{WorkedItemRow} << L{1} << WorkedItem + " note\r\n";
        // Items differ from skills here: the second script ends at its closing brace, so even one
        // comma behind it is left over and reported.
        QTest::newRow("a trailing comma after the second script is one too many")
            << WorkedItem + ",\n"
            << QByteArrayList{WorkedItemRow} << L{1} << WorkedItem + ",\r\n";
        // A comma inside the second script is never deleted.
        QTest::newRow("no comma between the scripts")
            << head + "{ a; }{ b(1,2); }\n"
            << QByteArrayList{headRow + "{ a; }|{ b(1,2); }"} << L{}
            << head + "{ a; },{ b(1,2); }\r\n";
        // The reader deletes the first comma before the second script's brace, wherever it stands.
        // The blank before that comma stays and becomes part of the second script.
        QTest::newRow("the comma before the opening brace, not first")
            << head + "{ a; } ,{ b; }\n"
            << QByteArrayList{headRow + "{ a; }| { b; }"} << L{} << head + "{ a; }, { b; }\r\n";
        // The second field has no brace, so its first comma counts as the separator: "x,y,z"
        // becomes "xy,z". The writer then puts its own comma in front, which the next read
        // deletes, so "xy,z" stays.
        QTest::newRow("second field without braces loses its first comma")
            << head + "{ a; }x,y,z\n"
            << QByteArrayList{headRow + "{ a; }|xy,z"} << L{} << head + "{ a; },xy,z\r\n";
        QTest::newRow("nested braces stay in one field")
            << head + "{ if (a) { b; } c; },{ d; }\n"
            << QByteArrayList{headRow + "{ if (a) { b; } c; }|{ d; }"} << L{}
            << head + "{ if (a) { b; } c; },{ d; }\r\n";
        // "a}" closes the first script although nothing was opened. The rest, "b,{c}", loses the
        // comma before its brace and becomes "b{c}".
        QTest::newRow("a closing brace at depth 0 ends the field")
            << head + "a}b,{c}\n"
            << QByteArrayList{headRow + "a}|b{c}"} << L{} << head + "a},b{c}\r\n";
        // The dropped comma is the one the writer puts between the scripts. If it were kept as
        // script text, each save would add another comma.
        QTest::newRow("an unclosed first script takes the rest, its trailing comma dropped")
            << head + "{ a, b,\n"
            << QByteArrayList{headRow + "{ a, b"} << L{} << head + "{ a, b,\r\n";
        QTest::newRow("too few fields") << QByteArray("7,Box\n") << QByteArrayList{"7|Box"} << L{}
                                        << QByteArray("7,Box,,,,,,,,,,,,,,,,,\r\n");
    }
    void readsItemScripts() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, written);
        const Read got = readBytes(DbKind::Item, input);
        QTEST(got.rows, "rows");
        QTEST(got.corruptLines, "corruptLines");
        QCOMPARE(normalized(DbKind::Item, input), written);
        QCOMPARE(normalized(DbKind::Item, written), written); // no drift on the next save
    }

    // While the handler runs, the record being read is the spare row behind the last record.
    void corruptHandlerSeesTheRecordBeingRead() {
        // 18 columns are the 17 skill fields and column 0.
        TMatrix t(18);
        QList<QByteArray> seen;
        // The third physical line has 3 + 15 = 18 fields, one too many. When the handler runs,
        // only "1,a" is a finished record.
        ReadDb(DbKind::Skill, t, "1,a\r\n//note\r\n2,Mossling,walk," + numbered(15) + "\r\n3,c",
               [&](qint64 line) {
                   // Notes the line, the last finished row and the row count, then the first
                   // fields of row 1, which is the spare row at that moment.
                   seen << QByteArray::number(line) + " " + QByteArray::number(t.last()) + " " +
                               QByteArray::number(t.rowCount()) + ": " + t.cellBytes(1, 1) + ", " +
                               t.cellBytes(1, 2) + ", " + t.cellBytes(1, 3);
                   return true;
               });
        QCOMPARE(seen, QList<QByteArray>{"3 0 2: 2, Mossling, walk"});
        QCOMPARE(t.last(), 2);
        // Three records and a new spare row behind them.
        QCOMPARE(t.rowCount(), 4);
        // 3 + 14 = 17 fields: the fifteenth number was the one that did not fit.
        QCOMPARE(rowText(t, 1), "2|Mossling|walk|" + numbered(14).replace(',', '|'));
        QCOMPARE(rowText(t, 3), QByteArray());
    }

    // A handler that throws ends the read; the records before stay and the spare row is empty.
    void throwingHandlerKeepsEarlierRecords() {
        TMatrix t(56);
        const QByteArray input = "1,a\n2,b\n" + numbered(56) + "\n4,d\n";
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 ReadDb(DbKind::Mob, t, input,
                                        [](qint64) -> bool { throw std::runtime_error("stop"); }));
        QCOMPARE(rowsOf(t), (QByteArrayList{"1|a", "2|b"}));
        // The two finished records and the spare row. The half-read third record must not be left
        // in the spare row, or the next record added would start with its values.
        QCOMPARE(t.rowCount(), 3);
        QCOMPARE(rowText(t, 2), QByteArray());
    }

    void writesRecordsWithCrLf() {
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, "1,a\n2,b\n3,c\n");
        t.markRemoved(1);
        t.setCell(2, 17, "x");
        // The removed record has no line at all. Record 3 has its 17th field filled, so its line
        // ends in x and not in a comma.
        QCOMPARE(WriteDb(DbKind::Skill, t), "1,a,,,,,,,,,,,,,,,\r\n3,c,,,,,,,,,,,,,,,x\r\n");
        t.markRemoved(0);
        t.markRemoved(2);
        QCOMPARE(WriteDb(DbKind::Skill, t), QByteArray());
        // The spare row and an unloaded table write nothing.
        QCOMPARE(WriteDb(DbKind::Skill, TMatrix(18)), QByteArray());
    }

    // A field value holding a comma is written as it is and reads back as two fields.
    void commaInAFieldShiftsTheFollowingFields() {
        // The writer does not quote or escape, so the comma in "a,b" cannot be told from a
        // separator.
        TMatrix t(18);
        t.append();
        t.setCell(0, 1, "1");
        t.setCell(0, 2, "a,b");
        t.setCell(0, 3, "c");
        const Read back = readBytes(DbKind::Skill, WriteDb(DbKind::Skill, t));
        // One value became two, so c moved from field 3 to field 4.
        QCOMPARE(back.rows, QByteArrayList{"1|a|b|c"});
    }

    void wellFormedFilesComeBackIdentical_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("file");
        const QByteArray skillLine = "1002,Mossling@NPC_HIDE,idle,197,1,2000,0,5000,yes,self,"
                                     "always,0,,,,,";
        // The second line is 54 commas, a record of 55 empty fields. It must not be taken for a
        // blank line.
        QTest::newRow("monster") << int(DbKind::Mob)
                                 << numbered(55) + "\r\n" + QByteArray(54, ',') + "\r\n";
        QTest::newRow("item") << int(DbKind::Item)
                              << WorkedItem + "\r\n" +
                                     "902,Ember_Seed,Ember Seed,0,20,,10,,,,,,,,,,,{},{}\r\n";
        QTest::newRow("skill") << int(DbKind::Skill) << skillLine + "\r\n" + skillLine + "\r\n";
        // These bytes are not valid UTF-8. Reading and writing work on bytes without decoding
        // them, so they must come back as they are.
        QTest::newRow("not UTF-8")
            << int(DbKind::Skill) << QByteArray("7,\xE9t\xE9,\xFF\x80,,,,,,,,,,,,,,\r\n");
    }
    void wellFormedFilesComeBackIdentical() {
        QFETCH(int, kind);
        QFETCH(QByteArray, file);
        QCOMPARE(normalized(DbKind(kind), file), file);
    }

    // Inputs that the plain line rules would change again at each save.
    void roundTripsDoNotDrift_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("input");
        // 17 empty fields, so each item input below begins right at the first script.
        const QByteArray head = QByteArray(17, ',');
        QTest::newRow("open first script") << int(DbKind::Item) << head + "{ a";
        QTest::newRow("open first script ending in commas") << int(DbKind::Item) << head + "a,,";
        QTest::newRow("empty scripts") << int(DbKind::Item) << head + ",";
        QTest::newRow("open second script") << int(DbKind::Item) << head + "{},x{,";
        QTest::newRow("braces without comma") << int(DbKind::Item) << head + "}}{}";
        QTest::newRow("lone CRs and byte 26")
            << int(DbKind::Mob) << QByteArray("/\r,/\r\n\r\x1a,\n,\x1a\n");
    }
    void roundTripsDoNotDrift() {
        QFETCH(int, kind);
        QFETCH(QByteArray, input);
        // The first pass may change the input, for instance by adding missing commas, so only the
        // first and second results are compared.
        const QByteArray once = normalized(DbKind(kind), input);
        QCOMPARE(normalized(DbKind(kind), once), once);
    }

    // Unchanged records are written as the bytes they were read from, in runs; those bytes must be
    // exactly what writing each record from its fields gives, whatever shape its line had, and
    // also next to records that were changed, removed or added.
    void unchangedRecordsWriteAsTheirFields_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("input");
        const int mob = int(DbKind::Mob), item = int(DbKind::Item), skill = int(DbKind::Skill);
        // Two filled fields and 15 commas make the full 17 fields, the shape the writer itself
        // gives a skill line.
        const QByteArray a = "1,a" + QByteArray(15, ',');
        const QByteArray fullItem = "3,c" + QByteArray(15, ',') + "{ x(1,2); },{ y; }";
        QTest::newRow("well-formed, with comments")
            << skill << "//h\r\n\r\n" + a + "\r\n//2\r\n" + a + "\r\n" + a + "\r\n//t\r\n";
        QTest::newRow("LF and CR LF mixed")
            << skill << "//h\n" + a + "\r\n" + a + "\n//c\r\n" + a + "\r\n" + a;
        // A short line, an accepted extra comma and two surplus fields, each beside a line of full
        // width, so the writer has to leave its run of copied bytes and take it up again.
        QTest::newRow("missing, trailing and extra fields")
            << skill << "1,a\r\n" + a + ",\r\n" + a + ",x,y\r\n" + a + "\r\n";
        QTest::newRow("lone CR, Ctrl+Z in a line and at a line start")
            << skill
            << "1,a\r,\r\n" + a + "\r\n//k\x1aj\r\n" + a + "\x1a,\r\n" + a + "\r\n\x1a//end\r\n";
        // Mixes complete items with a stray x between the scripts, scripts without a comma, text
        // after the second script and a script left open.
        QTest::newRow("item scripts")
            << item
            << fullItem + "\r\n" + "4,d" + QByteArray(15, ',') + "{ a },x,{ b }\r\n" + "5,e" +
                   QByteArray(15, ',') + "{ a }{ b }\r\n" + fullItem + "rest\r\n" + "6,f" +
                   QByteArray(15, ',') + "{ a\r\n" + fullItem + "\r\n";
        QTest::newRow("monsters") << mob
                                  << numbered(55) + "\r\n" + numbered(54) + "\r\n" + numbered(56) +
                                         "\r\n" + numbered(55) + "\r\n";
    }
    void unchangedRecordsWriteAsTheirFields() {
        QFETCH(int, kind);
        QFETCH(QByteArray, input);
        const DbKind k = DbKind(kind);
        const int columns = kindInfo(k).columns();
        // Both tables read the same input. One stays as read; the other has its records set again
        // field by field and serves as the reference.
        TMatrix asRead(columns);
        TMatrix fromFields(columns);
        ReadDb(k, asRead, input);
        ReadDb(k, fromFields, input);
        std::vector<QByteArray> fields(size_t(columns - 1));
        for (int r = 0; r <= fromFields.last(); ++r) {
            // Column 0 is not a field, so column c goes to position c - 1 of the list.
            for (int c = 1; c < columns; ++c)
                fields[size_t(c - 1)] = fromFields.cellBytes(r, c);
            // Each record gets the values it already has. That makes the writer build the line
            // from the fields instead of copying the bytes it was read from.
            fromFields.setFields(r, fields);
        }
        QCOMPARE(WriteDb(k, asRead), WriteDb(k, fromFields));

        // The same edits in both tables: row 1 changed, row 2 removed, one record added. They
        // break up the runs of unchanged lines, and each input has at least the three records this
        // needs.
        for (TMatrix* t : {&asRead, &fromFields}) {
            t->setCell(1, 2, "changed");
            t->markRemoved(2);
            t->setCell(t->append(), 1, "99");
        }
        QCOMPARE(WriteDb(k, asRead), WriteDb(k, fromFields));
    }

    // Lines that hold no record come back where they were; a second read and write changes
    // nothing more.
    void keepsLinesThatHoldNoRecord_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("written");
        const int mob = int(DbKind::Mob), skill = int(DbKind::Skill);
        const QByteArray a = "1,a" + QByteArray(15, ',');
        const QByteArray b = "2,b" + QByteArray(15, ',');
        // Holds the kinds of lines without a record: a header, blank lines, a record turned into a
        // comment, and a comment behind the last record.
        const QByteArray wellFormed =
            "// id,name,state\r\n\r\n" + a + "\r\n//2,old,,\r\n" + b + "\r\n\r\n// end\r\n";
        QTest::newRow("well-formed file with comments") << skill << wellFormed << wellFormed;
        QTest::newRow("LF line ends become CR LF")
            << skill << QByteArray("//h\n1,a\n\n2,b\n") << "//h\r\n" + a + "\r\n\r\n" + b + "\r\n";
        QTest::newRow("last comment without a line break")
            << skill << QByteArray("1,a\n// end") << a + "\r\n// end\r\n";
        // A byte 26 inside a comment does not cut it: the whole comment is kept, less the lone CR.
        QTest::newRow("lines as read: lone CR dropped, byte 26 and what follows kept")
            << skill << QByteArray("//x\ry\r\n//k\x1ajunk\n1,a\n")
            << "//xy\r\n//k\x1ajunk\r\n" + a + "\r\n";
        // Only lines before the byte 26 get CR LF. What follows it is copied as it was, so its LFs
        // stay single.
        QTest::newRow("byte 26 at a line start ends the text, the rest kept behind it")
            << skill << QByteArray("//c\n1,a\n\x1a\n//gone\n")
            << "//c\r\n" + a + "\r\n\x1a\n//gone\n";
        QTest::newRow("blank lines of CRs only are empty lines")
            << skill << QByteArray("\r\r\n1,a\n") << "\r\n" + a + "\r\n";
        QTest::newRow("whole monster file") << mob << "//m\r\n" + numbered(55) + "\r\n//x\r\n"
                                            << "//m\r\n" + numbered(55) + "\r\n//x\r\n";
    }
    void keepsLinesThatHoldNoRecord() {
        QFETCH(int, kind);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, written);
        QCOMPARE(normalized(DbKind(kind), input), written);
        QCOMPARE(normalized(DbKind(kind), written), written);
    }

    // A removed record's comments stay; records added after a load go before the trailing block;
    // in a file of comments only, they head the first record added.
    void keptLinesStayInPlaceAroundEdits() {
        // Row 0 is record 1 and row 1 is record 2. "//about 2" stands before row 1, and "//tail"
        // belongs to no record.
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, "//h\n1,a\n//about 2\n2,b\n//tail\n");
        t.markRemoved(1);
        const int added = t.append();
        t.setCell(added, 1, "3");
        // "//about 2" survives the removal of its record and now stands before record 3. The new
        // record goes in front of "//tail", so the closing lines stay last.
        QCOMPARE(WriteDb(DbKind::Skill, t), "//h\r\n1,a" + QByteArray(15, ',') +
                                                "\r\n//about 2\r\n3" + QByteArray(16, ',') +
                                                "\r\n//tail\r\n");

        TMatrix header(18);
        ReadDb(DbKind::Skill, header, "// id,name\r\n\r\n");
        QCOMPARE(header.last(), -1);
        QCOMPARE(WriteDb(DbKind::Skill, header), "// id,name\r\n\r\n"); // no record, comments kept
        const int first = header.append();
        header.setCell(first, 1, "9");
        QCOMPARE(WriteDb(DbKind::Skill, header),
                 "// id,name\r\n\r\n9" + QByteArray(16, ',') + "\r\n");
        header.dropLast(); // the add undone: the comments alone again
        QCOMPARE(WriteDb(DbKind::Skill, header), "// id,name\r\n\r\n");
        // A reset also forgets the kept lines; otherwise the next file loaded into this table
        // would begin with the old header.
        header.reset();
        QCOMPARE(header.linesBefore(0), QByteArrayView());
    }

    // A line with more fields than the table has columns is reported and stored with the fields
    // the table holds; the rest of the line stays with the record, edits of its fields included.
    void keepsFieldsPastTheLastColumn_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<qint64>>("corruptLines");
        const int mob = int(DbKind::Mob), skill = int(DbKind::Skill), item = int(DbKind::Item);
        using L = QList<qint64>;
        QTest::newRow("one more monster field")
            << mob << numbered(56) + "\r\n" + numbered(55) + "\r\n"
            << L{1};
        QTest::newRow("every skill line has two more")
            << skill << numbered(19) + "\r\n" + numbered(19) + "\r\n//c\r\n" + numbered(19) + "\r\n"
            << L{1, 2, 4};
        // Three commas: one would be accepted, but with more the line is reported, and all of them
        // must come back.
        QTest::newRow("empty fields past the end") << skill << numbered(17) + ",,,\r\n" << L{1};
        QTest::newRow("a note after the item scripts") << item << WorkedItem + " // checked,ok\r\n"
                                                       << L{1};
        QTest::newRow("a third item script") << item << WorkedItem + ",{ c; }\r\n" << L{1};
    }
    void keepsFieldsPastTheLastColumn() {
        QFETCH(int, kind);
        QFETCH(QByteArray, input);
        const Read got = readBytes(DbKind(kind), input);
        QTEST(got.corruptLines, "corruptLines");
        // Without an edit the file comes back byte for byte, surplus fields included.
        QCOMPARE(normalized(DbKind(kind), input), input);

        TMatrix t(kindInfo(DbKind(kind)).columns());
        ReadDb(DbKind(kind), t, input);
        const QByteArray rest = t.restOfLine(0).toByteArray();
        QVERIFY(!rest.isEmpty());
        // The edit makes the writer build the line anew from the fields, so the rest has to come
        // from what the table kept and not from the copied line.
        t.setCell(0, 1, "77");
        const QByteArray edited = WriteDb(DbKind(kind), t);
        QVERIFY(edited.startsWith("77,"));
        // The rest must still be the end of its line, directly before the CR LF.
        QVERIFY(edited.contains(rest + "\r\n"));
        QCOMPARE(normalized(DbKind(kind), edited), edited);
    }

    // The handler can stop the reports; the reader still reads every line and counts the rest.
    void floodOfCorruptLinesCanBeStopped() {
        QByteArray input;
        // Each line has 1 + 18 = 19 fields, two more than a skill has.
        for (int i = 0; i < 10000; ++i)
            input += QByteArray::number(i) + "," + numbered(18) + "\n";
        TMatrix t(18);
        QList<qint64> reported;
        const ReadResult result = ReadDb(DbKind::Skill, t, input, [&](qint64 line) {
            reported << line;
            return reported.size() < 3;
        });
        QCOMPARE(reported, (QList<qint64>{1, 2, 3}));
        QCOMPARE(result.corruptLines, 10000);
        // 10000 lines that do not fit less the 3 reported ones.
        QCOMPARE(result.unreported, 9997);
        QCOMPARE(t.last(), 9999);
        // Lines without a report keep their surplus fields as well; only the line ends change.
        QCOMPARE(normalized(DbKind::Skill, input), input.replace("\n", "\r\n"));

        TMatrix fine(18);
        const ReadResult clean = ReadDb(DbKind::Skill, fine, "1,a\n", [](qint64) { return true; });
        QCOMPARE(clean.corruptLines, 0);
        QCOMPARE(clean.unreported, 0);
    }

    // A line longer than a row can hold refuses the whole file; the seam lowers the limit.
    void lineTooLongForATableRefusesTheFile() {
        DbFilesTesting::setMaxLineBytes(8);
        TMatrix t(18);
        // The limit is for records only, so the long comment passes, and a record of exactly 8
        // bytes still fits.
        ReadDb(DbKind::Skill, t, "//long comments are no record\n12345678\n");
        QCOMPARE(t.last(), 0);
        t.reset();
        QString error;
        try {
            ReadDb(DbKind::Skill, t, "//c\n1,a\n2,b\n3,abcdefg\n4,d\n");
        } catch (const RuntimeError& e) {
            error = e.text();
        }
        // The lowered limit outlives this test, so it is lifted again before the comparisons
        // below; a failing comparison returns at once, and the tests that follow read longer
        // lines.
        DbFilesTesting::setMaxLineBytes(0);
        QCOMPARE(error, QStringLiteral("The file was not loaded: its line 4 is longer than a "
                                       "record can hold"));
        QCOMPARE(t.last(), -1);
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(WriteDb(DbKind::Skill, t), QByteArray());
        QCOMPARE(t.linesBefore(0), QByteArrayView());
    }

    // A Ctrl+Z (byte 26) still ends its line, and at a line's start the text, but nothing after
    // it is lost: the reader keeps it and the writer puts it back where it stood, byte for byte.
    void keepsWhatFollowsACtrlZ_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArrayList>("records");
        QTest::addColumn<QList<qint64>>("cuts"); // file line, bytes after the Ctrl+Z, ...
        QTest::addColumn<qint64>("textEndLine");
        QTest::addColumn<qint64>("textEndBytes");
        const int skill = int(DbKind::Skill);
        const int item = int(DbKind::Item);
        const QByteArray full = numbered(17) + "\r\n";
        const QByteArray rest = "3006,Shibel," + numbered(15) + "\r\n";
        // The count covers all that stands behind the Ctrl+Z: the 2 bytes of its own CR LF and the
        // two lines after it.
        QTest::newRow("a line of its own ends the text")
            << skill << full + full + "\x1a\r\n" + rest + rest
            << QByteArrayList{numbered(17).replace(',', '|'), numbered(17).replace(',', '|')}
            << QList<qint64>{} << qint64(3) << qint64(2 + 2 * rest.size());
        // "lebog,any,90" is 12 bytes; the line end is not counted. The record keeps "Rudt", and
        // the next line is read normally.
        QTest::newRow("inside a field")
            << skill << full + "3003,Rudt\x1alebog,any,90\r\n" + full
            << QByteArrayList{numbered(17).replace(',', '|'), "3003|Rudt",
                              numbered(17).replace(',', '|')}
            << QList<qint64>{2, 12} << qint64(0) << qint64(0);
        QTest::newRow("after empty fields, with too many fields")
            << skill << "1,a,,\x1ax\r\n" + numbered(18) + "\x1ay\r\n"
            << QByteArrayList{"1|a", numbered(17).replace(',', '|')} << QList<qint64>{1, 1, 2, 1}
            << qint64(0) << qint64(0);
        // "; }" makes the 3 bytes. The second script stays open in the table, yet the line is
        // written as it was.
        QTest::newRow("in the second item script")
            << item << QByteArray("901,Box,Box,,,,,,,,,,,,,,,{ a(1,2); },{ b\x1a; }\r\n")
            << QByteArrayList{"901|Box|Box|||||||||||||||{ a(1,2); }|{ b"} << QList<qint64>{1, 3}
            << qint64(0) << qint64(0);
        // A comment is kept whole, so nothing was cut from a record and nothing is reported.
        QTest::newRow("a comment keeps it")
            << skill << "//c\x1a, d\r\n" + full << QByteArrayList{numbered(17).replace(',', '|')}
            << QList<qint64>{} << qint64(0) << qint64(0);
        QTest::newRow("an old end of file")
            << skill << full + "\x1a" << QByteArrayList{numbered(17).replace(',', '|')}
            << QList<qint64>{} << qint64(2) << qint64(0);
    }
    void keepsWhatFollowsACtrlZ() {
        QFETCH(int, kind);
        QFETCH(QByteArray, input);
        QFETCH(QList<qint64>, cuts);
        TMatrix t(kindInfo(DbKind(kind)).columns());
        const ReadResult read = ReadDb(DbKind(kind), t, input);
        QTEST(rowsOf(t), "records");
        QList<qint64> seen;
        // Flattens each cut into two numbers, the line and then the bytes, to match the order of
        // the expected list.
        for (const CutLine& cut : read.cutLines)
            seen << cut.fileLine << cut.bytesAfter;
        QCOMPARE(seen, cuts);
        QTEST(read.textEndLine, "textEndLine");
        QTEST(read.textEndBytes, "textEndBytes");
        QCOMPARE(read.textEndHoldsData, read.textEndBytes > 0);
        QCOMPARE(WriteDb(DbKind(kind), t), input);
    }

    // A record whose line a Ctrl+Z cut can be edited: its line still reads back as the same
    // record with the same kept bytes, and a record emptied of all fields does not start its
    // line with the Ctrl+Z, which would end the text there.
    void editedCutRecordsReadBackTheSame_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("written");
        // The fields are written up to the last filled one, "1,a,,,X", and then the kept end of
        // the line with the two commas before its Ctrl+Z. A cut line is not padded to 17 fields,
        // unlike record 2.
        QTest::newRow("a field filled after the cut")
            << QByteArray("1,a,,\x1ax\r\n2,b\r\n") << 5 << QByteArray("X")
            << QByteArray("1,a,,,X,,\x1ax\r\n2,b,,,,,,,,,,,,,,,\r\n");
        // The separator goes together with the emptied field, so the Ctrl+Z directly follows the
        // 1.
        QTest::newRow("the last value emptied")
            << QByteArray("1,a\x1ax\r\n") << 2 << QByteArray() << QByteArray("1\x1ax\r\n");
        // With no field left the Ctrl+Z would be the first byte of the line and record 2 would be
        // lost on the next read. The comma in front prevents that.
        QTest::newRow("every value emptied") << QByteArray("1\x1ax\r\n2,b\r\n") << 1 << QByteArray()
                                             << QByteArray(",\x1ax\r\n2,b,,,,,,,,,,,,,,,\r\n");
    }
    void editedCutRecordsReadBackTheSame() {
        QFETCH(QByteArray, input);
        QFETCH(int, column);
        QFETCH(QByteArray, value);
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, input);
        t.setCell(0, column, value);
        const QByteArray written = WriteDb(DbKind::Skill, t);
        QTEST(written, "written");
        TMatrix back(18);
        ReadDb(DbKind::Skill, back, written);
        // Compares the edited table with the one read back, so the edit itself must survive as
        // well as the untouched fields.
        QCOMPARE(rowsOf(back), rowsOf(t));
        QCOMPARE(WriteDb(DbKind::Skill, back), written);
    }

    // A file without any LF whose lines end in CR alone is read line by line and written with
    // CR LF; a file with LFs keeps the rule that drops a lone CR.
    void readsLinesEndedByCrAlone_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArrayList>("records");
        QTest::addColumn<bool>("crLineEnds");
        QTest::addColumn<QByteArray>("written");
        // 15 commas fill a line of two fields up to 17.
        const QByteArray pad = ",,,,,,,,,,,,,,,";
        QTest::newRow("records and a comment")
            << QByteArray("//c\r1,a\r2,b") << QByteArrayList{"1|a", "2|b"} << true
            << "//c\r\n1,a" + pad + "\r\n2,b" + pad + "\r\n";
        // CRs end lines only up to the Ctrl+Z. Behind it the bytes are copied, so "\rjunk\r" keeps
        // its CRs.
        QTest::newRow("a Ctrl+Z keeps the CRs after it")
            << QByteArray("1,a\r\x1a\rjunk\r") << QByteArrayList{"1|a"} << true
            << "1,a" + pad + "\r\n\x1a\rjunk\r";
        // A single LF in the file is enough: the CR is dropped and "a" and "2" join to "a2". That
        // leaves three fields, so one comma less is needed.
        QTest::newRow("a file with an LF drops lone CRs")
            << QByteArray("1,a\r2,b\n") << QByteArrayList{"1|a2|b"} << false
            << "1,a2,b" + pad.chopped(1) + "\r\n";
    }
    void readsLinesEndedByCrAlone() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, written);
        TMatrix t(18);
        const ReadResult read = ReadDb(DbKind::Skill, t, input);
        QTEST(rowsOf(t), "records");
        QTEST(read.crLineEnds, "crLineEnds");
        QCOMPARE(WriteDb(DbKind::Skill, t), written);
        // The written file has LFs and so is read by the other rule; it must still give the same
        // bytes.
        QCOMPARE(normalized(DbKind::Skill, written), written);
    }

    // A file that is mostly not text is refused whole; text with a stray control byte is not.
    void refusesFilesThatAreNotText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        // A fixed seed gives the same noise on each run, so the result cannot vary.
        QRandomGenerator rng(20);
        QByteArray noise(10 << 10, Qt::Uninitialized);
        // fillRange counts 32-bit numbers, so the 10240 bytes are divided by 4.
        rng.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        const QString line = QStringLiteral("3001,Mossling@NPC_HIDE,idle,11\r\n");
        QTest::newRow("random bytes") << noise << true;
        // In UTF-16 each of these ASCII characters takes two bytes, one of them zero, so half of
        // the bytes are not text.
        QTest::newRow("text in UTF-16")
            << QByteArray(reinterpret_cast<const char*>(line.utf16()), line.size() * 2).repeated(9)
            << true;
        QTest::newRow("text with a stray escape")
            << ("1,a\x1b[0m\r\n" + numbered(17) + "\r\n") << false;
        // The writer drops stray CRs: counted as text, they would let through a file that no
        // longer reads once it is saved.
        QTest::newRow("control bytes among stray CRs")
            << ("3001,ab\x01\x02\x03" + QByteArray(60, '\r') + "cd\r\n" + numbered(17) + "\r\n")
            << true;
    }
    void refusesFilesThatAreNotText() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        TMatrix t(18);
        QString error;
        try {
            ReadDb(DbKind::Skill, t, bytes);
        } catch (const RuntimeError& e) {
            error = e.text();
        }
        QCOMPARE(error.startsWith(QStringLiteral("The file was not loaded: it does not hold text")),
                 refused);
        // A refused file leaves the table not loaded, so a later save has no records of it to
        // write.
        QCOMPARE(t.isLoaded(), !refused);
        if (!refused) { // what was read reads again once written
            TMatrix again(18);
            ReadDb(DbKind::Skill, again, WriteDb(DbKind::Skill, t));
            QCOMPARE(again.last(), t.last());
        }
    }

    // A file on the wrong page: its lines fit another kind's field count much better.
    void tellsAFileOfAnotherKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("better"); // -1: none
        // The comment and the accepted comma at the end of the second record must not spoil the
        // count of 55 fields.
        const QByteArray mobs = "//m\r\n" + numbered(55) + "\r\n" + numbered(55) + ",\r\n";
        const QByteArray skills = numbered(17) + "\r\n" + numbered(17) + "\r\n";
        const QByteArray items = WorkedItem + "\r\n" + WorkedItem + "\r\n";
        QTest::newRow("skills read as monsters")
            << int(DbKind::Mob) << skills << int(DbKind::Skill);
        QTest::newRow("monsters read as items") << int(DbKind::Item) << mobs << int(DbKind::Mob);
        QTest::newRow("items read as skills") << int(DbKind::Skill) << items << int(DbKind::Item);
        QTest::newRow("monsters as monsters") << int(DbKind::Mob) << mobs << -1;
        // One of the three lines has the 55 fields of a monster. The other kind does not fit much
        // better then, and the page's own kind stands.
        QTest::newRow("half of them monsters") << int(DbKind::Mob) << skills + numbered(55) + "\r\n"
                                               << -1;
        // Two fields are far from the 55, 19 or 17 of a full line, so short records give no hint.
        QTest::newRow("short records fit no kind")
            << int(DbKind::Mob) << QByteArray("1,a\r\n2,b") << -1;
        // The guess has to split lines at a lone CR as the reader does; otherwise this head would
        // be one long line.
        QTest::newRow("lines ending in CR")
            << int(DbKind::Mob) << QByteArray(skills).replace("\r\n", "\r") << int(DbKind::Skill);
        // The only line counts although no line end shows that it is complete.
        QTest::newRow("one line without a line end")
            << int(DbKind::Item) << numbered(17) << int(DbKind::Skill);
        QTest::newRow("nothing") << int(DbKind::Skill) << QByteArray() << -1;
    }
    void tellsAFileOfAnotherKind() {
        QFETCH(int, kind);
        QFETCH(QByteArray, head);
        QFETCH(int, better);
        const std::optional<DbKind> found = KindGuess::betterKind(DbKind(kind), head);
        QCOMPARE(found ? int(*found) : -1, better);
    }

    void checkFieldsFindsWhatWouldNotReadBack_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArrayList>("fields"); // the first ones; the rest are empty
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("problem");
        const int mob = int(DbKind::Mob), item = int(DbKind::Item), skill = int(DbKind::Skill);
        QByteArrayList itemHead;
        for (int i = 1; i <= 17; ++i)
            itemHead << QByteArray::number(i);
        // Puts the two scripts into fields 18 and 19, behind 17 fields that have no problem.
        const auto scripts = [&](const QByteArray& a, const QByteArray& b) {
            return itemHead + QByteArrayList{a, b};
        };

        // Column 0 means that no field has a problem, since the fields count from 1.
        QTest::newRow("clean monster")
            << mob << QByteArrayList{"1", "A", "a b"} << 0 << int(FieldProblem::None);
        QTest::newRow("comma") << mob << QByteArrayList{"1", "A", "x,y"} << 3
                               << int(FieldProblem::Comma);
        // Field 2 has a line break and field 3 a comma; the check reports the lower column.
        QTest::newRow("first problem wins")
            << skill << QByteArrayList{"1", "a\nb", "x,y"} << 2 << int(FieldProblem::LineBreak);
        QTest::newRow("lone CR") << skill << QByteArrayList{"1", "a\rb"} << 2
                                 << int(FieldProblem::LineBreak);
        QTest::newRow("byte 26") << skill << QByteArrayList{"1", "", "", "\x1a"} << 4
                                 << int(FieldProblem::EndOfText);
        // In the first field two slashes begin the line and would turn the whole record into a
        // comment.
        QTest::newRow("comment") << mob << QByteArrayList{"//1"} << 1 << int(FieldProblem::Comment);
        // The line begins with "/,/": a separator stands between the slashes, so it is no comment.
        QTest::newRow("slash is fine")
            << mob << QByteArrayList{"/", "/"} << 0 << int(FieldProblem::None);
        QTest::newRow("comma before the scripts")
            << item << QByteArrayList{"1", "a,b"} << 2 << int(FieldProblem::Comma);
        QTest::newRow("scripts with commas and nesting")
            << item << scripts("{ a(1,2); if (x) { y; } }", "{ b(3,4); }") << 0
            << int(FieldProblem::None);
        QTest::newRow("empty scripts") << item << scripts("", "") << 0 << int(FieldProblem::None);
        // An open script takes the rest of its line and drops one comma at the end. The writer
        // adds just that comma for the empty second script, so "{ a," comes back unchanged.
        QTest::newRow("open first script alone")
            << item << scripts("{ a,", "") << 0 << int(FieldProblem::None);
        // The open first script would swallow the second one, so the problem is put on column 18
        // and not on 19.
        QTest::newRow("open first script before a second")
            << item << scripts("{ a", "{ b; }") << 18 << int(FieldProblem::Script);
        // Without a closing brace of its own, the empty first script would run on into the second
        // one.
        QTest::newRow("empty first script before a second")
            << item << scripts("", "{ b; }") << 18 << int(FieldProblem::Script);
        // The reader ends the first script at its closing brace, so " x" would move to the second
        // script.
        QTest::newRow("text after the first closing brace")
            << item << scripts("{ a; } x", "{}") << 18 << int(FieldProblem::Script);
        // What follows the second script's last brace would be read as surplus text of the line
        // and not as part of field 19.
        QTest::newRow("text after the second closing brace")
            << item << scripts("{}", "{ b; } x") << 19 << int(FieldProblem::Script);
        // The writer's separator is the comma the reader deletes.
        QTest::newRow("second script with a comma before its brace")
            << item << scripts("{}", "x,{ b; }") << 0 << int(FieldProblem::None);
        // The line break is reported rather than a script problem, although the braces are
        // balanced.
        QTest::newRow("line break in a script")
            << item << scripts("{ a;\r\n}", "{}") << 18 << int(FieldProblem::LineBreak);
    }
    void checkFieldsFindsWhatWouldNotReadBack() {
        QFETCH(int, kind);
        QFETCH(QByteArrayList, fields);
        // Starts with the full number of empty fields, because a data row names only the first
        // ones.
        QList<QByteArray> all(kindInfo(DbKind(kind)).columns() - 1);
        for (qsizetype i = 0; i < fields.size(); ++i)
            all[i] = fields[i];
        const FieldCheck check = CheckFields(DbKind(kind), all);
        QTEST(check.column, "column");
        QTEST(int(check.problem), "problem");
        // A check without a problem converts to false. Only then is the round trip promised, and
        // the block below proves it for each such row.
        if (!check) {
            // What passes the check reads back as the same record.
            TMatrix t(kindInfo(DbKind(kind)).columns());
            t.append();
            t.setFields(0, all);
            TMatrix back(t.columns());
            ReadDb(DbKind(kind), back, WriteDb(DbKind(kind), t));
            // Ties the check to the reader: if either changes its rules alone, a row that passes
            // the check fails here.
            QCOMPARE(rowsOf(back), rowsOf(t));
        }
    }
};

QTEST_GUILESS_MAIN(TestDbFiles)
#include "test_dbfiles.moc"
