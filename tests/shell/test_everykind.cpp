#include "AppHarness.h"
#include "DbFixtures.h"
#include "pages/KindPage.h"
#include "pages/RecordPage.h"
#include "shell/TableWindow.h"
#include "store/models/RecordListModel.h"
#include "store/models/RecordTableModel.h"
#include "widgets/FilterBar.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

// Every kind of the table of kinds on the window side, whatever the kind: its page on its tab,
// the keys on its page, loading, listing, searching, tabling and saving its records, its
// messages, and its line of the settings file. A kind added to the table is tested here with
// nothing added to the test (the build with TARNWICK_TEST_KIND runs it over the tests' shop).
class TestEveryKind : public QObject {
    Q_OBJECT

    static constexpr int MonsterId = 1001;

    // A record of the kind: its ID, a database name, a label of its own where the list labels
    // from a later column, its monster's ID where it names one, and empty scripts.
    static QByteArray record(const KindInfo& info, int id) {
        QMap<int, QByteArray> v{{1, QByteArray::number(id)}, {2, "Name" + QByteArray::number(id)}};
        if (info.labelColumn > 2)
            v[info.labelColumn] = QByteArray::number(id * 10);
        if (info.monsterLink > 0)
            v[info.monsterLink] = QByteArray::number(MonsterId);
        if (info.scripts) {
            v[info.columns() - 2] = "{}";
            v[info.columns() - 1] = "{}";
        }
        return DbFixtures::line(info.columns() - 1, v);
    }
    static QByteArray file(const QByteArrayList& lines) { return lines.join("\r\n") + "\r\n"; }
    static QByteArray field(const QByteArray& line, int column) {
        return line.split(',').value(column - 1);
    }

    static const KindInfo& kindOfRow() {
        QFETCH(int, kind);
        return kindInfo(DbKind(kind));
    }
    static void kindRows() {
        QTest::addColumn<int>("kind");
        for (const KindInfo& info : DbKinds)
            QTest::newRow(info.cliName) << int(info.kind);
    }

    // Loads the file into the kind's database through Load -> Default on its page; the monsters
    // first, for a kind that needs them.
    static void loadDefault(AppHarness& app, const KindInfo& info, const QByteArray& bytes) {
        Workspace& ws = app.form().workspace();
        if (info.needsMonsters) {
            ws.mobs.setPath(FilePath::fromUser(app.sandbox().writeFile(
                QStringLiteral("db/monsters.txt"),
                file({DbFixtures::mob(QByteArray::number(MonsterId), "MOSS", "Moss")}))));
            app.form().showPage(DbKind::Mob);
            app.trigger(QStringLiteral("ab1"));
        }
        const QString path =
            app.sandbox().writeFile(QStringLiteral("db/") + QLatin1String(info.fileName), bytes);
        ws.db(info.kind).setPath(FilePath::fromUser(path));
        app.form().showPage(info.kind);
        app.trigger(QStringLiteral("ab1"));
    }

    static QByteArray fileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void pageOnItsTab_data() { kindRows(); }
    void pageOnItsTab() {
        const KindInfo& info = kindOfRow();
        AppHarness app;
        QVERIFY(app.start());
        auto* tabs = app.find<QTabWidget>(QStringLiteral("Strony"));
        QCOMPARE(tabs->count(), int(KindCount));
        QWidget* page = app.form().page(info.kind).widget();
        QCOMPARE(tabs->indexOf(page), info.page);
        QCOMPARE(tabs->tabText(info.page), QLatin1String(info.pageCaption));

        app.form().showPage(info.kind);
        QCOMPARE(tabs->currentWidget(), page);
        QCOMPARE(app.form().kindInFront(), info.kind);
        // Ctrl+PgDn from the page before it reaches it.
        tabs->setCurrentIndex((info.page + int(KindCount) - 1) % int(KindCount));
        app.trigger(QStringLiteral("NextPage1"));
        QCOMPARE(app.form().kindInFront(), info.kind);
    }

