// Replace and Change selected: what a plan changes, what refuses it as a whole, and its one undo
// step undone and redone byte for byte.
#include "store/database/BulkEdit.h"
#include "store/database/Workspace.h"
#include "store/format/DbFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using BulkEdit::Change;
using BulkEdit::ReplaceRequest;

// Each test starts from a fresh Workspace holding three small item records, asks BulkEdit for a
// plan, and applies plan.rows through ws->history when the effect on the table matters. Planning
// itself leaves the table alone, so a test may build several plans in a row and compare only their
// counts or refusals. Rows are counted from 0, while the fields of a line are counted from 1.
class TestBulkEdit : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Replaced by init() before each test and each data row, so neither edits nor undo steps carry
    // over from one case to the next.
    std::unique_ptr<Workspace> ws;

    // Items: ID, database name, name, type, price ... and the two scripts.
    void load(const QByteArray& text) {
        // The directory lives as long as the test object, so repeated loads write over the same
        // file; Truncate drops what a longer earlier table left behind.
        const QString path = dir.filePath(QStringLiteral("item_db.txt"));
        QFile f(path);
        // QVERIFY returns from this helper only: on failure the test is marked failed, but a
        // caller goes on to its next statement.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        // Closing flushes QFile's buffer, so the load below reads the complete text from disk.
        f.close();
        ws->items.setPath(FilePath::fromUser(path));
        ws->items.load();
    }
    // Handed to the planners as the source of field labels, so refusals and warnings in the
    // expected texts speak of "F3" or "F18" whatever the real headings are.
    static QString name(int column) { return QStringLiteral("F%1").arg(column); }
    QByteArray cell(int row, int column) { return ws->items.table().cellBytes(row, column); }
    // The table as it would be written to a file; comparing this text checks every record at once,
    // not just the edited cell.
    QByteArray bytes() { return WriteDb(DbKind::Item, ws->items.table()); }

    // Builds one CRLF-ended line. The ID lands in column 1, the database name in 2, the name in 3,
    // a fixed "0" in 4 and the price in 5; the thirteen commas after the price put the script in
    // column 18. Changing the number of commas would shift the script away from the column the
    // tests ask for.
    static QByteArray item(const QByteArray& id, const QByteArray& db, const QByteArray& name,
                           const QByteArray& price, const QByteArray& script = "{}") {
        return id + ',' + db + ',' + name + ",0," + price + ",,,,,,,,,,,,," + script + ",{}\r\n";
    }

