// tarnwick-db export and import, run as programs: what they write and print, round trips that
// give the same bytes back, and the failures that leave every file as it was.
#include "tests/support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// The three levels are 12, 40 and empty, so a query on Level can be tried on a low value, a high
// one and none. The comment line and the CRLF line ends are there to be checked after an import.
const QByteArray Monsters = "// moss and bog\r\n"
                            "1001,MOSSLING,Mossling,12,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,"
                            ",,,,,,,,,,\r\n"
                            "1002,GRUBBLE,Grubble,40,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,"
                            ",,,,,,,,\r\n"
                            "1003,BOGWART,Bog Wart,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,"
                            ",,,,,,,\r\n";

} // namespace

// Each test writes its input into a folder, runs the tool as a separate program, then compares
// exit code, printed text and file bytes. Qt Test runs all slots and data rows on one object, so
// m_dir is shared and a file name used by one row is met again by the next.
class TestExchangeCommands : public QObject, protected FixtureFolder {
    Q_OBJECT

    QString copyOf(const QString& source, const QString& name) {
        // Imports write to the database they are given, so the tests work on a copy. The sample
        // stays as it was and can serve as the expected value afterwards.
        return fixture(name, contents(source));
    }

private slots:
    // An export read back changes nothing, byte for byte; after an edit has been imported, the
    // unedited export brings back the bytes a save of the file writes.
    void exportThenImportGivesTheSameBytes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source");
        const QDir samples(QStringLiteral(SAMPLES_DIR));
        QTest::newRow("monsters") << "mob" << samples.filePath("mob_db.txt");
        QTest::newRow("items") << "item" << samples.filePath("item_db.txt");
        QTest::newRow("skills") << "skill" << samples.filePath("mob_skill_db.txt");
        const QDir legacy(QStringLiteral(ENCODING_SAMPLES));
        // A .txt file added to this folder becomes a row by itself. Its name decides the kind:
        // "skills" in it means skill, anything else is read as mob, so an item sample would need a
        // case of its own here.
        for (const QString& name : legacy.entryList({"*.txt"}, QDir::Files))
            QTest::newRow(qPrintable(name))
                << (name.contains("skills") ? "skill" : "mob") << legacy.filePath(name);
    }
    void exportThenImportGivesTheSameBytes() {
        QFETCH(QString, kind);
        QFETCH(QString, source);
        const QString db = copyOf(source, QStringLiteral("db.txt"));
        const QString csv = m_dir.filePath(QStringLiteral("db.csv"));
        QCOMPARE(run({"export", kind, db, csv, "--force-kind"}).exitCode, 0);
        const Run same = run({"import", kind, db, csv, "--force-kind"});
        QCOMPARE(same.exitCode, 0);
        // The exit code alone would not tell an import that rewrote the same bytes from one that
        // wrote nothing, so the whole message is compared too.
        QCOMPARE(same.out, QByteArray(qPrintable(db)) +
                               ": the CSV changes nothing; the file was left as it was.\n");
        QCOMPARE(contents(db), contents(source));

        // A number of the first record edited (HP, Price, Rate: text typed into a field that
        // held ASCII goes in the file's own encoding), then the export as it was.
        QList<QByteArray> lines = contents(csv).split('\n');
        // lines[0] is the header, so lines[1] is the first record. Splitting at bare commas holds
        // only while no quoted comma or line break comes before the edited field.
        QList<QByteArray> fields = lines[1].split(',');
        // Index 4 is the fifth field. Appending a digit changes its text whatever it held: "50"
        // becomes "500" and an empty field becomes "0".
        fields[4] += "0";
        lines[1] = fields.join(',');
        const QString edited = fixture(QStringLiteral("edited.csv"), lines.join('\n'));
        const Run edit = run({"import", kind, db, edited, "--force-kind"});
        QCOMPARE(edit.exitCode, 0);
        // Exactly one field in one record must be counted, which shows that the rest of the CSV
        // still compares equal to the database after the edit.
        QVERIFY2(edit.out.contains(": 1 field changed in 1 record, 0 records added.\n"),
                 edit.out.constData());
        QCOMPARE(run({"import", kind, db, csv, "--force-kind"}).exitCode, 0);
        const QString saved = m_dir.filePath(QStringLiteral("saved.txt"));
        // The import just before had a change to write, so the file has been saved anew and may
        // differ from the source in form. The expected bytes therefore come from normalize, run on
        // the untouched source.
        QCOMPARE(run({"normalize", kind, source, saved, "--force-kind"}).exitCode, 0);
        QCOMPARE(contents(db), contents(saved));
    }

    // The records a query matches, the fields named (by caption or as the filter names them),
    // in the format named or told by the file's ending.
    void exportChoosesRecordsFieldsAndFormat() {
        const QString db = fixture(QStringLiteral("mob_db.txt"), Monsters);
        const QString csv = m_dir.filePath(QStringLiteral("some.csv"));
        // GRUBBLE matches by its level of 40, and BOGWART by "wart" in "Bog Wart", which also
        // shows that ~ ignores case. MOSSLING, level 12, matches neither side.
        QCOMPARE(run({"export", "mob", db, csv, "--query", "Level>20 | Name~wart", "--fields",
                      "ID,DB_Name,level", "--bom"})
                     .exitCode,
                 0);
        QCOMPARE(contents(csv), QByteArray("\xEF\xBB\xBFID,DB Name,Level\r\n"
                                           "1002,GRUBBLE,40\r\n"
                                           "1003,BOGWART,\r\n"));
        // The .txt ending names no export format, so --format has to decide. This run also covers
        // the spelling with an equals sign.
        const QString json = m_dir.filePath(QStringLiteral("some.txt"));
        QCOMPARE(run({"export", "mob", db, json, "--format=json", "--fields", "ID,Level", "--query",
                      "ID<1002"})
                     .exitCode,
                 0);
        // ID and Level are written as JSON numbers, without quotes, and the path has forward
        // slashes on every platform, hence fromNativeSeparators.
        QCOMPARE(contents(json),
                 QByteArray("{\"file\":\"" + QDir::fromNativeSeparators(db).toUtf8() +
                            "\",\"kind\":\"mob\",\"encoding\":\"UTF-8\",\"query\":\"ID<1002\","
                            "\"records\":[\n{\"ID\":1001,\"Level\":12}\n]}\n"));
    }

    // Every change as diff shows one, then a summary; --dry-run writes nothing.
    void importPrintsItsChanges() {
        const QString db = fixture(QStringLiteral("mob_db.txt"), Monsters);
        // The columns are in another order than in the database and most are left out, so they
        // must be matched by header. 1001 gets a new level, 1003 repeats what is stored, 1004 is
        // new and 1002 is not mentioned.
        const QString csv = fixture(QStringLiteral("edits.csv"), "Name,ID,Level\r\n"
                                                                 "Mossling,1001,13\r\n"
                                                                 "Bog Wart,1003,\r\n"
                                                                 "Newt,1004,2\r\n");
        const QByteArray listing = "changed 1001 MOSSLING (CSV line 2)\n"
                                   "  Level: 12 -> 13\n"
                                   "added 1004  (CSV line 4)\n";
        const Run dry = run({"import", "mob", db, csv, "--dry-run"});
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(dry.out, listing + QFile::encodeName(db) +
                              ": 1 field changed in 1 record, 1 record added; nothing was "
                              "written (--dry-run).\n");
        QCOMPARE(contents(db), Monsters);

        // The dry run left the database alone, so the same import must now find the same changes
        // and print the same listing.
        const Run wet = run({"import", "mob", db, csv});
        QCOMPARE(wet.exitCode, 0);
        QCOMPARE(wet.out, listing + QFile::encodeName(db) +
                              ": 1 field changed in 1 record, 1 record added.\n");
        const QList<QByteArray> lines = contents(db).split('\n');
        QCOMPARE(lines[0], QByteArray("// moss and bog\r"));
        QVERIFY(lines[1].startsWith("1001,MOSSLING,Mossling,13,"));
        QVERIFY(lines[4].startsWith("1004,,Newt,2,"));
        // One comment line, four records and the empty piece after the last line end make 6.
        // Record 1002, absent from the CSV, is thus still there.
        QCOMPARE(lines.size(), 6);
    }

    // Whatever is refused or fails says why, exits 2 and leaves every file as it was.
    void failuresLeaveTheFilesAlone_data() {
        QTest::addColumn<QStringList>("args"); // DB stands for the database, OUT for a file
        QTest::addColumn<QByteArray>("out");   // what OUT holds before, "" for none
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("a CSV refused")
            << QStringList{"import", "mob", "DB", "OUT"} << QByteArray("ID,Level\r\n1002,x\r\n")
            << QByteArray(":2: \"Level\" holds whole numbers, and \"x\" is not one. Nothing was "
                          "changed.\n");
        // Nothing is put at OUT in this row, and the missing folder must not be created or leave a
        // file behind.
        QTest::newRow("a folder that is not there")
            << QStringList{"export", "mob", "DB", "OUT/missing/out.csv"} << QByteArray()
            << QByteArray("out.csv: Invalid filename.\n");
        QTest::newRow("a file that is not a database")
            << QStringList{"export", "mob", "DB", "OUT", "--format", "sqlite"}
            << QByteArray("not a database\n")
            << QByteArray(": The file is not an SQLite database, so no table can be added to "
                          "it.\n");
        QTest::newRow("an unknown field")
            << QStringList{"export", "mob", "DB", "OUT", "--format", "csv", "--fields", "ID,Hue"}
            << QByteArray("old\n")
            << QByteArray("no field of a monster is called \"Hue\". The fields: ID, DB Name, ");
        QTest::newRow("the database itself")
            << QStringList{"export", "mob", "DB", "DB", "--format", "csv"} << QByteArray()
            << QByteArray("is the database itself: an export would replace its records.");
        // The name out.file has an ending that tells no format, so the rows that mean to fail for
        // another reason pass --format.
        QTest::newRow("no format")
            << QStringList{"export", "mob", "DB", "OUT"} << QByteArray("old\n")
            << QByteArray("say which format to write with --format csv, json or sqlite");
        // "Level" takes characters 1 to 5 and the first > is character 6, so the second >, where
        // reading stops, is character 7.
        QTest::newRow("a query that cannot be read")
            << QStringList{"export", "mob", "DB", "OUT", "--format", "json", "--query", "Level>>5"}
            << QByteArray("old\n") << QByteArray("the query cannot be used. At character 7");
    }
    void failuresLeaveTheFilesAlone() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, error);
        // Each row gets a fresh folder instead of m_dir, because the last check lists everything
        // in it and files of other tests would show up.
        const QTemporaryDir dir;
        // The QFile is closed when the lambda returns, so the bytes are on disk before the tool
        // starts.
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
            return f.fileName();
        };
        const QString db = write(QStringLiteral("mob_db.txt"), Monsters);
        const QString outPath = dir.filePath(QStringLiteral("out.file"));
        if (!out.isEmpty())
            write(QStringLiteral("out.file"), out);
        // The placeholders are replaced in this row's own copy of the arguments. For
        // "OUT/missing/out.csv", mid(4) drops "OUT/" and the rest is placed in the folder.
        for (QString& arg : args) {
            if (arg == QStringLiteral("DB"))
                arg = db;
            else if (arg == QStringLiteral("OUT"))
                arg = outPath;
            else if (arg.startsWith(QStringLiteral("OUT/")))
                arg = dir.filePath(arg.mid(4));
        }
        const Run r = run(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(error), r.err.constData());
        QCOMPARE(contents(db), Monsters);
        // contents gives "<missing>" for a file that does not exist, so a row with no OUT also
        // proves that none was created.
        QCOMPARE(contents(outPath), out.isEmpty() ? QByteArray("<missing>") : out);
        // Hidden files are listed so that a leftover temporary file is caught too. The parentheses
        // round the two-name list are needed, since the macro would split its arguments at the
        // comma in the braces.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 out.isEmpty() ? QStringList{"mob_db.txt"}
                               : (QStringList{"mob_db.txt", "out.file"}));
    }

    // A table of the kind's name in the database is replaced only with --replace; the
    // database's other tables stay.
    void sqliteTablesAreReplacedOnlyWhenAsked() {
        const QString db = fixture(QStringLiteral("mob_db.txt"), Monsters);
        const QString items =
            copyOf(QDir(SAMPLES_DIR).filePath("item_db.txt"), QStringLiteral("item_db.txt"));
        const QString out = m_dir.filePath(QStringLiteral("server.sqlite"));
        QCOMPARE(run({"export", "mob", db, out}).exitCode, 0);
        // This export goes into the file the mob export made and succeeds without --replace, as
        // its table has another name.
        QCOMPARE(run({"export", "item", items, out}).exitCode, 0);
        const QByteArray before = contents(out);
        // The query would leave fewer records, so a table replaced in spite of the refusal would
        // change the bytes compared below.
        const Run again = run({"export", "mob", db, out, "--query", "Level>20"});
        QCOMPARE(again.exitCode, 2);
        QCOMPARE(again.err, "tarnwick-db: " + QFile::encodeName(out) +
                                " holds a table named \"mob\" already; --replace replaces it.\n");
        QCOMPARE(contents(out), before);
        QCOMPARE(run({"export", "mob", db, out, "--query", "Level>20", "--replace"}).exitCode, 0);
        // The length is given because the literal holds a zero byte: 15 characters and the zero
        // make 16. Without it the QByteArray would stop after 15 bytes.
        QCOMPARE(contents(out).left(16), QByteArray("SQLite format 3\0", 16));
        QVERIFY(contents(out) != before);
    }

