/*
 * Drives the monster page of the whole application through its widgets and checks what the user
 * would see against the table behind it. Each test starts with a fresh application holding the
 * same five monsters, queues answers for the dialogs it expects, clicks buttons or list entries,
 * then compares the list, boxes, labels, table and sometimes the saved file. Answers must be
 * queued before the click that opens the dialog. Two numbers run through the tests: an entry's
 * position in the list, which changes with sorting, and its row in the table, which does not.
 */
#include "PageTestKit.h"

#include "pages/ItemPage.h"
#include "pages/MonsterPage.h"
#include "widgets/ClickLabel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace PageTestKit;
using DbFixtures::mob;

namespace {

// Row n holds ID 1001 + n, so the ID in a box tells which row is shown. The names mix upper and
// lower case on purpose for the sort tests: by plain character codes "ashwing" and "grubble" would
// come after "Mossling", while the expected order ignores case.
const QList<QByteArray> Monsters = {
    mob("1001", "MOSSLING", "Mossling"),  mob("1002", "GRUBBLE", "grubble"),
    mob("1003", "EMBERIMP", "Ember Imp"), mob("1004", "BOGWART", "Bogwart"),
    mob("1005", "ASHWING", "ashwing"),
};

} // namespace

class TestMonsterPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;
    // Looked up again by init() for every test, and not to be used once cleanup() has reset app.
    RecordListView* list = nullptr;
    MonsterPage* page = nullptr;
    QString mobPath;

    // The result of the lookup is used unchecked, so the name must be that of an existing CellEdit
    // on the form.
    QString box(const char* name) { return app->find<CellEdit>(QLatin1String(name))->text(); }
    void setBox(const char* name, const QString& text) {
        app->find<CellEdit>(QLatin1String(name))->setText(text);
    }
    // Sends a real mouse click instead of calling the button's slot, so a disabled button would
    // not react.
    void click(const char* button) {
        QTest::mouseClick(app->find<QPushButton>(QLatin1String(button)), Qt::LeftButton);
    }
    QString label(const char* name) { return app->find<QLabel>(QLatin1String(name))->text(); }

