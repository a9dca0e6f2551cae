/*
 * Drives the Items page and its links with the Monsters page through real widgets, using scripted
 * answers for the dialogs. A fresh application is loaded with monsters and then items for each
 * test, and the tests click entries, boxes and buttons, then read back labels, lists, tables and
 * saved files. The two tables refer to each other by item ID: drop slots name items, and the
 * dropped-by list finds the monsters for the item shown. Load, unload and save actions apply to
 * the current page's table, so tests switch pages before triggering them.
 */
#include "PageTestKit.h"

#include "pages/ItemPage.h"
#include "pages/MonsterPage.h"
#include "store/models/TextListModel.h"
#include "widgets/ClickLabel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace PageTestKit;
using DbFixtures::item;
using DbFixtures::mob;

namespace {

// The values are picked to collide or to differ. Row 3 is named "501", which is also the ID of row
// 0, to test the search order; columns 14 to 17 of row 1 hold four different numbers, so a swapped
// box shows; the scripts of row 2 hold commas and nested braces.
const QList<QByteArray> Items = {
    item("501", "Red_Berry", "Red Berry"),
    item("502", "Iron_Nail", "Iron Nail", {{14, "2"}, {15, "3"}, {16, "4"}, {17, "5"}}),
    item("503", "Odd_Box", "Odd Box", {{18, "{ if (a) { b(1,2); } c; }"}, {19, "{ d; }"}}),
    item("504", "Twin_A", "501"),
    item("505", "Ember_Dust", "Ember Dust"),
};
// Mossling drops 501 in slot 1 and in MVP slot 2; Bogwart drops 501 in slot 5; Grubble drops 502.
const QList<QByteArray> Monsters = {
    mob("1001", "MOSSLING", "Mossling", {{30, "501"}, {31, "50"}, {52, "501"}, {32, "503"}}),
    mob("1002", "GRUBBLE", "Grubble", {{30, "502"}, {50, "505"}}),
    mob("1003", "BOGWART", "Bog (old) wart", {{38, "501"}}),
    mob("1004", "ASHWING", "ashwing", {{30, "0501"}}),
};

} // namespace

// The raw pointers lead into widgets of the harness. They are set in init and hold until cleanup
// destroys it, so a test must not use them across that point.
class TestItemPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;
    ItemPage* page = nullptr;
    RecordListView* items = nullptr;
    RecordListView* monsters = nullptr;
    // The monster file on disk, kept so that addToDrop can read back what was saved.
    QString mobPath;

    CellEdit* edit(const char* name) { return app->find<CellEdit>(QLatin1String(name)); }
    QString box(const char* name) { return edit(name)->text(); }
    void click(const char* button) {
        QTest::mouseClick(app->find<QPushButton>(QLatin1String(button)), Qt::LeftButton);
    }
    QString label(const char* name) { return app->find<QLabel>(QLatin1String(name))->text(); }
    // Index of the page in front: 0 is Monsters and 2 is Items, the same numbers showPage takes.
    int currentPage() { return app->find<QTabWidget>(QStringLiteral("Strony"))->currentIndex(); }
    // Reads the model and not the view, so the result does not depend on which page is in front.
    QStringList droppedBy() {
        QStringList result;
        for (int p = 0; p < page->droppedByModel()->count(); ++p)
            result.append(page->droppedByModel()
                              ->data(page->droppedByModel()->index(p), Qt::DisplayRole)
                              .toString());
        return result;
    }
    void clickBox(CellEdit* box) { QTest::mouseClick(box, Qt::LeftButton); }