private slots:
    void init() {
        ws = std::make_unique<Workspace>();
        // "Herb" is in both the database name and the name of rows 0 and 1, but only in the
        // database name of row 2. That difference is what lets the counts tell a search of names
        // from a search of key fields.
        load(item("501", "Red_Herb", "Red Herb", "10", "{ heal 20,0; }") +
             item("502", "Blue_Herb", "Blue Herb", "40", "{ heal 0,30; }") +
             item("503", "Herbalist", "Green Potion", "25"));
    }

    // The request's values are, in order: text to find, replacement, regular expression, whole
    // field, match case, column, and key fields too. Column 0 means every field, and the last
    // value is left out where key fields are not wanted.
    void replacePlans_data() {
        QTest::addColumn<ReplaceRequest>("request");
        QTest::addColumn<qsizetype>("records");
        QTest::addColumn<qsizetype>("fields");
        QTest::addColumn<QByteArray>("name502");
        QTest::newRow("part of one field")
            << ReplaceRequest{"herb", "Leaf", false, false, false, 3} << qsizetype(2)
            << qsizetype(2) << QByteArray("Blue Leaf");
        // "Blue Herb" holds a b at each end, giving "bblue Herbb". It counts as one field although
        // two matches were replaced, and the capital B gives way to the lower-case replacement.
        QTest::newRow("every match, ignoring case, none found again in what replaced it")
            << ReplaceRequest{"b", "bb", false, false, false, 3} << qsizetype(2) << qsizetype(2)
            << QByteArray("bblue Herbb");
        // With column 0 and key fields off, the hits in the database names are passed over,
        // leaving the two names: two records, two fields.
        QTest::newRow("key fields only when ticked")
            << ReplaceRequest{"herb", "Leaf", false, false, false, 0} << qsizetype(2)
            << qsizetype(2) << QByteArray("Blue Leaf");
        // Rows 0 and 1 each change in database name and name, row 2 only in "Herbalist": 2 + 2 + 1
        // = 5 fields in 3 records.
        QTest::newRow("every field, key fields too")
            << ReplaceRequest{"herb", "Leaf", false, false, false, 0, true} << qsizetype(3)
            << qsizetype(5) << QByteArray("Blue Leaf");
        QTest::newRow("match case") << ReplaceRequest{"herb", "Leaf", false, false, true, 3}
                                    << qsizetype(0) << qsizetype(0) << QByteArray("Blue Herb");
        QTest::newRow("whole field")
            << ReplaceRequest{"Blue Herb", "Sky Herb", false, true, false, 3} << qsizetype(1)
            << qsizetype(1) << QByteArray("Sky Herb");
        QTest::newRow("regular expression with a group")
            << ReplaceRequest{"^(\\w+) Herb$", "Herb of \\1", true, false, false, 3} << qsizetype(2)
            << qsizetype(2) << QByteArray("Herb of Blue");
        // "{ heal 20,0; }" becomes "{ heal 0,20; }". The comma is accepted here because it stands
        // inside a script; the "{}" of row 2 has no match, hence two records. The name of 502 must
        // stay as it was.
        QTest::newRow("inside scripts")
            << ReplaceRequest{"heal (\\d+),(\\d+)", "heal \\2,\\1", true, false, false, 18}
            << qsizetype(2) << qsizetype(2) << QByteArray("Blue Herb");
    }
    void replacePlans() {
        QFETCH(ReplaceRequest, request);
        QFETCH(qsizetype, records);
        QFETCH(qsizetype, fields);
        QFETCH(QByteArray, name502);
        const BulkEdit::Plan plan = BulkEdit::planReplace(ws->items, std::nullopt, request, name);
        QCOMPARE(plan.refusal, QString());
        QCOMPARE(plan.records, records);
        QCOMPARE(plan.fields, fields);
        const QByteArray before = bytes();
        // The plan is applied even when it is empty, which must leave the bytes as they were; the
        // check on record count below covers both cases.
        ws->history.changeMany(ws->items, QStringLiteral("Replace"), plan.rows);
        QCOMPARE(cell(1, 3), name502);
        const QByteArray after = bytes();
        QCOMPARE(after == before, records == 0);
        if (records == 0)
            return;
        ws->history.undo();
        QCOMPARE(bytes(), before);
        ws->history.redo();
        QCOMPARE(bytes(), after);
        // However many records the plan touched, it makes one step, and undoing and redoing it
        // does not add another.
        QCOMPARE(ws->history.stepCount(), size_t(1));
    }

    // Each row expects the exact refusal text. A single bad record or field is enough to refuse
    // the plan, even where other records could have been changed.
    void refusedPlansChangeNothing_data() {
        QTest::addColumn<ReplaceRequest>("request");
        QTest::addColumn<QString>("refusal");
        // The pattern has five characters, so character 6 is the place just past its end, where
        // the parenthesis is missed.
        QTest::newRow("a regular expression that does not compile")
            << ReplaceRequest{"(herb", "x", true}
            << QStringLiteral(
                   "The regular expression is not valid: missing closing parenthesis (at "
                   "character 6). Nothing was changed.");
        // All three IDs match "50\d" as a whole; the message names the first of them, counting
        // records from 0.
        QTest::newRow("an ID emptied")
            << ReplaceRequest{"50\\d", "", true, true, false, 1, true}
            << QStringLiteral("The ID of record 0 would be empty. Nothing was changed.");
        QTest::newRow("a comma")
            << ReplaceRequest{"Herb", "a,b", false, false, false, 3}
            << QStringLiteral("The field \"F3\" cannot be stored: it holds a comma, which would "
                              "split the record in the file. Nothing was changed.");
        // Taking out "}" leaves "{ heal 20,0; " in row 0, which no longer closes its own brace.
        QTest::newRow("a script that would not read back")
            << ReplaceRequest{"}", "", false, false, false, 18}
            << QStringLiteral("The field \"F18\" cannot be stored: the script would not read "
                              "back as it is: it must start with \"{\" and end with the \"}\" "
                              "that closes it. Nothing was changed.");
    }
    void refusedPlansChangeNothing() {
        QFETCH(ReplaceRequest, request);
        QFETCH(QString, refusal);
        const BulkEdit::Plan plan = BulkEdit::planReplace(ws->items, std::nullopt, request, name);
        QCOMPARE(plan.refusal, refusal);
        QVERIFY(plan.rows.empty());
    }

    // Repeats inside repeats on a long field would search for hours: the search is stopped and
    // the Replace refused, rather than a field left silently unreplaced.
    void aRunawayExpressionIsRefused_data() {
        QTest::addColumn<bool>("wholeField");
        QTest::newRow("every match") << false;
        QTest::newRow("whole field") << true;
    }
    void aRunawayExpressionIsRefused() {
        QFETCH(bool, wholeField);
        // Replaces the table from init(). Record 0 matches at once; in record 1 the final "!"
        // keeps "$" from ever matching after the run of 5000 a's, so the search backtracks through
        // the ways of splitting that run.
        load(item("501", "Red_Herb", "aaaa", "10") +
             item("502", "Long", QByteArray(5000, 'a') + '!', "10"));
        const BulkEdit::Plan plan =
            BulkEdit::planReplace(ws->items, std::nullopt,
                                  ReplaceRequest{"(a+)+$", "b", true, wholeField, false, 3}, name);
        QCOMPARE(plan.refusal,
                 QStringLiteral("The regular expression needed too many steps in the field "
                                "\"F3\" of record 1 and was stopped. Nothing was changed. Repeats "
                                "inside repeats, as in (a+)+, try every way to split a long field; "
                                "write the pattern without them."));
        // Record 0 alone could have been replaced, yet the plan must hold no rows at all.
        QVERIFY(plan.rows.empty());
    }

    // Only the records given; removed ones are left alone; the encoding holds what is typed.
    // A line with too many fields keeps the bytes past its last field; a replace changes fields
    // only, so those bytes are written back as they stood.
    void replaceLeavesTheKeptRestOfALine() {
        // chopped(2) takes off the CRLF so that two surplus fields can be added before the line
        // ends. They hold the searched word on purpose: a replace that reached them would show up
        // in the final comparison.
        load(item("501", "Red_Herb", "Red Herb", "10").chopped(2) + ",Herb,Herb\r\n");
        QCOMPARE(ws->items.table().restOfLine(0), QByteArrayView(",Herb,Herb"));
        const BulkEdit::Plan plan = BulkEdit::planReplace(
            ws->items, std::nullopt, {"Herb", "Leaf", false, false, true, 0}, name);
        QCOMPARE(plan.refusal, QString());
        ws->history.changeMany(ws->items, QStringLiteral("Replace"), plan.rows);
        QCOMPARE(bytes(), item("501", "Red_Herb", "Red Leaf", "10").chopped(2) + ",Herb,Herb\r\n");
    }

    void replaceInChosenRecordsOfAShiftJisTable() {
        ws->items.setEncoding(TextEncoding::ShiftJis);
        // Row 2 is chosen but its name is "Green Potion", so one record is planned. Row 1 does
        // match but was not chosen.
        const BulkEdit::Plan some = BulkEdit::planReplace(
            ws->items, std::vector<int>{0, 2}, {"Herb", "\u8349", false, false, false, 3}, name);
        QCOMPARE(some.records, qsizetype(1));
        // The replacement is already encoded in the plan: U+8349 is the two bytes 91 90 in
        // Shift-JIS. U+00E9 in the next plan has no Shift-JIS form, which refuses it.
        QCOMPARE((*some.rows.cellsOf(0).begin()).value.toByteArray(), QByteArray("Red \x91\x90"));
        const BulkEdit::Plan refused = BulkEdit::planReplace(
            ws->items, std::nullopt, {"Herb", "\u00e9", false, false, false, 3}, name);
        QCOMPARE(refused.refusal, QStringLiteral("The field \"F3\" cannot be stored: it holds a "
                                                 "character that the database's encoding cannot "
                                                 "hold. Nothing was changed."));
        // Column 0 holds the record's state rather than a field of the line. With row 0 marked as
        // removed, row 1 is the one match left.
        ws->history.change(ws->items, QStringLiteral("Remove item"), 0, {{0, "REMOVED"}});
        const BulkEdit::Plan skips = BulkEdit::planReplace(
            ws->items, std::nullopt, {"Herb", "Leaf", false, false, false, 3}, name);
        QCOMPARE(skips.records, qsizetype(1));
    }

    void changePlans() {
        const std::vector<int> rows{0, 1, 2};
        // Plans from the table as it stands at the call, so each change has to be applied before
        // the next is planned from its result.
        auto change = [&](Change how, const QString& value) {
            return BulkEdit::planChange(ws->items, rows, {5, how, value}, name);
        };
        const QByteArray before = bytes();
        ws->history.changeMany(ws->items, QStringLiteral("Change"),
                               change(Change::Multiply, QStringLiteral("1.25")).rows);
        // 10 x 1.25 = 12.5 is rounded to 13, 40 x 1.25 is exactly 50, and 25 x 1.25 = 31.25 is
        // rounded to 31.
        QCOMPARE(cell(0, 5) + ' ' + cell(1, 5) + ' ' + cell(2, 5), QByteArray("13 50 31"));
        ws->history.changeMany(ws->items, QStringLiteral("Change"),
                               change(Change::Subtract, QStringLiteral("3")).rows);
        QCOMPARE(cell(0, 5) + ' ' + cell(1, 5) + ' ' + cell(2, 5), QByteArray("10 47 28"));
        // This plan is only counted, never applied, so the two undo calls below are enough to get
        // back to the first bytes.
        const BulkEdit::Plan set = change(Change::Set, QStringLiteral("7"));
        QCOMPARE(set.records, qsizetype(3));
        ws->history.undo();
        ws->history.undo();
        QCOMPARE(bytes(), before);

        QCOMPARE(change(Change::Add, QStringLiteral("x")).refusal,
                 QStringLiteral("\"x\" is not a whole number. Nothing was changed."));
        // The price is a digit 4 followed by a capital letter O, which looks like 40 but is not a
        // number.
        ws->history.change(ws->items, QStringLiteral("Update item"), 1, {{5, "4O"}});
        const BulkEdit::Plan notANumber = change(Change::Add, QStringLiteral("1"));
        QCOMPARE(notANumber.refusal,
                 QStringLiteral("The field \"F5\" of record 1 holds \"4O\", which is not a whole "
                                "number. Nothing was changed."));
        QVERIFY(notANumber.rows.empty());
    }

    // Numbers in any form toLongLong reads are changed alike, whether read from their bytes
    // (plain digits) or as text; a value set that is already there changes nothing.
    void changesReadNumbersInEveryForm_data() {
        // The kind of change travels as an int and is cast back to Change in the test.
        QTest::addColumn<QByteArray>("price");
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after"); // empty: the record does not change
        QTest::newRow("leading zeros")
            << QByteArray("007") << int(Change::Add) << QStringLiteral("1") << QByteArray("8");
        QTest::newRow("negative") << QByteArray("-5") << int(Change::Add) << QStringLiteral("1")
                                  << QByteArray("-4");
        QTest::newRow("a plus sign")
            << QByteArray("+3") << int(Change::Add) << QStringLiteral("1") << QByteArray("4");
        // The result has one digit more than the price, and the next row goes the other way, so
        // both sides of the step between eighteen and nineteen digits are covered. Both values fit
        // in 64 bits.
        QTest::newRow("eighteen digits")
            << QByteArray("999999999999999999") << int(Change::Add) << QStringLiteral("1")
            << QByteArray("1000000000000000000");
        QTest::newRow("nineteen digits")
            << QByteArray("1000000000000000000") << int(Change::Subtract) << QStringLiteral("1")
            << QByteArray("999999999999999999");
        // The value stays 7 but its text changes from "007" to "7", and it is the text that
        // decides whether a record counts as changed.
        QTest::newRow("times one, written anew")
            << QByteArray("007") << int(Change::Multiply) << QStringLiteral("1") << QByteArray("7");
        QTest::newRow("plus nothing")
            << QByteArray("12") << int(Change::Add) << QStringLiteral("0") << QByteArray();
        QTest::newRow("set as it is")
            << QByteArray("12") << int(Change::Set) << QStringLiteral("12") << QByteArray();
        // Set stores the text as typed, keeping the leading zero, whereas the arithmetic changes
        // write the number anew.
        QTest::newRow("set anew") << QByteArray("12") << int(Change::Set) << QStringLiteral("013")
                                  << QByteArray("013");
    }
    void changesReadNumbersInEveryForm() {
        QFETCH(QByteArray, price);
        QFETCH(int, change);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        ws->history.change(ws->items, QStringLiteral("Update item"), 1, {{5, price}});
        const BulkEdit::Plan plan =
            BulkEdit::planChange(ws->items, {1}, {5, Change(change), value}, name);
        QCOMPARE(plan.refusal, QString());
        QCOMPARE(plan.records, qsizetype(after.isEmpty() ? 0 : 1));
        // cellsOf takes a position in the plan, not a table row: table row 1 is the plan's entry
        // 0. An empty plan has no such entry, so the cell is read only when a change is expected.
        if (!after.isEmpty())
            QCOMPARE((*plan.rows.cellsOf(0).begin()).value.toByteArray(), after);
    }

    // Items must keep their IDs apart, as the checks want, but may share a DB name.
    void repeatedKeysFollowTheChecks() {
        // The warning is worked out from the plan before anything is applied, so the same table
        // serves all the cases below.
        const auto warning = [&](const std::vector<int>& rows, int column, const QString& value) {
            const BulkEdit::Plan plan =
                BulkEdit::planChange(ws->items, rows, {column, Change::Set, value}, name);
            return BulkEdit::repeatedKeys(ws->items, plan, name);
        };
        const QString ids = QStringLiteral("F1s would repeat, which the checks report: ");
        // Row 0 already has 501 and is not in the plan, but it counts along with the two changed
        // rows: three. With 601 only the two changed rows share the ID.
        QCOMPARE(warning({1, 2}, 1, QStringLiteral("501")),
                 ids + QStringLiteral("3 items would have the F1 \"501\"."));
        QCOMPARE(warning({1, 2}, 1, QStringLiteral("601")),
                 ids + QStringLiteral("2 items would have the F1 \"601\"."));
        // One row given an unused ID repeats nothing, so the warning is empty. The next case
        // repeats a database name in column 2 and is empty too.
        QCOMPARE(warning({1}, 1, QStringLiteral("601")), QString());
        QCOMPARE(warning({1, 2}, 2, QStringLiteral("Red_Herb")), QString());
    }
};

// Runs the tests under a QCoreApplication, without a display. The moc output is included after it
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestBulkEdit)
#include "test_bulkedit.moc"
