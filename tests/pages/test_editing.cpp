// Editing across the pages: the record a command changes is the one on screen, the views follow
// the data whatever changed it, every change can be undone and redone, and unsaved changes are
// known.
#include "PageTestKit.h"

#include "store/format/DbFiles.h"
#include "store/text/CellText.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace PageTestKit;
using DbFixtures::item;
using DbFixtures::mob;
using DbFixtures::skill;

namespace {

// Mossling drops Red Berry in slot 1 and Ember Dust in MVP slot 1; Grubble has "0" in slot 1,
// Vel Ring in slot 2 and an empty slot 3.
const QList<QByteArray> Monsters = {
    mob("1001", "MOSSLING", "Mossling", {{30, "501"}, {50, "503"}}),
    mob("1002", "GRUBBLE", "Grubble", {{30, "0"}, {32, "502"}, {34, ""}}),
    mob("1003", "BOGWART", "Bogwart"),
};
const QList<QByteArray> Items = {
    item("501", "Red_Berry", "Red Berry", {{5, "10"}}),
    item("502", "Vel_Ring", "Vel Ring", {{5, "400"}}),
    item("503", "Ember_Dust", "Ember Dust"),
};
const QList<QByteArray> Skills = {
    skill("1001", "MOSSLING", "12"),
    skill("1002", "GRUBBLE", "14"),
    skill("1002", "GRUBBLE", "15"),
};

enum Command {
    UpdateMonster,
    AddMonster,
    RemoveMonster,
    UpdateItem,
    AddItem,
    RemoveItem,
    AddToDrop,
    AddSkill,
    UpdateSkill,
    RemoveSkill
};

} // namespace

class TestEditing : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;
    RecordListView* monsters = nullptr;
    RecordListView* items = nullptr;
    RecordListView* skills = nullptr;

    Workspace& ws() { return app->form().workspace(); }
    void click(const char* name) {
        QTest::mouseClick(app->find<QPushButton>(QLatin1String(name)), Qt::LeftButton);
    }
    CellEdit* edit(const char* name) { return app->find<CellEdit>(QLatin1String(name)); }
    QString box(const char* name) { return edit(name)->text(); }
    void setBox(const char* name, const QString& text) { edit(name)->setText(text); }
    QString label(const char* name) { return app->find<QLabel>(QLatin1String(name))->text(); }
    int currentPage() { return app->find<QTabWidget>(QStringLiteral("Strony"))->currentIndex(); }
    QAction* action(const char* name) { return app->find<QAction>(QLatin1String(name)); }
    void clickMonster(int position) {
        showPage(*app, 0);
        clickEntry(monsters, position);
    }
    // The three tables as they would be saved, removal marks included.
    QByteArray tables() {
        QByteArray all;
        for (const Database* db : ws().all()) {
            all += WriteDb(db->kind(), db->table());
            for (int r = 0; r <= db->last(); ++r)
                all += db->table().isRemoved(r) ? "R" : "-";
            all += '\n';
        }
        return all;
    }
    void loadSkills() {
        const QString path =
            app->sandbox().writeFile(QStringLiteral("mob_skill_db.txt"), DbFixtures::file(Skills));
        ws().skills.setPath(FilePath::fromUser(path));
        showPage(*app, 1);
        app->trigger(QStringLiteral("ab1"));
        showPage(*app, 0);
    }