private slots:
    // Qt Test runs this before every test function and again for every data row, so changes made
    // by one row do not reach the next.
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        mobPath = loadMonsters(*app, Monsters);
        list = app->find<RecordListView>(QStringLiteral("MonsterList"));
        page = named<MonsterPage>(&app->form(), "TabSheet1");
        QVERIFY(list && page);
        // Drops whatever starting and loading have recorded, because tests compare the complete
        // list of messages and count the prompts.
        app->dialogs().clear();
    }
    void cleanup() {
        // A dialog that a test did not script fails that test here, even if all its own
        // comparisons passed; the failure text lists those dialogs.
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        app.reset();
    }

    void loadFillsTheListAndShowsTheFirstMonster() {
        // The number after the comma is the table row, not the position. The two agree here only
        // because the list is in row order.
        QCOMPARE(entries(list),
                 QStringList({"Mossling,0", "grubble,1", "Ember Imp,2", "Bogwart,3", "ashwing,4"}));
        QCOMPARE(list->selectedPosition(), 0);
        QCOMPARE(box("mobID"), QStringLiteral("1001"));
        QCOMPARE(box("mobDBName"), QStringLiteral("MOSSLING"));
        QCOMPARE(box("mobName"), QStringLiteral("Mossling"));
        // Counts from 0, as does the maximum below: five monsters give 4.
        QCOMPARE(label("recMob"), QStringLiteral("0"));
        QCOMPARE(label("recMobMax"), QStringLiteral("4"));
        auto* cMob = app->find<QComboBox>(QStringLiteral("C_Mob"));
        QCOMPARE(cMob->count(), 5);
        // The choice box is sorted by database name whatever the list's order, so ASHWING from row
        // 4 comes first while the current text follows the shown row 0.
        QCOMPARE(cMob->itemText(0), QStringLiteral("ASHWING"));
        QCOMPARE(cMob->currentText(), QStringLiteral("MOSSLING"));
        // The ID box starts locked; captionsUnlockTheirBoxes() covers how it is opened.
        QVERIFY(!app->find<CellEdit>(QStringLiteral("mobID"))->isEnabled());
        // No item table: every drop label says so.
        QCOMPARE(label("ItemLab1"), QStringLiteral("No item db loaded"));
    }

    void clickAndTypeAheadShowARecord() {
        QSignalSpy clicks(list, &RecordListView::userClicked);
        clickEntry(list, 3);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(box("mobID"), QStringLiteral("1004"));
        QCOMPARE(label("recMob"), QStringLiteral("3"));
        list->setFocus();
        // Type-ahead matches without regard to case: "em" finds "Ember Imp" at position 2, and the
        // Down key then moves on to Bogwart at 3.
        QTest::keyClicks(list, QStringLiteral("em"));
        QCOMPARE(list->selectedPosition(), 2);
        QCOMPARE(box("mobName"), QStringLiteral("Ember Imp"));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(box("mobName"), QStringLiteral("Bogwart"));
        // A click below the last entry keeps the selection and shows nothing new.
        const int clicksBefore = int(clicks.count());
        // Two pixels above the viewport's bottom edge is below the fifth entry as long as the
        // viewport is taller than the five entries.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(5, list->viewport()->height() - 2));
        QCOMPARE(list->selectedPosition(), 3);
        QCOMPARE(clicks.count(), clicksBefore);
    }

    // userClicked stands for the user's own clicks on the list. Sorting, searching, updating and
    // removing also move or rebuild the selection, and none of them may raise it.
    void selectionFromCodeRaisesNoClick() {
        QSignalSpy clicks(list, &RecordListView::userClicked);
        click("B_Mob_Name");
        // Back to row order before the search, so that ID 1004 is at position 3; sorted by name,
        // Bogwart would be at position 1.
        click("B_Mob_ID");
        app->dialogs().answerPrompt(QStringLiteral("1004"));
        click("B_SearchMob");
        click("B_UpdateMonster");
        click("B_RemoveMonster");
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(list->selectedPosition(), 3);
    }

    void sortByNameAndBack() {
        click("B_Mob_Name");
        QCOMPARE(entries(list),
                 QStringList({"ashwing,4", "Bogwart,3", "Ember Imp,2", "grubble,1", "Mossling,0"}));
        // Sorting selects the first entry of the new order rather than keeping the monster shown:
        // ashwing, row 4, appears at position 0.
        QCOMPARE(box("mobID"), QStringLiteral("1005"));
        QCOMPARE(label("recMob"), QStringLiteral("0"));
        click("B_Mob_ID");
        QCOMPARE(entries(list).first(), QStringLiteral("Mossling,0"));
        QCOMPARE(box("mobID"), QStringLiteral("1001"));
    }

    // Each row is a refused add. A null QString stands for a prompt that gets no text, see
    // addMonster().
    void addMonster_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty id")
            << QString() << "NEW"
            << "Sorry, you have to enter BOTH monster ID and monster database name.";
        QTest::newRow("empty name")
            << "2000" << QString()
            << "Sorry, you have to enter BOTH monster ID and monster database name.";
        QTest::newRow("used id") << "1003"
                                 << "NEW"
                                 << "Sorry, this ID is already used.";
        QTest::newRow("used name") << "2000"
                                   << "GRUBBLE"
                                   << "Sorry, this monster database name is already used.";
        // The ID is checked before the name, so only its message appears. 1003 and GRUBBLE belong
        // to different rows, which shows that each value is compared with the whole table.
        QTest::newRow("both used") << "1003"
                                   << "GRUBBLE"
                                   << "Sorry, this ID is already used.";
    }
    void addMonster() {
        QFETCH(QString, id);
        QFETCH(QString, db);
        QFETCH(QString, message);
        app->dialogs().answerPrompt(id.isNull() ? std::nullopt : std::optional(id));
        app->dialogs().answerPrompt(db.isNull() ? std::nullopt : std::optional(db));
        click("B_AddMonster");
        // Both prompts appear even when the first answer is already unusable; the checks run after
        // the second.
        QCOMPARE(app->dialogs().ofKind(ScriptedDialogs::Kind::Prompt).size(), 2);
        QCOMPARE(app->dialogs().messages(), QStringList{message});
        // last() is the index of the last row, so 4 means that the table still has its five
        // monsters.
        QCOMPARE(app->form().workspace().mobs.table().last(), 4);
        QCOMPARE(list->recordModel()->count(), 5);
    }

    void addMonsterInBothListModes() {
        app->dialogs().answerPrompt(QStringLiteral("2000"));
        app->dialogs().answerPrompt(QStringLiteral("CINDERLING"));
        click("B_AddMonster");
        const QList<ScriptedDialogs::Shown> prompts =
            app->dialogs().ofKind(ScriptedDialogs::Kind::Prompt);
        QCOMPARE(prompts[0].caption, QStringLiteral("Add a monster"));
        QCOMPARE(prompts[0].text, QStringLiteral("Enter ID for new monster.\r"));
        QCOMPARE(prompts[1].text, QStringLiteral("Enter DB name for new monster.\r"));
        QCOMPARE(list->selectedPosition(), 5);
        // A new monster has no name yet, so its entry is labelled with the database name.
        QCOMPARE(list->recordModel()->text(5), QStringLiteral("CINDERLING,5"));
        QCOMPARE(box("mobID"), QStringLiteral("2000"));
        QCOMPARE(box("mobName"), QString());
        QCOMPARE(label("recMobMax"), QStringLiteral("5"));
        // The choice box lists it at once and shows its name.
        auto* cMob = app->find<QComboBox>(QStringLiteral("C_Mob"));
        QCOMPARE(cMob->count(), 6);
        QCOMPARE(cMob->currentText(), QStringLiteral("CINDERLING"));

        // Sorting rebuilds the labels from the name field, so the monster just added turns from
        // "CINDERLING,5" into ",5" and sorts first.
        click("B_Mob_Name");
        app->dialogs().answerPrompt(QStringLiteral("2001"));
        app->dialogs().answerPrompt(QStringLiteral("Crow"));
        click("B_AddMonster");
        QCOMPARE(list->recordModel()->text(list->selectedPosition()), QStringLiteral("Crow,6"));
        // After ",5" (the first added monster has no name yet), "ashwing,4" and "Bogwart,3".
        QCOMPARE(list->selectedPosition(), 3);
        QCOMPARE(box("mobID"), QStringLiteral("2001"));
    }

    void addIntoAnEmptyTable() {
        // Leaves the page without monsters, so the add below has to create row 0.
        app->trigger(QStringLiteral("his1"));
        app->dialogs().answerPrompt(QStringLiteral("1"));
        app->dialogs().answerPrompt(QStringLiteral("FIRST"));
        click("B_AddMonster");
        QCOMPARE(app->form().workspace().mobs.table().last(), 0);
        QCOMPARE(entries(list), QStringList{"FIRST,0"});
        QCOMPARE(label("recMobMax"), QStringLiteral("0"));
        setBox("mobName", QStringLiteral("First one"));
        click("B_UpdateMonster");
        // The update replaces the database name in the label with the name now entered.
        QCOMPARE(entries(list), QStringList{"First one,0"});
    }

    // The selection follows the monster, not the position: Mossling at position 4 becomes
    // Aardling, moves to position 0 and stays selected.
    void updateMovesTheEntryInASortedList() {
        click("B_Mob_Name");
        clickEntry(list, 4); // Mossling,0
        setBox("mobName", QStringLiteral("Aardling"));
        setBox("mobHP", QStringLiteral(" 12 "));
        click("B_UpdateMonster");
        QCOMPARE(entries(list).first(), QStringLiteral("Aardling,0"));
        QCOMPARE(list->selectedPosition(), 0);
        QCOMPARE(box("mobID"), QStringLiteral("1001"));
        // The spaces around the value are stored as typed; the update does not trim it.
        QCOMPARE(app->form().workspace().mobs.table().cell(0, 5), QByteArrayView(" 12 "));
        QCOMPARE(label("recMob"), QStringLiteral("0"));
    }

    void updateKeepsThePositionInRowOrder() {
        clickEntry(list, 2);
        setBox("mobName", QStringLiteral("Zzz"));
        click("B_UpdateMonster");
        QCOMPARE(list->selectedPosition(), 2);
        QCOMPARE(list->recordModel()->text(2), QStringLiteral("Zzz,2"));
    }

    void updateOrRemoveWithNothingSelected() {
        // Position -1 clears the selection. Update and remove then each fail to read a row number
        // from an empty text, which gives the two equal errors below.
        list->selectPosition(-1);
        setBox("mobName", QStringLiteral("Changed"));
        click("B_UpdateMonster");
        click("B_RemoveMonster");
        QCOMPARE(app->dialogs().errors(), QStringList(2, "'' is not a valid integer value."));
        // Row 0 is the telling one to check: an empty number taken as 0 would have renamed and
        // removed Mossling.
        QCOMPARE(app->form().workspace().mobs.table().cell(0, 3), QByteArrayView("Mossling"));
        QVERIFY(!app->form().workspace().mobs.table().isRemoved(0));
    }

    // A comma would split the field, a line break would end the record and a Ctrl+Z would end the
    // text when the file is read again. The third column is the field's caption in the message,
    // not the widget's name.
    void refusesValuesThatWouldNotReadBack_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("comma") << "mobName"
                               << "Moss, the elder"
                               << "Name";
        QTest::newRow("line break") << "mobHP"
                                    << "1\n2"
                                    << "HP";
        QTest::newRow("ctrl-z") << "mobD1p"
                                << "5\x1a"
                                << "First";
    }
    void refusesValuesThatWouldNotReadBack() {
        // This local variable hides the member function box() for the rest of the test.
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, field);
        setBox(qPrintable(box), value);
        click("B_UpdateMonster");
        QCOMPARE(app->dialogs().messages().size(), 1);
        // The quotes are part of the match, so "Name" is not satisfied by a message about "DB
        // Name".
        QVERIFY2(
            app->dialogs().messages().first().contains(QLatin1Char('"') + field + QLatin1Char('"')),
            qPrintable(app->dialogs().messages().first()));
        QCOMPARE(app->form().workspace().mobs.table().cell(0, 3), QByteArrayView("Mossling"));
    }

    void addRefusesACommaInTheName() {
        app->dialogs().answerPrompt(QStringLiteral("3000"));
        app->dialogs().answerPrompt(QStringLiteral("A,B"));
        click("B_AddMonster");
        QCOMPARE(app->dialogs().messages().size(), 1);
        QVERIFY(app->dialogs().messages().first().contains(QStringLiteral("\"DB Name\"")));
        QCOMPARE(app->form().workspace().mobs.table().last(), 4);
    }

    // Removing only marks the row: the entry stays in place, the boxes keep their values and the
    // maximum stays 4. The record is left out when the file is written.
    void removeRelabelsAndSaveLeavesItOut() {
        clickEntry(list, 1);
        click("B_RemoveMonster");
        QCOMPARE(list->recordModel()->text(1), QStringLiteral("#REMOVED,1"));
        QCOMPARE(list->selectedPosition(), 1);
        QCOMPARE(box("mobName"), QStringLiteral("grubble"));
        QCOMPARE(label("recMobMax"), QStringLiteral("4"));
        // The removed ID still counts as used.
        app->dialogs().answerPrompt(QStringLiteral("1002"));
        app->dialogs().answerPrompt(QStringLiteral("OTHER"));
        click("B_AddMonster");
        QCOMPARE(app->dialogs().messages(), QStringList{"Sorry, this ID is already used."});
        app->trigger(QStringLiteral("T1"));
        // The expected file is the starting list without row 1. It also proves that the refused
        // add above left no record behind.
        QList<QByteArray> kept = Monsters;
        kept.removeAt(1);
        QCOMPARE(readFile(mobPath), DbFixtures::file(kept));
        // A rebuild gives the entry its name back; the mark stays.
        click("B_UpdateMonster");
        QCOMPARE(list->recordModel()->text(1), QStringLiteral("grubble,1"));
        QVERIFY(app->form().workspace().mobs.table().isRemoved(1));
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownId");
        QTest::newRow("id of row 0") << "1001"
                                     << "1001";
        QTest::newRow("db name") << "BOGWART"
                                 << "1004";
        QTest::newRow("name") << "ashwing"
                              << "1005";
        // The trailing space matters: without it the text would equal the database name ASHWING
        // and show 1005. The search compares the text untrimmed, finds nothing and leaves row 0 on
        // display.
        QTest::newRow("case counts") << "ASHWING "
                                     << "1001";
        QTest::newRow("no match") << "nobody"
                                  << "1001";
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QString, shownId);
        app->dialogs().answerPrompt(text);
        click("B_SearchMob");
        const auto prompt = app->dialogs().ofKind(ScriptedDialogs::Kind::Prompt).first();
        QCOMPARE(prompt.caption, QStringLiteral("Searching engine"));
        QCOMPARE(box("mobID"), shownId);
        QCOMPARE(label("recMob"), QString::number(list->selectedPosition()));
        // A search without a match stays silent.
        QVERIFY(app->dialogs().messages().isEmpty());
    }

    void searchFindsTheFirstRowInRowOrder() {
        // Row 4's name equals row 1's ID.
        Workspace& ws = app->form().workspace();
        // Sorted by name, "1002" puts row 4 at position 0, so a search walking the list would meet
        // it before row 1. Searching by row must find grubble, at position 3 in that order.
        ws.history.change(ws.mobs, QStringLiteral("Update monster"), 4, {{3, "1002"}});
        click("B_Mob_Name");
        app->dialogs().answerPrompt(QStringLiteral("1002"));
        click("B_SearchMob");
        QCOMPARE(box("mobDBName"), QStringLiteral("GRUBBLE"));
        QCOMPARE(list->recordModel()->rowOf(list->selectedPosition()), 1);
        QCOMPARE(label("recMob"), QString::number(list->selectedPosition()));
    }

    void captionsUnlockTheirBoxes() {
        QTest::mouseClick(app->find<ClickLabel>(QStringLiteral("StaticText2")), Qt::LeftButton);
        QVERIFY(app->find<CellEdit>(QStringLiteral("mobID"))->isEnabled());
        QVERIFY(!app->find<CellEdit>(QStringLiteral("mobDBName"))->isEnabled());
        QTest::mouseClick(app->find<ClickLabel>(QStringLiteral("StaticText3")), Qt::LeftButton);
        // The second click on the same caption shows that the caption does not toggle: the box
        // stays unlocked, and the warning appears again, which makes three in all.
        QTest::mouseClick(app->find<ClickLabel>(QStringLiteral("StaticText3")), Qt::LeftButton);
        QVERIFY(app->find<CellEdit>(QStringLiteral("mobDBName"))->isEnabled());
        QCOMPARE(app->dialogs().messages(),
                 QStringList(3, "Please note that editing this value may be dangerous."));
        click("B_AddToSpawn");
        QCOMPARE(app->dialogs().messages().last(),
                 QStringLiteral("Sorry, this function is not implemented yet."));
    }

    void dropNamesFollowAListClick() {
        Workspace& ws = app->form().workspace();
        // Columns 30 and 32 hold the item IDs behind ItemLab1 and ItemLab2. 501 will be known once
        // the items are loaded, 999 will not.
        ws.history.change(ws.mobs, QStringLiteral("Update monster"), 1, {{30, "501"}, {32, "999"}});
        // Two items share ID 501, and the later one supplies the name. Loading also refreshes the
        // labels of the monster on display, so "No item db loaded" is gone before anything is
        // clicked.
        loadItems(*app, {DbFixtures::item("501", "Red_Berry", "Red Berry"),
                         DbFixtures::item("501", "Red_Berry2", "Later Berry")});
        QCOMPARE(label("ItemLab1"), QString()); // row 0 drops nothing known
        clickEntry(list, 1);
        QCOMPARE(label("ItemLab1"), QStringLiteral("Later Berry"));
        QCOMPARE(label("ItemLab2"), QString());
        // Every other way of showing a monster names its items too: Search shows Mossling.
        app->dialogs().answerPrompt(QStringLiteral("1001"));
        click("B_SearchMob");
        QCOMPARE(label("ItemLab1"), QString());
    }

    // Walks the focus chain from the list as the Tab key would. The ID and database name boxes are
    // locked at the start and therefore skipped, so mobName comes first.
    void tabOrderFollowsTheColumns() {
        QWidget* w = list;
        QStringList order;
        // 58 stops: 53 boxes at indexes 0 to 52, then five buttons. A new box or a changed order
        // shifts the indexes checked below.
        for (int i = 0; i < 58; ++i) {
            // The chain also holds widgets that Tab passes over, so the inner loop goes on until
            // one is focusable, enabled and visible.
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || !w->isVisible())
                w = w->nextInFocusChain();
            order.append(w->objectName());
        }
        QCOMPARE(order.mid(0, 3), QStringList({"mobName", "mobLV", "mobHP"}));
        QCOMPARE(order.at(27), QStringLiteral("mobD1"));
        QCOMPARE(order.at(52), QStringLiteral("mobMVP3p"));
        QCOMPARE(order.mid(53, 5), QStringList({"B_AddMonster", "B_RemoveMonster",
                                                "B_UpdateMonster", "B_AddToSpawn", "B_Mob_Name"}));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestMonsterPage)
#include "test_monsterpage.moc"
