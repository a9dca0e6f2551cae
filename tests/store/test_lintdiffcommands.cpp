// tarnwick-db lint, diff, git-diff and query, run as a program.
#include "store/text/CellText.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace DbFixtures;

namespace {

// Splitting text that ends in a newline leaves one empty part at the end, which is dropped here.
// Empty output splits into a single empty part, so it comes back as an empty list and can be
// compared with "no findings". A blank line further up stays in the list and would fail an exact
// comparison.
QByteArrayList linesOf(const QByteArray& out) {
    QByteArrayList lines = out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A consistent set: monster 1001 drops item 501 and has a skill.
const QByteArray Mob = mob("1001", "POR", "Por", {{30, "501"}, {31, "100"}});
// The ID 501 is what Mob holds in column 30. A row that changes either side breaks the link
// between the two.
const QByteArray Item = item("501", "Box", "Box");
// Field 1 is the monster ID that must exist in the monster file. Reports name a skill line by that
// ID and the number 11, as in "1001/11".
const QByteArray Skill = skill("1001", "Por@NPC_HIDE", "11", {{3, "idle"}, {8, "no"}});

// Gives a copy of a line with one field replaced. Fields count from 1 as in the reports' "column
// N", so field 30 is index 29, and the line must have that many fields. The value goes in
// unquoted: a comma in it would shift the later fields.
QByteArray set(const QByteArray& line, int field, const QByteArray& value) {
    QByteArrayList f = line.split(',');
    f[field - 1] = value;
    return f.join(',');
}

} // namespace

// Each test writes small database files into one temporary folder, runs the tool there as a
// separate process, and compares its exit code and output with exact text. The folder lives as
// long as the test object, so names such as m.txt are overwritten from row to row. For lint, check
// and diff, 0 means nothing to report, 1 means findings or differences, and 2 an error; git-diff
// gives 0 even when it prints changes.
class TestLintDiffCommands : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes a fixture in the test's folder and gives its name there (the commands run there,
    // so reports name the files as given).
    QString fixture(const QString& name, const QByteArray& bytes) {
        // Truncating matters because rows reuse names: a shorter text written over a longer one
        // would otherwise keep the old tail.
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return name;
    }
    // TARNWICK_DB comes from the build as a string literal with the path of the program under
    // test.
    Run db(const QStringList& args) { return run(args, QStringLiteral(TARNWICK_DB), m_dir.path()); }

private slots:
    // One fault of each kind, in a comment-headed file so that lines and rows differ.
    void lintReportsEachFault_data() {
        QTest::addColumn<QByteArray>("mobs");
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QByteArray>("skills");
        // Holds the complete text output, one entry a line and in printed order. An empty list
        // also stands for exit code 0.
        QTest::addColumn<QByteArrayList>("expected");
        QTest::newRow("clean") << file({Mob}) << file({Item}) << file({Skill}) << QByteArrayList{};
        QTest::newRow("unknown drop item")
            << file({set(Mob, 30, "599")}) << file({Item}) << file({Skill})
            << QByteArrayList{"m.txt:2: monster 1001 POR: First drop item (column 30): no item "
                              "has ID 599"};
        // The MVP columns are looked up in the same item file as the ordinary drops.
        QTest::newRow("unknown MVP item")
            << file({set(Mob, 52, "598")}) << file({Item}) << file({Skill})
            << QByteArrayList{"m.txt:2: monster 1001 POR: Second MVP item (column 52): no item "
                              "has ID 598"};
        // The link is broken from the skill's side here: the monster file still holds only 1001,
        // and the report falls on the skill line.
        QTest::newRow("unknown monster")
            << file({Mob}) << file({Item}) << file({set(Skill, 1, "1009")})
            << QByteArrayList{"s.txt:2: skill 1009/11 Por@NPC_HIDE: Monster ID (column 1): no "
                              "monster has ID \"1009\""};
        QTest::newRow("duplicate monster ID")
            << file({Mob, set(Mob, 2, "POR2")}) << file({Item}) << file({Skill})
            << QByteArrayList{"m.txt:3: monster 1001 POR2: ID 1001 is also the ID of line 2"};
        QTest::newRow("duplicate item ID")
            << file({Mob}) << file({Item, "", set(Item, 2, "Box2")}) << file({Skill})
            << QByteArrayList{"i.txt:4: item 501 Box2: ID 501 is also the ID of line 2"};
        // The mirror of the duplicate ID row: the ID changes to 1002, so only the name clashes.
        QTest::newRow("duplicate monster name")
            << file({Mob, set(Mob, 1, "1002")}) << file({Item}) << file({Skill})
            << QByteArrayList{
                   "m.txt:3: monster 1002 POR: database name POR is also the name of line 2"};
        // Weight takes whole numbers only, so a decimal point is enough for a finding.
        QTest::newRow("not a whole number")
            << file({Mob}) << file({set(Item, 7, "1.5")}) << file({Skill})
            << QByteArrayList{"i.txt:2: item 501 Box: Weight (column 7): \"1.5\" is not a whole "
                              "number"};
        // 10001 is the first value above the range, which pins the upper limit at 10000.
        QTest::newRow("chance out of range")
            << file({set(Mob, 31, "10001")}) << file({Item}) << file({Skill})
            << QByteArrayList{"m.txt:2: monster 1001 POR: First drop % (column 31): 10001 is not "
                              "a chance from 0 to 10000"};
        // One field too many. The record is still named from its first fields, and the extra field
        // gives no second finding.
        QTest::newRow("corrupted line")
            << file({Mob}) << file({Item}) << file({Skill + ",x"})
            << QByteArrayList{"s.txt:2: skill 1001/11 Por@NPC_HIDE: too many fields on the line; "
                              "the editor keeps the rest of it unread"};
    }
    void lintReportsEachFault() {
        QFETCH(QByteArray, mobs);
        QFETCH(QByteArray, items);
        QFETCH(QByteArray, skills);
        QFETCH(QByteArrayList, expected);
        // The heading goes in front of all three files, so each record's line number is one more
        // than its place among the lines.
        const QStringList files = {"--mob",   fixture("m.txt", "// monsters\n" + mobs),
                                   "--item",  fixture("i.txt", "// items\n" + items),
                                   "--skill", fixture("s.txt", "// skills\n" + skills)};
        const Run text = db(QStringList{"lint"} + files);
        // The exit code depends on whether anything was found, not on how much.
        QCOMPARE(text.exitCode, expected.isEmpty() ? 0 : 1);
        QCOMPARE(linesOf(text.out), expected);

        // The same findings as JSON objects, one a line.
        const Run json = db(QStringList{"lint", "--format", "json"} + files);
        QCOMPARE(json.exitCode, text.exitCode);
        const QByteArrayList objects = linesOf(json.out);
        // Comparing the sizes first keeps expected[i] in range below, because QCOMPARE leaves the
        // function when it fails.
        QCOMPARE(objects.size(), expected.size());
        for (qsizetype i = 0; i < objects.size(); ++i) {
            QJsonParseError error{};
            // A line that does not parse gives a document whose object() is empty, so the
            // comparison after it is what reports the broken JSON.
            const QJsonObject o = QJsonDocument::fromJson(objects[i], &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            // Rebuilds the front of the text line from two members. For the first fault row this
            // is "m.txt:2: ". The text line must begin with it and end with the message; the
            // record's name between the two is not compared here.
            const QString where =
                o["file"].toString() + ':' + QString::number(o["line"].toInteger()) + ": ";
            QVERIFY(QString::fromUtf8(expected[i]).startsWith(where));
            QVERIFY(QString::fromUtf8(expected[i]).endsWith(o["message"].toString()));
            // The text output has no counterpart to the check name, so here it only has to be
            // there. samplesWithPlantedFaults compares the names themselves.
            QVERIFY(!o["check"].toString().isEmpty());
        }
    }

    // JSON stays valid whatever the bytes: names are decoded with the file's encoding (this
    // file mixes UTF-8 and Windows-1252, so a cell that is not UTF-8 reads as Windows-1252);
    // read as UTF-8, a byte that is not part of valid UTF-8 is the escape \udcXX. Quotes and
    // control characters are escaped as JSON escapes them.
    void jsonStaysValidForAnyBytes_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArrayList>("members"); // of the first and the second object
        // Without the option each cell is decoded by itself. Byte E9 alone is not UTF-8 and reads
        // as Windows-1252 "é"; C3 A9 is UTF-8 for the same letter, so both names print alike. The
        // value FF C3 is not UTF-8 either and becomes "ÿÃ", written as C3 BF C3 83.
        QTest::newRow("the file's own encoding")
            << QStringList{}
            << QByteArrayList{"\"encoding\":\"Windows-1252\"", "\"name\":\"Pok\xc3\xa9\"",
                              "\"value\":\"L\\\"v\\u0001\"", "\"name\":\"Pok\xc3\xa9\"",
                              "\"value\":\"\xc3\xbf\xc3\x83\""};
        // Now nothing falls back to Windows-1252: E9, FF and the lone C3 each become their own
        // escape, while the valid C3 A9 of the second record still reads as "é".
        QTest::newRow("--encoding utf-8")
            << QStringList{"--encoding", "utf-8"}
            << QByteArrayList{"\"encoding\":\"UTF-8\"", "\"name\":\"Pok\\udce9\"",
                              "\"value\":\"L\\\"v\\u0001\"", "\"name\":\"Pok\xc3\xa9\"",
                              "\"value\":\"\\udcff\\udcc3\""};
    }
    void jsonStaysValidForAnyBytes() {
        QFETCH(QStringList, options);
        QFETCH(QByteArrayList, members);
        // Column 4 must hold a number, so the text put there gives one finding for each record and
        // carries the odd bytes into the "value" member.
        const QString m =
            fixture("m.txt", file({mob("1001", "Pok\xe9", "x", {{4, "L\"v\x01"}}),
                                   mob("1002", "Pok\xc3\xa9", "x", {{4, "\xff\xc3"}})}));
        // The format is given as one word with "=" here, while other tests give it as two words;
        // both forms have to work.
        const Run r = db(QStringList{"lint", "--format=json", "--mob", m} + options);
        QCOMPARE(r.exitCode, 1);
        const QByteArrayList objects = linesOf(r.out);
        QCOMPARE(objects.size(), 2);
        for (qsizetype i = 0; i < members.size(); ++i) {
            // The first three members belong to record 1001 and the other two to record 1002, so a
            // row must keep this order and split.
            const QByteArray& object = objects[i < 3 ? 0 : 1];
            QVERIFY2(object.contains(members[i]), object.constData());
        }
        // Finding the right pieces does not prove that the whole line is JSON, so each one is
        // parsed as well.
        for (const QByteArray& line : objects) {
            QJsonParseError error{};
            QJsonDocument::fromJson(line, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
        }
    }

    // Names and values reach the terminal decoded with their file's encoding, written as UTF-8:
    // a Shift-JIS monster file shows its Japanese names in check, lint and diff, and in JSON.
    // --encoding names the encoding instead; a byte that stands for no character of it stays an
    // escape in JSON.
    void namesAreWrittenForTheTerminal() {
        // The text must have a Shift-JIS form, because value() is taken without looking at whether
        // the encoding succeeded.
        const auto inSjis = [](const QString& text) {
            return encodeCell(text, TextEncoding::ShiftJis).value();
        };
        const QString name = QStringLiteral("インベナム＠スコーピオン");
        QList<QByteArray> lines;
        // The IDs come from the length of the list so far: 1001 for the first name, then 1002 and
        // 1003. These records hold no fault, so record 1004 is the one that check and diff print.
        for (const QString& other :
             {QStringLiteral("ヒドラ"), QStringLiteral("ポリン"), QStringLiteral("ドロップス")})
            lines.append(mob("100" + QByteArray::number(lines.size() + 1), inSjis(other), "x"));
        // Two faults on one line: "9x" as HP is what lint reports in column 5, and the extra field
        // makes the line one that check prints.
        lines.append(mob("1004", inSjis(name), "x", {{5, "9x"}}) + ",extra");
        const QString before = fixture("before.txt", file(lines));
        const QString renamed = QStringLiteral("インベナム");
        // Only the name differs from before.txt. The bad HP and the extra field are equal on both
        // sides, so diff must list a single field.
        lines[3] = mob("1004", inSjis(renamed), "x", {{5, "9x"}}) + ",extra";
        const QString after = fixture("after.txt", file(lines));
        // Byte 82 is the first half of a two-byte Shift-JIS character. The comma that ends the
        // cell cannot be its second half, so the byte stands for no character.
        lines[3] = mob("1004", inSjis(name) + "\x82", "x", {{5, "9x"}});
        const QString broken = fixture("broken.txt", file(lines));

        const QByteArray utf8 = name.toUtf8();
        const Run check = db({"check", "mob", before});
        // Lines count from 1 and records from 0, so the fourth line of a file without a heading is
        // record 3. No encoding is given: the tool has to tell Shift-JIS from the bytes.
        QCOMPARE(check.out, "line 4, record 3: 1004, " + utf8 + ", x\n");
        const Run lint = db({"lint", "--mob", before});
        // This line has another finding for its extra field, so the output is searched for the HP
        // report and not compared as a whole.
        QVERIFY2(lint.out.contains("before.txt:4: monster 1004 " + utf8 + ": HP (column 5)"),
                 lint.out.constData());
        const Run diff = db({"diff", "mob", before, after});
        // The heading of the change uses the new name; the old one appears only on the left of the
        // arrow.
        QCOMPARE(diff.out, "changed 1004 " + renamed.toUtf8() + " (line 4)\n  DB Name: " + utf8 +
                               " -> " + renamed.toUtf8() + "\n");

        const Run json = db({"lint", "--format", "json", "--mob", before});
        const QByteArrayList objects = linesOf(json.out);
        QVERIFY(!objects.isEmpty());
        // The faulty record is the last in the file, so the last object belongs to it. The output
        // spells the encoding "Shift-JIS", while the option further down is given as "Shift_JIS".
        QVERIFY2(objects.back().contains("\"encoding\":\"Shift-JIS\""), objects.back().constData());
        QCOMPARE(QJsonDocument::fromJson(objects.back()).object()["name"].toString(), name);
        const Run escaped =
            db({"lint", "--format", "json", "--encoding", "Shift_JIS", "--mob", broken});
        // The readable part of the name is decoded as usual and only the stray byte 82 is escaped,
        // after it.
        QVERIFY2(linesOf(escaped.out).back().contains("\"name\":\"" + utf8 + "\\udc82\""),
                 escaped.out.constData());

        // Read as Windows-1252, the same bytes show as that code page's letters: "イ" is the
        // bytes 0x83 0x43, "ƒC".
        const Run forced = db({"check", "--encoding=windows-1252", "mob", before});
        // "ƒ" is C6 92 in UTF-8. The string is split before the "C" because C is a hex digit:
        // written in one piece, the escape would run on as \x92C.
        QVERIFY2(forced.out.startsWith("line 4, record 3: 1004, \xc6\x92"
                                       "C"),
                 forced.out.constData());
        // An encoding name the tool does not know is an error in the arguments, exit 2, and not a
        // finding.
        QCOMPARE(db({"check", "--encoding", "klingon", "mob", before}).exitCode, 2);
    }

    // A Ctrl+Z byte hides what follows it from the records: check and lint report each line it
    // cuts and the end of the text (exit 1), diff shows what differs behind it, and normalize
    // writes it all back.
    void ctrlZIsReported() {
        QList<QByteArray> lines;
        for (int i = 1; i <= 7; ++i)
            lines.append(mob(QByteArray::number(3000 + i), "M" + QByteArray::number(i), "x"));
        const QByteArray clean = file(lines);
        QByteArray cut = file(lines.mid(0, 2)) + "3003,Rudt\x1alebog,x\r\n" +
                         file(lines.mid(3, 2)) + "\x1a\r\n" + file(lines.mid(5));
        const QString path = fixture("cut.txt", cut);

        const Run check = db({"check", "mob", path});
        QCOMPARE(check.exitCode, 1);
        QCOMPARE(check.out,
                 QByteArray("line 3, record 2: 3003, Rudt, : a Ctrl+Z byte ends the line; the 7 "
                            "bytes after it are kept unread\n"
                            "line 6: the text ends at a Ctrl+Z byte; the " +
                            QByteArray::number(2 + file(lines.mid(5)).size()) +
                            " bytes after it are kept unread\n"));
        const Run lint = db({"lint", "--mob", path});
        QCOMPARE(lint.exitCode, 1);
        QCOMPARE(linesOf(lint.out),
                 (QByteArrayList{"cut.txt:3: monster 3003 Rudt: a Ctrl+Z byte ends the line; the "
                                 "7 bytes after it are kept unread",
                                 "cut.txt:6: the text ends at a Ctrl+Z byte; the " +
                                     QByteArray::number(2 + file(lines.mid(5)).size()) +
                                     " bytes after it are kept unread"}));
        const Run json = db({"lint", "--format", "json", "--mob", path});
        QCOMPARE(QJsonDocument::fromJson(linesOf(json.out).back()).object()["check"].toString(),
                 QStringLiteral("end-of-text"));

        const Run diff = db({"diff", "mob", fixture("clean.txt", clean), path});
        QCOMPARE(diff.exitCode, 1);
        // The notes about the cuts come before the list of changed records and name the file and
        // line, since they concern the text and not one record.
        QVERIFY2(diff.out.startsWith("cut.txt:3: a Ctrl+Z byte ends the line"),
                 diff.out.constData());
        QVERIFY2(diff.out.contains("cut.txt:6: the text ends at a Ctrl+Z byte"),
                 diff.out.constData());
        // 3007 stands in cut.txt but behind the end of the text, so for diff it is gone.
        QVERIFY2(diff.out.contains("removed 3007 M7"), diff.out.constData());

        // The output name is relative and lands in the test's folder because the program runs
        // there. The hidden bytes are no error for normalize.
        QCOMPARE(db({"normalize", "mob", path, "normal.txt"}).exitCode, 0);
        QFile normal(m_dir.filePath("normal.txt"));
        QVERIFY(normal.open(QIODevice::ReadOnly));
        // Byte for byte, with the Ctrl+Z bytes, the text behind them and the line endings.
        QCOMPARE(normal.readAll(), cut);
        // Both sides are cut at the same places with the same bytes behind, so diff has nothing to
        // note, not even the Ctrl+Z.
        const Run same = db({"diff", "mob", path, "normal.txt"});
        QCOMPARE(same.out, QByteArray());
        QCOMPARE(same.exitCode, 0);
    }

    // The samples are clean; with a fault of each kind planted in a copy, lint names each
    // planted fault once and nothing else.
    void samplesWithPlantedFaults() {
        const QDir samples(QStringLiteral(SAMPLES_DIR));
        // Splitting at "\n" keeps the "\r" on each line and leaves an empty last part if the file
        // ends in a newline; join('\n') then gives back the same bytes. A file that cannot be
        // opened gives an empty list, which the size check below catches.
        const auto sample = [&](const QString& name) {
            QFile f(samples.filePath(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QByteArrayList{};
        };
        QByteArrayList mobs = sample("mob_db.txt");
        QByteArrayList items = sample("item_db.txt");
        QByteArrayList skills = sample("mob_skill_db.txt");
        // The tests below index lines directly, up to mobs[18], items[4] and skills[29]; these
        // minimums keep all of them in range.
        QVERIFY(mobs.size() > 20 && items.size() > 5 && skills.size() > 30);
        // Line and field both count from 1, as in reports. The "\r" is taken off before the line
        // is split and put back afterwards, so that replacing a last field does not lose it.
        const auto plant = [](QByteArrayList& lines, int line, int field, const QByteArray& v) {
            lines[line - 1] = set(lines[line - 1].chopped(1), field, v) + '\r';
        };
        const QStringList args = {"lint",   "--format", "json",    "--mob", "m.txt",
                                  "--item", "i.txt",    "--skill", "s.txt"};
        // Writes the three lists as they are at the time of the call, so the same lambda serves
        // before and after the faults are planted. Each finding shrinks to "file:line check", and
        // repeats are kept, so a fault reported twice would show.
        const auto lint = [&]() {
            fixture("m.txt", mobs.join('\n'));
            fixture("i.txt", items.join('\n'));
            fixture("s.txt", skills.join('\n'));
            QByteArrayList found;
            for (const QByteArray& o : linesOf(db(args).out)) {
                const QJsonObject f = QJsonDocument::fromJson(o).object();
                found << (f["file"].toString() + ':' + QString::number(f["line"].toInteger()) +
                          ' ' + f["check"].toString())
                             .toUtf8();
            }
            return found;
        };
        // The starting point: with no finding in the untouched copies, whatever the second call
        // gives must come from the planted faults.
        QCOMPARE(lint(), QByteArrayList{});

        plant(mobs, 3, 5, "56x9");
        plant(mobs, 5, 31, "12000");
        plant(mobs, 5, 52, "5998");
        plant(mobs, 7, 32, "5999");
        plant(mobs, 10, 2, mobs[8].split(',')[1]);
        mobs.insert(mobs.size() - 1, set(mobs[18], 2, "TWIN"));
        items.insert(items.size() - 1, set(items[4], 2, "Other_Tonic"));
        plant(skills, 12, 1, "3099");
        // The extra field has to go before the "\r"; plant() can only replace a field, not add
        // one.
        skills[29] = skills[29].chopped(1) + ",x\r";
        // The findings come file by file, monsters, items, skills, and by line within each file.
        QCOMPARE(lint(), (QByteArrayList{
                             "m.txt:3 not-whole-number",
                             "m.txt:5 chance-out-of-range",
                             "m.txt:5 unknown-item",
                             "m.txt:7 unknown-item",
                             "m.txt:10 duplicate-name",
                             "m.txt:" + QByteArray::number(mobs.size() - 1) + " duplicate-id",
                             "i.txt:" + QByteArray::number(items.size() - 1) + " duplicate-id",
                             "s.txt:12 unknown-monster",
                             "s.txt:30 corrupt-line",
                         }));
    }

    // Files read as the wrong kinds on purpose: many findings, every one of them well formed.
    void swappedKindsAreReported() {
        const QDir samples(QStringLiteral(SAMPLES_DIR));
        // --force-kind makes the tool read each file as the kind its option says, although the
        // lines look like another kind.
        const QStringList args = {"lint",     "--force-kind",
                                  "--format", "json",
                                  "--mob",    samples.filePath("item_db.txt"),
                                  "--item",   samples.filePath("mob_skill_db.txt"),
                                  "--skill",  samples.filePath("mob_db.txt")};
        const Run r = db(args);
        QCOMPARE(r.exitCode, 1);
        const QByteArrayList objects = linesOf(r.out);
        // A lower limit and not an exact count, so that small changes to the samples do not break
        // the test.
        QVERIFY(objects.size() > 100);
        for (const QByteArray& line : objects)
            QVERIFY(QJsonDocument::fromJson(line).isObject());
        QVERIFY(r.out.contains("\"check\":\"corrupt-line\""));
        QVERIFY(r.out.contains("\"check\":\"unknown-monster\""));
    }

    void emptyFilesAreClean() {
        const QString e = fixture("empty.txt", "");
        // One empty file serves as all three kinds: with no lines there is nothing that could look
        // like the wrong kind, and no record that refers to another.
        const Run r = db({"lint", "--mob", e, "--item", e, "--skill", e});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray());
    }

    void errorsExitWithTwo_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("err");
        // Written while the rows are being built, which happens before the first of them runs; the
        // rows then only read it.
        const QString ok = fixture("ok.txt", file({Mob}));
        // The error names the file that is missing, whichever it is.
        QTest::newRow("lint: missing file")
            << QStringList{"lint", "--mob", ok, "--item", "none.txt"}
            << QByteArray("tarnwick-db: none.txt: File not found.\n");
        QTest::newRow("diff: missing new file")
            << QStringList{"diff", "mob", ok, "none.txt"}
            << QByteArray("tarnwick-db: none.txt: File not found.\n");
        QTest::newRow("diff: missing old file")
            << QStringList{"diff", "mob", "gone.txt", ok}
            << QByteArray("tarnwick-db: gone.txt: File not found.\n");
        // No text is expected for a folder. Any output starts with an empty string, so for this
        // row it is the check for non-empty error text that counts.
        QTest::newRow("diff: a folder") << QStringList{"diff", "mob", ok, "."} << QByteArray();
#ifdef Q_OS_UNIX
        // Only /dev/null stands for an empty file: a pipe is refused, never waited on.
        QFile::remove(m_dir.filePath("pipe"));
        // mkfifo fails if the name already exists, so an old pipe is removed first. The row is
        // added only when a pipe could be made. Opening a pipe that has no writer blocks, so a
        // tool that tried to read it would hang and not fail.
        if (::mkfifo(QFile::encodeName(m_dir.filePath("pipe")).constData(), 0600) == 0)
            QTest::newRow("diff: a pipe") << QStringList{"diff", "mob", "pipe", ok}
                                          << QByteArray("tarnwick-db: pipe: File access denied.\n");
#endif
        QTest::newRow("lint: no file") << QStringList{"lint"} << QByteArray("usage:");
        QTest::newRow("lint: a kind twice")
            << QStringList{"lint", "--mob", ok, "--mob", ok} << QByteArray("usage:");
        QTest::newRow("lint: unknown format")
            << QStringList{"lint", "--format", "xml", "--mob", ok} << QByteArray("usage:");
        // The option is the last word, so there is no file name left for it to take.
        QTest::newRow("lint: option without a file")
            << QStringList{"lint", "--mob"} << QByteArray("usage:");
        QTest::newRow("diff: unknown kind")
            << QStringList{"diff", "monster", ok, ok} << QByteArray("usage:");
        QTest::newRow("diff: one file") << QStringList{"diff", "mob", ok} << QByteArray("usage:");
    }
    void errorsExitWithTwo() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, err);
        const Run r = db(args);
        QCOMPARE(r.exitCode, 2);
        // Only the beginning is compared, so the usage text may change after its first word.
        QVERIFY2(r.err.startsWith(err), r.err.constData());
        QVERIFY(!r.err.isEmpty());
        // Nothing may have gone to standard output before the error was found, so that no one
        // takes a partial result for a whole one.
        QCOMPARE(r.out, QByteArray());
    }

    void diffShowsChangesFieldByField_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray other = mob("1002", "EMB", "Ember");
        // The new side has a heading and bare "\n" line endings. Both records stand one line
        // lower, yet neither counts as changed or moved.
        QTest::newRow("same records, other bytes")
            << file({Mob, other}) << "//c\n" + file({Mob, other}).replace("\r", "") << QByteArray();
        // Columns 5 and 31 change. A field that became empty is printed as "" so that the arrow
        // does not point at nothing.
        QTest::newRow("fields changed")
            << file({Mob, other}) << file({set(set(Mob, 5, "900"), 31, ""), other})
            << QByteArray("changed 1001 POR (line 1)\n"
                          "  HP: 0 -> 900\n"
                          "  First drop %: 100 -> \"\"\n");
        QTest::newRow("added, removed")
            << file({Mob, other}) << file({other, mob("1003", "KRU", "Kru")})
            << QByteArray("added 1003 KRU (line 2)\n"
                          "removed 1001 POR (was line 1)\n");
        // 1002 and 1003 also change their line numbers but keep their order to each other, so only
        // 1001 counts as moved.
        QTest::newRow("moved") << file({Mob, other, mob("1003", "KRU", "Kru")})
                               << file({other, mob("1003", "KRU", "Kru"), Mob})
                               << QByteArray("moved 1001 POR (line 3, was line 1)\n");
    }
    void diffShowsChangesFieldByField() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, expected);
        const Run r = db({"diff", "mob", fixture("old.txt", before), fixture("new.txt", after)});
        QCOMPARE(r.out, expected);
        QCOMPARE(r.exitCode, expected.isEmpty() ? 0 : 1);
    }

    void diffOfSkills() {
        const QByteArray second = skill("1001", "Por@NPC_SPRINT", "24");
        // The two lines swap places and one also gets a new Rate in column 5. Both belong to
        // monster 1001, so the number after the slash is what tells them apart. Move and change
        // share one heading, and the other line is not listed.
        const Run r = db({"diff", "skill", fixture("old.txt", file({Skill, second})),
                          fixture("new.txt", file({set(second, 5, "50"), Skill}))});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray("moved, changed 1001/24 Por@NPC_SPRINT (line 1, was line 2)\n"
                                   "  Rate: 0 -> 50\n"));
    }

    // /dev/null stands for a file that is not there, on either side.
    void diffTakesDevNullAsEmpty() {
        const QString m = fixture("m.txt", file({Mob}));
        const Run added = db({"diff", "mob", "/dev/null", m});
        QCOMPARE(added.exitCode, 1);
        QCOMPARE(added.out, QByteArray("added 1001 POR (line 1)\n"));
        const Run removed = db({"diff", "mob", m, "/dev/null"});
        QCOMPARE(removed.exitCode, 1);
        QCOMPARE(removed.out, QByteArray("removed 1001 POR (was line 1)\n"));
        // Two empty sides are equal.
        QCOMPARE(db({"diff", "mob", "/dev/null", "/dev/null"}).exitCode, 0);
    }

    // git's seven arguments; /dev/null stands for the side where the file does not exist.
    void gitDiffTakesGitsArguments() {
        const QString m = fixture("m.txt", file({Mob}));
        const QString z = QStringLiteral("0000000000000000000000000000000000000000");
        // Git's order is path, old file, old hash, old mode, new file, new hash, new mode. The
        // heading takes its name from the path, db/m.txt, and not from the files actually read.
        // The exit code is 0 in spite of the added record because git takes any other code as a
        // failed diff program.
        const Run added = db({"git-diff", "mob", "db/m.txt", "/dev/null", z, ".", m, z, "100644"});
        QCOMPARE(added.exitCode, 0);
        QCOMPARE(added.out, QByteArray("diff --tarnwick-db a/db/m.txt b/db/m.txt\n"
                                       "added 1001 POR (line 1)\n"));
        const Run same = db({"git-diff", "mob", "m.txt", m, z, "100644", m, z, "100644"});
        QCOMPARE(same.exitCode, 0);
        // Equal files still get the heading line, with nothing below it.
        QCOMPARE(same.out, QByteArray("diff --tarnwick-db a/m.txt b/m.txt\n"));
        // For a path with an unresolved merge git passes the path alone, without the other six
        // arguments.
        QCOMPARE(db({"git-diff", "mob", "m.txt"}).out, QByteArray("* Unmerged path m.txt\n"));
    }

    // The driver as the README sets it up, in a real repository.
    void gitUsesTheDriver() {
        const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
        if (git.isEmpty())
            QSKIP("git is not installed");
        QTemporaryDir repo;
        const auto inRepo = [&](const QStringList& args) { return run(args, git, repo.path()); };
        QCOMPARE(inRepo({"init", "-q"}).exitCode, 0);
        // Set in the repository's own configuration, so the user's is left alone. Git adds its
        // arguments after this text, which is why the kind stands at the end of the command.
        QCOMPARE(inRepo({"config", "diff.tarnwick-mob.command",
                         QStringLiteral(TARNWICK_DB) + " git-diff mob"})
                     .exitCode,
                 0);
        // QVERIFY returns without a value when it fails, so the lambda has to return nothing.
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(QDir(repo.path()).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        write(".gitattributes", "mob_db.txt diff=tarnwick-mob\n");
        write("mob_db.txt", file({Mob}));
        inRepo({"add", "."});
        // The identity is given on the command line because git refuses to commit without one, and
        // the machine may have none set.
        QCOMPARE(
            inRepo({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "one"}).exitCode,
            0);
        // Left uncommitted, so that a plain "git diff" finds a difference between the index and
        // the working file.
        write("mob_db.txt", file({set(Mob, 4, "12")}));
        const Run r = inRepo({"diff"});
        // "git diff" gives 0 with differences too, unless it is asked for an exit code.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("diff --tarnwick-db a/mob_db.txt b/mob_db.txt\n"
                                   "changed 1001 POR (line 1)\n"
                                   "  Level: 0 -> 12\n"));
    }
    // The records a query matches, as the editor's filter reads it; an unreadable query, or a
    // pattern stopped on a long field, prints no records and says why.
    void queryPrintsTheMatchingRecords_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        const QByteArray both = "1001 POR (line 2)\n1003 BOG (line 4)\n";
        QTest::newRow("drop or MVP drop") << "Drop=999 | MVP_drop=999" << 0 << both << QByteArray();
        // Record 1002 holds 1999 in column 11. It must not be printed: a bare number has to equal
        // the field and not just occur in it.
        QTest::newRow("a number word is not a part of 1999") << "999" << 0 << both << QByteArray();
        // The levels are 10, 50, 90 and 50, so the group leaves 1001 and 1003, and both "Por" and
        // "Bog" contain an "o". Conditions side by side must all hold.
        QTest::newRow("groups") << "(Level<20 OR Level>80) Name~o" << 0 << both << QByteArray();
        // The highest level is 90. No match gives exit 1 without a message, which sets it apart
        // from an unusable query with exit 2.
        QTest::newRow("none") << "Level>95" << 1 << QByteArray() << QByteArray();
        // Characters count from 1: "Level>" takes six, so "abc" begins at 7.
        QTest::newRow("unreadable")
            << "Level>abc" << 2 << QByteArray()
            << QByteArray("tarnwick-db: the query cannot be used. At character 7: \"Level\" holds "
                          "numbers; expected a number after \"Level>\", not \"abc\".\n");
        // Name=~ and the quote take seven characters, so the pattern begins at 8. On 3000 letters
        // "a" followed by "!" the end never matches, and the nested repeat has a huge number of
        // ways to split the letters before it could give up.
        QTest::newRow("a runaway pattern")
            << "Name=~\"(a+)+$\"" << 2 << QByteArray()
            << QByteArray("tarnwick-db: the query cannot be used. At character 8: the regular "
                          "expression needed too many steps on the record with ID 1004 and was "
                          "stopped. Repeats inside repeats, as in (a+)+, try every way to split "
                          "a long field; write the pattern without them.\n");
    }
    void queryPrintsTheMatchingRecords() {
        QFETCH(QString, query);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const QString mobs = fixture(
            "m.txt", "// monsters\n" +
                         file({mob("1001", "POR", "Por", {{4, "10"}, {34, "999"}}),
                               mob("1002", "GRUB", "Grub", {{4, "50"}, {11, "1999"}}),
                               mob("1003", "BOG", "Bog", {{4, "90"}, {50, "999"}}),
                               mob("1004", "LONG", QByteArray(3000, 'a') + '!', {{4, "50"}})}));
        const Run r = db({"query", "mob", mobs, query});
        // The error text is compared first, so that a failing row shows the tool's own message
        // before a bare exit code.
        QCOMPARE(r.err, err);
        QCOMPARE(r.out, out);
        QCOMPARE(r.exitCode, exitCode);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLintDiffCommands)
#include "test_lintdiffcommands.moc"
