// Records out to CSV, JSON and SQLite and a spreadsheet's CSV back in, on the store alone: what
// the files hold, that an export read back changes nothing, what an edited CSV changes and what
// it is refused for.
#include "store/database/EditHistory.h"
#include "store/exchange/CsvImport.h"
#include "store/exchange/CsvReader.h"
#include "store/exchange/CsvWriter.h"
#include "store/exchange/ExchangeFields.h"
#include "store/exchange/ExportSource.h"
#include "store/exchange/JsonWriter.h"
#include "store/exchange/SqliteWriter.h"
#include "store/format/DbFiles.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

// Builds tables from raw bytes in memory, sends them through the CSV, JSON and SQLite writers, and
// compares the result with exact expected text. For import, a CSV is turned into a plan against
// the same table, and the plan is flattened to strings so that a failed comparison shows what
// would have changed. A slot whose name ends in _data supplies rows to the slot of the same name,
// which fetches them by column name. The tests share one temporary directory and the fault switch
// of FileIo, which is reset after each run; tables are built anew by the test that uses them.
Q_DECLARE_METATYPE(DbKind)

namespace {

// The matrix gets its column count from the kind before ReadDb fills it. The caller owns the
// result and must keep it for as long as an ExportSource made from it is in use.
std::unique_ptr<TMatrix> tableOf(DbKind kind, const QByteArray& contents) {
    auto table = std::make_unique<TMatrix>(kindInfo(kind).columns());
    ReadDb(kind, *table, contents);
    return table;
}

// A file that cannot be opened gives a marker instead of an empty array, so a comparison with
// expected bytes fails visibly and a lost file is not taken for an empty one.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every record with every field, as tarnwick-db exports a file.
ExportSource everything(DbKind kind, const TMatrix& table) {
    // The source keeps a pointer to the table, not a copy, so the table must outlive it. Tests
    // that need less overwrite the columns, rows or query of the object they get back.
    return {kind,
            &table,
            recordsToWrite(table),
            ExchangeFields::allColumns(kind),
            savedLines(table),
            QStringLiteral("db.txt"),
            QString()};
}

// The CSV comes by value because the plan works on a span of writable chars: data() detaches this
// copy, so the caller's bytes stay as they were. The copy is gone on return, so whatever a test
// reads from the plan afterwards must be owned by the plan.
CsvImport::Plan planOf(DbKind kind, const TMatrix& table, QByteArray csv) {
    return CsvImport::plan(kind, table, std::span<char>(csv.data(), size_t(csv.size())));
}

// A plan as text: "row 1: 4=41" for a change, "new: 1=3099 2=NEWT" for a record added.
QStringList described(const CsvImport::Plan& plan) {
    QStringList lines;
    const auto cellsOf = [](const Database::Cells& cells) {
        QStringList parts;
        for (const auto& [column, bytes] : cells)
            parts.append(QString::number(column) + QLatin1Char('=') + QString::fromUtf8(bytes));
        return parts.join(QLatin1Char(' '));
    };
    // Rows count from 0 and columns from 1: "row 1: 5=3999" is field 5 of the second record.
    // Changes are listed before additions, and expected lists must follow that order.
    for (const auto& [row, cells] : plan.changes)
        lines.append(QStringLiteral("row %1: %2").arg(row).arg(cellsOf(cells)));
    for (const Database::Cells& cells : plan.added)
        lines.append(QStringLiteral("new: ") + cellsOf(cells));
    return lines;
}

// The rows a reader gives, values joined by "|", each after its line: "2:a|b".
QStringList rowsRead(QByteArray csv, QString* error = nullptr) {
    // The reader works on this function's own copy of the bytes, and its views are turned into
    // strings before next() is called again, so nothing here depends on how long a view stays
    // valid.
    CsvReader reader(csv.data(), csv.size());
    QStringList rows;
    for (;;) {
        const CsvReader::Status status = reader.next();
        // An error is kept as "line:message", and the rows read before it are still returned.
        // After a clean end the caller's string is untouched, which is how a test tells the two
        // endings apart.
        if (status == CsvReader::Status::Error && error)
            *error = QStringLiteral("%1:%2").arg(reader.line()).arg(reader.error());
        if (status != CsvReader::Status::Row)
            return rows;
        QStringList values;
        for (QByteArrayView v : reader.values())
            values.append(QString::fromUtf8(v));
        rows.append(QString::number(reader.line()) + QLatin1Char(':') +
                    values.join(QLatin1Char('|')));
    }
}

// Both macros must give a directory path as a string. Samples is read by fixed file names, while
// Encodings is scanned for *.txt, so a file put there becomes a test row by itself.
const char* const Samples = SAMPLES_DIR;
const char* const Encodings = ENCODING_SAMPLES;

// An SQLite database opened for reading, closed with the object.
struct ReadDatabase {
    // Opening read-only never creates a file. If a writer left nothing at the path, the queries
    // report an error instead of finding an empty database.
    explicit ReadDatabase(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    // SQLite refuses to close a connection with unfinished statements; rows() finalizes its own
    // before it returns, so the close here goes through.
    ~ReadDatabase() { sqlite3_close(db); }
    // The rows of a query, values joined by "|", NULL as "NULL".
    QStringList rows(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        QStringList result;
        // A query that does not compile comes back as a single "error: ..." row, so the failed
        // comparison prints SQLite's message. The statement is still null in that case and needs
        // no finalizing.
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db))};
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // The text is fetched before its length, since fetching it converts a number to
                // text and the length must be that of the converted form: the integer 1001 gives 4
                // bytes. The pointer lasts only until the next step, so the bytes are copied into
                // a QString at once.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                values.append(sqlite3_column_type(statement, c) == SQLITE_NULL
                                  ? QStringLiteral("NULL")
                                  : QString::fromUtf8(text, sqlite3_column_bytes(statement, c)));
            }
            result.append(values.join(QLatin1Char('|')));
        }
        sqlite3_finalize(statement);
        return result;
    }
    sqlite3* db = nullptr;
};

} // namespace

