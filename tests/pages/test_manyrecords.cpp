// Many records at once in the editor: the filter above each record list.
#include "PageTestKit.h"

#include "shell/TableWindow.h"
#include "store/format/DbFiles.h"
#include "store/models/RecordTableModel.h"
#include "widgets/FilterBar.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace PageTestKit;
using DbFixtures::mob;
using DbFixtures::skill;

namespace {

// Four records in ID order, so the table row is the position here: Mossling 0, Grubble 1, Bog Wart
// 2, Mossback 3. Column 4 is Level, and its values 12, 40, 75 and 80 decide which records the
// Level queries below let through. Two names and two DB names hold "moss", in different case.
// Changing a value or the order changes most of the expected lists.
const QList<QByteArray> Monsters = {
    mob("1001", "MOSSLING", "Mossling", {{4, "12"}}),
    mob("1002", "GRUBBLE", "Grubble", {{4, "40"}}),
    mob("1003", "BOGWART", "Bog Wart", {{4, "75"}}),
    mob("1004", "MOSSBACK", "Mossback", {{4, "80"}}),
};

} // namespace

// Each test drives a fresh editor by the object names of its widgets and actions, with the answers
// to its dialogs queued beforehand. Results are read back from the lists, the status labels, the
// recorded dialogs and the workspace's table. Comparing WriteDb output from before and after a
// command covers the whole database, not just the fields a test names.
class TestManyRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;
    // Points into the widgets of the current harness and is not owned here. It has to be looked up
    // again whenever app is replaced.
    RecordListView* monsters = nullptr;

    // The boxes of the monster and skill bars share the object name "Filter", so the bar is found
    // first and the box inside it.
    QLineEdit* filter(const char* bar) {
        return app->find<FilterBar>(QLatin1String(bar))->findChild<QLineEdit*>("Filter");
    }
    // An empty result means that no status is shown, even if the hidden label still holds old
    // text. Visibility is asked relative to the parent, so the answer does not depend on the
    // window or page around it being visible.
    QString status(const char* bar) {
        auto* label = app->find<FilterBar>(QLatin1String(bar))->findChild<QLabel*>("FilterStatus");
        return label->isVisibleTo(label->parentWidget()) ? label->text() : QString();
    }
    // Ends the monster list's pass before returning, so that callers can compare the entries at
    // once. The bar name only chooses the box: a test that types in another list's filter must
    // finish that list's own pass.
    void type(const char* bar, const QString& text) {
        filter(bar)->setText(text);
        monsters->recordModel()->finishPass();
    }
    CellEdit* edit(const char* name) { return app->find<CellEdit>(QLatin1String(name)); }
    void click(const char* name) {
        QTest::mouseClick(app->find<QPushButton>(QLatin1String(name)), Qt::LeftButton);
    }

