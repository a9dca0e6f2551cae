// The filter of the record lists: its words, field tests, choices and groups as a table of
// queries and the monsters they match, the errors of queries that cannot be read, and a regular
// expression stopped before it runs away.
#include "store/format/DbFiles.h"
#include "store/format/KindFields.h"
#include "store/query/FilterMatches.h"
#include "store/query/KindFilterFields.h"
#include "store/query/RecordFilter.h"
#include "store/table/TMatrix.h"
#include "tests/support/DbFixtures.h"

#include <QTest>

namespace {

// The IDs of the sample monsters a query matches, in file order.
QStringList matching(const TMatrix& table, const RecordFilter& filter) {
    // Asks the filter about each row from 0 to last() inclusive and collects field 1, so the
    // expected lists below are IDs in row order.
    QStringList ids;
    for (int r = 0; r <= table.last(); ++r) {
        if (filter.matches(table, r))
            ids.append(QString::fromLatin1(table.cell(r, 1).toByteArray()));
    }
    return ids;
}

// Drops and levels to tell OR, precedence and the drop slots apart; Atack 2 of Bog Wart and one
// of its drops hold 1999, which the word 999 must not take for 999.
const QList<QByteArray> DropMonsters = {
    DbFixtures::mob("1001", "MOSSLING", "Mossling", {{4, "12"}, {30, "999"}}),
    DbFixtures::mob("1002", "GRUBBLE", "Grubble", {{4, "40"}, {44, "999"}}),
    DbFixtures::mob("1003", "BOGWART", "Bog Wart", {{4, "75"}, {11, "1999"}, {32, "1999"}}),
    DbFixtures::mob("1004", "MOSSBACK", "Mossback", {{4, "80"}, {54, "999"}}),
};

} // namespace

// Runs queries against two shared tables: samples, read from a file, and drops, built from
// DropMonsters. Qt Test calls a test once for each row of the _data method of the same name. Tests
// that change a table build their own, so the shared ones stay the same for the others.
class TestRecordFilter : public QObject {
    Q_OBJECT

    TMatrix samples{kindInfo(DbKind::Mob).columns()};
    // The fields a query may name, for monsters; the tests on skill tables make their own list.
    const std::vector<FilterField> fields = filterFields(DbKind::Mob);

    TMatrix drops{kindInfo(DbKind::Mob).columns()};

private slots:
    // Qt Test runs this once before the tests, which rely on both tables being filled.
    void initTestCase() {
        LoadDb(DbKind::Mob, samples, FilePath::fromUser(SAMPLES_DIR "/mob_db.txt"));
        ReadDb(DbKind::Mob, drops, DbFixtures::file(DropMonsters));
    }