private slots:
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        mobPath = loadMonsters(*app, Monsters);
        loadItems(*app, Items);
        page = named<ItemPage>(&app->form(), "TabSheet2");
        items = app->find<RecordListView>(QStringLiteral("ItemList"));
        monsters = app->find<RecordListView>(QStringLiteral("MonsterList"));
        // Forgets what the dialogs recorded while loading, so that a test can compare the messages
        // with an exact list or count.
        app->dialogs().clear();
    }
    // A dialog without a prepared answer fails the test. This is read before the harness, which
    // owns the record, is destroyed.
    void cleanup() {
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        app.reset();
    }

    void loadShowsTheFirstItemAndWhoDropsIt() {
        QCOMPARE(entries(items).first(), QStringLiteral("Red Berry,0"));
        QCOMPARE(box("itemID"), QStringLiteral("501"));
        QCOMPARE(box("itemName"), QStringLiteral("Red_Berry"));
        QCOMPARE(box("itemEname"), QStringLiteral("Red Berry"));
        QCOMPARE(label("recItem"), QStringLiteral("0"));
        // The index of the last item, not the number of items: five items give 4.
        QCOMPARE(label("recItemMax"), QStringLiteral("4"));
        // Listed once although it drops in two slots; a leading zero is another ID.
        QCOMPARE(droppedBy(), QStringList({"Mossling (MOSSLING)", "Bog (old) wart (BOGWART)"}));
        // These labels name the drops of the monster shown, Mossling: slot 1 holds 501, slot 2
        // holds 503 and slot 3 is empty, which leaves its label blank.
        QCOMPARE(label("ItemLab1"), QStringLiteral("Red Berry"));
        QCOMPARE(label("ItemLab2"), QStringLiteral("Odd Box"));
        QCOMPARE(label("ItemLab3"), QString());
    }

    void theFourBoxesBelowGenderShowColumns17_15_16_14() {
        clickEntry(items, 1);
        // The gender box is there only as the upper bound for the first comparison. Its text is
        // not collected, as the loop starts at 1.
        const QList<CellEdit*> boxes = {edit("itemGender"), edit("itemView"), edit("itemwLV"),
                                        edit("itemeLV"), edit("itemLoc")};
        QStringList texts;
        for (int i = 1; i < boxes.size(); ++i) {
            // mapTo turns both positions into page coordinates, so boxes with different parents
            // can be compared. Each must lie strictly below the one before.
            QVERIFY(boxes[i]->mapTo(page, QPoint()).y() > boxes[i - 1]->mapTo(page, QPoint()).y());
            texts.append(boxes[i]->text());
        }
        // Iron Nail holds 2, 3, 4 and 5 in columns 14 to 17, so this order from top to bottom
        // proves columns 17, 15, 16, 14.
        QCOMPARE(texts, QStringList({"5", "3", "4", "2"}));
    }

    void nestedScriptsAreShownAndStoredUnchanged() {
        clickEntry(items, 2);
        QCOMPARE(box("itemUse"), QStringLiteral("{ if (a) { b(1,2); } c; }"));
        QCOMPARE(edit("itemUse")->cursorPosition(), 0); // a long script shows from its start
        click("B_UpdateItem");
        showPage(*app, 2);
        app->trigger(QStringLiteral("T1"));
        // An update without edits followed by a save has to give back the same bytes. A comma
        // inside braces, as in b(1,2), must not be taken for a field separator on the way.
        QCOMPARE(readFile(app->form().workspace().items.path().display()), DbFixtures::file(Items));
    }

    void addItem_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("message");
        // A null ID stands for a cancelled prompt; addItem turns it into nullopt.
        QTest::newRow("first cancelled")
            << QString() << "NEW"
            << "Sorry, you have to enter BOTH item ID and item database name.";
        QTest::newRow("used id") << "503"
                                 << "NEW"
                                 << "Sorry, this item ID is already used.";
        QTest::newRow("used name") << "600"
                                   << "Odd_Box"
                                   << "Sorry, this item database name is already used.";
        // With both values taken the message is about the ID, which fixes the order of the two
        // checks.
        QTest::newRow("both used") << "503"
                                   << "Odd_Box"
                                   << "Sorry, this item ID is already used.";
    }
    void addItem() {
        QFETCH(QString, id);
        QFETCH(QString, db);
        QFETCH(QString, message);
        app->dialogs().answerPrompt(id.isNull() ? std::nullopt : std::optional(id));
        app->dialogs().answerPrompt(db);
        click("B_AddItem");
        // Both prompts appear even when the first is cancelled. The answers are judged together
        // afterwards, and one message follows.
        QCOMPARE(app->dialogs().ofKind(ScriptedDialogs::Kind::Prompt).size(), 2);
        QCOMPARE(app->dialogs().messages(), QStringList{message});
        // Still the index of the fifth item: a refused add must not leave a row behind.
        QCOMPARE(app->form().workspace().items.table().last(), 4);
    }

    void addItemThenUpdateWithoutAName() {
        // The leading space makes this a different ID from "501", so it is not refused as used,
        // and it is kept as typed.
        app->dialogs().answerPrompt(QStringLiteral(" 501"));
        app->dialogs().answerPrompt(QStringLiteral("Spaced"));
        click("B_AddItem");
        // A new item has no English name yet, so its entry shows the database name. The update
        // below stores the empty name box, and the entry becomes ",5".
        QCOMPARE(items->recordModel()->text(items->selectedPosition()), QStringLiteral("Spaced,5"));
        QCOMPARE(box("itemID"), QStringLiteral(" 501"));
        QCOMPARE(label("recItemMax"), QStringLiteral("5"));
        click("B_UpdateItem");
        QCOMPARE(items->recordModel()->text(items->selectedPosition()), QStringLiteral(",5"));
    }

    void updateMovesTheEntryInASortedList() {
        click("B_It_Name");
        // By name the order is 501, Ember Dust, Iron Nail, Odd Box, Red Berry: the digit sorts
        // before the letters, and Red Berry, row 0, comes last at position 4.
        QCOMPARE(entries(items).first(), QStringLiteral("501,3"));
        clickEntry(items, 4); // Red Berry,0
        edit("itemEname")->setText(QStringLiteral("Aaa Berry"));
        click("B_UpdateItem");
        // "Aaa Berry" sorts right after "501", so the entry moves from position 4 to 1, and the
        // selection has to move with it.
        QCOMPARE(items->selectedPosition(), 1);
        QCOMPARE(items->recordModel()->text(1), QStringLiteral("Aaa Berry,0"));
        QCOMPARE(box("itemID"), QStringLiteral("501"));
        // The mode survives unloading and loading (the update is dropped on purpose).
        showPage(*app, 2);
        // The unsaved change makes the unload ask. Discarding it brings Red Berry back, and
        // "501,3" in front shows that the sorting by name is still on.
        app->dialogs().answerSaveChanges(SaveChoice::Discard);
        app->trigger(QStringLiteral("his1"));
        app->trigger(QStringLiteral("ab1"));
        QCOMPARE(entries(items).first(), QStringLiteral("501,3"));
    }

    void searchFindsTheEarlierRowWhateverTheColumn() {
        app->dialogs().answerPrompt(QStringLiteral("501"));
        click("B_SearchItem");
        QCOMPARE(box("itemName"),
                 QStringLiteral("Red_Berry")); // row 0's ID comes before row 3's name
        app->dialogs().answerPrompt(QStringLiteral("Twin_A"));
        click("B_SearchItem");
        QCOMPARE(box("itemEname"), QStringLiteral("501"));
        QCOMPARE(label("recItem"), QStringLiteral("3"));
        app->dialogs().answerPrompt(QStringLiteral("red berry"));
        click("B_SearchItem");
        // "red berry" differs from the name of row 0 in case alone and is not found. The page
        // stays on row 3, where the search before had left it.
        QCOMPARE(box("itemEname"), QStringLiteral("501"));
    }

    void removeRelabelsAndCaptionsUnlock() {
        clickEntry(items, 4);
        click("B_RemoveItem");
        // A removed item keeps its row and its position and gets a new label, so the rows after it
        // are not renumbered.
        QCOMPARE(items->recordModel()->text(4), QStringLiteral("#REMOVED,4"));
        QCOMPARE(items->selectedPosition(), 4);
        QVERIFY(app->form().workspace().items.table().isRemoved(4));
        QTest::mouseClick(app->find<ClickLabel>(QStringLiteral("StaticText49")), Qt::LeftButton);
        // The same caption is clicked twice on purpose: the warning comes with every click, which
        // makes three messages in all.
        QTest::mouseClick(app->find<ClickLabel>(QStringLiteral("StaticText49")), Qt::LeftButton);
        QTest::mouseClick(app->find<ClickLabel>(QStringLiteral("StaticText50")), Qt::LeftButton);
        QVERIFY(edit("itemID")->isEnabled() && edit("itemName")->isEnabled());
        QCOMPARE(app->dialogs().messages(),
                 QStringList(3, "Please note that editing this value may be dangerous."));
    }

    void refusals_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("comma in a plain field") << "itemView"
                                                << "1,2"
                                                << "View";
        QTest::newRow("script without its closing brace") << "itemUse"
                                                          << "{ a; "
                                                          << "Use script";
        QTest::newRow("text after the script") << "itemEquip"
                                               << "{ a; } b"
                                               << "Equip script";
        QTest::newRow("line break in a script") << "itemUse"
                                                << "{ a;\n }"
                                                << "Use script";
    }
    // The parameter named box hides the helper of that name in here, so the widget is reached
    // through edit().
    void refusals() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, field);
        edit(qPrintable(box))->setText(value);
        click("B_UpdateItem");
        QCOMPARE(app->dialogs().messages().size(), 1);
        // The message has to quote the caption of the refused field, so the user can tell which
        // box to correct.
        QVERIFY2(
            app->dialogs().messages().first().contains(QLatin1Char('"') + field + QLatin1Char('"')),
            qPrintable(app->dialogs().messages().first()));
        // Column 18 is the Use script of the item shown, and "{}" is its value from loading: a
        // refused script must not reach the table.
        QCOMPARE(app->form().workspace().items.table().cellBytes(0, 18), QByteArray("{}"));
    }

    void droppedByJumpsToTheMonster() {
        // Both lists are sorted by name, so that positions and rows differ and a jump that mixed
        // them up would land on the wrong monster.
        click("B_It_Name"); // the item list order does not matter
        showPage(*app, 0);
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_Mob_Name")), Qt::LeftButton);
        showPage(*app, 2);
        clickEntry(items, entries(items).indexOf(QStringLiteral("Red Berry,0")));
        auto* searchList = app->find<RecordListView>(QStringLiteral("SearchList"));
        clickEntry(searchList, 0);
        QCOMPARE(currentPage(), 0);
        QCOMPARE(box("mobDBName"), QStringLiteral("MOSSLING"));
        // Compared as a row, because under the name order Mossling is not at position 0.
        QCOMPARE(monsters->recordModel()->rowOf(monsters->selectedPosition()), 0);
        // A name holding "(" cuts out the wrong text: only the page switch happens.
        showPage(*app, 2);
        clickEntry(searchList, 1);
        QCOMPARE(currentPage(), 0);
        QCOMPARE(box("mobDBName"), QStringLiteral("MOSSLING"));
        // Every click jumps, on the entry selected already too.
        clickEntry(monsters, 1);
        showPage(*app, 2);
        clickEntry(searchList, 0);
        clickEntry(monsters, 1);
        showPage(*app, 2);
        clickEntry(searchList, 0);
        QCOMPARE(currentPage(), 0);
        QCOMPARE(box("mobDBName"), QStringLiteral("MOSSLING"));
    }

    void dropSlotClickShowsTheItemBehind() {
        clickEntry(monsters, 0);
        // Slot 2 of Mossling holds 503. The click selects Odd Box on the Items page in the
        // background while the Monsters page stays in front.
        clickBox(edit("mobD2"));
        QCOMPARE(currentPage(), 0);
        QCOMPARE(box("itemEname"), QStringLiteral("Odd Box"));
        QCOMPARE(items->selectedPosition(), 2);
        // An ID that no item has leaves the Items page as it is: the item shown stays the one
        // selected, so Update item changes the record on screen.
        clickEntry(monsters, 3);
        clickBox(edit("mobD1"));
        QCOMPARE(box("itemEname"), QStringLiteral("Odd Box"));
        QCOMPARE(items->selectedPosition(), 2);
        clickBox(edit("mobMVP1"));
        QCOMPARE(label("MVPitemNAME"), QString()); // "0" names no item
        QCOMPARE(box("itemEname"), QStringLiteral("Odd Box"));
        // Grubble's first MVP slot holds 505, a real item, so this click fills the name label and
        // moves the Items page to row 4.
        clickEntry(monsters, 1);
        clickBox(edit("mobMVP1"));
        QCOMPARE(label("MVPitemNAME"), QStringLiteral("Ember Dust"));
        QCOMPARE(items->selectedPosition(), 4);
    }

    void withoutItemsTheSlotsSaySo() {
        showPage(*app, 2);
        app->trigger(QStringLiteral("his1"));
        // The item page was emptied; the dropped-by list now names monsters with an empty slot:
        // none.
        QCOMPARE(droppedBy(), QStringList());
        showPage(*app, 0);
        clickEntry(monsters, 1);
        // A filled slot without an item table gets this text instead of a blank label, so it
        // cannot be mistaken for an empty slot.
        QCOMPARE(label("ItemLab1"), QStringLiteral("No item db loaded"));
        clickBox(edit("mobMVP1"));
        QCOMPARE(label("MVPitemNAME"), QStringLiteral("No item db loaded"));
    }

    void duplicateIdsNameTheLastAndJumpToTheFirst() {
        showPage(*app, 2);
        app->trigger(QStringLiteral("his1"));
        // The old table was unloaded just before. Two records share ID 501, and the two lookups
        // differ: the label takes the last match, a click on the slot goes to the first.
        loadItems(*app, {item("501", "A", "First 501"), item("501", "B", "Second 501")});
        clickEntry(monsters, 0);
        QCOMPARE(label("ItemLab1"), QStringLiteral("Second 501"));
        clickBox(edit("mobD1"));
        QCOMPARE(box("itemEname"), QStringLiteral("First 501"));
    }

    void addToDrop_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("itemColumn");
        // The item column is 30 + 2 * choice for the drops, so Drop 4 (choice 3) is 36, and 50 + 2
        // * (choice - 8) for the MVP slots, so MVP 3 (choice 10) is 54. The chance sits in the
        // column after. Without a choice the first drop slot is used.
        QTest::newRow("no choice") << -1 << 30;
        QTest::newRow("Drop 1") << 0 << 30;
        QTest::newRow("Drop 4") << 3 << 36;
        QTest::newRow("Drop 8") << 7 << 44;
        QTest::newRow("MVP 1") << 8 << 50;
        QTest::newRow("MVP 3") << 10 << 54;
    }
    void addToDrop() {
        QFETCH(int, choice);
        QFETCH(int, itemColumn);
        showPage(*app, 0);
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_Mob_Name")), Qt::LeftButton);
        // The list is sorted by name here, so the position of row 1 has to be looked up.
        clickEntry(monsters, monsters->recordModel()->ListPosOfRow(1, 3)); // Grubble
        showPage(*app, 2);
        clickEntry(items, 3); // Twin_A, ID 504, which no monster drops yet
        // The monster box follows the monster selected on the other page, so the test does not
        // type a name.
        QCOMPARE(app->find<QComboBox>(QStringLiteral("C_Mob"))->currentText(),
                 QStringLiteral("GRUBBLE"));
        app->find<QComboBox>(QStringLiteral("C_Drop"))->setCurrentIndex(choice);
        app->find<QLineEdit>(QStringLiteral("C_Per"))->setText(QStringLiteral("75"));
        click("B_AddToDrop");
        const TMatrix& mobs = app->form().workspace().mobs.table();
        QCOMPARE(mobs.cell(1, itemColumn), QByteArrayView("504"));
        QCOMPARE(mobs.cell(1, itemColumn + 1), QByteArrayView("75"));
        // The command leaves the Items page in front and the same monster selected on the other
        // one.
        QCOMPARE(currentPage(), 2);
        QCOMPARE(monsters->recordModel()->rowOf(monsters->selectedPosition()), 1);
        QCOMPARE(edit("mobID")->text(), QStringLiteral("1002"));
        // Saving applies to the current page's table, and it is the monster table that changed.
        showPage(*app, 0);
        app->trigger(QStringLiteral("T1"));
        QList<QByteArray> expected = Monsters;
        // Starts from Grubble's original slots and overwrites the pair under test. For Drop 1 that
        // replaces 502, for MVP 1 it replaces 505. Comparing the whole file also shows that no
        // other cell or record changed.
        QMap<int, QByteArray> values{{30, "502"}, {50, "505"}};
        values[itemColumn] = "504";
        values[itemColumn + 1] = "75";
        expected[1] = mob("1002", "GRUBBLE", "Grubble", values);
        QCOMPARE(readFile(mobPath), DbFixtures::file(expected));
        // The dropped-by list of the item shown names the monster at once.
        QCOMPARE(droppedBy(), QStringList{QStringLiteral("Grubble (GRUBBLE)")});
    }

    void addToDropWritesNothingForAnUnknownMonsterOrABadChance() {
        // Two refusals in a row: a name no monster has, then a chance with a comma in it, the
        // field separator. One message in total means that the unknown name shows none, and the
        // text names the chance field of Drop 1.
        auto* cMob = app->find<QComboBox>(QStringLiteral("C_Mob"));
        cMob->setEditText(QStringLiteral("NOBODY"));
        click("B_AddToDrop");
        cMob->setEditText(QStringLiteral("GRUBBLE"));
        app->find<QLineEdit>(QStringLiteral("C_Per"))->setText(QStringLiteral("1,5"));
        click("B_AddToDrop");
        QCOMPARE(app->dialogs().messages().size(), 1);
        QVERIFY(app->dialogs().messages().first().contains(QStringLiteral("\"Drop 1 %\"")));
        QCOMPARE(app->form().workspace().mobs.table().cell(1, 30), QByteArrayView("502"));
    }

    // The dropped-by list and the monster choices follow the monster table; without an item
    // table no monster is listed, whatever the monsters' empty slots hold.
    void droppedByAndChoicesFollowTheTables() {
        auto* cMob = app->find<QComboBox>(QStringLiteral("C_Mob"));
        QCOMPARE(droppedBy().size(), 2);
        showPage(*app, 0);
        app->trigger(QStringLiteral("his1"));
        QCOMPARE(droppedBy(), QStringList());
        // Unloading the monsters empties the choices as well, so a drop cannot be aimed at a
        // monster that is gone.
        QCOMPARE(cMob->count(), 0);
        loadMonsters(*app, Monsters);
        QCOMPARE(droppedBy().size(), 2);
        QCOMPARE(cMob->count(), 4);
        // The choices are sorted by database name: ASHWING comes first although it is row 3 of the
        // table.
        QCOMPARE(cMob->itemText(0), QStringLiteral("ASHWING"));
        showPage(*app, 2);
        // Now the items go and the monsters stay. With no item shown, the empty slots of the
        // monsters must not count as matches.
        app->trigger(QStringLiteral("his1"));
        QCOMPARE(droppedBy(), QStringList());
        QCOMPARE(label("ItemLab1"), QStringLiteral("No item db loaded"));
    }
};

QTEST_MAIN(TestItemPage)
#include "test_itempage.moc"
