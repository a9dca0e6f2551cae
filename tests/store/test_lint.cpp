// The database checks over tables in memory, with the columns the page schemas mark.
#include "store/checks/Lint.h"
#include "store/checks/LintText.h"
#include "store/format/KindFields.h"
#include "store/table/TMatrix.h"
#include "tests/support/DbFixtures.h"

#include <QTest>

#include <vector>

using namespace DbFixtures;

namespace {

// Holds one table for each kind and the rows found corrupt while reading. corrupt is indexed by
// int(kind), so the three kinds must have the values 0 to 2.
struct Tables {
    TMatrix mob{kindInfo(DbKind::Mob).columns()};
    TMatrix item{kindInfo(DbKind::Item).columns()};
    TMatrix skill{kindInfo(DbKind::Skill).columns()};
    std::vector<int> corrupt[3];

    void read(DbKind kind, const QByteArray& bytes) {
        TMatrix& t = kind == DbKind::Mob ? mob : kind == DbKind::Item ? item : skill;
        // The callback runs for a corrupted line before its row is in the table, so the row will
        // be last() + 1. In an empty table that is row 0, which the "corrupted lines" case
        // expects.
        ReadDb(kind, t, bytes, [&](qint64) {
            corrupt[int(kind)].push_back(t.last() + 1);
            return true;
        });
    }
    // A database that is not given is passed as a null table, which differs from an empty one. The
    // result points into this object, which must outlive it.
    LintDatabase db(DbKind kind, bool given) const {
        const TMatrix& t = kind == DbKind::Mob ? mob : kind == DbKind::Item ? item : skill;
        return {given ? &t : nullptr, corrupt[int(kind)]};
    }
};

// Findings in a compact form: "check kind row column value" (and "<first" for duplicates).
QByteArrayList lint(const Tables& t, bool mobs = true, bool items = true, bool skills = true) {
    // Runs the checks and turns each finding into one line of text, so that a test can compare the
    // whole list, order included.
    QByteArrayList found;
    const qint64 count = lintDatabases(
        {t.db(DbKind::Mob, mobs), t.db(DbKind::Item, items), t.db(DbKind::Skill, skills)},
        [&](const LintFinding& f) {
            // Rows count from 0 and columns from 1: "unknown-item monster 0 36 599" is field 36 of
            // the first monster. A finding without a value ends in a space, as in "corrupt-line
            // monster 0 0 ".
            QByteArray s = checkName(f.check) + ' ' + QByteArray(kindInfo(f.kind).findingNoun) +
                           ' ' + QByteArray::number(f.row) + ' ' + QByteArray::number(f.column) +
                           ' ' + f.value.toByteArray();
            // A negative firstRow means that the finding refers to no earlier row.
            if (f.firstRow >= 0)
                s += " <" + QByteArray::number(f.firstRow);
            found << s;
        });
    // The returned count must equal the number of callbacks. A difference adds an entry of its
    // own, which makes the comparison with the expected list fail.
    if (count != found.size())
        found << "wrong count";
    return found;
}

// A small consistent set: monster 1001 drops item 501 and has one skill.
const QByteArray Mob = mob("1001", "POR", "Por", {{30, "501"}, {31, "100"}});
// Its ID is the one field 30 of Mob names. The hex value in field 12 makes sure the consistent set
// fails if that field is ever checked as a number.
const QByteArray Item = item("501", "Box", "Box", {{12, "0xFFFFFFFF"}});
const QByteArray Skill = skill("1001", "Por@NPC_HIDE", "11", {{3, "idle"}, {8, "no"}});

} // namespace