private slots:
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        loadMonsters(*app, Monsters);
        loadItems(*app, Items);
        loadSkills();
        monsters = app->find<RecordListView>(QStringLiteral("MonsterList"));
        items = app->find<RecordListView>(QStringLiteral("ItemList"));
        skills = app->find<RecordListView>(QStringLiteral("SkillList"));
        app->dialogs().clear();
    }
    void cleanup() {
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        app.reset();
    }

    // A click into a drop slot that names no item leaves the Items page as it is, so Update
    // item changes the item that is selected and shown, not item row 0.
    void aSlotWithoutAnItemLeavesTheItemShown() {
        showPage(*app, 2);
        clickEntry(items, 1); // Vel Ring
        clickMonster(1);      // Grubble
        QTest::mouseClick(boxOf(named<MonsterPage>(&app->form(), "TabSheet1"), 30),
                          Qt::LeftButton); // "0"
        QTest::mouseClick(boxOf(named<MonsterPage>(&app->form(), "TabSheet1"), 34),
                          Qt::LeftButton); // empty
        QTest::mouseClick(boxOf(named<MonsterPage>(&app->form(), "TabSheet1"), 50),
                          Qt::LeftButton); // MVP 1: "0"
        QCOMPARE(label("MVPitemNAME"), QString());
        showPage(*app, 2);
        QCOMPARE(box("itemEname"), QStringLiteral("Vel Ring"));
        boxOf(named<ItemPage>(&app->form(), "TabSheet2"), 5)->setText(QStringLiteral("450"));
        click("B_UpdateItem");
        QCOMPARE(ws().items.table().cell(1, 5), QByteArrayView("450"));
        QCOMPARE(ws().items.table().cell(0, 1), QByteArrayView("501"));
        QCOMPARE(ws().items.table().cell(0, 5), QByteArrayView("10"));
        QVERIFY(app->dialogs().messages().isEmpty());
    }

    // The drop names and the MVP drop name follow the monster shown, whatever shows it, and the
    // items they name, whatever changes them.
    void dropNamesFollowTheMonsterAndTheItems() {
        clickMonster(0);
        QTest::mouseClick(boxOf(named<MonsterPage>(&app->form(), "TabSheet1"), 50), Qt::LeftButton);
        QCOMPARE(label("MVPitemNAME"), QStringLiteral("Ember Dust"));
        QCOMPARE(label("ItemLab1"), QStringLiteral("Red Berry"));
        app->dialogs().answerPrompt(QStringLiteral("GRUBBLE"));
        click("B_SearchMob");
        QCOMPARE(label("ItemLab1"), QString());
        QCOMPARE(label("ItemLab2"), QStringLiteral("Vel Ring"));
        QCOMPARE(label("MVPitemNAME"), QString()); // Grubble's MVP slot 1 holds "0"
        // Typing into a slot names what is typed.
        boxOf(named<MonsterPage>(&app->form(), "TabSheet1"), 30)->clear();
        QTest::keyClicks(boxOf(named<MonsterPage>(&app->form(), "TabSheet1"), 30),
                         QStringLiteral("503"));
        QCOMPARE(label("ItemLab1"), QStringLiteral("Ember Dust"));
        // Add to drop writes Red Berry into Grubble's slot 1, which is shown at once.
        showPage(*app, 2);
        clickEntry(items, 0);
        app->find<QComboBox>(QStringLiteral("C_Mob"))->setEditText(QStringLiteral("GRUBBLE"));
        app->find<QComboBox>(QStringLiteral("C_Drop"))->setCurrentIndex(0);
        click("B_AddToDrop");
        QCOMPARE(label("ItemLab1"), QStringLiteral("Red Berry"));
        // Renaming the item renames the label.
        setBox("itemEname", QStringLiteral("Red Berry X"));
        click("B_UpdateItem");
        QCOMPARE(label("ItemLab1"), QStringLiteral("Red Berry X"));
    }

    // The skill list lists the skills of the monster shown; only a click in the monster list
    // warns of a monster without skills.
    void skillListFollowsTheMonsterShown() {
        clickMonster(0);
        QCOMPARE(entries(skills), QStringList{QStringLiteral("12,0")});
        app->dialogs().answerPrompt(QStringLiteral("GRUBBLE"));
        click("B_SearchMob");
        QCOMPARE(entries(skills), (QStringList{"14,1", "15,2"}));
        app->dialogs().answerPrompt(QStringLiteral("1009"));
        app->dialogs().answerPrompt(QStringLiteral("NEWBIE"));
        click("B_AddMonster");
        QCOMPARE(entries(skills), QStringList());
        QCOMPARE(box("skSID"), QString());
        QVERIFY(app->dialogs().messages().isEmpty());
        // Add a skill now belongs to the new monster, and its list shows it.
        showPage(*app, 1);
        app->dialogs().answerPrompt(QStringLiteral("12"));
        click("B_AddSkill");
        QCOMPARE(entries(skills), QStringList{QStringLiteral("12,3")});
        QCOMPARE(ws().skills.table().cell(3, 1), QByteArrayView("1009"));
    }

    void undoAndRedoEveryCommand_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("undoText");
        QTest::addColumn<int>("page");
        QTest::newRow("Update monster") << int(UpdateMonster) << "Undo Update monster GRUBBLE" << 0;
        QTest::newRow("Add monster") << int(AddMonster) << "Undo Add monster NEWBIE" << 0;
        QTest::newRow("Remove monster") << int(RemoveMonster) << "Undo Remove monster GRUBBLE" << 0;
        QTest::newRow("Update item") << int(UpdateItem) << "Undo Update item Vel_Ring" << 2;
        QTest::newRow("Add item") << int(AddItem) << "Undo Add item Gold_Coin" << 2;
        QTest::newRow("Remove item") << int(RemoveItem) << "Undo Remove item Vel_Ring" << 2;
        QTest::newRow("Add to drop") << int(AddToDrop) << "Undo Add to drop BOGWART" << 0;
        QTest::newRow("Add a skill") << int(AddSkill) << "Undo Add a skill GRUBBLE" << 1;
        QTest::newRow("Update skill") << int(UpdateSkill) << "Undo Update skill GRUBBLE" << 1;
        QTest::newRow("Remove a skill") << int(RemoveSkill) << "Undo Remove a skill GRUBBLE" << 1;
    }
    void undoAndRedoEveryCommand() {
        QFETCH(int, command);
        QFETCH(QString, undoText);
        QFETCH(int, page);
        clickMonster(1); // Grubble, with his skills
        showPage(*app, 2);
        clickEntry(items, 1); // Vel Ring
        showPage(*app, 1);
        clickEntry(skills, 0);
        const QByteArray before = tables();
        QVERIFY(!action("Undo1")->isEnabled());
        QVERIFY(!app->form().isWindowModified());

        switch (Command(command)) {
        case UpdateMonster:
            showPage(*app, 0);
            setBox("mobName", QStringLiteral("Grub"));
            click("B_UpdateMonster");
            break;
        case AddMonster:
            app->dialogs().answerPrompt(QStringLiteral("1009"));
            app->dialogs().answerPrompt(QStringLiteral("NEWBIE"));
            click("B_AddMonster");
            break;
        case RemoveMonster:
            click("B_RemoveMonster");
            break;
        case UpdateItem:
            setBox("itemEname", QStringLiteral("Vel Ring+"));
            click("B_UpdateItem");
            break;
        case AddItem:
            app->dialogs().answerPrompt(QStringLiteral("504"));
            app->dialogs().answerPrompt(QStringLiteral("Gold_Coin"));
            click("B_AddItem");
            break;
        case RemoveItem:
            click("B_RemoveItem");
            break;
        case AddToDrop:
            app->find<QComboBox>(QStringLiteral("C_Mob"))->setEditText(QStringLiteral("BOGWART"));
            app->find<QComboBox>(QStringLiteral("C_Drop"))->setCurrentIndex(9);
            app->find<QLineEdit>(QStringLiteral("C_Per"))->setText(QStringLiteral("25"));
            click("B_AddToDrop");
            break;
        case AddSkill:
            app->dialogs().answerPrompt(QStringLiteral("12"));
            click("B_AddSkill");
            break;
        case UpdateSkill:
            setBox("skCondV", QStringLiteral("77"));
            click("B_UpdateSkill");
            break;
        case RemoveSkill:
            click("B_RemoveSkill");
            break;
        }
        const QByteArray after = tables();
        QVERIFY(after != before);
        QVERIFY(app->form().isWindowModified());
        QCOMPARE(action("Undo1")->text(), undoText);

        showPage(*app, (page + 1) % 3);
        action("Undo1")->trigger();
        QCOMPARE(tables(), before);
        QCOMPARE(currentPage(), page);
        QVERIFY(!app->form().isWindowModified()); // back to what was loaded
        QVERIFY(action("Redo1")->isEnabled());
        action("Redo1")->trigger();
        QCOMPARE(tables(), after);
        QVERIFY(app->form().isWindowModified());
        action("Undo1")->trigger();
        QCOMPARE(tables(), before);
        QVERIFY(app->dialogs().messages().isEmpty());
    }

    // Undo shows the record it restored, with its entry selected.
    void undoShowsTheRecord() {
        clickMonster(1);
        setBox("mobName", QStringLiteral("Grub"));
        click("B_UpdateMonster");
        clickMonster(2);
        showPage(*app, 2);
        action("Undo1")->trigger();
        QCOMPARE(currentPage(), 0);
        QCOMPARE(box("mobName"), QStringLiteral("Grubble"));
        QCOMPARE(monsters->recordModel()->rowOf(monsters->selectedPosition()), 1);
        // Undoing an add whose entry is selected shows the entry that took its place.
        app->dialogs().answerPrompt(QStringLiteral("1009"));
        app->dialogs().answerPrompt(QStringLiteral("NEWBIE"));
        click("B_AddMonster");
        QCOMPARE(box("mobDBName"), QStringLiteral("NEWBIE"));
        action("Undo1")->trigger();
        QCOMPARE(ws().mobs.last(), 2);
        QCOMPARE(monsters->recordModel()->count(), 3);
        QCOMPARE(box("mobDBName"),
                 decodeCell(ws().mobs.table().cell(
                     monsters->recordModel()->rowOf(monsters->selectedPosition()), 2)));
        QCOMPARE(label("recMobMax"), QStringLiteral("2"));
    }

    // Undoing a change to a skill of another monster than the one shown shows that monster, so
    // the list, the boxes and the commands agree on the skill brought back.
    void undoOfAnotherMonstersSkillShowsThatMonster() {
        clickMonster(1); // Grubble
        showPage(*app, 1);
        clickEntry(skills, 1); // row 2
        const QString old = box("skCondV");
        setBox("skCondV", QStringLiteral("77"));
        click("B_UpdateSkill");
        clickMonster(0); // the skill list now holds Mossling's skill
        action("Undo1")->trigger();
        QCOMPARE(currentPage(), 1);
        QCOMPARE(box("skSID"), QStringLiteral("15"));
        QCOMPARE(box("skCondV"), old);
        QCOMPARE(entries(skills), (QStringList{"14,1", "15,2"}));
        QCOMPARE(skills->recordModel()->rowOf(skills->selectedPosition()), 2);
        QCOMPARE(box("mobDBName"), QStringLiteral("GRUBBLE"));
        setBox("skCondV", QStringLiteral("88"));
        click("B_UpdateSkill");
        QCOMPARE(ws().skills.table().cell(2, 11), QByteArrayView("88"));
        QVERIFY(app->dialogs().messages().isEmpty());
    }

    // Loading or unloading one database leaves the others' undo steps, unsaved marks and records
    // as they were.
    void undoStepsOutliveOtherDatabasesLoads() {
        showPage(*app, 2);
        clickEntry(items, 1); // Vel Ring, price 400
        setBox("itemPrice", QStringLiteral("450"));
        click("B_UpdateItem");
        clickMonster(1);
        setBox("mobName", QStringLiteral("Grub"));
        click("B_UpdateMonster");
        setBox("mobLV", QStringLiteral("9"));
        click("B_UpdateMonster");
        showPage(*app, 1);
        app->trigger(QStringLiteral("his1")); // the skills: nothing unsaved, no question
        showPage(*app, 0);
        action("Undo1")->trigger();
        action("Undo1")->trigger();
        QCOMPARE(ws().mobs.table().cell(1, 3), QByteArrayView("Grubble"));
        QVERIFY(!ws().mobs.isModified());
        QVERIFY(app->form().isWindowModified()); // the item still differs
        action("Undo1")->trigger();
        QCOMPARE(ws().items.table().cell(1, 5), QByteArrayView("400"));
        QVERIFY(!app->form().isWindowModified());
        action("Redo1")->trigger();
        QCOMPARE(ws().items.table().cell(1, 5), QByteArrayView("450"));

        // An add redone after another database went away writes its record, not empty fields.
        app->dialogs().answerPrompt(QStringLiteral("1009"));
        app->dialogs().answerPrompt(QStringLiteral("NEWBIE"));
        click("B_AddMonster");
        app->dialogs().answerSaveChanges(SaveChoice::Discard);
        showPage(*app, 2);
        app->trigger(QStringLiteral("his1"));
        action("Undo1")->trigger();
        action("Redo1")->trigger();
        showPage(*app, 0);
        app->trigger(QStringLiteral("T1"));
        QVERIFY(readFile(ws().mobs.path().display())
                    .endsWith("1009,NEWBIE" + QByteArray(53, ',') + "\r\n"));
    }

    // A new change drops what was undone; a refused update records nothing.
    void redoHistoryAndRefusals() {
        clickMonster(1);
        setBox("mobName", QStringLiteral("Grub"));
        click("B_UpdateMonster");
        action("Undo1")->trigger();
        setBox("mobName", QStringLiteral("Grubby"));
        click("B_UpdateMonster");
        QVERIFY(!action("Redo1")->isEnabled());
        setBox("mobName", QStringLiteral("a,b"));
        click("B_UpdateMonster"); // refused: a comma
        QCOMPARE(app->dialogs().messages().size(), 1);
        QCOMPARE(action("Undo1")->text(), QStringLiteral("Undo Update monster GRUBBLE"));
        action("Undo1")->trigger();
        QCOMPARE(ws().mobs.table().cell(1, 3), QByteArrayView("Grubble"));
        QVERIFY(!action("Undo1")->isEnabled());
    }

    // Unload asks before it drops unsaved changes; with none it acts at once. After it there is
    // nothing to undo.
    void unloadAsksWhenChangesAreUnsaved() {
        clickMonster(1);
        setBox("mobName", QStringLiteral("Grub"));
        click("B_UpdateMonster");
        app->dialogs().answerSaveChanges(SaveChoice::Cancel);
        app->trigger(QStringLiteral("his1"));
        QVERIFY(ws().mobs.isLoaded());
        QCOMPARE(ws().mobs.table().cell(1, 3), QByteArrayView("Grub"));
        app->dialogs().answerSaveChanges(SaveChoice::Discard);
        app->trigger(QStringLiteral("his1"));
        QVERIFY(!ws().mobs.isLoaded());
        QVERIFY(!app->form().isWindowModified());
        QVERIFY(!action("Undo1")->isEnabled());
        QCOMPARE(app->dialogs().ofKind(ScriptedDialogs::Kind::SaveChanges).size(), 2);
        // Nothing unsaved: no question.
        showPage(*app, 2);
        app->trigger(QStringLiteral("his1"));
        QCOMPARE(app->dialogs().ofKind(ScriptedDialogs::Kind::SaveChanges).size(), 2);
        QVERIFY(app->dialogs().allAnswersUsed());
    }

    // The mark says whether the default file holds the records: a save clears it, a failed save
    // keeps it, and File as.. writes a copy that leaves it as it was.
    void theMarkFollowsTheDefaultFile() {
        clickMonster(1);
        setBox("mobName", QStringLiteral("Grub"));
        click("B_UpdateMonster");
        const FilePath path = ws().mobs.path();
        ws().mobs.setPath(
            FilePath::fromUser(app->sandbox().path(QStringLiteral("no/such/folder/mob.txt"))));
        app->trigger(QStringLiteral("T1"));
        QCOMPARE(app->dialogs().errors(), QStringList{QStringLiteral("Invalid filename.")});
        QVERIFY(app->form().isWindowModified());
        ws().mobs.setPath(path);
        const QByteArray before = readFile(path.display());
        app->dialogs().answerFile(app->sandbox().path(QStringLiteral("copy.txt")));
        app->trigger(QStringLiteral("ab2"));
        QVERIFY(readFile(app->sandbox().path(QStringLiteral("copy.txt"))).contains(",Grub,"));
        QVERIFY(app->form().isWindowModified());
        QCOMPARE(readFile(path.display()), before);
        app->trigger(QStringLiteral("T1")); // Save -> File still writes the default file
        QVERIFY(readFile(path.display()).contains(",Grub,"));
        QVERIFY(!app->form().isWindowModified());
        action("Undo1")->trigger(); // differs from what was saved now
        QVERIFY(app->form().isWindowModified());
        action("Redo1")->trigger();
        QVERIFY(!app->form().isWindowModified());
    }
};

QTEST_MAIN(TestEditing)
#include "test_editing.moc"
