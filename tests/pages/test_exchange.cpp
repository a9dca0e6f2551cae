// Save -> Export… and Load -> Import CSV… through the main window: what is exported from the
// page and from the table window, the questions asked, and an import's preview, refusals and
// its one step of Edit -> Undo.
#include "PageTestKit.h"

#include "shell/TableWindow.h"
#include "store/format/DbFiles.h"
#include "widgets/FilterBar.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace PageTestKit;
using DbFixtures::mob;

namespace {

const QList<QByteArray> Monsters = {
    mob("1001", "MOSSLING", "Mossling", {{4, "12"}}),
    mob("1002", "GRUBBLE", "Grubble", {{4, "40"}}),
    mob("1003", "BOGWART", "Bog Wart", {{4, ""}}),
    mob("1004", "MOSSBACK", "Mossback", {{4, "80"}}),
};

// The lines of a CSV file, without their CR LF.
QList<QByteArray> csvLines(const QString& path) {
    QList<QByteArray> lines = readFile(path).split('\n');
    for (QByteArray& line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;

    const TMatrix& mobs() { return app->form().workspace().mobs.table(); }
    QString path(const char* name) { return app->sandbox().path(QLatin1String(name)); }
    QString undoText() { return app->find<QAction>(QStringLiteral("Undo1"))->text(); }
    void typeFilter(const QString& text) {
        app->find<FilterBar>(QStringLiteral("MonsterFilter"))
            ->findChild<QLineEdit*>(QStringLiteral("Filter"))
            ->setText(text);
        app->find<RecordListView>(QStringLiteral("MonsterList"))->recordModel()->finishPass();
    }
    void exportTo(const QString& file) {
        app->dialogs().answerFile(file);
        app->trigger(QStringLiteral("Export1"));
    }
    void importFrom(const QString& file, bool accept = true) {
        app->dialogs().answerFile(file);
        app->dialogs().answerConfirm(accept);
        app->trigger(QStringLiteral("ImportCsv1"));
    }

private slots:
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        loadMonsters(*app, Monsters);
    }
    void cleanup() {
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        QVERIFY(app->dialogs().allAnswersUsed());
        app.reset();
    }

    // The page exports what its list shows, or all records when the user says so, the
    // format told by the file's name.
    void thePageExportsWhatItsFilterShows() {
        exportTo(path("all.csv"));
        QCOMPARE(app->dialogs().questions(), QStringList());
        QCOMPARE(csvLines(path("all.csv")).size(), 5);
        QCOMPARE(app->dialogs().works.last(), QStringLiteral("Exporting to all.csv"));

        typeFilter(QStringLiteral("moss"));
        app->dialogs().answerAsk(QStringLiteral("Shown"));
        exportTo(path("moss.csv"));
        QCOMPARE(app->dialogs().questions().last(),
                 QStringLiteral("Export the 2 records shown, or all 4 monsters with every "
                                "field?"));
        const QList<QByteArray> lines = csvLines(path("moss.csv"));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("ID,DB Name,Name,Level,HP,"));
        QVERIFY(lines[1].startsWith("1001,MOSSLING,Mossling,12,"));
        QVERIFY(lines[2].startsWith("1004,MOSSBACK,Mossback,80,"));

        app->dialogs().answerAsk(QStringLiteral("All"));
        exportTo(path("every.json"));
        const QByteArray json = readFile(path("every.json"));
        QVERIFY(json.startsWith("{\"file\":"));
        QCOMPARE(json.count("{\"ID\":"), 4);
        QVERIFY(!json.contains("\"query\""));
    }

    // The table window exports the records and fields it shows, in its order: sorted, with
    // columns hidden and the HP moved before the Level.
    void theTableExportsItsRowsAndColumns() {
        app->trigger(QStringLiteral("Table1"));
        TableWindow* table = app->form().tableWindow(DbKind::Mob);
        QVERIFY(table);
        QHeaderView* header = table->view()->horizontalHeader();
        header->setSortIndicator(3, Qt::DescendingOrder); // Level, largest first
        for (int c = 5; c < header->count(); ++c)
            header->setSectionHidden(c, true);
        header->setSectionHidden(1, true);
        header->moveSection(header->visualIndex(4), header->visualIndex(3));
        app->dialogs().answerAsk(QStringLiteral("Shown"));
        app->dialogs().answerFile(path("table.csv"));
        QTest::mouseClick(table->findChild<QPushButton*>(QStringLiteral("B_Export")),
                          Qt::LeftButton);
        QCOMPARE(app->dialogs().questions().last(),
                 QStringLiteral("Export the 4 records shown with the 4 fields shown, or all 4 "
                                "monsters with every field?"));
        QCOMPARE(csvLines(path("table.csv")),
                 (QList<QByteArray>{"ID,Name,HP,Level", "1004,Mossback,0,80", "1002,Grubble,0,40",
                                    "1001,Mossling,0,12", "1003,Bog Wart,0,"}));
    }