// Tables are filled from bytes in memory, checked through lint(), and the findings compared as
// text. Most cases start from the consistent Mob, Item and Skill lines and change a field or two,
// so a finding can be traced to that change.
class TestLint : public QObject {
    Q_OBJECT

private slots:
    void findsEachFault_data() {
        QTest::addColumn<QByteArray>("mobs");
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QByteArray>("skills");
        QTest::addColumn<QByteArrayList>("expected");
        // Gives a changed copy of a line, with fields counted from 1 as in the findings, so calls
        // can be nested to change several. It splits at every comma and would break a line whose
        // field holds one.
        const auto set = [](const QByteArray& line, int field, const QByteArray& value) {
            QByteArrayList f = line.split(',');
            f[field - 1] = value;
            return f.join(',');
        };
        QTest::newRow("consistent")
            << file({Mob}) << file({Item}) << file({Skill}) << QByteArrayList{};
        QTest::newRow("drop slot names no item")
            << file({set(Mob, 36, "599")}) << file({Item}) << file({Skill})
            << QByteArrayList{"unknown-item monster 0 36 599"};
        QTest::newRow("MVP slot names no item")
            << file({set(Mob, 54, "598")}) << file({Item}) << file({Skill})
            << QByteArrayList{"unknown-item monster 0 54 598"};
        // "00" shows that the value is not simply compared with the text "0". The empty slot must
        // not be reported as a bad number either, although isWholeNumber refuses an empty value.
        QTest::newRow("0, 00 and empty are no item")
            << file({set(set(set(Mob, 30, "0"), 32, ""), 50, "00")}) << file({Item})
            << file({Skill}) << QByteArrayList{};
        // The space is not trimmed to make the ID match 501. It is reported as a bad number alone,
        // without a second finding for an unknown item.
        QTest::newRow("an ID differing by a space is another ID")
            << file({set(Mob, 30, "501 ")}) << file({Item}) << file({Skill})
            << QByteArrayList{"not-whole-number monster 0 30 501 "};
        QTest::newRow("skill names no monster")
            << file({Mob}) << file({Item}) << file({Skill, set(Skill, 1, "1009")})
            << QByteArrayList{"unknown-monster skill 1 1 1009"};
        // Both later rows refer to row 0, the first with this ID, not to the row before them.
        // Their database names are changed so that no duplicate-name findings join in.
        QTest::newRow("duplicate monster ID")
            << file({Mob, set(set(Mob, 2, "POR2"), 3, "Por2"), set(Mob, 2, "POR3")}) << file({Item})
            << file({Skill})
            << QByteArrayList{"duplicate-id monster 1 1 1001 <0",
                              "duplicate-id monster 2 1 1001 <0"};
        // The display name "Por" is repeated here as well, and gives no finding.
        QTest::newRow("duplicate monster database name")
            << file({Mob, set(Mob, 1, "1002")}) << file({Item}) << file({Skill})
            << QByteArrayList{"duplicate-name monster 1 2 POR <0"};
        QTest::newRow("duplicate item ID")
            << file({Mob}) << file({Item, set(Item, 2, "Box2")}) << file({Skill})
            << QByteArrayList{"duplicate-id item 1 1 501 <0"};
        QTest::newRow("skills repeat: no fault")
            << file({Mob}) << file({Item}) << file({Skill, Skill}) << QByteArrayList{};
        QTest::newRow("items may share a database name")
            << file({Mob}) << file({Item, set(Item, 1, "502")}) << file({Skill})
            << QByteArrayList{};
        // "-3" in field 4 is a whole number and is not reported. The last expected entry has two
        // spaces because the value " 100" begins with one of its own.
        QTest::newRow("number fields that are not whole numbers")
            << file({set(set(Mob, 5, "12a"), 4, "-3")}) << file({set(Item, 5, "1.5")})
            << file({set(Skill, 5, " 100")})
            << QByteArrayList{"not-whole-number monster 0 5 12a", "not-whole-number item 0 5 1.5",
                              "not-whole-number skill 0 5  100"};
        QTest::newRow("text fields hold anything")
            << file({set(Mob, 3, "x y")}) << file({set(Item, 12, "0x1F")})
            << file({set(Skill, 9, "self")}) << QByteArrayList{};
        // 10001 and -1 lie just outside the range, while 10000 in field 55 is its upper limit and
        // passes.
        QTest::newRow("chances outside 0-10000")
            << file({set(set(set(Mob, 31, "10001"), 33, "-1"), 55, "10000")}) << file({Item})
            << file({Skill})
            << QByteArrayList{"chance-out-of-range monster 0 31 10001",
                              "chance-out-of-range monster 0 33 -1"};
        QTest::newRow("a chance that is no number is reported once")
            << file({set(Mob, 31, "5%")}) << file({Item}) << file({Skill})
            << QByteArrayList{"not-whole-number monster 0 31 5%"};
        QTest::newRow("an item ID that is no number is reported once")
            << file({set(Mob, 30, "box")}) << file({Item}) << file({Skill})
            << QByteArrayList{"not-whole-number monster 0 30 box"};
        // The value has more digits than a 64-bit integer can hold. It is still a whole number, so
        // it must be reported as out of range, neither wrapped round nor called no number.
        QTest::newRow("a huge chance")
            << file({set(Mob, 31, "99999999999999999999999")}) << file({Item}) << file({Skill})
            << QByteArrayList{"chance-out-of-range monster 0 31 99999999999999999999999"};
        // One field too many, or text after the last field, spoils the whole line. The finding has
        // column 0 and no value, and the line gives no other finding.
        QTest::newRow("corrupted lines")
            << file({Mob + ",x"}) << file({Item + " note"}) << file({Skill + ",x"})
            << QByteArrayList{"corrupt-line monster 0 0 ", "corrupt-line item 0 0 ",
                              "corrupt-line skill 0 0 "};
        QTest::newRow("empty files")
            << QByteArray() << QByteArray() << QByteArray() << QByteArrayList{};
        // An empty database was still given, so links into it are checked and fail.
        // linksNeedBothDatabases covers the other case, where it is not given at all.
        QTest::newRow("no monsters: every skill names no monster")
            << QByteArray() << file({Item}) << file({Skill})
            << QByteArrayList{"unknown-monster skill 0 1 1001"};
        QTest::newRow("no items: every drop names no item")
            << file({Mob}) << QByteArray() << file({Skill})
            << QByteArrayList{"unknown-item monster 0 30 501"};
    }
    void findsEachFault() {
        QFETCH(QByteArray, mobs);
        QFETCH(QByteArray, items);
        QFETCH(QByteArray, skills);
        QFETCH(QByteArrayList, expected);
        Tables t;
        t.read(DbKind::Mob, mobs);
        t.read(DbKind::Item, items);
        t.read(DbKind::Skill, skills);
        QCOMPARE(lint(t), expected);
    }

