// The commands with a filter typed: whatever the filter hides, no command shows an error box, and
// the list, its selection, the counter under the filter and the boxes agree afterwards.
#include "PageTestKit.h"

#include "pages/RecordPage.h"
#include "pages/SkillPage.h"
#include "shell/TableWindow.h"
#include "store/models/RecordTableModel.h"
#include "widgets/FilterBar.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace PageTestKit;
using DbFixtures::item;
using DbFixtures::mob;
using DbFixtures::skill;

namespace {

// Levels 12, 40, 75, 80, 95: the filter below matches the last three.
const QList<QByteArray> Monsters = {
    mob("1001", "MOSSLING", "Mossling", {{4, "12"}}),
    mob("1002", "GRUBBLE", "Grubble", {{4, "40"}}),
    mob("1003", "BOGWART", "Bog Wart", {{4, "75"}}),
    mob("1004", "MOSSBACK", "Mossback", {{4, "80"}}),
    mob("1005", "THORNKIN", "Thornkin", {{4, "95"}}),
};
// Hides rows 0 and 1. checkMonstersAgree repeats the bound 50 in its own count over the table, so
// the two have to change together.
const QString HighLevels = QStringLiteral("Level>=50");
// A row of the table, not a list position or an ID. Level 40 keeps this record out of HighLevels,
// and so does the 45 that some commands below give it.
constexpr int Grubble = 1;

// What a command does before and after the filter is typed.
enum class Command {
    UpdateOutOfTheFilter,
    Add,
    UpdateHidden,
    RemoveHidden,
    UndoUpdate,
    RedoUpdate,
    UndoReplace,
    UndoTableEdit,
    UndoChangeSelected,
    AddToDrop,
    ReloadAllHidden,
    SortAllHidden,
};

} // namespace