    // Load -> Default fills the page's list with entries labelled from the kind's label column;
    // a second load says the kind's message; Ctrl+Shift+F and Ctrl+F act on its page; the table
    // window shows its records; Save -> File writes a change back.
    void loadListSearchTableSave_data() { kindRows(); }
    void loadListSearchTableSave() {
        const KindInfo& info = kindOfRow();
        AppHarness app;
        QVERIFY(app.start());
        QVERIFY(QTest::qWaitForWindowActive(&app.form()));
        const QByteArrayList lines{record(info, 7001), record(info, 7002)};
        loadDefault(app, info, file(lines));
        const Database& db = app.form().workspace().db(info.kind);
        QVERIFY2(app.dialogs().shown.isEmpty(),
                 qPrintable(app.dialogs().messages().join(QLatin1Char(' '))));
        QVERIFY(db.isLoaded());
        QCOMPARE(db.last(), 1);

        KindPage& page = app.form().page(info.kind);
        const RecordListModel& list = *page.listModel();
        QCOMPARE(list.count(), 2);
        for (int p = 0; p < 2; ++p) {
            const int row = list.rowOf(p);
            QCOMPARE(list.data(list.index(p, 0), Qt::DisplayRole).toString(),
                     QString::fromLatin1(field(lines[row], info.labelColumn)) +
                         QStringLiteral(",%1").arg(row));
        }

        app.trigger(QStringLiteral("ab1"));
        QCOMPARE(app.dialogs().messages(),
                 QStringList{QStringLiteral("Sorry, %1 database is already loaded.")
                                 .arg(QLatin1String(info.noun))});

        app.trigger(QStringLiteral("Filter1"));
        QCOMPARE(QApplication::focusWidget(), page.filterBar()->edit());

        // The search of a page of records finds the second record by its ID; a page without a
        // search asks nothing.
        app.dialogs().clear();
        auto* records = dynamic_cast<RecordPage*>(&page);
        if (records)
            app.dialogs().answerPrompt(QStringLiteral("7002"));
        app.trigger(QStringLiteral("Find1"));
        QCOMPARE(app.dialogs().ofKind(ScriptedDialogs::Kind::Prompt).size(), records ? 1 : 0);
        if (records)
            QCOMPARE(records->shownRow(), 1);

        app.trigger(QStringLiteral("Table1"));
        TableWindow* table = app.form().tableWindow(info.kind);
        QVERIFY(table && table->isVisible());
        QCOMPARE(table->model()->rowCount(), 2);
        app.form().activateWindow();
        QApplication::setActiveWindow(&app.form());

        Workspace& ws = app.form().workspace();
        ws.history.change(ws.db(info.kind), QStringLiteral("Edit"), 0, {{info.labelColumn, "42"}});
        QByteArrayList fields = lines[0].split(',');
        fields[info.labelColumn - 1] = "42";
        app.trigger(QStringLiteral("T1"));
        QCOMPARE(fileBytes(db.path().display()), file({fields.join(','), lines[1]}));
        QVERIFY(!db.isModified());
    }

    // A line with a field too many is told with the kind's own message, composed from the line.
    // The scripts of a kind that has them take what follows them, so no line of such a kind has
    // a field too many.
    void corruptedLineMessage_data() { kindRows(); }
    void corruptedLineMessage() {
        const KindInfo& info = kindOfRow();
        if (info.scripts)
            QSKIP("the scripts keep what follows them");
        AppHarness app;
        QVERIFY(app.start());
        const QByteArray good = record(info, 7001);
        loadDefault(app, info, file({good, record(info, 7002) + ",x"}));
        QCOMPARE(app.dialogs().messages(),
                 QStringList{QStringLiteral("Sorry, looks like this line is corrupted.\r\rLine "
                                            "number: 2 of %1 (record 1)\r%2,...")
                                 .arg(QLatin1String(info.fileName),
                                      QString::fromLatin1(field(record(info, 7002), 1) + ", " +
                                                          field(record(info, 7002), 2) + ", " +
                                                          field(record(info, 7002), 3)))});
    }

    // Options -> Save as default writes each kind's path on its own line after the marker, and
    // Load default reads each back into its kind.
    void settingsLines() {
        AppHarness app;
        QVERIFY(app.start());
        Workspace& ws = app.form().workspace();
        for (const KindInfo& info : DbKinds)
            ws.db(info.kind).setPath(
                FilePath::fromUser(QStringLiteral("/db/") + QLatin1String(info.fileName)));
        app.trigger(QStringLiteral("Save2"));
        QByteArrayList expected(1 + int(KindCount));
        expected[0] = "#7";
        for (const KindInfo& info : DbKinds)
            expected[info.settingsLine] = QByteArray("/db/") + info.fileName;
        QCOMPARE(app.sandbox().readSettings(), expected.join("\r\n") + "\r\n");

        for (const KindInfo& info : DbKinds)
            ws.db(info.kind).setPath(FilePath::fromUser(QStringLiteral("/elsewhere")));
        app.trigger(QStringLiteral("Load1"));
        for (const KindInfo& info : DbKinds)
            QCOMPARE(ws.db(info.kind).path().display(),
                     QStringLiteral("/db/") + QLatin1String(info.fileName));
    }
};

QTEST_MAIN(TestEveryKind)
#include "test_everykind.moc"