    // Links are checked only between databases that were given.
    void linksNeedBothDatabases() {
        Tables t;
        // Both links are broken on purpose, item 599 and monster 1009, so an empty result means
        // that the link was not checked.
        t.read(DbKind::Mob, file({mob("1001", "POR", "Por", {{30, "599"}})}));
        t.read(DbKind::Skill, file({skill("1009", "X@Y", "11")}));
        QCOMPARE(lint(t, true, false, false), QByteArrayList{});
        QCOMPARE(lint(t, false, false, true), QByteArrayList{});
        // The skill's link can now be checked. Drop 599 stays unreported, as the item database is
        // still left out.
        QCOMPARE(lint(t, true, false, true), QByteArrayList{"unknown-monster skill 0 1 1009"});
    }

    // In the editor removed records are still in the tables; a save leaves them out, so they
    // are neither checked nor count as there.
    void removedRecordsTakeNoPart() {
        Tables t;
        t.read(DbKind::Mob, file({Mob, mob("1001", "POR", "Por", {{30, "599"}})}));
        t.read(DbKind::Item, file({Item}));
        t.read(DbKind::Skill, file({Skill}));
        QCOMPARE(lint(t).size(), 3); // the duplicate ID and name, the unknown item
        // Row 1 is the cause of all three findings, so marking it removed clears them, the
        // duplicates found against row 0 included.
        t.mob.markRemoved(1);
        QCOMPARE(lint(t), QByteArrayList{});
        // With both monsters removed the skill's 1001 names nobody, although the rows are still in
        // the table.
        t.mob.markRemoved(0);
        QCOMPARE(lint(t), QByteArrayList{"unknown-monster skill 0 1 1001"});
    }