    // A name with no known ending exports nothing, and says which endings it knows; an
    // existing file is replaced, and an SQLite table of the kind's name, only when the user says
    // so.
    void theFileIsAskedAbout() {
        exportTo(path("mobs.txt"));
        QCOMPARE(app->dialogs().messages().last(),
                 QStringLiteral("Tarnwick exports to CSV (.csv), JSON (.json) and SQLite "
                                "(.sqlite, .sqlite3, .db) files, and \"mobs.txt\" ends in none "
                                "of these. Nothing was exported."));
        QVERIFY(!QFile::exists(path("mobs.txt")));

        exportTo(path("mobs.sqlite"));
        const QByteArray first = readFile(path("mobs.sqlite"));
        app->dialogs().answerConfirm(false);
        exportTo(path("mobs.sqlite"));
        QCOMPARE(app->dialogs().questions().last(),
                 path("mobs.sqlite") +
                     QStringLiteral(" holds a table named \"mob\" already. Replace the table?"));
        QCOMPARE(readFile(path("mobs.sqlite")), first);
        app->dialogs().answerConfirm(true);
        exportTo(path("mobs.sqlite"));
        QCOMPARE(app->dialogs().questions().size(), 2);

        const QString old = app->sandbox().writeFile(QStringLiteral("old.csv"), "old\r\n");
        app->dialogs().answerConfirm(false);
        exportTo(old);
        QCOMPARE(app->dialogs().questions().last(),
                 old + QStringLiteral(" exists already. Replace it?"));
        QCOMPARE(readFile(old), QByteArray("old\r\n"));
        app->dialogs().answerConfirm(true);
        exportTo(old);
        QCOMPARE(csvLines(old).size(), 5);
    }

    // An import shows its changes first and is one step of Edit -> Undo, the records it added
    // included; cancelled, it changes nothing.
    void anImportIsPreviewedAndOneUndoStep() {
        const QByteArray before = WriteDb(DbKind::Mob, mobs());
        const QString csv = app->sandbox().writeFile(
            QStringLiteral("edits.csv"),
            "Name,ID,Level\r\nMossling,1001,13\r\nBog Wart,1003,\r\nNewt,1005,2\r\n");
        importFrom(csv, false);
        QCOMPARE(app->dialogs().previews.size(), 1);
        const ChangesPreview& preview = app->dialogs().previews.last();
        QCOMPARE(preview.question, QStringLiteral("1 field in 1 record will change, and 1 record "
                                                  "will be added. Import them?"));
        QCOMPARE(preview.acceptText, QStringLiteral("Import"));
        QCOMPARE(preview.lines.size(), size_t(2));
        QCOMPARE(preview.lines[0].record + ' ' + preview.lines[0].field + ' ' +
                     preview.lines[0].before + ' ' + preview.lines[0].after,
                 QStringLiteral("1001 MOSSLING Level 12 13"));
        QCOMPARE(preview.lines[1].record + ' ' + preview.lines[1].field,
                 QStringLiteral("1005 (new record)"));
        QCOMPARE(WriteDb(DbKind::Mob, mobs()), before);

        importFrom(csv);
        QCOMPARE(mobs().cell(0, 4), QByteArrayView("13"));
        QCOMPARE(mobs().last(), 4);
        QCOMPARE(mobs().cell(4, 3), QByteArrayView("Newt"));
        QCOMPARE(undoText(), QStringLiteral("Undo Import edits.csv"));
        app->trigger(QStringLiteral("Undo1"));
        QCOMPARE(WriteDb(DbKind::Mob, mobs()), before);
        QCOMPARE(mobs().last(), 3);
        app->trigger(QStringLiteral("Redo1"));
        QCOMPARE(mobs().last(), 4);
    }

    // A CSV that cannot be used whole is refused with its line and the reason, and one that
    // changes nothing says so; neither leaves an undo step.
    void refusedAndEmptyImports() {
        const QByteArray before = WriteDb(DbKind::Mob, mobs());
        app->dialogs().answerFile(app->sandbox().writeFile(
            QStringLiteral("bad.csv"), "ID,Level\r\n1001,13\r\n1002,forty\r\n"));
        app->trigger(QStringLiteral("ImportCsv1"));
        QCOMPARE(app->dialogs().messages().last(),
                 QStringLiteral("bad.csv, line 3: \"Level\" holds whole numbers, and \"forty\" "
                                "is not one. Nothing was changed."));
        app->dialogs().answerFile(
            app->sandbox().writeFile(QStringLiteral("same.csv"), "ID,Level\r\n1001,12\r\n"));
        app->trigger(QStringLiteral("ImportCsv1"));
        QCOMPARE(app->dialogs().messages().last(),
                 QStringLiteral("same.csv changes none of the monsters. Nothing was changed."));
        QCOMPARE(WriteDb(DbKind::Mob, mobs()), before);
        QVERIFY(!app->find<QAction>(QStringLiteral("Undo1"))->isEnabled());
        QVERIFY(app->dialogs().previews.isEmpty());
    }

    // An export read back into the editor changes nothing and leaves no undo step.
    void anExportReadBackChangesNothing() {
        exportTo(path("back.csv"));
        app->dialogs().answerFile(path("back.csv"));
        app->trigger(QStringLiteral("ImportCsv1"));
        QCOMPARE(app->dialogs().messages().last(),
                 QStringLiteral("back.csv changes none of the monsters. Nothing was changed."));
        QVERIFY(!app->find<QAction>(QStringLiteral("Undo1"))->isEnabled());
    }
};

QTEST_MAIN(TestExchange)
#include "test_exchange.moc"
