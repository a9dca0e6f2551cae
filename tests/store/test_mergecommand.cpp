// tarnwick-db merge, run as a program and as git's merge driver.
#include "store/text/CellText.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

using namespace DbFixtures;

namespace {

// Monster 1002 PORING, with its level, HP and first drop as given.
QByteArray poring(const QByteArray& level, const QByteArray& hp, const QByteArray& drop = "501") {
    // Two calls differ in no column but 4, 5 and 30, so a merge of such records has only level, HP
    // and first drop to decide about.
    return mob("1002", "PORING", "Poring", {{4, level}, {5, hp}, {30, drop}});
}
// A neighbour that shows whether a merge leaves alone the records it has no reason to touch.
const QByteArray Other = mob("1003", "LUNA", "Luna", {{4, "3"}});

} // namespace

// Each test writes the three versions BASE, OURS and THEIRS into the fixture folder, runs the tool
// as a separate process and reads OURS back, since the merge writes its result over that file.
// Exit 0 means merged, 1 merged with conflicts left in the file, and 2 that nothing was done. The
// last test has git start the tool.
class TestMergeCommand : public QObject, protected FixtureFolder {
    Q_OBJECT

private slots:
    void mergesOverOurs() {
        // Against the base, OURS changes only the HP (45 to 50) and THEIRS only the level (1 to
        // 2). Both changes are in one line, and the result must hold both: level 2, HP 50.
        const QString base = fixture("base.txt", file({poring("1", "45"), Other}));
        const QString ours = fixture("ours.txt", file({poring("1", "50"), Other}));
        const QString theirs = fixture("theirs.txt", file({poring("2", "45"), Other}));
        const Run r = run({"merge", "mob", base, ours, theirs});
        QCOMPARE(r.exitCode, 0);
        // A merge without conflicts says nothing on either stream.
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(contents(ours), file({poring("2", "50"), Other}));
    }