// Each test starts from a fresh application holding the five monsters. The helpers find widgets by
// object name and drive them as a user would; the checks then compare things that can drift apart:
// the table, the record in the boxes and the filtered list. Rows number the table and positions
// number the list; positionOf and rowOf translate between them.
class TestFilteredCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;

    QLineEdit* filter(const char* bar) {
        return app->find<FilterBar>(QLatin1String(bar))->findChild<QLineEdit*>("Filter");
    }
    // An empty string stands for a hidden counter. isVisibleTo asks whether the label itself is
    // hidden within its parent, so the answer does not depend on the page or the window being on
    // screen.
    QString status(const char* bar) {
        auto* label = app->find<FilterBar>(QLatin1String(bar))->findChild<QLabel*>("FilterStatus");
        return label->isVisibleTo(label->parentWidget()) ? label->text() : QString();
    }
    RecordListView* list(const char* name) {
        return app->find<RecordListView>(QLatin1String(name));
    }
    // Changing the text starts a pass that may run in slices, so the passes are finished here
    // before a test reads a list. Lists without a record model are skipped. A test that needs the
    // pass still running sets the text through filter() instead.
    void type(const char* bar, const QString& text) {
        filter(bar)->setText(text);
        for (auto* view : app->form().findChildren<RecordListView*>()) {
            if (view->recordModel())
                view->recordModel()->finishPass();
        }
    }
    CellEdit* edit(const char* name) { return app->find<CellEdit>(QLatin1String(name)); }
    void click(const char* name) {
        QTest::mouseClick(app->find<QPushButton>(QLatin1String(name)), Qt::LeftButton);
    }
    const TMatrix& mobs() { return app->form().workspace().mobs.table(); }
    // Asked of the page, not of the list: the boxes can show a record the list does not hold, and
    // then the selected position is -1 while this still gives a row.
    int shownMonster() { return app->find<RecordPage>(QStringLiteral("TabSheet1"))->shownRow(); }
    TableWindow* openTable() {
        app->trigger(QStringLiteral("Table1"));
        return app->form().tableWindow(DbKind::Mob);
    }
    // Clicks the entry of a row in a list.
    void clickRow(RecordListView* view, int row) {
        // A negative position means the list has no entry for the row, for example Grubble once
        // HighLevels is typed. A failed QVERIFY leaves this helper only, and the calling test goes
        // on, marked as failed.
        const int position = view->recordModel()->positionOf(row);
        QVERIFY(position >= 0);
        clickEntry(view, position);
    }
    // Looks the record up through recordAt, because the row in the window need not be the row in
    // the table. ClearAndSelect drops an earlier selection, so a bulk command works on this record
    // alone.
    void selectTableRow(TableWindow* window, int row) {
        QTableView* view = window->view();
        for (int r = 0; r < window->model()->rowCount(); ++r) {
            if (window->model()->recordAt(r) == row)
                view->selectionModel()->select(view->model()->index(r, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        }
    }

    // The Monsters page after a command under the filter `HighLevels`: the record the boxes show
    // is the selected entry, the counter counts the matching records and says when the record
    // shown stands outside the filter, and Rec. # is the selected position.
    void checkMonstersAgree(int expectedShown) {
        // Dialogs come first: if a command was refused, the text of its box explains the failure
        // better than a mismatch further down.
        QVERIFY2(app->dialogs().messages().isEmpty(),
                 qPrintable(app->dialogs().messages().join(" | ")));
        QVERIFY2(app->dialogs().errors().isEmpty(),
                 qPrintable(app->dialogs().errors().join(" | ")));
        RecordListView* view = list("MonsterList");
        const int shown = shownMonster();
        QCOMPARE(shown, expectedShown);
        const int selected = view->selectedPosition();
        QVERIFY(selected >= 0);
        QCOMPARE(view->recordModel()->rowOf(selected), shown);
        // The number is the position in the filtered list, not the table row: with rows 2, 3 and 4
        // listed, Mossback is row 3 but has number 1.
        QCOMPARE(app->find<QLabel>(QStringLiteral("recMob"))->text(), QString::number(selected));
        // The boxes are compared with the table's bytes, which catches a command that changed the
        // record without refreshing what is shown.
        QCOMPARE(edit("mobID")->cell(), mobs().cellBytes(shown, 1));
        QCOMPARE(edit("mobName")->cell(), mobs().cellBytes(shown, 3));
        QCOMPARE(edit("mobLV")->cell(), mobs().cellBytes(shown, 4));

        // Counted from the table and not through the filter, to have an independent figure. After
        // Bog Wart drops to 10 the levels are 12, 40, 10, 80, 95: two match, the record shown is
        // outside, the list holds 3 entries and the counter reads "2 of 5 (+1 shown outside the
        // filter)".
        int matching = 0;
        for (int r = 0; r <= mobs().last(); ++r)
            matching += mobs().cellBytes(r, 4).toInt() >= 50;
        const bool outside = mobs().cellBytes(shown, 4).toInt() < 50;
        QCOMPARE(view->recordModel()->count(), matching + (outside ? 1 : 0));
        // last() is the index of the last row, hence the + 1 for the total and the <= in the loop
        // above.
        QString counter = QStringLiteral("%1 of %2").arg(matching).arg(mobs().last() + 1);
        if (outside)
            counter += QStringLiteral(" (+1 shown outside the filter)");
        QCOMPARE(status("MonsterFilter"), counter);
        // The entry has to carry the mark itself, so that the list and the counter tell the same
        // story about the record shown.
        const QModelIndex at = view->model()->index(selected, 0);
        QCOMPARE(at.data(RecordListModel::OutsideFilterRole).toBool(), outside);
    }

private slots:
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        loadMonsters(*app, Monsters);
    }
    // A dialog no test prepared an answer for fails the test here. The check has to come before
    // the reset, since the record of dialogs goes with the harness.
    void cleanup() {
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        app.reset();
    }

    void commandsUnderAFilter_data() {
        QTest::addColumn<Command>("command");
        // A table row: the five monsters take rows 0 to 4, so an added one is row 5.
        QTest::addColumn<int>("shown"); // the record shown afterwards
        QTest::newRow("update that leaves the filter") << Command::UpdateOutOfTheFilter << 2;
        QTest::newRow("add") << Command::Add << 5;
        QTest::newRow("update of a hidden record") << Command::UpdateHidden << Grubble;
        QTest::newRow("remove of a hidden record") << Command::RemoveHidden << Grubble;
        QTest::newRow("undo of an update") << Command::UndoUpdate << Grubble;
        QTest::newRow("redo of an update") << Command::RedoUpdate << Grubble;
        QTest::newRow("undo of a replace") << Command::UndoReplace << Grubble;
        QTest::newRow("undo of a table edit") << Command::UndoTableEdit << Grubble;
        QTest::newRow("undo of change selected") << Command::UndoChangeSelected << Grubble;
        QTest::newRow("add to drop") << Command::AddToDrop << Grubble;
        QTest::newRow("reload with every record hidden") << Command::ReloadAllHidden << 0;
        QTest::newRow("sort with every record hidden") << Command::SortAllHidden << 0;
    }
    // The switch prepares and runs one command, with its own checks on the table where the command
    // changes a known cell. What the list and the boxes must show afterwards is checked once,
    // below the switch.
    void commandsUnderAFilter() {
        QFETCH(Command, command);
        QFETCH(int, shown);
        RecordListView* monsters = list("MonsterList");
        switch (command) {
        case Command::UpdateOutOfTheFilter:
            type("MonsterFilter", HighLevels);
            // Bog Wart has level 75 and is listed. Level 10 takes it out of the filter, yet the
            // record just updated has to keep its entry and stay selected.
            clickRow(monsters, 2);
            edit("mobLV")->setText(QStringLiteral("10"));
            click("B_UpdateMonster");
            break;
        case Command::Add:
            type("MonsterFilter", HighLevels);
            // Answers are queued before the click, because the prompts open while the click is
            // being handled. They are used in order: the ID, then the database name.
            app->dialogs().answerPrompt(QStringLiteral("1100"));
            app->dialogs().answerPrompt(QStringLiteral("NEWKIN"));
            click("B_AddMonster");
            break;
        case Command::UpdateHidden:
        case Command::RemoveHidden:
            // The filter is typed after the record was shown: the boxes show a hidden record.
            clickRow(monsters, Grubble);
            type("MonsterFilter", HighLevels);
            // Confirms the starting point: nothing is selected in the list, so a command that took
            // its record from the selection would have none to work on.
            QCOMPARE(monsters->selectedPosition(), -1);
            edit("mobName")->setText(QStringLiteral("Grubbler"));
            click(command == Command::UpdateHidden ? "B_UpdateMonster" : "B_RemoveMonster");
            if (command == Command::UpdateHidden)
                QCOMPARE(mobs().cellBytes(Grubble, 3), QByteArray("Grubbler"));
            else
                QVERIFY(mobs().isRemoved(Grubble));
            break;
        case Command::UndoUpdate:
        case Command::RedoUpdate:
            clickRow(monsters, Grubble);
            edit("mobLV")->setText(QStringLiteral("45"));
            click("B_UpdateMonster");
            // Moves to Thornkin, which matches the filter, so that the undo itself has to bring
            // Grubble back into the boxes and the list.
            clickRow(monsters, 4);
            type("MonsterFilter", HighLevels);
            app->trigger(QStringLiteral("Undo1"));
            QCOMPARE(mobs().cellBytes(Grubble, 4), QByteArray("40"));
            if (command == Command::RedoUpdate) {
                // The undo left Grubble shown. Moving away again makes the redo, too, responsible
                // for bringing it back.
                clickRow(monsters, 4);
                app->trigger(QStringLiteral("Redo1"));
                QCOMPARE(mobs().cellBytes(Grubble, 4), QByteArray("45"));
            }
            break;
        case Command::UndoReplace: {
            ReplaceDialogState replace;
            replace.request = {
                QStringLiteral("Grub"), QStringLiteral("Grob"), false, false, false, 3};
            // Both the replace dialog and the confirmation are answered in advance. Of the five
            // names only "Grubble" holds "Grub", so a single record changes and the undo has one
            // record to return to.
            app->dialogs().answerReplace(replace);
            app->dialogs().answerConfirm(true);
            app->trigger(QStringLiteral("Replace1"));
            clickRow(monsters, 4);
            type("MonsterFilter", HighLevels);
            app->trigger(QStringLiteral("Undo1"));
            QCOMPARE(mobs().cellBytes(Grubble, 3), QByteArray("Grubble"));
            break;
        }
        case Command::UndoTableEdit: {
            TableWindow* window = openTable();
            RecordTableModel* model = window->model();
            // setData returns false for a refused edit. Without this check the undo below would
            // have nothing to take back, and the name would look right anyway.
            QVERIFY(
                model->setData(model->index(Grubble, 2), QStringLiteral("Grobble"), Qt::EditRole));
            type("MonsterFilter", HighLevels);
            app->trigger(QStringLiteral("Undo1"));
            QCOMPARE(mobs().cellBytes(Grubble, 3), QByteArray("Grubble"));
            break;
        }
        case Command::UndoChangeSelected: {
            TableWindow* window = openTable();
            // The command works on the rows selected in the table window, so the selection has to
            // be made before the action is triggered.
            selectTableRow(window, Grubble);
            ChangeDialogState change;
            change.request = {4, BulkEdit::Change::Add, QStringLiteral("5")};
            app->dialogs().answerChange(change);
            app->dialogs().answerConfirm(true);
            app->trigger(QStringLiteral("ChangeSelected1"));
            // 40 + 5 = 45 shows that the change really happened before its undo is tested. Both
            // values lie below 50, so Grubble is outside the filter throughout.
            QCOMPARE(mobs().cellBytes(Grubble, 4), QByteArray("45"));
            type("MonsterFilter", HighLevels);
            app->trigger(QStringLiteral("Undo1"));
            QCOMPARE(mobs().cellBytes(Grubble, 4), QByteArray("40"));
            break;
        }
        case Command::AddToDrop:
            loadItems(*app, {item("5001", "FERN_SEED", "Fern Seed")});
            type("MonsterFilter", HighLevels);
            showPage(*app, 2);
            // The monster is named by its database name while its entry is hidden. No slot is
            // chosen, and the item ID then goes to the first one, column 30.
            app->find<QComboBox>(QStringLiteral("C_Mob"))->setEditText(QStringLiteral("GRUBBLE"));
            app->find<QLineEdit>(QStringLiteral("C_Per"))->setText(QStringLiteral("100"));
            click("B_AddToDrop");
            QCOMPARE(mobs().cellBytes(Grubble, 30), QByteArray("5001"));
            break;
        case Command::ReloadAllHidden:
            // No level reaches 500, so the list has nothing to select after the reload except the
            // record kept outside the filter. The filter text has to survive unloading and
            // loading.
            type("MonsterFilter", QStringLiteral("Level>=500"));
            app->trigger(QStringLiteral("his1"));
            app->trigger(QStringLiteral("ab1"));
            break;
        case Command::SortAllHidden:
            type("MonsterFilter", QStringLiteral("Level>=500"));
            click("B_Mob_Name");
            // Bog Wart is first by name.
            shown = 2;
            break;
        }
        // These two cases use another filter, while checkMonstersAgree counts against level 50, so
        // they are checked here and return early.
        if (command == Command::ReloadAllHidden || command == Command::SortAllHidden) {
            // Every record hidden: the one shown stands alone, outside the filter.
            QVERIFY(app->dialogs().messages().isEmpty());
            QVERIFY2(app->dialogs().errors().isEmpty(),
                     qPrintable(app->dialogs().errors().join(" | ")));
            QCOMPARE(shownMonster(), shown);
            // An entry reads "name,row", so the expected list is "Mossling,0" after the reload and
            // "Bog Wart,2" after the sort.
            QCOMPARE(entries(monsters),
                     QStringList{edit("mobName")->text() + ",%1"}.replaceInStrings(
                         "%1", QString::number(shown)));
            QCOMPARE(monsters->selectedPosition(), 0);
            QCOMPARE(status("MonsterFilter"),
                     QStringLiteral("0 of 5 (+1 shown outside the filter)"));
            return;
        }
        checkMonstersAgree(shown);
    }

    // The record kept outside the filter leaves the list when the user moves on, or when a
    // filter that does not match it is typed; a filter that matches it keeps it.
    void theRecordOutsideLeavesWhenTheUserMovesOn() {
        RecordListView* monsters = list("MonsterList");
        type("MonsterFilter", HighLevels);
        clickRow(monsters, 2);
        edit("mobLV")->setText(QStringLiteral("10"));
        click("B_UpdateMonster");
        // Bog Wart is at level 10 now but keeps its place in table order until another entry is
        // clicked.
        QCOMPARE(entries(monsters), (QStringList{"Bog Wart,2", "Mossback,3", "Thornkin,4"}));
        clickRow(monsters, 3);
        QCOMPARE(entries(monsters), (QStringList{"Mossback,3", "Thornkin,4"}));
        QCOMPARE(status("MonsterFilter"), QStringLiteral("2 of 5"));
        QCOMPARE(monsters->selectedPosition(), 0);

        // A filter typed keeps the record shown when it matches, and still after a change that
        // takes it out of the filter.
        type("MonsterFilter", QStringLiteral("Level>=80"));
        edit("mobLV")->setText(QStringLiteral("20"));
        click("B_UpdateMonster");
        QCOMPARE(entries(monsters), (QStringList{"Mossback,3", "Thornkin,4"}));
        QCOMPARE(status("MonsterFilter"), QStringLiteral("1 of 5 (+1 shown outside the filter)"));
        // The levels are now 12, 40, 10, 20, 95. Mossback no longer matches, and typing a filter,
        // unlike updating the record, does not keep it in the list.
        type("MonsterFilter", HighLevels);
        QCOMPARE(entries(monsters), QStringList{"Thornkin,4"});
        QCOMPARE(monsters->selectedPosition(), -1);
        QCOMPARE(shownMonster(), 3); // the boxes still show it; the list does not
        QVERIFY(app->dialogs().messages().isEmpty());
    }

    // A command while the filter's slices still run (a long list, a filter just typed): the
    // record acted on keeps its entry, selected, saying what the command made of it, whether the
    // slices had placed it already (it was clicked) or not yet (it was shown before the filter
    // was typed).
    void aCommandWhileTheFilterRuns_data() {
        QTest::addColumn<bool>("remove"); // else update
        QTest::addColumn<bool>("clickedDuringThePass");
        QTest::newRow("remove, shown before") << true << false;
        QTest::newRow("update, shown before") << false << false;
        QTest::newRow("remove, clicked during the pass") << true << true;
        QTest::newRow("update, clicked during the pass") << false << true;
    }
    void aCommandWhileTheFilterRuns() {
        QFETCH(bool, remove);
        QFETCH(bool, clickedDuringThePass);
        RecordListView* monsters = list("MonsterList");
        RecordListModel& model = *monsters->recordModel();
        const int bogWart = 2;
        if (!clickedDuringThePass)
            clickRow(monsters, bogWart);
        // One row per slice stretches the pass over many turns of the event loop, which leaves
        // room to act in the middle. It has to be set before the text changes, as that starts the
        // pass.
        model.setRowsPerSlice(1);
        filter("MonsterFilter")->setText(HighLevels); // its slices run one row at a time
        if (clickedDuringThePass) {
            // Lets slices run just until Bog Wart has an entry. The second condition ends the loop
            // if the pass finishes without placing it.
            while (model.positionOf(bogWart) < 0 && model.passing())
                QCoreApplication::processEvents();
            const QRect entry = monsters->visualRect(model.index(model.positionOf(bogWart)));
            QTest::mouseClick(monsters->viewport(), Qt::LeftButton, {}, entry.center());
            QCOMPARE(shownMonster(), bogWart);
        }
        // A precondition of the test: with the pass over already, the command would meet a
        // complete list and the case would prove nothing.
        QVERIFY(model.passing());
        if (remove) {
            click("B_RemoveMonster");
        } else {
            // 85 still matches the filter, so the entry belongs in the list with or without being
            // kept for the user.
            edit("mobLV")->setText(QStringLiteral("85"));
            click("B_UpdateMonster");
        }
        // Waits while processing events, which the remaining slices need in order to run.
        QTRY_VERIFY(!model.passing());
        QVERIFY2(app->dialogs().errors().isEmpty(),
                 qPrintable(app->dialogs().errors().join(" | ")));
        QCOMPARE(shownMonster(), bogWart);
        const int selected = monsters->selectedPosition();
        QVERIFY(selected >= 0);
        QCOMPARE(model.rowOf(selected), bogWart);
        QCOMPARE(model.text(selected),
                 remove ? QStringLiteral("#REMOVED,2") : QStringLiteral("Bog Wart,2"));
        // Rows 2, 3 and 4. A fourth entry would mean that Bog Wart was placed twice, once by the
        // command and once by a later slice.
        QCOMPARE(entries(monsters).size(), 3);
    }

    // The skill list follows the same rule: Update of a skill the filter hides acts on the
    // skill the boxes show.
    void aSkillTheFilterHides() {
        // Two skills of one monster with rates 100 and 5000, so that a filter on the rate hides
        // row 0, the one shown after loading.
        const QString path = app->sandbox().writeFile(
            QStringLiteral("mob_skill_db.txt"),
            DbFixtures::file({skill("1001", "MOSSLING", "12", {{5, "100"}}),
                              skill("1001", "MOSSLING", "14", {{5, "5000"}})}));
        app->form().workspace().skills.setPath(FilePath::fromUser(path));
        // The load action works on the table of the current page, so the Skills page has to be in
        // front, with the path set, before it is triggered.
        showPage(*app, 1);
        app->trigger(QStringLiteral("ab1"));
        RecordListView* skills = list("SkillList");
        QCOMPARE(entries(skills), (QStringList{"12,0", "14,1"}));
        type("SkillFilter", QStringLiteral("Rate>1000"));
        QCOMPARE(skills->selectedPosition(), -1);
        edit("skRate")->setText(QStringLiteral("200"));
        click("B_UpdateSkill");
        QVERIFY2(app->dialogs().messages().isEmpty(),
                 qPrintable(app->dialogs().messages().join(" | ")));
        const TMatrix& table = app->form().workspace().skills.table();
        // 200 is still not above 1000, so the updated skill stays outside the filter and returns
        // to the list as the extra entry the counter reports.
        QCOMPARE(table.cellBytes(0, 5), QByteArray("200"));
        QCOMPARE(entries(skills), (QStringList{"12,0", "14,1"}));
        QCOMPARE(skills->selectedPosition(), 0);
        QCOMPARE(app->find<SkillPage>(QStringLiteral("TabSheet5"))->shownRow(), 0);
        QCOMPARE(status("SkillFilter"), QStringLiteral("1 of 2 (+1 shown outside the filter)"));
    }
};

QTEST_MAIN(TestFilteredCommands)
#include "test_filteredcommands.moc"
