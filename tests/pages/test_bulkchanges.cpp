// Replace and Change selected through the main window: what their confirmation shows, what they
// refuse, what they warn of, and that a cancel anywhere leaves the records and the undo list alone.
#include "PageTestKit.h"

#include "shell/TableWindow.h"
#include "store/format/DbFiles.h"
#include "widgets/BulkDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

using namespace PageTestKit;
using BulkEdit::Change;
using BulkEdit::ChangeRequest;
using BulkEdit::ReplaceRequest;
using DbFixtures::mob;

namespace {

// Bog Wart is a placeholder: its Level is empty.
const QList<QByteArray> Monsters = {
    mob("1001", "MOSSLING", "Mossling", {{4, "12"}}),
    mob("1002", "GRUBBLE", "Grubble", {{4, "40"}}),
    mob("1003", "BOGWART", "Bog Wart", {{4, ""}}),
    mob("1004", "MOSSBACK", "Mossback", {{4, "80"}}),
};

} // namespace

// Each test runs on a fresh harness with the four monsters loaded. Dialogs are scripted: a test
// queues the answers, triggers the menu action, then reads the questions, messages and previews
// that the harness recorded.
class TestBulkChanges : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;

    // The whole table in the form it is written to a file, so comparing it with an earlier copy
    // covers every record at once.
    QByteArray bytes() { return WriteDb(DbKind::Mob, app->form().workspace().mobs.table()); }
    // Every test starts with a new harness, so after a refused or cancelled command a disabled
    // Undo shows that no step was added.
    bool undoable() { return app->find<QAction>(QStringLiteral("Undo1"))->isEnabled(); }
    QString undoText() { return app->find<QAction>(QStringLiteral("Undo1"))->text(); }

    // Opens the table of monsters with these rows selected.
    void select(const QList<int>& rows) {
        // Opening the table comes first because the next line uses its window and view.
        app->trigger(QStringLiteral("Table1"));
        QTableView* view = app->form().tableWindow(DbKind::Mob)->view();
        view->clearSelection();
        // Selecting column 0 with the Rows flag takes in the whole row. An empty list leaves
        // nothing selected.
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Change selected with this request, the confirmation answered by accept.
    void change(const ChangeRequest& request, bool accept = true) {
        // The answers are queued before the trigger because the command asks for them while it
        // runs. With accept false the confirmation is still shown and recorded, but declined.
        ChangeDialogState state;
        state.request = request;
        app->dialogs().answerChange(state);
        app->dialogs().answerConfirm(accept);
        app->trigger(QStringLiteral("ChangeSelected1"));
    }
    // Works like change() but needs no selection, as a replace goes over the records of the
    // database.
    void replace(const ReplaceRequest& request, bool accept = true) {
        ReplaceDialogState state;
        state.request = request;
        app->dialogs().answerReplace(state);
        app->dialogs().answerConfirm(accept);
        app->trigger(QStringLiteral("Replace1"));
    }
    // Gives an empty preview when none was shown, so a test fails on its comparison rather than on
    // last() of an empty list.
    ChangesPreview lastPreview() {
        const QList<ChangesPreview>& shown = app->dialogs().previews;
        return shown.isEmpty() ? ChangesPreview{} : shown.last();
    }
    // Flattens a preview line into one string, such as "1001 MOSSLING: Level: 12 -> 24", so that a
    // failed comparison can be read at a glance.
    static QString line(const BulkEdit::PreviewLine& l) {
        return l.record + QStringLiteral(": ") + l.field + QStringLiteral(": ") + l.before +
               QStringLiteral(" -> ") + l.after;
    }
    static QStringList lines(const ChangesPreview& preview) {
        QStringList result;
        for (const BulkEdit::PreviewLine& l : preview.lines)
            result.append(line(l));
        return result;
    }

private slots:
    // The harness must have started before the file is loaded, since loading goes through its
    // menu. The monsters' rows are 0 to 3 in the order listed above, and the tests count on that.
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        loadMonsters(*app, Monsters);
    }
    // A dialog that appeared without a queued answer fails the test here, even if the test's own
    // checks passed. This is how tests notice a question they did not expect.
    void cleanup() {
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        app.reset();
    }

    // The confirmation shows the first changes before and after, and how many there are.
    void theConfirmationPreviewsTheChanges() {
        // Twelve records are two more than the preview lists, so the total and the number of lines
        // have to differ.
        QList<QByteArray> many;
        for (int i = 1; i <= 12; ++i)
            many.append(mob(QByteArray::number(2000 + i), "MOSS" + QByteArray::number(i),
                            "Moss " + QByteArray::number(i)));
        app->trigger(QStringLiteral("his1")); // unloads the four
        loadMonsters(*app, many, QStringLiteral("many_mob_db.txt"));
        // The 3 limits the replace to Name, so 12 fields change in 12 records and the DB Names
        // such as MOSS1 stay, which the second replace below relies on.
        replace({QStringLiteral("Moss"), QStringLiteral("Fern"), false, false, false, 3});
        const ChangesPreview preview = lastPreview();
        QCOMPARE(preview.question,
                 QStringLiteral("12 fields in 12 records will change. Replace them?"));
        QCOMPARE(preview.changes, qsizetype(12));
        QCOMPARE(preview.lines.size(), size_t(10));
        QCOMPARE(line(preview.lines.front()), QStringLiteral("2001 MOSS1: Name: Moss 1 -> Fern 1"));
        QCOMPARE(line(preview.lines.back()),
                 QStringLiteral("2010 MOSS10: Name: Moss 10 -> Fern 10"));
        QCOMPARE(preview.acceptText, QStringLiteral("Replace"));
        // Row 11 is the twelfth record, which the ten listed lines left out; its new name shows
        // that the replace goes beyond what the preview lists.
        QCOMPARE(app->form().workspace().mobs.table().cell(11, 3), QByteArrayView("Fern 12"));

        // A record with several fields changing shows each, named as it was.
        replace({QStringLiteral("^MOSS1$|^Fern 1$"), QStringLiteral("One"), true, false, true, 0,
                 true});
        // The anchors hold the match to record 2001. Without them MOSS10 to MOSS12 and Fern 10 to
        // Fern 12 would match as well.
        QCOMPARE(lines(lastPreview()), (QStringList{"2001 MOSS1: DB Name: MOSS1 -> One",
                                                    "2001 MOSS1: Name: Fern 1 -> One"}));
    }

    // Change selected starts on no field each time, keeps the rest of what was chosen, leaves a
    // record whose field is empty as it is when told to (the default) and says so.
    void arithmeticSkipsEmptyFields() {
        select({0, 1, 2, 3});
        change({4, Change::Multiply, QStringLiteral("2")});
        // lastChange is what the dialog was opened with, not the answer it got: its column is 0,
        // no field, although the answer chose 4.
        QCOMPARE(app->dialogs().lastChange.request.column, 0);
        QCOMPARE(app->dialogs().questions(),
                 QStringList{QStringLiteral("1 record whose \"Level\" is empty is skipped. "
                                            "\"Level\" will change in 3 records. Change it?")});
        // Record 1003 has an empty Level and so has no line, though it was selected.
        QCOMPARE(lines(lastPreview()),
                 (QStringList{"1001 MOSSLING: Level: 12 -> 24", "1002 GRUBBLE: Level: 40 -> 80",
                              "1004 MOSSBACK: Level: 80 -> 160"}));
        const TMatrix& t = app->form().workspace().mobs.table();
        // Cells are joined by single spaces, so the two spaces between 80 and 160 stand around the
        // Level of row 2, which is still empty.
        QCOMPARE(t.cellBytes(0, 4) + ' ' + t.cellBytes(1, 4) + ' ' + t.cellBytes(2, 4) + ' ' +
                     t.cellBytes(3, 4),
                 QByteArray("24 80  160"));
        // The undo step counts the three records that changed, not the four selected.
        QCOMPARE(undoText(), QStringLiteral("Undo Change Level of 3 monsters"));

        select({0});
        change({4, Change::Add, QStringLiteral("1")});
        QCOMPARE(app->dialogs().lastChange.request.column, 0);
        // Multiply and 2 come from the first change, so the dialog opens with the earlier choice
        // even though the answer is now Add and 1. Only the field starts over.
        QCOMPARE(app->dialogs().lastChange.request.change, Change::Multiply);
        QCOMPARE(app->dialogs().lastChange.request.value, QStringLiteral("2"));
        QCOMPARE(undoText(), QStringLiteral("Undo Change Level of 1 monster"));
    }

    // Each refusal says why, asks nothing and changes nothing.
    void changeSelectedRefusals_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<ChangeRequest>("request");
        QTest::addColumn<QString>("refusal");
        // Row 2 has the empty Level. The cases on filled leave it out, so their refusal can come
        // only from the value entered.
        const QList<int> all{0, 1, 2, 3};
        const QList<int> filled{0, 1, 3};
        QTest::newRow("no field chosen")
            << all << ChangeRequest{0, Change::Set, QStringLiteral("5")}
            << QStringLiteral("Choose the field to change. Nothing was changed.");
        QTest::newRow("text set in a number field")
            << filled << ChangeRequest{4, Change::Set, QStringLiteral("abc")}
            << QStringLiteral("\"Level\" holds whole numbers, and \"abc\" is not one. Nothing "
                              "was changed.");
        QTest::newRow("a fraction set in a number field")
            << filled << ChangeRequest{5, Change::Set, QStringLiteral("1.5")}
            << QStringLiteral("\"HP\" holds whole numbers, and \"1.5\" is not one. Nothing was "
                              "changed.");
        // A value to add gets another message than a value to set: this one speaks of the number
        // itself and does not name the field.
        QTest::newRow("a fraction added")
            << filled << ChangeRequest{4, Change::Add, QStringLiteral("1.5")}
            << QStringLiteral("\"1.5\" is not a whole number. Nothing was changed.");
        QTest::newRow("multiplied by no finite number")
            << filled << ChangeRequest{4, Change::Multiply, QStringLiteral("inf")}
            << QStringLiteral("\"inf\" is not a number. Nothing was changed.");
        // The value is the largest signed 64-bit integer. Row 0 has Level 12, so the sum would
        // pass the limit by 12, and the message names that row, counted from 0.
        QTest::newRow("a sum past the largest number")
            << filled << ChangeRequest{4, Change::Add, QStringLiteral("9223372036854775807")}
            << QStringLiteral("The field \"Level\" of record 0 would be too large. Nothing was "
                              "changed.");
        // The last member, false, turns off the skipping of empty fields that is otherwise the
        // default. Record 2 in the message is Bog Wart, counted from 0.
        QTest::newRow("an empty field, not skipped")
            << all << ChangeRequest{4, Change::Subtract, QStringLiteral("1"), false}
            << QStringLiteral("The field \"Level\" of record 2 is empty. Tick \"Skip records "
                              "whose field is empty\" to leave such records as they are. "
                              "Nothing was changed.");
        // Multiplying by 1 leaves 12, 40 and 80 as they are and the empty Level is skipped, so no
        // change is left to confirm.
        QTest::newRow("nothing to change but empty fields")
            << all << ChangeRequest{4, Change::Multiply, QStringLiteral("1")}
            << QStringLiteral("The selected records hold that value already, or their \"Level\" "
                              "is empty. Nothing was changed.");
    }
    void changeSelectedRefusals() {
        QFETCH(QList<int>, rows);
        QFETCH(ChangeRequest, request);
        QFETCH(QString, refusal);
        const QByteArray before = bytes();
        select(rows);
        // Does not use change(), which would also queue an answer to a confirmation. A refusal
        // must come before that question, and if it were asked it would count as unscripted.
        ChangeDialogState state;
        state.request = request;
        app->dialogs().answerChange(state);
        app->trigger(QStringLiteral("ChangeSelected1"));
        QCOMPARE(app->dialogs().messages(), QStringList{refusal});
        QVERIFY(app->dialogs().questions().isEmpty());
        QCOMPARE(bytes(), before);
        QVERIFY(!undoable());
    }

    // A change that would make IDs or DB names repeat warns before it is made.
    void repeatedKeysAreWarnedOf_data() {
        QTest::addColumn<QList<int>>("rows"); // none: a replace over every record
        QTest::addColumn<ChangeRequest>("change");
        QTest::addColumn<ReplaceRequest>("replace");
        QTest::addColumn<QString>("warning");
        const QString ids = QStringLiteral("IDs would repeat, which the checks report: ");
        const QString names = QStringLiteral("DB Names would repeat, which the checks report: ");
        // Three records are set to 1001 and row 0 has that ID already, which makes four.
        QTest::newRow("one ID set on many")
            << QList<int>{1, 2, 3} << ChangeRequest{1, Change::Set, QStringLiteral("1001")}
            << ReplaceRequest{} << ids + QStringLiteral("4 monsters would have the ID \"1001\".");
        // 1002, 1003 and 1004 become 1003, 1004 and 1005. The new IDs match old ones of other
        // selected records, but these move too, so no ID repeats in the result and the warning is
        // empty.
        QTest::newRow("IDs shifted past each other")
            << QList<int>{1, 2, 3} << ChangeRequest{1, Change::Add, QStringLiteral("1")}
            << ReplaceRequest{} << QString();
        // 1003 becomes 1001 and 1004 becomes 1002, and both are taken by rows 0 and 1. The warning
        // spells out the first repeated ID and only counts the other.
        QTest::newRow("IDs shifted onto others")
            << QList<int>{2, 3} << ChangeRequest{1, Change::Subtract, QStringLiteral("2")}
            << ReplaceRequest{}
            << ids + QStringLiteral("2 monsters would have the ID \"1001\". 1 more ID would "
                                    "repeat too.");
        // Row 1 is GRUBBLE already, so two records change but three end up with the name.
        QTest::newRow("a DB name")
            << QList<int>{1, 2, 3} << ChangeRequest{2, Change::Set, QStringLiteral("GRUBBLE")}
            << ReplaceRequest{}
            << names + QStringLiteral("3 monsters would have the DB Name "
                                      "\"GRUBBLE\".");
        // Column 3 is Name, which is not a key, so the same value on several records gives no
        // warning.
        QTest::newRow("names may repeat")
            << QList<int>{1, 2, 3} << ChangeRequest{3, Change::Set, QStringLiteral("Grubble")}
            << ReplaceRequest{} << QString();
        // MOSSLING and MOSSBACK both become MOSS. The empty row list makes the test run the
        // replace, and the empty ChangeRequest goes unused.
        QTest::newRow("a replace in the key fields")
            << QList<int>{} << ChangeRequest{} << ReplaceRequest{QStringLiteral("MOSS(LING|BACK)"),
                                                                 QStringLiteral("MOSS"),
                                                                 true,
                                                                 false,
                                                                 true,
                                                                 2,
                                                                 true}
            << names + QStringLiteral("2 monsters would have the DB Name \"MOSS\".");
    }
    void repeatedKeysAreWarnedOf() {
        QFETCH(QList<int>, rows);
        QFETCH(ChangeRequest, change);
        QFETCH(ReplaceRequest, replace);
        QFETCH(QString, warning);
        const QByteArray before = bytes();
        // The fetched variables hide the helpers of the same names, hence this->. The confirmation
        // is declined, so the warning can be read while the records stay as they were.
        if (rows.isEmpty()) {
            this->replace(replace, false);
        } else {
            select(rows);
            this->change(change, false);
        }
        // The preview must appear in the cases without a warning too; there the expected text is
        // empty.
        QCOMPARE(app->dialogs().previews.size(), 1);
        QCOMPARE(lastPreview().warning, warning);
        QCOMPARE(bytes(), before);
        QVERIFY(!undoable());
    }

    // Singular and plural in the questions and the undo steps.
    void countsInTheQuestions_data() {
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("undo");
        // The one field counted is the Name Grubble; the DB Name GRUBBLE is not. The undo step of
        // a replace quotes the search text, while that of a change names the field and the number
        // of records.
        QTest::newRow("replace: one field of one record")
            << true << QList<int>{}
            << QStringLiteral("1 field in 1 record will change. Replace it?")
            << QStringLiteral("Undo Replace \"Grub\" in monsters");
        QTest::newRow("change: one record")
            << false << QList<int>{1}
            << QStringLiteral("\"Name\" will change in 1 record. Change it?")
            << QStringLiteral("Undo Change Name of 1 monster");
    }
    void countsInTheQuestions() {
        QFETCH(bool, replacing);
        QFETCH(QList<int>, rows);
        QFETCH(QString, question);
        QFETCH(QString, undo);
        // Both branches accept the confirmation, because the undo text exists only once the change
        // has been made.
        if (replacing) {
            replace({QStringLiteral("Grub"), QStringLiteral("Grum")});
        } else {
            select(rows);
            change({3, Change::Set, QStringLiteral("Grumble")});
        }
        QCOMPARE(app->dialogs().questions(), QStringList{question});
        QCOMPARE(undoText(), undo);
    }

    // No dialog answer is queued, so the message has to come in place of the dialog; a dialog
    // opened here would fail cleanup.
    void changeWithNothingSelectedSaysSo() {
        select({});
        app->trigger(QStringLiteral("ChangeSelected1"));
        QCOMPARE(app->dialogs().messages(),
                 QStringList{QStringLiteral("No record is selected. Select the records to change "
                                            "in the table first.")});
    }

    // Cancel at any point: the records, the undo list and the file's state stay as they were.
    void aCancelLeavesNoChange_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("the Replace dialog") << QStringLiteral("replace dialog");
        QTest::newRow("Replace working") << QStringLiteral("replace work");
        QTest::newRow("Replace's confirmation") << QStringLiteral("replace confirmation");
        QTest::newRow("the Change selected dialog") << QStringLiteral("change dialog");
        QTest::newRow("Change selected's confirmation") << QStringLiteral("change confirmation");
    }
    void aCancelLeavesNoChange() {
        QFETCH(QString, where);
        const QByteArray before = bytes();
        const ReplaceRequest moss{QStringLiteral("Moss"), QStringLiteral("Fern")};
        if (where == QLatin1String("replace dialog")) {
            // An empty optional stands for Cancel in the dialog. No confirmation is scripted, as
            // the command must end here.
            app->dialogs().answerReplace(std::nullopt);
            app->trigger(QStringLiteral("Replace1"));
        } else if (where == QLatin1String("replace work")) {
            // Stops the first work, the search, at its first report. The dialog itself is
            // accepted, but the confirmation that follows the search must never be reached.
            app->dialogs().cancelWorkAt(1);
            ReplaceDialogState state;
            state.request = moss;
            app->dialogs().answerReplace(state);
            app->trigger(QStringLiteral("Replace1"));
        } else if (where == QLatin1String("replace confirmation")) {
            replace(moss, false);
        } else {
            select({0, 1});
            if (where == QLatin1String("change dialog")) {
                app->dialogs().answerChange(std::nullopt);
                app->trigger(QStringLiteral("ChangeSelected1"));
            } else {
                change({4, Change::Add, QStringLiteral("5")}, false);
            }
        }
        // Shows that the command really got as far as the step to be cancelled. One that stopped
        // earlier would also leave the records alone and pass the checks below.
        QVERIFY(app->dialogs().allAnswersUsed());
        // A cancel is the user's own choice, so it brings up neither a message nor an error.
        QVERIFY(app->dialogs().messages().isEmpty());
        QVERIFY(app->dialogs().errors().isEmpty());
        QCOMPARE(bytes(), before);
        QVERIFY(!undoable());
        QVERIFY(!app->form().workspace().mobs.isModified());
    }

    // A change of more records than one slice of the apply, cancelled in each of its phases: the
    // search or plan, the apply at its start, halfway and at its end, an undo or a redo halfway.
    // Nothing changes and no undo step is added (an undo or redo stays where it was), and the
    // list, the table and the boxes show what they showed, unsaved typing included.
    void aCancelInAnyPhaseOfALargeChangeLeavesAll_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("work"); // of the command's works: 1 the plan, 2 the apply
        QTest::addColumn<int>("report");
        // 10,000 records are applied in three slices: reports at 0, 4096, 8192 and the end.
        QTest::newRow("replace: the search") << QStringLiteral("replace") << 1 << 1;
        // Report 1 of the apply comes at 0, before any record is written, and report 3 of the next
        // case at 8192, when two slices must be taken back.
        QTest::newRow("replace: the apply at its start") << QStringLiteral("replace") << 2 << 1;
        QTest::newRow("replace: the apply halfway") << QStringLiteral("replace") << 2 << 3;
        // Report 4 comes when all 10,000 records have been handled, so a cancel there has the
        // whole change to take back.
        QTest::newRow("replace: the apply at its end") << QStringLiteral("replace") << 2 << 4;
        QTest::newRow("change: the plan") << QStringLiteral("change") << 1 << 1;
        QTest::newRow("change: the apply halfway") << QStringLiteral("change") << 2 << 2;
        // Undo and redo have no plan to make, so their apply is work 1.
        QTest::newRow("undo halfway") << QStringLiteral("undo") << 1 << 2;
        QTest::newRow("redo halfway") << QStringLiteral("redo") << 1 << 3;
    }
    void aCancelInAnyPhaseOfALargeChangeLeavesAll() {
        QFETCH(QString, command);
        QFETCH(int, work);
        QFETCH(int, report);
        QList<QByteArray> many;
        // Level runs from 0 to 89 and is never empty, so adding 1 touches every record and none is
        // skipped.
        for (int i = 0; i < 10000; ++i)
            many.append(mob(QByteArray::number(5000 + i), "MOSS" + QByteArray::number(i),
                            "Moss " + QByteArray::number(i), {{4, QByteArray::number(i % 90)}}));
        app->trigger(QStringLiteral("his1"));
        loadMonsters(*app, many, QStringLiteral("many_mob_db.txt"));
        app->trigger(QStringLiteral("Table1"));
        QTableView* table = app->form().tableWindow(DbKind::Mob)->view();
        const ReplaceRequest moss{
            QStringLiteral("Moss"), QStringLiteral("Fern"), false, false, false, 3};
        // Undo needs a step to take back, and redo needs one that has been taken back, so a full
        // replace, and for redo an undo, runs first.
        if (command == QLatin1String("undo") || command == QLatin1String("redo")) {
            replace(moss);
            QCOMPARE(app->form().workspace().mobs.table().cell(9999, 3),
                     QByteArrayView("Fern 9999"));
            if (command == QLatin1String("redo"))
                app->trigger(QStringLiteral("Undo1"));
        }
        // These values are read after the preparation. For the undo and redo cases they describe a
        // history that already holds the replace, and the cancel must leave it at that point.
        const QString undo = undoText();
        const bool redoable = app->find<QAction>(QStringLiteral("Redo1"))->isEnabled();
        const bool modified = app->form().workspace().mobs.isModified();
        const QByteArray before = bytes();
        // Takes the whole list and 20 table rows, 499 apart. Rows 0 to 9481 reach into all three
        // slices, so a slice left changed would show.
        auto shown = [&] {
            QStringList cells = entries(app->find<RecordListView>(QStringLiteral("MonsterList")));
            for (int r = 0; r < 20; ++r)
                cells.append(table->model()->index(r * 499, 2).data().toString());
            return cells;
        };
        // Pending events run first, so the picture to compare with is not taken from views that
        // are still updating.
        QCoreApplication::processEvents();
        const QStringList shownBefore = shown();
        // Text typed but not stored would be lost if the cancelled command reloaded the boxes from
        // the record.
        CellEdit* name = app->find<CellEdit>(QStringLiteral("mobName"));
        name->setText(QStringLiteral("typed, not stored"));

        // Set only now, because the replace and undo that prepare the history have to run to their
        // end.
        app->dialogs().cancelWorkAt(report, work);
        if (command == QLatin1String("replace")) {
            replace(moss);
        } else if (command == QLatin1String("change")) {
            table->selectAll();
            ChangeDialogState state;
            state.request = {4, Change::Add, QStringLiteral("1")};
            app->dialogs().answerChange(state);
            app->dialogs().answerConfirm(true);
            app->trigger(QStringLiteral("ChangeSelected1"));
        } else {
            app->trigger(command == QLatin1String("undo") ? QStringLiteral("Undo1")
                                                          : QStringLiteral("Redo1"));
        }
        // The last work made no report after the one at which it was cancelled, so it stopped
        // there.
        QCOMPARE(app->dialogs().workReports.back(), report);
        // A replace or change cancelled in its plan never asks for confirmation, so the queued yes
        // stays unused when work is 1.
        QVERIFY(app->dialogs().allAnswersUsed() || work == 1);
        QVERIFY(app->dialogs().errors().isEmpty());
        QCOMPARE(bytes(), before);
        QCOMPARE(undoText(), undo);
        QCOMPARE(app->find<QAction>(QStringLiteral("Redo1"))->isEnabled(), redoable);
        QCOMPARE(app->form().workspace().mobs.isModified(), modified);
        // Updates queued by the command run before the second look; otherwise a late change to the
        // views would go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(shown(), shownBefore);
        QCOMPARE(name->text(), QStringLiteral("typed, not stored"));
    }

    // The real dialogs: Change selected offers no field until one is chosen, and skipping empty
    // fields only for arithmetic; the confirmation lists the changes and, when it warns,
    // defaults to Cancel.
    void theDialogsThemselves() {
        // The dialogs are built without a parent and never run; the test works their widgets
        // directly and finds them by object name.
        ChangeDialogState state;
        state.fields = QStringList{"ID", "DB Name", "Name", "Level"};
        state.records = 1;
        state.request = {0, Change::Set, {}};
        ChangeDialog dialog(state, nullptr);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("ChangeCount"))->text(),
                 QStringLiteral("1 record selected."));
        auto* field = dialog.findChild<QComboBox*>(QStringLiteral("ChangeField"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("Accept"));
        // Column 0 in the request shows as no choice, index -1, and OK stays disabled until a
        // field is picked.
        QCOMPARE(field->currentIndex(), -1);
        QVERIFY(!ok->isEnabled());
        field->setCurrentIndex(3);
        QVERIFY(ok->isEnabled());
        auto* skip = dialog.findChild<QCheckBox*>(QStringLiteral("SkipEmpty"));
        // The box is ticked but greyed out while the change is Set, since skipping matters only to
        // arithmetic.
        QVERIFY(skip->isChecked());
        QVERIFY(!skip->isEnabled());
        dialog.findChild<QComboBox*>(QStringLiteral("Change"))->setCurrentIndex(3);
        QVERIFY(skip->isEnabled());
        skip->setChecked(false);
        // Copies the widgets' state back into the request. Columns count from 1 and the combo box
        // from 0, so index 3, Level, comes back as column 4.
        dialog.take(state);
        QCOMPARE(state.request.column, 4);
        QCOMPARE(state.request.change, Change::Multiply);
        QVERIFY(!state.request.skipEmpty);

        // Both records get the ID 7, which is what the warning is about; the 2 is the total number
        // of changes.
        ChangesPreview preview{QStringLiteral("\"ID\" will change in 2 records. Change it?"),
                               QStringLiteral("IDs would repeat."),
                               {{"1001 A", "ID", "1001", "7"}, {"1002 B", "ID", "1002", "7"}},
                               2,
                               QStringLiteral("Change")};
        ChangesPreviewDialog confirm(preview, nullptr);
        auto* table = confirm.findChild<QTableWidget*>(QStringLiteral("PreviewLines"));
        QCOMPARE(table->rowCount(), 2);
        // Column 0 holds the record, 2 the value before and 3 the value after; column 1, the
        // field, is left out here.
        QCOMPARE(table->item(1, 0)->text() + ' ' + table->item(1, 2)->text() + ' ' +
                     table->item(1, 3)->text(),
                 QStringLiteral("1002 B 1002 7"));
        auto* cancel = confirm.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
        // With a warning shown, pressing Enter cancels rather than making the change.
        QVERIFY(cancel->isDefault());
    }
};

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestBulkChanges)
#include "test_bulkchanges.moc"