    void conflictsAreNamedAndMarked() {
        const QString base = fixture("base.txt", file({poring("1", "45"), Other}));
        const QString ours = fixture("ours.txt", file({poring("1", "50", "502"), Other}));
        // THEIRS also drops LUNA. OURS did not change that record, so the removal is taken without
        // a conflict, and LUNA is missing from the result below.
        const QString theirs = fixture("theirs.txt", file({poring("1", "55", "503")}));
        // --name puts the given name into the messages in place of the path of OURS, which under
        // git is a temporary file.
        const Run r = run({"merge", "--name", "mob_db.txt", "mob", base, ours, theirs});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QByteArray("mob_db.txt: conflict in 1002 PORING: HP 50 (ours) / 55 "
                                   "(theirs), base 45\n"
                                   "mob_db.txt: conflict in 1002 PORING: First drop item 502 "
                                   "(ours) / 503 (theirs), base 501\n"));
        // Two fields conflict, but the record appears in one block, as a whole line for each of
        // the three versions. The marker lines end in CR LF like the records around them.
        QCOMPARE(contents(ours), "<<<<<<< ours\r\n" + poring("1", "50", "502") +
                                     "\r\n||||||| base\r\n" + poring("1", "45") +
                                     "\r\n=======\r\n" + poring("1", "55", "503") +
                                     "\r\n>>>>>>> theirs\r\n");
    }

    void dryRunListsAndWritesNothing() {
        const QString base =
            fixture("base.txt", "// monsters\n" + file({poring("1", "45"), Other}));
        const QByteArray oursBytes = "// monsters\n" + file({poring("1", "50"), Other});
        const QString ours = fixture("ours.txt", oursBytes);
        // Three changes at once: 1002 gets a new level, 1003 is gone and 1004 is new.
        const QString theirs = fixture(
            "theirs.txt", "// monsters\n" + file({poring("2", "45"), mob("1004", "X", "X")}));
        const Run r = run({"merge", "--dry-run", "mob", base, ours, theirs});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("changed 1002 PORING (line 2)\n"
                                   "  Level: 1 -> 2\n"
                                   "added 1004 X (after line 2)\n"
                                   "removed 1003 LUNA (line 3)\n"));
        QCOMPARE(contents(ours), oursBytes);
    }

    // A file that does not read, or is of another kind, or holds a merge not finished: exit 2
    // with a message that names it, and OURS as it was.
    void badFilesLeaveOursAlone_data() {
        QTest::addColumn<QString>("broken");     // base, ours or theirs
        QTest::addColumn<QByteArray>("bytes");   // what it holds; empty: it is not there
        QTest::addColumn<QByteArray>("message"); // after the file's name
        QTest::newRow("no base") << "base" << QByteArray() << QByteArray(": File not found.");
        QTest::newRow("no theirs") << "theirs" << QByteArray() << QByteArray(": File not found.");
        QTest::newRow("theirs of another kind")
            << "theirs" << file({item("501", "Box", "Box"), item("502", "Jar", "Jar")})
            << QByteArray(" looks like an item database, not a monster database; --force-kind "
                          "reads it as given.");
        // 200 bytes of value 1, all of them control characters, fill the whole stretch that the
        // message speaks of.
        QTest::newRow("ours not text") << "ours" << QByteArray(200, '\x01')
                                       << QByteArray(": The file was not loaded: it does not hold "
                                                     "text (too many of its first 200 bytes are "
                                                     "control characters).");
        QTest::newRow("ours in the middle of a merge")
            << "ours"
            << "<<<<<<< ours\n" + poring("1", "50") + "\n=======\n" + poring("1", "55") +
                   "\n>>>>>>> theirs\n"
            << QByteArray(": line 1 begins a conflict of a merge that was not finished; resolve "
                          "it first.");
    }
    void badFilesLeaveOursAlone() {
        QFETCH(QString, broken);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, message);
        // Three files that would merge without conflict, so that the one replaced below is the
        // only reason for the failure.
        QMap<QString, QByteArray> files = {{"base", file({poring("1", "45")})},
                                           {"ours", file({poring("1", "50")})},
                                           {"theirs", file({poring("2", "45")})}};
        files[broken] = bytes;
        QStringList paths;
        // The order of this list is the order of the command's arguments, and it makes paths[1]
        // OURS.
        for (const QString side : {"base", "ours", "theirs"}) {
            const QString path = m_dir.filePath(side + ".txt");
            // An earlier row may have left this file behind, and the "no base" and "no theirs"
            // rows need it to be absent.
            QFile::remove(path);
            if (!files[side].isEmpty())
                fixture(side + ".txt", files[side]);
            paths << path;
        }
        const Run r = run(QStringList{"merge", "mob"} + paths);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err,
                 "tarnwick-db: " + m_dir.filePath(broken + ".txt").toUtf8() + message + '\n');
        QCOMPARE(contents(paths[1]), files["ours"].isEmpty() ? "<missing>" : files["ours"]);
        // Counts hidden files too, so a temporary file left by the failed merge would show. Two
        // files are expected when one was never written, otherwise three. This relies on the
        // folder holding nothing else by now; the tests above write only these three names.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 files[broken].isEmpty() ? 2 : 3);
    }

    void autoTellsTheKindFromTheLines() {
        const QByteArray s = skill("1002", "Poring@NPC_EMOTION", "197", {{3, "idle"}});
        const QString base = fixture("base.txt", file({s}));
        const QString ours = fixture("ours.txt", file({s}));
        // OURS equals the base, so the merge has only THEIRS' change to take, and the result must
        // match THEIRS byte for byte.
        const QString theirs =
            fixture("theirs.txt",
                    file({skill("1002", "Poring@NPC_EMOTION", "197", {{3, "idle"}, {5, "2000"}})}));
        QCOMPARE(run({"merge", "auto", base, ours, theirs}).exitCode, 0);
        QCOMPARE(contents(ours), contents(theirs));
    }

    // A file a merge left with conflicts: check names each conflict and each marker out of its
    // place, and lint checks the records of both sides, not the markers.
    void checkAndLintSeeConflicts() {
        const QByteArray conflicted = "<<<<<<< ours\n" + poring("1", "5x") + "\n||||||| base\n" +
                                      poring("1", "45") + "\n=======\n" + poring("1", "45", "abc") +
                                      "\n>>>>>>> theirs\n" + Other + "\n<<<<<<< ours\n";
        const QString path = fixture("mob_db.txt", conflicted);
        const Run check = run({"check", "mob", path});
        QCOMPARE(check.exitCode, 1);
        QCOMPARE(check.out,
                 QByteArray("line 1: a conflict of a merge that was not finished, to "
                            "line 7\n"
                            "line 9: the conflict that begins there does not end (no "
                            ">>>>>>> line follows); its lines are read as they stand.\n"));
        const Run lint = run({"lint", "--mob", path});
        QCOMPARE(lint.exitCode, 1);
        QCOMPARE(lint.out, path.toUtf8() +
                               ":2: monster 1002 PORING: HP (column 5): \"5x\" is not a "
                               "whole number\n" +
                               path.toUtf8() +
                               ":6: monster 1002 PORING: First drop item (column "
                               "30): \"abc\" is not a whole number\n" +
                               path.toUtf8() +
                               ":9: monster <<<<<<< ours : ID (column 1): "
                               "\"<<<<<<< ours\" is not a whole number\n");
    }

    // Records that share a key are matched in the order they stand, which the summary says; a
    // change THEIRS made in an encoding OURS' cannot hold is a conflict that says so.
    void summarySaysWhatItCouldNotMerge() {
        const QByteArray twice = file({poring("1", "45"), poring("1", "46")});
        // Both records have the ID 1002, and OURS changes the level of the second. Matched by
        // order, that is a change on one side only, so the merge succeeds, but the note still goes
        // to the error stream.
        const Run shared = run({"merge", "mob", fixture("base.txt", twice),
                                fixture("ours.txt", file({poring("1", "45"), poring("2", "46")})),
                                fixture("theirs.txt", twice)});
        QCOMPARE(shared.exitCode, 0);
        QCOMPARE(shared.err, m_dir.filePath("ours.txt").toUtf8() +
                                 ": 2 records in base, 2 in ours and 2 in theirs have the key "
                                 "1002; they are matched in the order they stand\n");

        QFile sample(QStringLiteral(ENCODING_SAMPLES "/ja-one-symbol.txt"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QByteArray sjis = sample.readAll();
        // THEIRS turned into UTF-8, with a name Shift-JIS has no character for.
        const QByteArray theirs = decodeCell(sjis, TextEncoding::ShiftJis)
                                      .replace(QStringLiteral("ドロピン"), QStringLiteral("Dropín"))
                                      .toUtf8();
        const QString ours = fixture("ours.txt", sjis);
        const Run r = run({"merge", "--name", "mob_db.txt", "mob", fixture("base.txt", sjis), ours,
                           fixture("theirs.txt", theirs)});
        QCOMPARE(r.exitCode, 1);
        // OURS did not touch this name, so two sides do not disagree here. It is still a conflict,
        // because the merged file keeps Shift-JIS and "í" (C3 AD in UTF-8) has no place in it.
        QCOMPARE(r.err,
                 QByteArray("mob_db.txt: conflict in 3003 DROPIN: Name Drop\xc3\xadn (theirs) "
                            "cannot be stored in Shift-JIS, ours' encoding\n"));
    }

#ifdef Q_OS_UNIX
    // A merge killed at any moment leaves OURS whole: as it was, or merged.
    void killedMergeLeavesOursWhole() {
        QByteArray base;
        QByteArray theirs;
        for (int i = 0; i < 60000; ++i) {
            const QByteArray id = QByteArray::number(3000 + i);
            base += mob(id, "M" + id, "Mon", {{5, "10"}}) + "\r\n";
            // THEIRS changes the HP of every seventh record: i = 0, 7, 14 and so on get 11, the
            // rest keep 10.
            theirs += mob(id, "M" + id, "Mon", {{5, i % 7 ? "10" : "11"}}) + "\r\n";
        }
        QByteArray ours = base;
        // OURS raises the level from 0 to 1 in every record, so each line differs from the base
        // and every seventh has a change from both sides.
        ours.replace(",Mon,0,10,", ",Mon,1,10,");
        const QString basePath = fixture("base.txt", base);
        const QString theirsPath = fixture("theirs.txt", theirs);
        const QString oursPath = fixture("ours.txt", ours);
        // One run without interruption gives the finished result that the killed runs are compared
        // with.
        QCOMPARE(run({"merge", "mob", basePath, oursPath, theirsPath}).exitCode, 0);
        const QByteArray merged = contents(oursPath);
        // If the merge changed nothing, the two allowed outcomes would be the same and the loop
        // would prove little.
        QVERIFY(merged != ours);
        // The delays spread the kill from right after the start to well into the work. A merge
        // that finishes before its kill is fine too: OURS then equals the merged text.
        for (int ms : {0, 1, 2, 5, 10, 20, 40, 80}) {
            fixture("ours.txt", ours);
            QProcess p;
            p.start(QStringLiteral(TARNWICK_DB), {"merge", "mob", basePath, oursPath, theirsPath});
            // The process ID needed for the kill exists only once the program has started.
            QVERIFY(p.waitForStarted());
            QThread::msleep(ms);
            ::kill(pid_t(p.processId()), SIGKILL);
            // OURS is read only after the process is gone, so that no late write can change it
            // during the comparison.
            p.waitForFinished(30000);
            const QByteArray now = contents(oursPath);
            QVERIFY2(now == ours || now == merged, qPrintable(QString::number(ms)));
        }
    }
#endif

    // The git set-up of the README in a real repository: two branches that change different
    // fields of one monster merge cleanly where git's own line merge conflicts; the same field
    // changed on both is a conflict git shows as such.
    void gitMergesByField() {
        const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
        if (git.isEmpty())
            QSKIP("git is not installed");
        QTemporaryDir repo;
        // The identity goes with each call because commits and merges need one and the machine may
        // have none set.
        const auto inRepo = [&](const QStringList& args) {
            return run(QStringList{"-c", "user.name=t", "-c", "user.email=t@t"} + args, git,
                       repo.path());
        };
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(QDir(repo.path()).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        // The -a option stages the file, which git already tracks by the time this is called.
        const auto commit = [&](const QByteArray& bytes) {
            write("mob_db.txt", bytes);
            QCOMPARE(inRepo({"commit", "-qam", "a change"}).exitCode, 0);
        };
        // The first branch is named here because git's default name depends on the user's
        // configuration.
        QCOMPARE(inRepo({"init", "-q", "-b", "main"}).exitCode, 0);
        write("mob_db.txt", file({poring("1", "45"), Other}));
        QCOMPARE(inRepo({"add", "."}).exitCode, 0);
        QCOMPARE(inRepo({"commit", "-qm", "base"}).exitCode, 0);
        QCOMPARE(inRepo({"checkout", "-qb", "theirs"}).exitCode, 0);
        commit(file({poring("1", "45", "909"), Other}));
        QCOMPARE(inRepo({"checkout", "-q", "main"}).exitCode, 0);
        commit(file({poring("1", "50"), Other}));

        // Without the driver, git's line merge conflicts on the whole line.
        QVERIFY(inRepo({"merge", "-q", "theirs"}).exitCode != 0);
        // Puts main back as it was, so that the same merge can be tried again with the driver.
        QCOMPARE(inRepo({"merge", "--abort"}).exitCode, 0);

        write(".gitattributes", "mob_db.txt       merge=tarnwick-mob\n"
                                "item_db.txt      merge=tarnwick-item\n"
                                "mob_skill_db.txt merge=tarnwick-skill\n");
        QCOMPARE(inRepo({"add", ".gitattributes"}).exitCode, 0);
        QCOMPARE(inRepo({"commit", "-qm", "merge by record"}).exitCode, 0);
        // Git fills in %O, %A and %B with temporary files for base, ours and theirs, and %P with
        // the path. arg() replaces only the numbered marks %1 and %2, so git's letters pass
        // through. Git takes the result from %A, which is why the tool writes over OURS.
        for (const char* kind : {"mob", "item", "skill"})
            QCOMPARE(inRepo({"config", QStringLiteral("merge.tarnwick-%1.driver").arg(kind),
                             QStringLiteral("%1 merge --name %P %2 %O %A %B")
                                 .arg(QStringLiteral(TARNWICK_DB), kind)})
                         .exitCode,
                     0);
        // --no-edit keeps git from opening an editor for the message of the merge commit.
        const Run clean = inRepo({"merge", "-q", "--no-edit", "theirs"});
        QCOMPARE(clean.exitCode, 0);
        // HP 50 from main and drop 909 from the other branch stand in one line.
        QCOMPARE(contents(QDir(repo.path()).filePath("mob_db.txt")),
                 file({poring("1", "50", "909"), Other}));

        // Both change the HP.
        QCOMPARE(inRepo({"checkout", "-q", "theirs"}).exitCode, 0);
        commit(file({poring("1", "55", "909"), Other}));
        QCOMPARE(inRepo({"checkout", "-q", "main"}).exitCode, 0);
        // Main already has the drop 909 from the first merge, so the HP is the only field that
        // still differs.
        commit(file({poring("1", "60", "909"), Other}));
        const Run conflicted = inRepo({"merge", "--no-edit", "theirs"});
        QVERIFY(conflicted.exitCode != 0);
        // The merge base is the commit THEIRS changed, before the first merge.
        QVERIFY2(conflicted.err.contains("mob_db.txt: conflict in 1002 PORING: HP 60 (ours) / 55 "
                                         "(theirs), base 45\n"),
                 conflicted.err.constData());
        // UU is git's mark for a file changed on both sides and not resolved, which shows that it
        // took the driver's exit code 1 as a conflict.
        QCOMPARE(inRepo({"status", "--porcelain"}).out, QByteArray("UU mob_db.txt\n"));
        // The base part holds the drop 909, since the common ancestor is now the first commit on
        // the other branch. LUNA stands outside the markers because neither side changed it.
        QCOMPARE(contents(QDir(repo.path()).filePath("mob_db.txt")),
                 "<<<<<<< ours\r\n" + poring("1", "60", "909") + "\r\n||||||| base\r\n" +
                     poring("1", "45", "909") + "\r\n=======\r\n" + poring("1", "55", "909") +
                     "\r\n>>>>>>> theirs\r\n" + Other + "\r\n");
    }
};

// As no window is used, the tests also run on machines without a display.
QTEST_GUILESS_MAIN(TestMergeCommand)
#include "test_mergecommand.moc"