private slots:
    // Qt Test runs this before each test and before each row of a data-driven test, so no edit or
    // filter carries over.
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        loadMonsters(*app, Monsters);
        monsters = app->find<RecordListView>(QStringLiteral("MonsterList"));
    }
    // The dialogs belong to the harness, so they are checked before it goes. If the check fails,
    // the function returns early and the next init replaces the harness instead.
    void cleanup() {
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        app.reset();
    }

    // The list shows the matching entries in its order, says how many, and the commands act on
    // what it shows; the filter follows an update; Escape empties it.
    void theFilterNarrowsTheList() {
        QCOMPARE(filter("MonsterFilter")->placeholderText(), QStringLiteral("Filter"));
        QCOMPARE(filter("MonsterFilter")->accessibleName(), QStringLiteral("Filter"));
        app->trigger(QStringLiteral("Filter1"));
        QCOMPARE(app->form().focusWidget(), filter("MonsterFilter"));
        type("MonsterFilter", QStringLiteral("moss"));
        // The number after each name is the record's row in the table, not its position in the
        // list: Mossback is second here and still row 3.
        QCOMPARE(entries(monsters), (QStringList{"Mossling,0", "Mossback,3"}));
        QCOMPARE(status("MonsterFilter"), QStringLiteral("2 of 4"));
        click("B_Mob_Name"); // sorted, still only the matching entries
        QCOMPARE(entries(monsters), (QStringList{"Mossback,3", "Mossling,0"}));
        // Back to ID order, which puts Mossback at position 1 for the selection checks below.
        click("B_Mob_ID");

        // Search finds only what the list shows.
        app->dialogs().answerPrompt(QStringLiteral("GRUBBLE"));
        click("B_SearchMob");
        // GRUBBLE is in the table but filtered out, so the page stays on Mossling. The empty
        // message list at the end of the test also shows that this search raised no message.
        QCOMPARE(edit("mobName")->text(), QStringLiteral("Mossling"));
        app->dialogs().answerPrompt(QStringLiteral("MOSSBACK"));
        click("B_SearchMob");
        QCOMPARE(edit("mobName")->text(), QStringLiteral("Mossback"));
        QCOMPARE(monsters->selectedPosition(), 1);

        // An update that makes the record no longer match keeps it shown, outside the filter,
        // until another record is shown.
        type("MonsterFilter", QStringLiteral("Name~moss"));
        // The test on Name alone matters for the next step: after the rename the DB name still
        // reads MOSSBACK, while "Backmo" no longer holds "moss".
        QCOMPARE(monsters->selectedPosition(), 1); // the record shown stays selected
        edit("mobName")->setText(QStringLiteral("Backmo"));
        click("B_UpdateMonster");
        QCOMPARE(entries(monsters), (QStringList{"Mossling,0", "Backmo,3"}));
        QCOMPARE(status("MonsterFilter"), QStringLiteral("1 of 4 (+1 shown outside the filter)"));
        clickEntry(monsters, 0);
        QCOMPARE(entries(monsters), QStringList{"Mossling,0"});
        QCOMPARE(status("MonsterFilter"), QStringLiteral("1 of 4"));

        QTest::keyClick(filter("MonsterFilter"), Qt::Key_Escape);
        QCOMPARE(filter("MonsterFilter")->text(), QString());
        QCOMPARE(entries(monsters).size(), 4);
        QCOMPARE(status("MonsterFilter"), QString());
        QVERIFY(app->dialogs().messages().isEmpty());
    }

    // A field test compares numbers as numbers; a test that cannot be read says what is
    // expected beside the box, without a message box, and filters nothing.
    void fieldTestsAndTheirErrors() {
        // Tests separated by a space must all hold: 12 fails the first, 80 fails the second
        // because < excludes its bound, and 40 passes because >= includes it.
        type("MonsterFilter", QStringLiteral("Level>=40 Level<80"));
        QCOMPARE(entries(monsters), (QStringList{"Grubble,1", "Bog Wart,2"}));
        // The quotes keep the space inside the value, and the comparison ignores case.
        type("MonsterFilter", QStringLiteral("Name=\"bog wart\""));
        QCOMPARE(entries(monsters), QStringList{"Bog Wart,2"});
        type("MonsterFilter", QStringLiteral("Lvl>3"));
        QCOMPARE(entries(monsters).size(), 4);
        QVERIFY(status("MonsterFilter")
                    .startsWith(QStringLiteral("At character 1: no field is called \"Lvl\".")));
        QVERIFY(app->dialogs().shown.isEmpty());
    }

    // A query that cannot be read as written says where and why, in red, and the list shows
    // every entry rather than a silently empty one.
    void unreadableQueriesAreExplainedInRed_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("error");
        // Positions count from 1: "Level" takes 1 to 5, ">" is 6, so "abc" starts at 7.
        QTest::newRow("a number compared with text")
            << "Level>abc"
            << "At character 7: \"Level\" holds numbers; expected a number after \"Level>\", "
               "not \"abc\".";
        // The position is that of the opening quote, the sixth character, not the end of the text
        // where the closing one is missed.
        QTest::newRow("an unterminated quote") << "Name=\"abc"
                                               << "At character 6: this quote is not closed.";
        QTest::newRow("a doubled operator")
            << "Level>>5"
            << "At character 7: expected a value after \"Level>\", not \">\".";
        QTest::newRow("an unbalanced parenthesis")
            << "(moss | Level>70"
            << "At character 1: this \"(\" is not closed by a \")\".";
    }
    void unreadableQueriesAreExplainedInRed() {
        QFETCH(QString, query);
        QFETCH(QString, error);
        // Either side of | is enough: Mossling matches by name, Bog Wart by its level of 75,
        // Mossback by both. Starting from a filtered list of three proves that the unreadable
        // query brings back all four, and not that nothing was ever filtered.
        type("MonsterFilter", QStringLiteral("moss | Level>70"));
        QCOMPARE(entries(monsters), (QStringList{"Mossling,0", "Bog Wart,2", "Mossback,3"}));
        type("MonsterFilter", query);
        QCOMPARE(status("MonsterFilter"), error);
        auto* label = app->find<FilterBar>(QStringLiteral("MonsterFilter"))
                          ->findChild<QLabel*>("FilterStatus");
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xc0, 0, 0));
        QCOMPARE(entries(monsters).size(), 4);
        QVERIFY(app->dialogs().shown.isEmpty());
    }

    // A regular expression that would run away on a long field is stopped: the list and the
    // table show every entry and say why, in red, instead of a list cut short.
    void aRunawayPatternIsStoppedAndExplained() {
        // The assignment destroys the harness from init, which leaves monsters dangling until it
        // is looked up again below. Nothing may call type before then.
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        // The final '!' keeps the pattern's $ from matching after the run of a's. A backtracking
        // matcher then tries the ways to split the run between the two repeats, and their number
        // doubles with each further letter.
        loadMonsters(*app, Monsters +
                               QList<QByteArray>{mob("1005", "LONG", QByteArray(4000, 'a') + '!')});
        monsters = app->find<RecordListView>(QStringLiteral("MonsterList"));
        // The reported character 8 is the "(": the field name takes 1 to 4, =~ takes 5 and 6, and
        // the quote is 7.
        const QString pattern = QStringLiteral("Name=~\"(a+)+$\"");
        const QString reason = QStringLiteral(
            "At character 8: the regular expression needed too many steps on the record with ID "
            "1005 and was stopped. Repeats inside repeats, as in (a+)+, try every way to split a "
            "long field; write the pattern without them.");
        type("MonsterFilter", pattern);
        // Polled, because the reason may arrive only after type has returned.
        QTRY_COMPARE(status("MonsterFilter"), reason);
        QCOMPARE(entries(monsters).size(), 5);

        // The page's filter carries over to the table, so the same reason is expected there
        // without typing the pattern again.
        app->trigger(QStringLiteral("Table1"));
        TableWindow* window = app->form().tableWindow(DbKind::Mob);
        QVERIFY(window);
        auto* bar = window->findChild<FilterBar*>(QStringLiteral("TableFilter"));
        QTRY_COMPARE(bar->findChild<QLabel*>("FilterStatus")->text(), reason);
        QCOMPARE(window->model()->rowCount(), 5);

        // The table's box explains an unreadable query too, over every record.
        bar->edit()->setText(QStringLiteral("Level>>5"));
        QTRY_COMPARE(bar->findChild<QLabel*>("FilterStatus")->text(),
                     QStringLiteral("At character 7: expected a value after \"Level>\", not "
                                    "\">\"."));
        QCOMPARE(window->model()->rowCount(), 5);
    }

    // The skill list filters the skills of the monster shown.
    void theSkillListFiltersItsSkills() {
        const QString path = app->sandbox().writeFile(
            QStringLiteral("mob_skill_db.txt"),
            DbFixtures::file({skill("1001", "MOSSLING", "12", {{5, "100"}}),
                              skill("1001", "MOSSLING", "14", {{5, "5000"}}),
                              skill("1002", "GRUBBLE", "15", {{5, "100"}})}));
        app->form().workspace().skills.setPath(FilePath::fromUser(path));
        showPage(*app, 1);
        app->trigger(QStringLiteral("ab1"));
        auto* skills = app->find<RecordListView>(QStringLiteral("SkillList"));
        // Rows 0 and 1 belong to monster 1001, the one on the page. The skill of 1002 is left out
        // before any filtering, which is why the status below says "of 2" and not "of 3".
        QCOMPARE(entries(skills), (QStringList{"12,0", "14,1"}));
        filter("SkillFilter")->setText(QStringLiteral("Rate>1000"));
        // The type helper finishes only the monster list's pass, so this list's pass is finished
        // here.
        skills->recordModel()->finishPass();
        QCOMPARE(entries(skills), QStringList{"14,1"});
        QCOMPARE(status("SkillFilter"), QStringLiteral("1 of 2"));
    }

    // View -> Table: every record, sortable, filtered as the page is, edited in place with each
    // edit an undo step; Return shows a record on its page.
    void theTableOfAllRecords() {
        type("MonsterFilter", QStringLiteral("Level>20"));
        app->trigger(QStringLiteral("Table1"));
        TableWindow* window = app->form().tableWindow(DbKind::Mob);
        QVERIFY(window && window->isVisible());
        RecordTableModel* model = window->model();
        QTRY_COMPARE(model->rowCount(), 3); // the page's filter applies
        // The model's columns are one lower than the table's: Name is 2 here and 3 in the table,
        // Level is 3 here and 4 in the table.
        QCOMPARE(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Name"));
        // Highest level first gives Mossback 80, Bog Wart 75, Grubble 40. Model row 0 is therefore
        // table row 3, the row checked after the edit below.
        window->view()->horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder); // Level
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("Mossback"));

        const QByteArray before = WriteDb(DbKind::Mob, app->form().workspace().mobs.table());
        QVERIFY(model->setData(model->index(0, 3), QStringLiteral("81"), Qt::EditRole));
        QCOMPARE(app->form().workspace().mobs.table().cell(3, 4), QByteArrayView("81"));
        QCOMPARE(app->find<QAction>(QStringLiteral("Undo1"))->text(),
                 QStringLiteral("Undo Edit monster MOSSBACK"));
        // Refused as Update refuses it.
        QVERIFY(!model->setData(model->index(0, 2), QStringLiteral("a,b"), Qt::EditRole));
        QCOMPARE(app->dialogs().messages().size(), 1);
        // This single undo must take back the 81. Had the refused edit left a step of its own,
        // that one would be undone instead and the comparison would fail.
        app->trigger(QStringLiteral("Undo1"));
        QCOMPARE(WriteDb(DbKind::Mob, app->form().workspace().mobs.table()), before);

        window->view()->setCurrentIndex(model->index(1, 0));
        // Emitting the signal stands in for the key press. Model row 1 is Bog Wart.
        emit window->view()->activated(model->index(1, 0));
        QCOMPARE(app->find<QTabWidget>(QStringLiteral("Strony"))->currentIndex(), 0);
        QCOMPARE(edit("mobName")->text(), model->index(1, 2).data().toString());
        // Both positions are turned into table rows before comparing, since the list is in ID
        // order and the table is sorted by level.
        QCOMPARE(monsters->recordModel()->rowOf(monsters->selectedPosition()), model->recordAt(1));

        // Typing in the table's box filters the page too; an unloaded database empties it.
        window->findChild<FilterBar*>(QStringLiteral("TableFilter"))
            ->edit()
            ->setText(QStringLiteral("wart"));
        QCOMPARE(filter("MonsterFilter")->text(), QStringLiteral("wart"));
        QTRY_COMPARE(model->rowCount(), 1);
        app->dialogs().answerSaveChanges(SaveChoice::Discard);
        app->trigger(QStringLiteral("his1"));
        QCOMPARE(model->rowCount(), 0);
    }

    // Edit -> Replace counts what would change, asks, and is one undo step; a bad regular
    // expression changes nothing.
    void replaceInTheRecords() {
        const QByteArray before = WriteDb(DbKind::Mob, app->form().workspace().mobs.table());
        ReplaceDialogState replace;
        // The 3 is the table column of Name. It keeps the DB names MOSSLING and MOSSBACK out of
        // the change, so the question counts two fields. The search ignores case here, as "moss"
        // finds "Moss".
        replace.request = {QStringLiteral("moss"), QStringLiteral("Fern"), false, false, false, 3};
        // Answers are queued before the trigger, because the command asks its questions while the
        // trigger runs.
        app->dialogs().answerReplace(replace);
        app->dialogs().answerConfirm(true);
        app->trigger(QStringLiteral("Replace1"));
        QCOMPARE(app->dialogs().lastReplace.fields.at(2), QStringLiteral("Name"));
        QCOMPARE(app->dialogs().questions(),
                 QStringList{QStringLiteral("2 fields in 2 records will change. Replace them?")});
        QCOMPARE(entries(monsters),
                 (QStringList{"Fernling,0", "Grubble,1", "Bog Wart,2", "Fernback,3"}));
        const QByteArray after = WriteDb(DbKind::Mob, app->form().workspace().mobs.table());
        app->trigger(QStringLiteral("Undo1"));
        QCOMPARE(WriteDb(DbKind::Mob, app->form().workspace().mobs.table()), before);
        app->trigger(QStringLiteral("Redo1"));
        // Redo also sets up the next part, which expects the names to start with "Fern".
        QCOMPARE(WriteDb(DbKind::Mob, app->form().workspace().mobs.table()), after);

        // Only the records the list shows.
        type("MonsterFilter", QStringLiteral("Level<50"));
        replace.request = {QStringLiteral("r"), QStringLiteral("R"), false, false, true, 3};
        replace.onlyShown = true;
        app->dialogs().answerReplace(replace);
        app->dialogs().answerConfirm(true);
        app->trigger(QStringLiteral("Replace1"));
        QVERIFY(app->dialogs().lastReplace.filterTyped);
        QCOMPARE(app->form().workspace().mobs.table().cell(0, 3), QByteArrayView("FeRnling"));
        QCOMPARE(app->form().workspace().mobs.table().cell(3, 3), QByteArrayView("Fernback"));

        // The third value makes the search text a regular expression, and "(x" never closes its
        // group. No confirmation is queued, since the command is refused before it asks.
        replace.request = {QStringLiteral("(x"), QString(), true};
        app->dialogs().answerReplace(replace);
        app->trigger(QStringLiteral("Replace1"));
        QVERIFY(app->dialogs().messages().last().startsWith(
            QStringLiteral("The regular expression is not valid:")));
        // A queued confirmation that was never asked for would still be waiting, so this also
        // proves that both valid replacements asked first.
        QVERIFY(app->dialogs().allAnswersUsed());
    }

    // Replace and Change selected that would change no field say so, ask nothing and leave no
    // undo step.
    void bulkChangesOfNothingSaySo() {
        const QByteArray before = WriteDb(DbKind::Mob, app->form().workspace().mobs.table());
        ReplaceDialogState replace;
        replace.request = {QStringLiteral("zzz"), QStringLiteral("y")};
        app->dialogs().answerReplace(replace);
        app->trigger(QStringLiteral("Replace1"));
        app->trigger(QStringLiteral("Table1"));
        QTableView* view = app->form().tableWindow(DbKind::Mob)->view();
        // Selecting one cell with the Rows flag takes the whole row. The table is neither sorted
        // nor filtered here, so row 1 is Grubble.
        view->selectionModel()->select(view->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ChangeDialogState change;
        change.request = {4, BulkEdit::Change::Set, QStringLiteral("40")}; // Grubble's Level
        app->dialogs().answerChange(change);
        app->trigger(QStringLiteral("ChangeSelected1"));
        QCOMPARE(app->dialogs().messages(),
                 (QStringList{QStringLiteral("No field holds \"zzz\". Nothing was changed."),
                              QStringLiteral("The selected records hold that value already. "
                                             "Nothing was changed.")}));
        QVERIFY(app->dialogs().questions().isEmpty());
        // A disabled Undo shows that neither command left a step, which comparing the table's
        // bytes alone could not tell.
        QVERIFY(!app->find<QAction>(QStringLiteral("Undo1"))->isEnabled());
        QCOMPARE(WriteDb(DbKind::Mob, app->form().workspace().mobs.table()), before);
    }

    // Change selected sets or computes a field of the selected records, as one undo step.
    void changeTheSelectedRecords() {
        app->trigger(QStringLiteral("Table1"));
        TableWindow* window = app->form().tableWindow(DbKind::Mob);
        QTableView* view = window->view();
        view->selectionModel()->select(
            QItemSelection(view->model()->index(1, 0), view->model()->index(2, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ChangeDialogState change;
        // 40 times 1.5 is 60, and 75 times 1.5 is 112.5, which is stored as the whole number 113.
        // The 4 is the table column of Level.
        change.request = {4, BulkEdit::Change::Multiply, QStringLiteral("1.5")};
        app->dialogs().answerChange(change);
        app->dialogs().answerConfirm(true);
        app->trigger(QStringLiteral("ChangeSelected1"));
        QCOMPARE(app->dialogs().lastChange.records, 2);
        // A reference to the live table, not a copy, so the same variable shows the old values
        // again after the undo.
        const TMatrix& t = app->form().workspace().mobs.table();
        QCOMPARE(t.cellBytes(1, 4) + " " + t.cellBytes(2, 4), QByteArray("60 113"));
        QCOMPARE(t.cell(0, 4), QByteArrayView("12"));
        QCOMPARE(app->find<QAction>(QStringLiteral("Undo1"))->text(),
                 QStringLiteral("Undo Change Level of 2 monsters"));
        app->trigger(QStringLiteral("Undo1"));
        QCOMPARE(t.cellBytes(1, 4) + " " + t.cellBytes(2, 4), QByteArray("40 75"));
    }
};

// Supplies main for this test program. The .moc include after it is needed because a class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestManyRecords)
#include "test_manyrecords.moc"