    void queriesMatchTheirRecords_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("a word, any case, in any field") << "rudmar" << QStringList{"3002"};
        QTest::newRow("a word inside names") << "TLE" << QStringList{"3003", "3031", "3039"};
        QTest::newRow("two words must both occur") << "wisp lo" << QStringList{"3017"};
        QTest::newRow("number above") << "Level>95" << QStringList{"3008", "3011", "3023", "3032"};
        // Together with the "not equal" row below this covers the boundary: 3013 is found by <=3
        // but not by <3, so its level is exactly 3.
        QTest::newRow("number at most, caption any case")
            << "level<=3" << QStringList{"3013", "3015", "3018"};
        QTest::newRow("caption with spaces")
            << "Job_Expierience<110" << QStringList{"3002", "3013", "3015", "3018", "3033", "3040"};
        // The leading zero does not count: 0591 is compared as the number 591, not as text.
        QTest::newRow("equal, numbers as numbers") << "HP=0591" << QStringList{"3013"};
        // Tests separated by a space must both hold, as two words must.
        QTest::newRow("not equal") << "ID!=3001 Level<3" << QStringList{"3015", "3018"};
        QTest::newRow("contains") << "Name~bogb" << QStringList{"3033"};
        QTest::newRow("text equal ignoring case") << "DB_Name=sulmar" << QStringList{"3011"};
        QTest::newRow("a drop slot by its label")
            << "First_drop_item=5056 Level>30" << QStringList{"3004"};
        // Inside quotes the space belongs to the text, so a record would need "fen thi" as it
        // stands; the two parts found apart are not enough.
        QTest::newRow("quotes keep spaces") << "\"fen thi\"" << QStringList{};
        QTest::newRow("nothing typed") << "  " << QStringList();
    }
    void queriesMatchTheirRecords() {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        const RecordFilter filter(query, fields);
        QVERIFY2(filter.error().isEmpty(), qPrintable(filter.error()));
        // A blank query is no error but an empty filter, which lets every record through. The ids
        // column is not used for it, so the count is compared with the number of rows, last() + 1.
        if (query.trimmed().isEmpty()) {
            QVERIFY(filter.isEmpty());
            QCOMPARE(matching(samples, filter).size(), samples.last() + 1);
            return;
        }
        QCOMPARE(matching(samples, filter), ids);
    }

    // Positions in the messages count characters of the whole query from 1, and each message is
    // compared in full, so rewording one means changing its row here.
    void unreadableQueriesSaySoAndFilterNothing_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such field")
            << "Lvl>3"
            << "At character 1: no field is called \"Lvl\". Expected a field's caption with _ "
               "for its spaces, as in Job_Expierience>1000.";
        // The space ends the word "moss", so it is not taken as the caption of the test; the
        // operator at character 6 stands alone.
        QTest::newRow("no caption") << "moss >3"
                                    << "At character 6: expected a field's caption before "
                                       "\">3\", as in Level>10.";
        // The value is missing at the end of the query: "rud Level>=" has 11 characters, so the
        // position is 12, one past the last.
        QTest::newRow("no value") << "rud Level>="
                                  << "At character 12: expected a value after \"Level>=\".";
        QTest::newRow("a lone !") << "Level!3"
                                  << "At character 6: expected one of = != < <= > >= ~ =~ "
                                     "after \"Level\".";
        QTest::newRow("a number field and text")
            << "Level>abc"
            << "At character 7: \"Level\" holds numbers; expected a number after \"Level>\", "
               "not \"abc\".";
        QTest::newRow("the drop slots and text")
            << "Drop=red"
            << "At character 6: \"Drop\" holds numbers; expected a number after \"Drop=\", not "
               "\"red\".";
        // Points at the opening quote, character 14, rather than at the end of the query where the
        // closing one was missed.
        QTest::newRow("an unterminated quote") << "Level>3 Name=\"abc"
                                               << "At character 14: this quote is not closed.";
        // The first > is taken as the operator, so the second, at character 7, stands where the
        // value should be.
        QTest::newRow("a doubled operator")
            << "Level>>5"
            << "At character 7: expected a value after \"Level>\", not \">\".";
        QTest::newRow("an operator after =")
            << "Name=<5"
            << "At character 6: expected a value after \"Name=\", not \"<\".";
        QTest::newRow("an unclosed (") << "moss (Level>5"
                                       << "At character 6: this \"(\" is not closed by a \")\".";
        QTest::newRow("a ) too many") << "(moss) Level>5)"
                                      << "At character 15: this \")\" has no \"(\" before it.";
        QTest::newRow("empty parentheses")
            << "moss ()"
            << "At character 6: expected a word or a test inside \"( )\".";
        // The position is that of the operator that lacks its right side, not the end of the
        // query; "OR OR" below likewise points at the first OR.
        QTest::newRow("nothing after |")
            << "Level>5 |"
            << "At character 9: expected a word or a test after \"|\".";
        QTest::newRow("nothing before OR")
            << "OR moss"
            << "At character 1: expected a word or a test before \"OR\".";
        QTest::newRow("OR OR") << "moss OR OR grub"
                               << "At character 6: expected a word or a test after \"OR\".";
        QTest::newRow("AND alone") << "AND moss"
                                   << "At character 1: expected a word or a test on both sides "
                                      "of AND.";
        // Outside quotes a ( opens a group, so it cannot begin a value; this message adds how to
        // quote a pattern.
        QTest::newRow("a pattern with ( unquoted")
            << "Name=~(bog|grub)"
            << "At character 7: expected a value after \"Name=~\". A pattern with spaces, ( ) "
               "or | goes in double quotes, as in Name=~\"^(bog|moss)\".";
        // The position is counted in the query, not in the pattern: the quote is character 7, the
        // pattern starts at 8, and 10 is its "-".
        QTest::newRow("a pattern that cannot be read")
            << "Name=~\"[a-\""
            << "At character 10: the regular expression cannot be read: "
               "missing terminating ] for character class.";
    }
    void unreadableQueriesSaySoAndFilterNothing() {
        QFETCH(QString, query);
        QFETCH(QString, error);
        const RecordFilter filter(query, fields);
        QCOMPARE(filter.error(), error);
        // A query that cannot be read acts as an empty filter, so the list shows every record
        // instead of going blank.
        QVERIFY(filter.isEmpty());
        QCOMPARE(matching(samples, filter).size(), samples.last() + 1);
    }

    void choicesGroupsAndDropSlots_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        // "Drop" stands for the drop slots together: 1001 holds 999 in field 30 and 1002 in field
        // 44. 1004 holds it in field 54, an MVP slot, which "Drop" leaves out.
        QTest::newRow("any drop slot, exactly") << "Drop=999" << QStringList{"1001", "1002"};
        QTest::newRow("any MVP slot") << "mvp_drop=999" << QStringList{"1004"};
        // Not equal means that no slot holds the value. If one differing slot were enough, 1001
        // and 1002 would match through their other slots.
        QTest::newRow("no drop slot holds it") << "Drop!=999" << QStringList{"1003", "1004"};
        QTest::newRow("a drop slot above") << "Drop>1000" << QStringList{"1003"};
        // A word of digits must equal a whole number field, so the 1999 in fields 11 and 32 of
        // 1003 does not match, while the MVP slot of 1004 does.
        QTest::newRow("a number word is a whole number field")
            << "999" << QStringList{"1001", "1002", "1004"};
        // The levels are 12, 40, 75 and 80, so 1001 passes the first test and 1004 the second; 75
        // falls just short. The | needs no spaces around it.
        QTest::newRow("|") << "Level<20|Level>77" << QStringList{"1001", "1004"};
        QTest::newRow("OR") << "Drop=999 OR MVP_drop=999" << QStringList{"1001", "1002", "1004"};
        // Only capitals make the operator. Here "or" is a second word that must occur too, and
        // Grubble's record lacks it.
        QTest::newRow("or in lower case is a word") << "grub or" << QStringList{};
        // Read as (Level>50 AND moss) OR grubble: 1004 passes the left side, and 1002 the right
        // side despite its level of 40. The next row groups the words instead and loses 1002.
        QTest::newRow("AND binds tighter than OR")
            << "Level>50 moss | grubble" << QStringList{"1002", "1004"};
        QTest::newRow("parentheses group") << "Level>50 (moss | grubble)" << QStringList{"1004"};
        QTest::newRow("nested groups and AND")
            << "((Level<20 OR Level>77) AND moss) | Name=\"bog wart\""
            << QStringList{"1001", "1003", "1004"};
        QTest::newRow("quoted | is text") << "Name~\"g|b\"" << QStringList{};
        // The pattern ignores case, since "mo" finds Mossling. It has no space, parenthesis or |,
        // so it needs no quotes.
        QTest::newRow("regular expression") << "Name=~^mo.*g$" << QStringList{"1001"};
        QTest::newRow("regular expression in quotes")
            << "Name=~\"^(bog|grub)\"" << QStringList{"1002", "1003"};
    }
    void choicesGroupsAndDropSlots() {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        const RecordFilter filter(query, fields);
        QVERIFY2(filter.error().isEmpty(), qPrintable(filter.error()));
        QCOMPARE(matching(drops, filter), ids);
    }

    // A word is found in a record's first and last fields whether the record is kept as its
    // line or was changed since; its removal mark is no field.
    void wordsAreFoundInEveryFieldOfEveryRecord() {
        // A table of its own, because the edits below would spoil the shared drops for other
        // tests.
        TMatrix t(kindInfo(DbKind::Mob).columns());
        ReadDb(DbKind::Mob, t, DbFixtures::file(DropMonsters));
        // Rows count from 0 and fields from 1: this changes the last field of 1001, and the next
        // line the ID of 1002.
        t.setCell(0, 55, "Zephyr");
        t.setCell(1, 1, "9901");
        // The record stays in the table, so its ID 1003 still finds it, while the word "removed"
        // must find nothing.
        t.markRemoved(2);
        t.setCell(3, 2, "QUILL");
        t.setCell(3, 3, "Quill");
        // "grub" gives 9901 because the ID is read after the change. "mossback" finds nothing, as
        // both name fields were overwritten. "999 zeph" takes its words from different fields of
        // one record, 30 and 55.
        const QList<std::pair<QString, QStringList>> cases = {
            {"zephyr", {"1001"}}, {"9901", {"9901"}}, {"quill", {"1004"}}, {"1003", {"1003"}},
            {"removed", {}},      {"mossback", {}},   {"grub", {"9901"}},  {"999 zeph", {"1001"}},
        };
        for (const auto& [query, ids] : cases)
            QCOMPARE(matching(t, RecordFilter(query, fields)), ids);
    }

    // The answers kept for a list and a table filtering by one query: a record changed, added or
    // taken back, a load, or cells read in another encoding, and the record is asked again.
    void keptAnswersFollowTheTable() {
        TMatrix t(kindInfo(DbKind::Mob).columns());
        ReadDb(DbKind::Mob, t, DbFixtures::file(DropMonsters));
        FilterMatches levels(QStringLiteral("Level>50"),
                             std::make_shared<RecordFilter>(QStringLiteral("Level>50"), fields), t);
        // Works like matching(), but asks through levels, which is given the row alone and may
        // answer from what it kept.
        auto kept = [&] {
            QStringList ids;
            for (int r = 0; r <= t.last(); ++r) {
                if (levels.matches(r))
                    ids.append(QString::fromLatin1(t.cell(r, 1).toByteArray()));
            }
            return ids;
        };
        // This first pass must come before the edits: it makes the answers that the later steps
        // could leave out of date.
        QCOMPARE(kept(), (QStringList{"1003", "1004"}));
        // The two changes go opposite ways, 12 to 60 and 80 to 6, so a kept "no" and a kept "yes"
        // must both be given up.
        t.setCell(0, 4, "60");
        t.setCell(3, 4, "6");
        QCOMPARE(kept(), (QStringList{"1001", "1003"}));
        // The new record is filled in after append(), so its answer must come from the finished
        // cells, with level 99.
        const int added = t.append();
        t.setCell(added, 1, "1005");
        t.setCell(added, 4, "99");
        QCOMPARE(kept(), (QStringList{"1001", "1003", "1005"}));
        t.dropLast();
        QCOMPARE(kept(), (QStringList{"1001", "1003"}));
        // The reload brings back rows 0 to 3 with their first levels, so a row number alone cannot
        // tell old answers from new: row 0 matched with level 60 and must not with 12.
        t.reset();
        ReadDb(DbKind::Mob, t, DbFixtures::file(DropMonsters));
        QCOMPARE(kept(), (QStringList{"1003", "1004"}));

        TMatrix legacy(18);
        ReadDb(DbKind::Skill, legacy, "1,\xe9t\xe9,x\r\n2,ab,y\r\n"); // "été" in Windows-1252
        const std::vector<FilterField> skillFields = filterFields(DbKind::Skill);
        FilterMatches accented(
            QStringLiteral("\u00e9t\u00e9"),
            std::make_shared<RecordFilter>(QStringLiteral("\u00e9t\u00e9"), skillFields), legacy);
        // No cell is written from here on; just the encoding changes, so a kept answer must depend
        // on that as well as on the record.
        legacy.setEncoding(TextEncoding::Windows1252);
        QVERIFY(accented.matches(0));
        QVERIFY(!accented.matches(1));
        legacy.setEncoding(TextEncoding::ShiftJis); // the bytes are other characters there
        QVERIFY(!accented.matches(0));
        // Going back must bring the match back: the "no" found under Shift-JIS may not outlive
        // that encoding.
        legacy.setEncoding(TextEncoding::Windows1252);
        QVERIFY(accented.matches(0));
    }

    // In a Shift-JIS table an ASCII letter can be the second byte of a character: the filter
    // reads the text, as shown, and does not take such a byte for the letter.
    void legacyTextIsMatchedAsShown() {
        TMatrix t(18);
        // "ポーション" and "ソ", whose second bytes are "|" and "\\" in ASCII.
        ReadDb(DbKind::Skill, t,
               "1,\x83|\x81[\x83V\x83\x87\x83\x93,x\r\n2,\x83\\,y\r\n3,a|b,z\r\n");
        // Set after reading: the cells hold raw bytes, and the encoding decides which characters
        // they are.
        t.setEncoding(TextEncoding::ShiftJis);
        const std::vector<FilterField> skillFields = filterFields(DbKind::Skill);
        // The quotes make | text instead of OR. Record 1 holds the byte 0x7C too, but as the
        // second half of a character, so just the real | in record 3 matches.
        QCOMPARE(matching(t, RecordFilter(QStringLiteral("\"|\""), skillFields)), QStringList{"3"});
        // These are two characters from the middle of record 1's name, so a word is found inside
        // Japanese text as well.
        QCOMPARE(matching(t, RecordFilter(QStringLiteral("\u30b7\u30e7"), skillFields)),
                 QStringList{"1"});
        // The same holds for a test on one field: the character is stored as 0x83 0x5C, and its
        // second byte must not be read as a backslash.
        QCOMPARE(matching(t, RecordFilter(QStringLiteral("Monster_name~\u30bd"), skillFields)),
                 QStringList{"2"});
    }

    // Repeats inside repeats try every way to split a long field: the pattern is stopped on that
    // record, matches nothing from then on, and says where it stopped; a field it can decide
    // quickly, before, matched.
    void aRunawayPatternIsStopped() {
        TMatrix t(kindInfo(DbKind::Mob).columns());
        // The final "!" keeps $ from matching after the letters, so every way to split them is
        // tried in vain. A run of n letters has 2^(n-1) splits: 8 for "aaaa", hopeless for 5000.
        const QByteArray runaway = QByteArray(5000, 'a') + '!';
        ReadDb(
            DbKind::Mob, t,
            DbFixtures::file({DbFixtures::mob("1", "A", "aaaa"), DbFixtures::mob("2", "B", runaway),
                              DbFixtures::mob("3", "C", "aaaaaa")}));
        const RecordFilter filter(QStringLiteral("Name=~\"(a+)+$\""), fields);
        // The pattern itself is well formed, so there is no error when the filter is made; the
        // trouble shows only when a record is matched.
        QVERIFY(filter.error().isEmpty());
        // Must be asked before matching() runs: the filter is const, yet it remembers a stop from
        // the moment it happens.
        QCOMPARE(filter.stopReason(t), QString());
        // Record 3, "aaaaaa", would match by itself. It is missing because it comes after the
        // stop, while record 1 was decided before it.
        QCOMPARE(matching(t, filter), QStringList{"1"});
        // Character 8 is where the pattern starts, just after the opening quote, and the record is
        // named by its ID, not by its row, which is 1.
        QCOMPARE(filter.stopReason(t),
                 QStringLiteral("At character 8: the regular expression needed too many steps on "
                                "the record with ID 2 and was stopped. Repeats inside repeats, as "
                                "in (a+)+, try every way to split a long field; write the pattern "
                                "without them."));
    }
};

// This main creates no application object, so nothing the tests call may depend on one.
QTEST_APPLESS_MAIN(TestRecordFilter)
#include "test_recordfilter.moc"