#ifdef Q_OS_UNIX
    // A real full disk, a small tmpfs that only root may mount: the message says so, and no
    // file is left half written.
    void aFullDiskLeavesNothingHalfWritten() {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root; the store's tests inject a full disk");
        const QString mountPoint = m_dir.filePath(QStringLiteral("small"));
        QDir(m_dir.path()).mkpath(QStringLiteral("small"));
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4k", "tmpfs", mountPoint}) != 0)
            QSKIP("mount -t tmpfs failed here (no privilege in this container?)");
        // A failing QCOMPARE returns from the function at once, so unmounting is left to a
        // destructor. It runs before m_dir goes, whose folder could not be removed with the mount
        // still in it, and it is declared only after the mount succeeded.
        struct Unmount {
            QString at;
            ~Unmount() { QProcess::execute("umount", {at}); }
        } unmount{mountPoint};
        const QString db = QDir(SAMPLES_DIR).filePath("mob_db.txt");
        // The endings choose the CSV and the SQLite format, and both must end in the same message.
        for (const char* name : {"/mobs.csv", "/mobs.sqlite"}) {
            const Run r = run({"export", "mob", db, mountPoint + name});
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(r.err.endsWith(": I/O error 28. The disk is full.\n"), r.err.constData());
            // The folder must be empty again, hidden files included, which also gives the second
            // format the whole disk to fill.
            QCOMPARE(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }
#endif
};

QTEST_GUILESS_MAIN(TestExchangeCommands)
#include "test_exchangecommands.moc"