// One object serves the whole run, so files in m_dir stay there from one test to the next and are
// deleted with the object. A new test must pick a file name of its own; the check for leftovers of
// a failed export also relies on no other file having "full" in its name.
class TestExchange : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Qt runs this after each test function and each data row, even when a check failed and the
    // function returned early. Without it, a fault set by one test could break the file writes of
    // the next.
    void cleanup() { FileIo::testing::clearFaults(); }

    // --- CSV out ---

    void csvQuotesWhatSpreadsheetsWouldSplitOrTrim_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QByteArray("Bog Wart") << QByteArray("Bog Wart");
        // An empty value is written as nothing at all, not as a pair of quotes.
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("comma") << QByteArray("{ heal 1,2; }") << QByteArray("\"{ heal 1,2; }\"");
        // Inner quotes are doubled and the whole is wrapped: the 8 characters of say "hi" become
        // 12, two more for the doubling and two for the wrapping.
        QTest::newRow("quote") << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
        QTest::newRow("line break") << QByteArray("a\nb") << QByteArray("\"a\nb\"");
        QTest::newRow("carriage return") << QByteArray("a\rb") << QByteArray("\"a\rb\"");
        QTest::newRow("leading space") << QByteArray(" x") << QByteArray("\" x\"");
        QTest::newRow("trailing tab") << QByteArray("x\t") << QByteArray("\"x\t\"");
        // Bytes above 0x7F are no reason to quote, so UTF-8 text passes through as it is.
        QTest::newRow("not ASCII") << QByteArray("ポリモ") << QByteArray("ポリモ");
    }
    void csvQuotesWhatSpreadsheetsWouldSplitOrTrim() {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, written);
        QByteArray out;
        CsvWriter::appendValue(out, value);
        QCOMPARE(out, written);
    }

    // A header of captions, text decoded from the table's encoding, CR LF, and a byte order mark
    // only when asked for. A record kept as its line and one that needs quotes come out alike.
    void csvFile() {
        // The byte E9 followed by a comma is not valid UTF-8, so the second record makes the table
        // one of a legacy encoding; the CSV must hold the same letter as the UTF-8 pair C3 A9.
        const auto table =
            tableOf(DbKind::Item, "5001,Tletar_Shield,Tletar Shield,3,4800,2400,208,,,,,,,,,,,"
                                  "{},{}\r\n"
                                  "5002,Vel_Ring,Vel \xe9,2,3230,1615,117,,,,,,,,,,,"
                                  "{ itemheal rand(41,241),1; },{}\r\n");
        // Selected columns count from 1, so {1, 3, 5, 18} gives ID, Name, Price and Use script, in
        // that order in the header too.
        ExportSource source = everything(DbKind::Item, *table);
        source.columns = {1, 3, 5, 18};
        QCOMPARE(CsvWriter::toBytes(source, true),
                 QByteArray("\xEF\xBB\xBFID,Name,Price,Use script\r\n"
                            "5001,Tletar Shield,4800,{}\r\n"
                            "5002,Vel \xC3\xA9,3230,\"{ itemheal rand(41,241),1; }\"\r\n"));
        // With all columns and row 0 the CSV line must equal the record's own text. Splitting at
        // LF puts the header at index 0 and leaves the CR on the line, which shows that the line
        // ends in CR LF.
        source.columns = ExchangeFields::allColumns(DbKind::Item);
        source.rows = {0};
        QCOMPARE(CsvWriter::toBytes(source, false).split('\n').at(1),
                 QByteArray("5001,Tletar_Shield,Tletar Shield,3,4800,2400,208,,,,,,,,,,,{},{}\r"));
    }

    // --- CSV in ---

    void csvReaderReadsWhatSpreadsheetsWrite_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("CR LF") << QByteArray("a,b\r\nc,d\r\n") << QStringList{"1:a|b", "2:c|d"};
        QTest::newRow("LF, no end") << QByteArray("a,b\nc,d") << QStringList{"1:a|b", "2:c|d"};
        QTest::newRow("CR alone") << QByteArray("a,b\rc,d\r") << QStringList{"1:a|b", "2:c|d"};
        // The mark must be dropped, or it would become part of the first caption and "ID" would no
        // longer match.
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBFID,x\r\n") << QStringList{"1:ID|x"};
        // Two commas separate three empty values, hence "1:||". A blank line still counts as a
        // row, with nothing in it to join, hence "2:".
        QTest::newRow("empty values") << QByteArray(",,\r\n\r\n") << QStringList{"1:||", "2:"};
        // The last value is an empty pair of quotes and comes out as an empty value, which is why
        // the expected row ends in "|".
        QTest::newRow("quoted commas and quotes")
            << QByteArray("\"{ a(1,2); }\",\"say \"\"hi\"\"\",\"\"\n")
            << QStringList{"1:{ a(1,2); }|say \"hi\"|"};
        QTest::newRow("line breaks in quotes count as lines")
            << QByteArray("\"a\r\nb\",c\r\nd,e\r\n") << QStringList{"1:a\r\nb|c", "3:d|e"};
    }
    void csvReaderReadsWhatSpreadsheetsWrite() {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, rows);
        QString error;
        // The rows alone would not show an error that came after the last good row, so the error
        // text is checked as well.
        QCOMPARE(rowsRead(csv, &error), rows);
        QCOMPARE(error, QString());
    }

    void csvReaderRefusesBrokenQuoting_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("error");
        // The expected text has the form rowsRead gives it, the line first and then the message;
        // values within a line count from 1.
        QTest::newRow("quote inside a value")
            << QByteArray("a,b\r\nc,d\"e\r\n")
            << QStringLiteral("2:value 2 holds a quote but does not start with one; a value "
                              "with quotes must be quoted as a whole, its quotes doubled");
        QTest::newRow("text after the closing quote")
            << QByteArray("\"a\"b,c\n")
            << QStringLiteral("1:value 1 goes on after its closing quote; a quote inside a "
                              "quoted value must be doubled");
        QTest::newRow("never closed") << QByteArray("a\n\"b,\nc\n")
                                      << QStringLiteral("2:value 1 opens a quote that is never "
                                                        "closed");
    }
    void csvReaderRefusesBrokenQuoting() {
        QFETCH(QByteArray, csv);
        QFETCH(QString, error);
        QString found;
        rowsRead(csv, &found);
        QCOMPARE(found, error);
    }

    // --- Round trips ---

    // Each kind's samples and the legacy files of every encoding: their export read back as an
    // import changes nothing, in whatever order the rows and columns come back.
    void exportReadBackChangesNothing_data() {
        QTest::addColumn<DbKind>("kind");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("monsters") << DbKind::Mob << fileBytes(QDir(Samples).filePath("mob_db.txt"));
        QTest::newRow("items") << DbKind::Item << fileBytes(QDir(Samples).filePath("item_db.txt"));
        QTest::newRow("skills") << DbKind::Skill
                                << fileBytes(QDir(Samples).filePath("mob_skill_db.txt"));
        // The file name picks the kind: one with "skills" in it is read as skills, all others as
        // monsters. A sample of another kind would need a case of its own here.
        const QStringList legacy = QDir(Encodings).entryList({"*.txt"}, QDir::Files);
        for (const QString& name : legacy)
            QTest::newRow(qPrintable(name))
                << (name.contains("skills") ? DbKind::Skill : DbKind::Mob)
                << fileBytes(QDir(Encodings).filePath(name));
        // Values that need quotes, bytes that are not UTF-8 in a UTF-8 table, fields past the
        // last column, a record of empty fields and a comment.
        QTest::newRow("awkward values")
            << DbKind::Item
            << QByteArray("// note\r\n"
                          "7001, Spaced ,\"Quoted\",1,2,,,,,,,,,,,,,{ a(1,2); },{ say \"x, y\"; } "
                          "extra\r\n"
                          "7002,Raw\xe9\xff,caf\xc3\xa9\r\n"
                          ",,,,,,,,,,,,,,,,,,\r\n");
    }
    void exportReadBackChangesNothing() {
        QFETCH(DbKind, kind);
        QFETCH(QByteArray, contents);
        const auto table = tableOf(kind, contents);
        // Guards the checks below, which a table with nothing in it could pass for lack of
        // anything to compare.
        QVERIFY(table->isLoaded());
        const ExportSource source = everything(kind, *table);
        const CsvImport::Plan plan = planOf(kind, *table, CsvWriter::toBytes(source, true));
        // The refusal is checked first because a refused plan has no changes either, and the empty
        // list below would then prove nothing.
        QCOMPARE(plan.refusal, QString());
        QCOMPARE(described(plan), QStringList());

        // The columns the other way round, and the rows too where no two records share a key
        // (records that do are paired with the rows in order).
        ExportSource turned = source;
        // Suppose two records share a key and hold a and b. Reversed, the CSV gives b and then a;
        // pairing in order would set b against a and a against b and report two changes. Skills
        // therefore keep their row order.
        if (kind != DbKind::Skill)
            std::reverse(turned.rows.begin(), turned.rows.end());
        // Columns are found by caption and not by position, so turning them round must make no
        // difference.
        std::reverse(turned.columns.begin(), turned.columns.end());
        QCOMPARE(described(planOf(kind, *table, CsvWriter::toBytes(turned, false))), QStringList());
    }

    // --- Importing edits ---

    // What a spreadsheet makes of an export after a few edits: columns moved, one left out,
    // quoted scripts with commas, LF and CR LF line ends mixed, an empty row at the end. Only
    // the fields edited change, and the new row is added.
    void spreadsheetEditsChangeWhatWasEdited() {
        const auto table =
            tableOf(DbKind::Item, "5001,Tletar_Shield,Tletar Shield,3,4800,2400,208,,,,,,,,,,,"
                                  "{},{}\r\n"
                                  "5002,Vel_Ring,Vel Ring,2,3230,1615,117,,,,,,,,,,,"
                                  "{ itemheal rand(41,241),1; },{}\r\n"
                                  "5003,Ub_Pebble,Ub Pebble,4,2680,1340,131,,,,,,,,,,,{},{}\r\n");
        const QByteArray csv = "Name,ID,Price,Equip script,Use script\n"
                               "Tletar Shield,5001,4800,{},{}\r\n"
                               "Vel Ring,5002,3999,{},\"{ itemheal rand(41,241),1; }\"\n"
                               "Ub Pebble,5003,2680,\"{ bonus bStr,1; }\",{}\r\n"
                               "Fen Stone,5004,10,{},\"{ heal 1, 2; }\"\r\n"
                               ",,,,\r\n";
        const CsvImport::Plan plan = planOf(DbKind::Item, *table, csv);
        QCOMPARE(plan.refusal, QString());
        QCOMPARE(described(plan), (QStringList{"row 1: 5=3999", "row 2: 19={ bonus bStr,1; }",
                                               "new: 1=5004 3=Fen Stone 5=10 18={ heal 1, 2; } "
                                               "19={}"}));
        QCOMPARE(plan.changeLines, (std::vector<qint64>{3, 4}));
        QCOMPARE(plan.addedLines, std::vector<qint64>{5});
        QCOMPARE(plan.fields, qsizetype(2));

        CsvImport::apply(*table, plan);
        // The first record is cut off by mid(1). Fields absent from the CSV, such as 1615 and 117,
        // must survive, and the new record is filled with empty fields up to the full width. The
        // closing empty entry is what split leaves after the last LF.
        QCOMPARE(WriteDb(DbKind::Item, *table).split('\n').mid(1),
                 (QList<QByteArray>{
                     "5002,Vel_Ring,Vel Ring,2,3999,1615,117,,,,,,,,,,,"
                     "{ itemheal rand(41,241),1; },{}\r",
                     "5003,Ub_Pebble,Ub Pebble,4,2680,1340,131,,,,,,,,,,,{},{ bonus bStr,1; }\r",
                     "5004,,Fen Stone,,10,,,,,,,,,,,,,{ heal 1, 2; },{}\r", ""}));
    }

    // Changed text is stored in the table's encoding; text it cannot hold refuses the import.
    void editsAreStoredInTheFilesEncoding() {
        const QByteArray shiftJis = "3001,\x83\x7c\x83\x8a\x83\x82,x\r\n"; // ポリモ
        const auto table = tableOf(DbKind::Mob, shiftJis + "3002,PIKKEL,y\r\n");
        // Set outright, so that the test does not depend on what ReadDb makes of six Japanese
        // bytes.
        table->setEncoding(TextEncoding::ShiftJis);
        const CsvImport::Plan plan =
            planOf(DbKind::Mob, *table, "ID,DB Name,Name\r\n3001,ポリモ,モ\r\n3002,PIKKEL,y\r\n");
        QCOMPARE(plan.refusal, QString());
        QCOMPARE(plan.changes.size(), size_t(1));
        // The DB Name is the same text in UTF-8 and Shift-JIS and so is no change, although the
        // bytes differ. The new Name is stored as the two bytes 83 82, not as its three UTF-8
        // bytes.
        QCOMPARE(plan.changes[0].second, (Database::Cells{{3, QByteArray("\x83\x82")}}));

        const CsvImport::Plan euro =
            planOf(DbKind::Mob, *table, "ID,Name\r\n3002,y\r\n3001,€uro\r\n");
        QCOMPARE(euro.refusalLine, qint64(3));
        QCOMPARE(euro.refusal, QStringLiteral("The field \"Name\" cannot be stored: it holds a "
                                              "character that the database's encoding cannot "
                                              "hold. Nothing was changed."));
        QVERIFY(euro.changesNothing());
    }

    // When records share a key, the rows with it go with them in order, and one left over is
    // added, with a warning that the IDs repeat.
    void sharedKeysPairInOrder() {
        const auto table = tableOf(DbKind::Mob, "3001,A,first\r\n3002,B,b\r\n3001,C,second\r\n");
        // The first two rows with 3001 go to table rows 0 and 2, passing over the 3002 between
        // them; the third finds no record left and is added. The warning counts the table as it
        // would be afterwards, two records and one more, and does not stop the import.
        const CsvImport::Plan plan =
            planOf(DbKind::Mob, *table,
                   "ID,Name\r\n3001,first\r\n3001,second!\r\n3001,third\r\n3002,b\r\n");
        QCOMPARE(described(plan), (QStringList{"row 2: 3=second!", "new: 1=3001 3=third"}));
        QCOMPARE(plan.warning, QStringLiteral("IDs would repeat, which the checks report: 3 "
                                              "monsters would have the ID \"3001\"."));
    }

    void badInputIsRefusedWhole_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<QString>("refusal");
        const QByteArray head = "ID,DB Name,Level\r\n1001,MOSSLING,13\r\n";
        QTest::newRow("unknown caption")
            << QByteArray("ID,Colour\r\n1001,red\r\n") << qint64(1)
            << QStringLiteral("Column 2 is headed \"Colour\", which names no field of a "
                              "monster. Nothing was changed.");
        // Captions match whatever their case, so "Level" and "level" are the same field given
        // twice.
        QTest::newRow("a column twice")
            << QByteArray("ID,Level,level\r\n") << qint64(1)
            << QStringLiteral("Columns 2 and 3 are both \"Level\". Nothing was changed.");
        QTest::newRow("no key column")
            << QByteArray("DB Name,Level\r\nMOSSLING,13\r\n") << qint64(1)
            << QStringLiteral("There is no \"ID\" column: records are matched by the \"ID\". "
                              "Nothing was changed.");
        QTest::newRow("ragged row") << head + "1002,GRUBBLE\r\n"
                                    << qint64(3)
                                    << QStringLiteral("The line holds 2 values, and the header 3 "
                                                      "columns. Nothing was changed.");
        QTest::newRow("broken quoting")
            << head + "1002,\"GRUB\"BLE,4\r\n"
            << qint64(3)
            << QStringLiteral("The line cannot be read: value 2 goes on after its closing "
                              "quote; a quote inside a quoted value must be doubled. Nothing was "
                              "changed.");
        QTest::newRow("not a number")
            << head + "1002,GRUBBLE,forty\r\n"
            << qint64(3)
            << QStringLiteral("\"Level\" holds whole numbers, and \"forty\" is not one. Nothing "
                              "was changed.");
        QTest::newRow("comma in a name")
            << head + "1002,\"GRUB,BLE\",4\r\n"
            << qint64(3)
            << QStringLiteral("The field \"DB Name\" cannot be stored: it holds a comma, which "
                              "would split the record in the file. Nothing was changed.");
        // A row with an empty key is refused because it has other values; a row of nothing but
        // empty values is skipped instead.
        QTest::newRow("new record without its key")
            << head + ",NEWT,4\r\n"
            << qint64(3)
            << QStringLiteral("No record has this key, and a new record needs the \"ID\", which "
                              "is empty here. Nothing was changed.");
        // The literal is split after \xdc because a hex escape takes in all hex digits that
        // follow, and the B's of the name would become part of it.
        QTest::newRow("not UTF-8")
            << head + "1002,GR\xdc"
                      "BBLE,4\r\n"
            << qint64(3)
            << QStringLiteral("The value of \"DB Name\" is not UTF-8 text. Save the CSV as UTF-8 "
                              "(in Excel: \"CSV UTF-8\") and import it again. Nothing was "
                              "changed.");
        QTest::newRow("empty file") << QByteArray() << qint64(1)
                                    << QStringLiteral("The file is empty: it holds no header "
                                                      "line of field captions. Nothing was "
                                                      "changed.");
    }
    void badInputIsRefusedWhole() {
        QFETCH(QByteArray, csv);
        QFETCH(qint64, line);
        QFETCH(QString, refusal);
        const auto table = tableOf(DbKind::Mob, "1001,MOSSLING,Mossling,12\r\n"
                                                "1002,GRUBBLE,Grubble,40\r\n");
        const CsvImport::Plan plan = planOf(DbKind::Mob, *table, csv);
        QCOMPARE(plan.refusal, refusal);
        QCOMPARE(plan.refusalLine, line);
        QVERIFY(plan.changesNothing());
    }

    // An import is one step of the edit history: undo takes back its changes and the records it
    // added at once, redo puts them back.
    void anImportIsOneUndoStep() {
        const QString path = m_dir.filePath(QStringLiteral("undo_mob_db.txt"));
        QFile file(path);
        // Database reads from a path, so the record has to be on disk. The close before load()
        // flushes what QFile still holds in its buffer.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("1001,MOSSLING,Mossling,12\r\n") > 0);
        file.close();
        Database db(DbKind::Mob);
        db.setPath(FilePath::fromUser(path));
        db.load();
        const QByteArray before = WriteDb(DbKind::Mob, db.table());
        // 1001 exists and changes its Level from 12 to 13; 1002 and 1003 do not exist and are
        // added. That makes the 3 that changeAndAppend returns, one changed record and two new
        // ones.
        const CsvImport::Plan plan =
            planOf(DbKind::Mob, db.table(), "ID,Level\r\n1001,13\r\n1002,4\r\n1003,5\r\n");
        EditHistory history;
        QCOMPARE(
            history.changeAndAppend(db, QStringLiteral("Import x.csv"), plan.changes, plan.added),
            qsizetype(3));
        const QByteArray after = WriteDb(DbKind::Mob, db.table());
        // last() is an index from 0, so 2 means three records, and 0 after the undo means the
        // single original one.
        QCOMPARE(db.last(), 2);
        history.undo();
        QCOMPARE(WriteDb(DbKind::Mob, db.table()), before);
        QCOMPARE(db.last(), 0);
        history.redo();
        QCOMPARE(WriteDb(DbKind::Mob, db.table()), after);
        QCOMPARE(history.undoText(), QStringLiteral("Import x.csv"));
    }

    // --- JSON ---

    // Numbers where a number field holds one JSON keeps exact; the text of everything else.
    void jsonFile() {
        // 007 has leading zeros, which JSON forbids in a number, 56x9 is no number, -0 would lose
        // its sign as an integer, and the 20 digits go beyond 64-bit signed integers. These are
        // written as strings, while 3001 and -42 stay numbers. The empty Range 1 becomes "" and
        // not null.
        const auto table = tableOf(DbKind::Mob, "3001,BOG\"WART,Bog\\Wart,007,56x9,-0,"
                                                "12345678901234567890,-42\r\n");
        ExportSource source = everything(DbKind::Mob, *table);
        source.columns = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        source.query = QStringLiteral("Level>1");
        QCOMPARE(JsonWriter::toBytes(source),
                 QByteArray("{\"file\":\"db.txt\",\"kind\":\"mob\",\"encoding\":\"UTF-8\","
                            "\"query\":\"Level>1\",\"records\":[\n"
                            "{\"ID\":3001,\"DB Name\":\"BOG\\\"WART\",\"Name\":\"Bog\\\\Wart\","
                            "\"Level\":\"007\",\"HP\":\"56x9\",\"SP\":\"-0\","
                            "\"Expierience\":\"12345678901234567890\",\"Job Expierience\":-42,"
                            "\"Range 1\":\"\"}\n"
                            "]}\n"));
    }

    // --- SQLite ---

    // Every field of every sample reads back through SQLite's own library as the editor shows
    // it: numbers as numbers, an empty number as NULL; the line and row of each record; a
    // primary key where the keys are unique, an index where they are not.
    void sqliteTableReadsBack_data() {
        QTest::addColumn<DbKind>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::newRow("monsters") << DbKind::Mob << "mob_db.txt"
                                  << "primary key";
        QTest::newRow("items") << DbKind::Item << "item_db.txt"
                               << "primary key";
        QTest::newRow("skills") << DbKind::Skill << "mob_skill_db.txt"
                                << "index";
    }
    void sqliteTableReadsBack() {
        QFETCH(DbKind, kind);
        QFETCH(QString, file);
        QFETCH(QString, key);
        const auto table = tableOf(kind, fileBytes(QDir(Samples).filePath(file)));
        const QString out = m_dir.filePath(file + QStringLiteral(".sqlite"));
        SqliteWriter::write(everything(kind, *table), FilePath::fromUser(out), false, {});

        const ReadDatabase db(out);
        const QByteArray name = SqliteWriter::tableName(kind);
        // SQL promises no order without ORDER BY, and the loop below compares by position.
        const QStringList rows = db.rows("SELECT * FROM " + name + " ORDER BY row");
        QCOMPARE(rows.size(), table->last() + 1);
        const std::vector<qint64> lines = savedLines(*table);
        for (int row = 0; row <= table->last(); ++row) {
            QStringList expected;
            // The expected row follows the column order of SELECT *: the fields first, then the
            // record's line in the file, then its row. A number that came back in another form,
            // such as 7 for 007, would fail here as text.
            for (const int column : ExchangeFields::allColumns(kind)) {
                const QByteArrayView cell = table->cell(row, column);
                expected.append(cell.isEmpty() && ExchangeFields::isNumberColumn(kind, column)
                                    ? QStringLiteral("NULL")
                                    : decodeCell(cell, table->encoding()));
            }
            expected << QString::number(lines[size_t(row)]) << QString::number(row);
            QCOMPARE(rows[row], expected.join(QLatin1Char('|')));
        }
        // SQLite types each value and not just the column, so typeof is asked of all records; a
        // single "integer" means that no key was stored as text.
        const QStringList types = db.rows("SELECT DISTINCT typeof(\"" +
                                          ExchangeFields::sqlName(kind, 1) + "\") FROM " + name);
        QCOMPARE(types, QStringList{"integer"});
        const QStringList primaryKey =
            db.rows("SELECT name FROM pragma_table_info('" + name + "') WHERE pk > 0");
        // Indexes that SQLite makes by itself for a key have no SQL text, so this condition leaves
        // those created by a statement.
        const QStringList indexes =
            db.rows("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
        QCOMPARE(primaryKey.isEmpty() ? QStringLiteral("index") : QStringLiteral("primary key"),
                 key);
        QCOMPARE(indexes.isEmpty(), key == QStringLiteral("primary key"));
    }

    // A database that exists keeps its other tables; the kind's own table is replaced only
    // when asked; a file that is no database is refused and left as it was.
    void sqliteIntoAnExistingDatabase() {
        const QString path = m_dir.filePath(QStringLiteral("server.db"));
        {
            // The database is made with SQLite directly, so that it holds a table the writer knows
            // nothing about. It is closed before the writer opens the same file.
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(path).constData(), &db);
            sqlite3_exec(db, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept')",
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        const auto table = tableOf(DbKind::Mob, "1001,MOSSLING,Mossling,12\r\n");
        const FilePath file = FilePath::fromUser(path);
        // The file exists by now but has no monster table, so the answer must rest on the table
        // and not on the file being there.
        QVERIFY(!SqliteWriter::holdsTable(file, DbKind::Mob));
        SqliteWriter::write(everything(DbKind::Mob, *table), file, false, {});
        QVERIFY(SqliteWriter::holdsTable(file, DbKind::Mob));
        QVERIFY_THROWS_EXCEPTION(
            RuntimeError, SqliteWriter::write(everything(DbKind::Mob, *table), file, false, {}));
        // Changes the Level from 12 to 13, so the last query can tell the new table from the old.
        // Its single row also shows that the old records were replaced and not added to.
        table->setCell(0, 4, "13");
        SqliteWriter::write(everything(DbKind::Mob, *table), file, true, {});
        const ReadDatabase db(path);
        QCOMPARE(db.rows("SELECT text FROM notes"), QStringList{"kept"});
        QCOMPARE(db.rows("SELECT ID, Level FROM mob"), QStringList{"1001|13"});

        const QString notDatabase = m_dir.filePath(QStringLiteral("notes.db"));
        QFile f(notDatabase);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("just some notes\n");
        f.close();
        // Caught by hand because the message is checked as well as the type. QFAIL ends the test
        // if the write returns without throwing.
        try {
            SqliteWriter::write(everything(DbKind::Mob, *table), FilePath::fromUser(notDatabase),
                                false, {});
            QFAIL("a file that is no database was written");
        } catch (const RuntimeError& e) {
            QCOMPARE(e.text(), QStringLiteral("The file is not an SQLite database, so no table "
                                              "can be added to it"));
        }
        QCOMPARE(fileBytes(notDatabase), QByteArray("just some notes\n"));
    }

    // A write that fails (here the disk fills up) leaves the old file whole and no other.
    void aFailedExportLeavesTheOldFile() {
        const QString path = m_dir.filePath(QStringLiteral("full.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
        f.close();
        const auto table = tableOf(DbKind::Mob, fileBytes(QDir(Samples).filePath("mob_db.txt")));
        // Set after the old file and the table are ready, so that it strikes the export and not
        // the preparation. It stays set until cleanup() clears it; fileBytes below reads through
        // QFile directly.
        FileIo::testing::failAfter(100, 28);
        QVERIFY_THROWS_EXCEPTION(
            EInOutError,
            CsvWriter::write(everything(DbKind::Mob, *table), FilePath::fromUser(path), false, {}));
        QCOMPARE(fileBytes(path), QByteArray("old\r\n"));
        // Hidden files are listed too, and the pattern allows text before and after the name, so a
        // partly written file left under a related name would show up.
        QCOMPARE(QDir(m_dir.path()).entryList({"*full*"}, QDir::Files | QDir::Hidden),
                 QStringList{"full.csv"});
    }
};

// Supplies a main() without a GUI application, so the tests need no display. The .moc include
// after it is required because a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestExchange)
#include "test_exchange.moc"