    // A file of another kind gives many findings and no crash.
    void swappedKindsAreReported() {
        Tables t;
        // The script in field 18 has commas inside braces, which adds a line of quite another
        // shape for the monster table to read.
        const QByteArray items = file({Item, item("502", "A", "B", {{18, "{ a,b,c,d; }"}})});
        t.read(DbKind::Mob, items);
        t.read(DbKind::Skill, file({Mob, Mob}));
        t.read(DbKind::Item, file({Skill}));
        const QByteArrayList found = lint(t);
        // A lower bound is enough, since the exact findings on misread lines do not matter here.
        // The count must still agree with the callbacks.
        QVERIFY(found.size() > 10);
        QVERIFY(!found.contains("wrong count"));
        QVERIFY(found.contains("corrupt-line skill 0 0 "));
    }

    void wholeNumbers_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("whole");
        // Leading zeros are allowed, so "0123" passes.
        QTest::newRow("digits") << QByteArray("0123") << true;
        QTest::newRow("negative") << QByteArray("-7") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("minus alone") << QByteArray("-") << false;
        QTest::newRow("plus") << QByteArray("+7") << false;
        QTest::newRow("space") << QByteArray("7 ") << false;
        QTest::newRow("hex") << QByteArray("0x1F") << false;
        QTest::newRow("fraction") << QByteArray("1.0") << false;
    }
    void wholeNumbers() {
        QFETCH(QByteArray, value);
        QFETCH(bool, whole);
        QCOMPARE(isWholeNumber(value), whole);
    }

    // The schemas mark the fields the checks read as numbers; names, scripts and the item's job
    // mask (written in hex) are text.
    void schemasMarkNumberFields() {
        // Tells whether column c, counted from 1, is in the list. It takes a span so that the
        // vectors below can be passed directly.
        const auto has = [](std::span<const int> s, int c) {
            return std::find(s.begin(), s.end(), c) != s.end();
        };
        const std::vector<int> mob = numberColumns(DbKind::Mob);
        const std::vector<int> item = numberColumns(DbKind::Item);
        const std::vector<int> skill = numberColumns(DbKind::Skill);
        // Fields 1 to 55 without the two names in 2 and 3 make 53.
        QCOMPARE(mob.size(), size_t(53));
        QVERIFY(!has(mob, 2) && !has(mob, 3) && has(mob, 55));
        // Field 12 has to stay out: marked as a number, a mask such as 0xFFFFFFFF would be
        // reported in every item that has one.
        QVERIFY(has(item, 1) && has(item, 14) && !has(item, 12));
        QVERIFY(!has(item, 18) && !has(item, 19));
        QVERIFY(has(skill, 1) && has(skill, 4) && !has(skill, 10));
        QCOMPARE(kindInfo(DbKind::Mob).itemLinks.size(), size_t(11));
        // An item and its chance stand side by side: field 30 holds the first drop and field 31
        // its chance.
        QCOMPARE(fieldLabel(DbKind::Mob, 31), QByteArray("First drop %"));
        QCOMPARE(fieldLabel(DbKind::Mob, 52), QByteArray("Second MVP item"));
        QCOMPARE(fieldLabel(DbKind::Item, 14), QByteArray("Location"));
    }
};

// The checks need no window, so the test runs on QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(TestLint)
#include "test_lint.moc"
