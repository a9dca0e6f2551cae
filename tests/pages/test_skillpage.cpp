/*
 * Drives the Monster skills page of the real main window with mouse clicks, key presses and
 * scripted dialog answers, then compares the skill list, the boxes, the help texts, the messages
 * and the skill table with what is expected. A fresh application is started for each test, with
 * the same four monsters and six skills loaded, so row numbers in the expectations refer to those
 * six rows unless a test loads its own. The monsters are loaded before the skills, because the
 * skill list shows the rows of the monster shown. At the end of each test every dialog must have
 * been expected and every prepared answer used.
 */
#include "PageTestKit.h"

#include "pages/MonsterPage.h"
#include "pages/SkillPage.h"
#include "store/format/DbFiles.h"
#include "widgets/ClickLabel.h"
#include "widgets/HelpLabel.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace PageTestKit;
using DbFixtures::mob;
using DbFixtures::skill;

namespace {

// Mossling has two skills, Grubble three, Ember Imp none; the fourth monster's ID ends in a
// blank, so it matches none of Grubble's rows.
const QList<QByteArray> Monsters = {
    mob("1001", "MOSSLING", "Mossling"),
    mob("1002", "GRUBBLE", "Grubble"),
    mob("1003", "EMBERIMP", "Ember Imp"),
    mob("1002 ", "SPACED", "Spaced"),
};

// Rows 0 to 5 of the table; the pairs name a column and its value, such as 5 for the rate and 10
// for the condition type. Mossling owns rows 0 and 3, Grubble rows 1, 2 and 5. Skill 12 stands in
// rows 0 and 5 and skill 17 only in row 4, which the tests for adding rely on. Changing a row
// shifts many expected labels.
const QList<QByteArray> Skills = {
    skill("1001", "MOSSLING", "12",
          {{3, "idle"}, {5, "500"}, {10, "always"}, {11, "40"}, {17, "d"}}),
    skill("1002", "GRUBBLE", "14"),
    skill("1002", "GRUBBLE", "15", {{5, "250"}}),
    skill("1001", "MOSSLING", "16", {{10, "slavelt"}, {11, "2"}}),
    skill("1004", "OTHER", "17"),
    skill("1002", "GRUBBLE", "12"),
};

// Expected when a click in the monster list picks a monster without skills, but not after a load.
const QString NoSkills = QStringLiteral("Warning, this monster does not have any skills!");
const QString Dangerous = QStringLiteral("Please note that editing this value may be dangerous.");

// The condition keyword table as it must read, byte for byte.
QString expectedKeywordTable() {
    // Spelling and tabs count, since the whole string is compared. The "slavelt" text runs over
    // two lines, the second starting with three tabs in place of a keyword, so fifteen keywords
    // give sixteen lines.
    const QStringList lines = {
        "always\t\t\tuncondtional",
        "myhpltmaxrate\t\twhen the mobs hp drops to a certain %",
        "mystatuson\t\tif the mob has any abnormalities in status (condition value)",
        "mystatusoff\t\tif the mob has ended any abnormalities in status (condition value)",
        "friendhpltmaxrate\twhen the mobs friends hp drops to a certain %",
        "friendstatuson\t\tif the friend has any abnormalities in status (condition value)",
        "friendstatusoff\t\tif the friend has ended any abnormalities in status (condition value)",
        "attackpcgt\t\tattack PC number of specification",
        "attackpcge\t\tattack PC becomes more than the number of specification",
        "slavelt\t\t\twhen the number of slaves is lower than the original number of",
        "\t\t\tspecification",
        "slavele\t\t\twhen the all the slaves are dead",
        "closedattacked\t\twhen melee attacked (close range attack)",
        "longrangeattacked\twhen long ranged attacked (like bows and far range weapons)",
        "skillused\t\twhen a skill is used on the mob",
        "casttargeted\t\twhen a target is in cast range",
    };
    return lines.join(QLatin1Char('\r'));
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so nothing a test changes
// reaches the next one.
class TestSkillPage : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;
    // The three pointers belong to the application in app and are set again by init(); they must
    // not be used after cleanup() has reset it. They do stay good when a table is unloaded and
    // loaded again, as several tests do.
    RecordListView* mobList = nullptr;
    RecordListView* list = nullptr;
    const TMatrix* skills = nullptr;
    QString skillPath;

    // Boxes are found by object name, so renaming one in the page breaks the tests that use it.
    CellEdit* edit(const char* name) { return app->find<CellEdit>(QLatin1String(name)); }
    QString box(const char* name) { return edit(name)->text(); }
    void setBox(const char* name, const QString& text) { edit(name)->setText(text); }
    void click(const char* button) {
        QTest::mouseClick(app->find<QPushButton>(QLatin1String(button)), Qt::LeftButton);
    }
    void clickCaption(const QString& name) {
        QTest::mouseClick(app->find<ClickLabel>(name), Qt::LeftButton);
    }
    QString label(const char* name) { return app->find<QLabel>(QLatin1String(name))->text(); }
    // Reads the plain text kept in the property, not text(), because the keyword table is shown as
    // an HTML table there.
    QString help(const char* name) {
        return app->find<HelpLabel>(QLatin1String(name))->property("helpText").toString();
    }
    QStringList messages() { return app->dialogs().messages(); }
    // The table as it would be written now, without saving. Taken before and after a refused
    // command, it shows that no written cell was changed.
    QByteArray skillFileNow() { return WriteDb(DbKind::Skill, *skills); }

    // Writes the skill file and loads it with Load -> Default on the Monster skills page.
    void loadSkills(const QList<QByteArray>& lines) {
        // The path is kept so that a test can read the same file again after saving.
        skillPath =
            app->sandbox().writeFile(QStringLiteral("mob_skill_db.txt"), DbFixtures::file(lines));
        app->form().workspace().skills.setPath(FilePath::fromUser(skillPath));
        showPage(*app, 1);
        app->trigger(QStringLiteral("ab1"));
    }
    // The monster list is on the Monsters page: bring it to the front for the click.
    void clickMonster(int position) {
        // Page 1 is brought back at the end, so that the calls that follow work on the skill page.
        showPage(*app, 0);
        QCoreApplication::processEvents();
        clickEntry(mobList, position);
        showPage(*app, 1);
    }
    // A list lays its entries out when the event loop runs, as it does before a user clicks.
    void clickSkill(int position) {
        QCoreApplication::processEvents();
        clickEntry(list, position);
        QCOMPARE(list->selectedPosition(), position);
    }
    // A widget has the keyboard focus only in an active window, so tests that check hasFocus() or
    // the help shown on focus call this first.
    void focusWindow() {
        app->form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app->form()));
    }

private slots:
    // The skills come after the monsters: the load then finds Mossling, the first monster, shown
    // and lists the two skills of that monster. The list pointers are fetched last, since the load
    // helpers do not need them.
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        loadMonsters(*app, Monsters);
        loadSkills(Skills);
        mobList = app->find<RecordListView>(QStringLiteral("MonsterList"));
        list = app->find<RecordListView>(QStringLiteral("SkillList"));
        skills = &app->form().workspace().skills.table();
        QVERIFY(mobList && list);
    }
    // A dialog no test expected fails here, and so does a prepared answer that no prompt asked
    // for. A test that expects a prompt must therefore prepare exactly the answers it uses.
    void cleanup() {
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        QVERIFY(app->dialogs().allAnswersUsed());
        app.reset();
    }

    void loadListsTheShownMonstersSkills() {
        QVERIFY(messages().isEmpty());
        // An entry reads skill number, comma, table row: "16,3" is skill 16 in row 3. The row part
        // ties the entry to its record, as the same number can stand in several rows.
        QCOMPARE(entries(list), QStringList({"12,0", "16,3"}));
        QCOMPARE(list->selectedPosition(), 0);
        QCOMPARE(box("skMID"), QStringLiteral("1001"));
        QCOMPARE(box("skMName"), QStringLiteral("MOSSLING"));
        QCOMPARE(box("skState"), QStringLiteral("idle"));
        QCOMPARE(box("skSID"), QStringLiteral("12"));
        QCOMPARE(box("skRate"), QStringLiteral("500"));
        QCOMPARE(box("skCondT"), QStringLiteral("always"));
        QCOMPARE(box("skCondV"), QStringLiteral("40"));
        QCOMPARE(box("skDummy"), QStringLiteral("d"));
        // "Max" is the last row number of the whole table, 5 for six rows, not the number of
        // entries listed.
        QCOMPARE(label("recSkillMax"), QStringLiteral("5"));
        // The key fields start locked; a click on their caption unlocks them.
        for (const char* guarded : {"skMID", "skMName", "skSID"})
            QVERIFY(!edit(guarded)->isEnabled());
        QVERIFY(edit("skState")->isEnabled());
        QCOMPARE(help("skDesc"), QString());
        QCOMPARE(help("skVal"), QString());

        // One mouse click must give exactly one signal, even though it also moves the selection.
        QSignalSpy clicks(list, &RecordListView::userClicked);
        clickSkill(1);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(box("skSID"), QStringLiteral("16"));
        QCOMPARE(box("skCondT"), QStringLiteral("slavelt"));
        // Row 3 sets only columns 10 and 11, so this "0" is the value the fixture gives a state
        // that is not named.
        QCOMPARE(box("skState"), QStringLiteral("0"));
        QCOMPARE(list->selectedPosition(), 1);
    }

    void listFollowsTheMonsterListInRowOrder() {
        // Monster 1002's skills stand in rows 5, 6 and 900 of fifteen hundred.
        QList<QByteArray> many;
        // Every row starts as Mossling's, with a six-digit number that cannot be mistaken for one
        // of the three rows replaced below.
        for (int r = 0; r < 1500; ++r)
            many.append(skill("1001", "MOSSLING", QByteArray::number(100000 + r)));
        many[5] = skill("1002", "GRUBBLE", "75");
        many[6] = skill("1002", "GRUBBLE", "3");
        many[900] = skill("1002", "GRUBBLE", "61", {{6, "cast"}});
        // Unloads the skills loaded by init() before the larger file takes their place.
        app->trigger(QStringLiteral("his1"));
        loadSkills(many);
        // 1500 rows less Grubble's three; the last row is 1499.
        QCOMPARE(list->recordModel()->count(), 1497);
        QCOMPARE(label("recSkillMax"), QStringLiteral("1499"));

        clickMonster(1);
        // 75, 3, 61 is sorted neither by number nor by text, so only the order of the rows gives
        // this result.
        QCOMPARE(entries(list), QStringList({"75,5", "3,6", "61,900"}));
        QCOMPARE(list->selectedPosition(), 0);
        QCOMPARE(box("skSID"), QStringLiteral("75"));
        QCOMPARE(label("recSkillMax"), QStringLiteral("1499"));
        // The third entry must lead to row 900 and not to row 2; the text in column 6 proves which
        // record was read.
        clickSkill(2);
        QCOMPARE(box("skCasttime"), QStringLiteral("cast"));
        QCOMPARE(box("skSID"), QStringLiteral("61"));
        QVERIFY(messages().isEmpty());
    }

    // Both rows must end in an empty list. The second one shows that IDs are compared exactly:
    // "1002 " does not find the rows of "1002".
    void monsterWithoutSkills_data() {
        QTest::addColumn<int>("monster");
        QTest::newRow("no skill rows") << 2;
        QTest::newRow("ID with a trailing blank") << 3;
    }
    void monsterWithoutSkills() {
        QFETCH(int, monster);
        // Skill 16 is picked first because it is not the one shown after loading. Boxes that were
        // filled again from the first entry would show 12 and be noticed below.
        clickSkill(1);
        clickMonster(monster);
        QCOMPARE(messages(), QStringList{NoSkills});
        QCOMPARE(list->recordModel()->count(), 0);
        // The boxes keep the skill shown last, and "Max" its value.
        QCOMPARE(box("skMID"), QStringLiteral("1001"));
        QCOMPARE(box("skSID"), QStringLiteral("16"));
        QCOMPARE(label("recSkillMax"), QStringLiteral("5"));
        // Each selection of such a monster says so again.
        clickMonster(0);
        // Going back to Mossling adds no message and shows skill 12, so the second message comes
        // from the second selection of the other monster.
        clickMonster(monster);
        QCOMPARE(messages(), QStringList(2, NoSkills));
        QCOMPARE(box("skSID"), QStringLiteral("12"));
    }

    // Unloads both tables, then loads a monster file whose first monster, the one shown, has no
    // skills.
    void loadingForAMonsterWithoutSkills() {
        app->trigger(QStringLiteral("his1"));
        showPage(*app, 0);
        // The same menu entry acts on the page in front: the first call unloaded the skills, this
        // one the monsters.
        app->trigger(QStringLiteral("his1"));
        // Forgets the dialogs so far, so that the check below covers the two loads alone.
        app->dialogs().clear();
        loadMonsters(*app, {mob("1003", "EMBERIMP", "Ember Imp"), Monsters[0]});
        loadSkills(Skills);
        // Only a click in the monster list warns: a load lists what there is.
        QVERIFY(messages().isEmpty());
        QCOMPARE(list->recordModel()->count(), 0);
        QVERIFY(skills->isLoaded());
        QCOMPARE(box("skSID"), QString());
        // "Max" is set only when a skill is shown: it keeps the value of the earlier load.
        QCOMPARE(label("recSkillMax"), QStringLiteral("5"));
    }

    // With no entry selected there is no row number to work on. Each button gives one error that
    // quotes an empty text, and the typed rate does not reach the table.
    void updateOrRemoveOnAnEmptyList() {
        clickMonster(2);
        const QByteArray before = skillFileNow();
        setBox("skRate", QStringLiteral("777"));
        click("B_UpdateSkill");
        click("B_RemoveSkill");
        QCOMPARE(app->dialogs().errors(), QStringList(2, "'' is not a valid integer value."));
        QCOMPARE(skillFileNow(), before);
    }

    void commandsOnANotLoadedTable() {
        app->trigger(QStringLiteral("his1"));
        QCOMPARE(list->recordModel()->count(), 0);
        QCOMPARE(box("skSID"), QString());
        QCOMPARE(label("recSkillMax"), QStringLiteral("5"));
        // Unlike on an empty list of a loaded table, these two buttons do nothing at all here, not
        // even an error.
        click("B_UpdateSkill");
        click("B_RemoveSkill");
        QVERIFY(app->dialogs().shown.isEmpty());
        click("B_AddSkill");
        QCOMPARE(messages(),
                 QStringList{"Sorry, load monster skill database first. And buy me a beer too."});
        // The table is checked before the number is asked for, so no prompt appears and no answer
        // is prepared.
        QVERIFY(app->dialogs().ofKind(ScriptedDialogs::Kind::Prompt).isEmpty());
        click("B_SkillAll");
        QCOMPARE(messages().size(), 2);
        QVERIFY(messages().last().startsWith(
            QStringLiteral("Sorry, I am just too tired with apologizing already.")));
        QCOMPARE(list->recordModel()->count(), 0);
        QVERIFY(!skills->isLoaded());
    }

    void showAllListsEveryRow() {
        clickSkill(1);
        click("B_RemoveSkill");
        click("B_SkillAll");
        // The removed row 3 is listed too, as "16,3" without its mark: a fill writes plain labels,
        // while the table still holds the row as removed.
        QCOMPARE(entries(list), QStringList({"12,0", "14,1", "15,2", "16,3", "17,4", "12,5"}));
        QCOMPARE(list->selectedPosition(), 0);
        QCOMPARE(box("skSID"), QStringLiteral("12"));
        QCOMPARE(label("recSkillMax"), QStringLiteral("5"));
        QVERIFY(skills->isRemoved(3));
        QVERIFY(messages().isEmpty());
    }

    void updateStoresTheBoxesAndKeepsTheLabel() {
        clickSkill(1); // row 3
        Workspace& ws = app->form().workspace();
        // Marks row 3 as removed through the history rather than the button; column 0 holds the
        // mark. The page must show a change it did not make itself.
        ws.history.change(ws.skills, QStringLiteral("Remove skill"), 3, {{0, "REMOVED"}});
        setBox("skSID", QStringLiteral("99"));
        setBox("skCondV", QStringLiteral(" 50 "));
        // Set from code, a locked box takes the text as well, and the update stores it. Row 3 now
        // belongs to monster 1003 but stays in Mossling's list, as no fill follows.
        setBox("skMID", QStringLiteral("1003"));
        click("B_UpdateSkill");
        // Columns of the table: 1 is the monster ID, 4 the skill ID, 10 the condition type and 11
        // the condition value. Blanks around a value are stored as typed.
        QCOMPARE(skills->cell(3, 4), QByteArrayView("99"));
        QCOMPARE(skills->cell(3, 11), QByteArrayView(" 50 "));
        QCOMPARE(skills->cell(3, 1), QByteArrayView("1003"));
        QCOMPARE(skills->cell(3, 10), QByteArrayView("slavelt"));
        QVERIFY(skills->isRemoved(3));
        // No refill: the entry keeps its label (the mark set above shows) and selection, the
        // boxes what was typed.
        QCOMPARE(entries(list), QStringList({"12,0", "#REMOVED,3"}));
        QCOMPARE(list->selectedPosition(), 1);
        QCOMPARE(box("skCondV"), QStringLiteral(" 50 "));
        // A second update keeps the first label, too.
        setBox("skSID", QStringLiteral("98"));
        click("B_UpdateSkill");
        QCOMPARE(list->recordModel()->text(1), QStringLiteral("#REMOVED,3"));
        // A fill builds the label from the cells, so the number of the second update appears only
        // now.
        click("B_SkillAll");
        QCOMPARE(list->recordModel()->text(3), QStringLiteral("98,3"));
        QVERIFY(messages().isEmpty());
    }

    // An update writes the cells of a removed row but does not bring the row back.
    void updateOfARemovedEntryKeepsItsMark() {
        clickSkill(1);
        click("B_RemoveSkill");
        setBox("skSID", QStringLiteral("99"));
        click("B_UpdateSkill");
        QCOMPARE(entries(list), QStringList({"12,0", "#REMOVED,3"}));
        QCOMPARE(skills->cell(3, 4), QByteArrayView("99"));
        QVERIFY(skills->isRemoved(3));
    }

    void removeRelabelsUntilTheNextFill() {
        // Grubble's entries stand for rows 1, 2 and 5, so entry 1 is row 2, skill 15 with rate
        // 250.
        clickMonster(1);
        clickSkill(1);
        click("B_RemoveSkill");
        QCOMPARE(entries(list), QStringList({"14,1", "#REMOVED,2", "12,5"}));
        QCOMPARE(list->selectedPosition(), 1);
        QCOMPARE(box("skSID"), QStringLiteral("15"));
        QCOMPARE(box("skRate"), QStringLiteral("250"));
        // Changing a skill's label must not move the selection in the other list.
        QCOMPARE(mobList->selectedPosition(), 1);
        QVERIFY(skills->isRemoved(2));
        // The relabelled entry still names its row.
        clickSkill(0);
        // Leaving the entry and coming back forces its row to be read again from the label
        // "#REMOVED,2".
        clickSkill(1);
        QCOMPARE(box("skRate"), QStringLiteral("250"));
        clickMonster(0);
        clickMonster(1);
        QCOMPARE(entries(list), QStringList({"14,1", "15,2", "12,5"}));
        QVERIFY(skills->isRemoved(2));
        // Saving leaves the removed skill out.
        app->trigger(QStringLiteral("T1"));
        QList<QByteArray> kept = Skills;
        // Row 2 of the fixture is the removed one; the other five must come back byte for byte and
        // in order.
        kept.removeAt(2);
        QCOMPARE(readFile(skillPath), DbFixtures::file(kept));
    }

    void addTakesTheMonsterOfTheMonstersPage() {
        // The skill list follows the monster shown: after the search it lists Mossling's skills
        // (without message 22, which belongs to a click in the monster list).
        clickMonster(1);
        // A search changes the monster shown without a click in the list, which is how the two
        // sources of the current monster can differ.
        showPage(*app, 0);
        app->dialogs().answerPrompt(QStringLiteral("1001"));
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_SearchMob")), Qt::LeftButton);
        showPage(*app, 1);
        QCOMPARE(app->find<CellEdit>(QStringLiteral("mobID"))->text(), QStringLiteral("1001"));
        // Drops the search prompt, so that exactly one prompt is counted below.
        app->dialogs().clear();

        // Only Grubble has skill 15. A number is accepted if it is used anywhere in the table, not
        // just by the monster shown.
        app->dialogs().answerPrompt(QStringLiteral("15"));
        click("B_AddSkill");
        const auto prompts = app->dialogs().ofKind(ScriptedDialogs::Kind::Prompt);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].caption, QStringLiteral("Add a skill"));
        QCOMPARE(prompts[0].text, QStringLiteral("Enter skill number.\r"));
        QVERIFY(messages().isEmpty());
        QCOMPARE(skills->last(), 6);
        // Only monster ID, monster name and skill number are filled in; the state is empty, not
        // "0". Lines end in CR LF, so the split at LF leaves the CR.
        QCOMPARE(WriteDb(DbKind::Skill, *skills).split('\n').at(6),
                 QByteArray("1001,MOSSLING,,15,,,,,,,,,,,,,\r"));
        QCOMPARE(entries(list), QStringList({"12,0", "16,3", "15,6"}));
        QCOMPARE(list->selectedPosition(), 2);
        QCOMPARE(label("recSkillMax"), QStringLiteral("6"));
        QCOMPARE(box("skMID"), QStringLiteral("1001"));
        QCOMPARE(box("skMName"), QStringLiteral("MOSSLING"));
        QCOMPARE(box("skSID"), QStringLiteral("15"));
        QCOMPARE(box("skRate"), QString());
        QCOMPARE(box("skDummy"), QString());
        // Ready to be filled in and stored.
        setBox("skRate", QStringLiteral("10"));
        click("B_UpdateSkill");
        QCOMPARE(skills->cell(6, 5), QByteArrayView("10"));
    }

    // The new entry must also work as the first one of an empty list. Its ID and name come from
    // Ember Imp, and the name is "EMBERIMP", not the display name.
    void addOnAnEmptyList() {
        clickMonster(2);
        app->dialogs().answerPrompt(QStringLiteral("17"));
        click("B_AddSkill");
        QCOMPARE(entries(list), QStringList{"17,6"});
        QCOMPARE(list->selectedPosition(), 0);
        QCOMPARE(skills->cell(6, 1), QByteArrayView("1003"));
        QCOMPARE(skills->cell(6, 2), QByteArrayView("EMBERIMP"));
    }

    void addWithANumberOnlyARemovedRowUses() {
        click("B_SkillAll");
        // After Show all, entry and row numbers agree, so this is row 4, the only one with skill
        // 17. A removed row still counts as using its number.
        clickSkill(4);
        click("B_RemoveSkill");
        app->dialogs().answerPrompt(QStringLiteral("17"));
        click("B_AddSkill");
        QVERIFY(messages().isEmpty());
        QCOMPARE(skills->last(), 6);
        QCOMPARE(list->recordModel()->text(6), QStringLiteral("17,6"));
    }

    // Two kinds of refusal: a number no row uses, which covers a cancelled prompt and "12 " with
    // its blank, and a text with a character the file cannot hold in a field, where the message
    // names the field.
    void addRefused_data() {
        QTest::addColumn<QString>("answer"); // null: the prompt is cancelled
        QTest::addColumn<QString>("message");
        QTest::newRow("unused number") << "13"
                                       << "Sorry, there is no such skill.";
        QTest::newRow("cancelled") << QString() << "Sorry, there is no such skill.";
        QTest::newRow("trailing blank") << "12 "
                                        << "Sorry, there is no such skill.";
        QTest::newRow("comma") << "12,5"
                               << "\"Skill ID\"";
        QTest::newRow("line break") << "12\r\n"
                                    << "\"Skill ID\"";
        QTest::newRow("ctrl-z") << "12\x1a"
                                << "\"Skill ID\"";
    }
    void addRefused() {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        const QByteArray before = skillFileNow();
        // A null string stands for Cancel and becomes an empty optional; any other answer is typed
        // as it is.
        app->dialogs().answerPrompt(answer.isNull() ? std::nullopt : std::optional(answer));
        click("B_AddSkill");
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(message), qPrintable(messages().first()));
        QCOMPARE(skills->last(), 5);
        QCOMPARE(skillFileNow(), before);
        QCOMPARE(entries(list), QStringList({"12,0", "16,3"}));
    }

    // A comma would split the field and a line break the record. The monster ID is written first,
    // so a value starting with "//" would turn the whole line into a comment.
    void updateRefusesValuesThatWouldNotReadBack_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("comma") << "skRate"
                               << "1,5"
                               << "Rate";
        QTest::newRow("line break") << "skV1"
                                    << "a\nb"
                                    << "Value 1";
        QTest::newRow("ctrl-z") << "skDummy"
                                << "\x1a"
                                << "Dummy";
        QTest::newRow("comment") << "skMID"
                                 << "//1001"
                                 << "Monster ID";
    }
    void updateRefusesValuesThatWouldNotReadBack() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, field);
        const QByteArray before = skillFileNow();
        // A valid change next to the refused value. It must not be stored either: an update writes
        // all boxes or none.
        setBox("skState", QStringLiteral("changed"));
        setBox(qPrintable(box), value);
        click("B_UpdateSkill");
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(QLatin1Char('"') + field + QLatin1Char('"')),
                 qPrintable(messages().first()));
        QCOMPARE(skillFileNow(), before);
    }

    void captionsUnlockTheKeyFields_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("help");
        QTest::newRow("monster ID") << "StaticText106"
                                    << "skMID"
                                    << "This is an ID of a monster whose skill it willll be.";
        QTest::newRow("monster name") << "StaticText105"
                                      << "skMName"
                                      << "Not important. Dummy monster name.";
        QTest::newRow("skill ID")
            << "StaticText103"
            << "skSID"
            << "I would NOT recommend changing it, unless you have added your "
               "own skills. Otherwise use \"Add skill Button\".";
    }
    // The parameters box and help hide the methods of the same name, hence find() for the box and
    // this->help() for the texts.
    void captionsUnlockTheKeyFields() {
        QFETCH(QString, caption);
        QFETCH(QString, box);
        QFETCH(QString, help);
        focusWindow();
        auto* guarded = app->find<CellEdit>(box);
        // Disabled, a click into the box does nothing.
        QTest::mouseClick(guarded, Qt::LeftButton);
        QVERIFY(!guarded->hasFocus());
        QCOMPARE(this->help("skDesc"), QString());

        clickCaption(caption);
        QVERIFY(guarded->isEnabled());
        QCOMPARE(messages(), QStringList{Dangerous});
        QTest::mouseClick(guarded, Qt::LeftButton);
        QVERIFY(guarded->hasFocus());
        QCOMPARE(this->help("skDesc"), help);
        QCOMPARE(this->help("skVal"), QString());
        // Leaving by the tab key empties both help boxes.
        QTest::keyClick(guarded, Qt::Key_Tab);
        QVERIFY(!guarded->hasFocus());
        QCOMPARE(this->help("skDesc"), QString());
        // It stays unlocked; a further click warns again.
        clickCaption(caption);
        QVERIFY(guarded->isEnabled());
        QCOMPARE(messages(), QStringList(2, Dangerous));
        // Each caption unlocks its own field only, so exactly one of the three is enabled.
        int unlocked = 0;
        for (const char* name : {"skMID", "skMName", "skSID"})
            unlocked += edit(name)->isEnabled() ? 1 : 0;
        QCOMPARE(unlocked, 1);
    }

    void conditionValueShowsTheKeywordTable() {
        focusWindow();
        edit("skCondT")->setFocus();
        QVERIFY(edit("skCondT")->hasFocus());
        // The condition type has no help of its own; the table belongs to the value box, one tab
        // further.
        QCOMPARE(help("skVal"), QString());
        QTest::keyClick(edit("skCondT"), Qt::Key_Tab);
        QVERIFY(edit("skCondV")->hasFocus());
        QCOMPARE(help("skVal"), expectedKeywordTable());
        QCOMPARE(help("skDesc"), QString());
        QTest::keyClick(edit("skCondV"), Qt::Key_Tab);
        QVERIFY(edit("skV1")->hasFocus());
        QCOMPARE(help("skVal"), QString());
        // The visible text must be gone too, not just the property that help() reads.
        QCOMPARE(label("skVal"), QString());
        // Another window coming to the front does not take the help away.
        edit("skCondV")->setFocus();
        // Sent by hand with the reason Qt gives when the window loses activation. A tab press
        // empties the help, this event must not.
        QFocusEvent deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(edit("skCondV"), &deactivated);
        QCOMPARE(help("skVal"), expectedKeywordTable());
    }

    void keywordTableIsExact() {
        focusWindow();
        edit("skCondV")->setFocus();
        const QString text = help("skVal");
        QCOMPARE(text.size(), 928);
        QCOMPARE(text, expectedKeywordTable());
        // Sixteen lines joined by fifteen CRs, with none at the end.
        QCOMPARE(text.count(QLatin1Char('\r')), 15);
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QVERIFY(text.contains(QStringLiteral("original number of\r\t\t\tspecification\r")));
        // Shown as two columns: a table row per line, the continuation with an empty keyword.
        auto* shown = app->find<HelpLabel>(QStringLiteral("skVal"));
        QVERIFY(shown->wordWrap());
        QCOMPARE(shown->textFormat(), Qt::RichText);
        // One row for each of the sixteen lines, with no tab left: tabs become columns or
        // non-breaking spaces.
        QCOMPARE(shown->text().count(QStringLiteral("<tr>")), 16);
        QVERIFY(!shown->text().contains(QLatin1Char('\t')));
        QVERIFY(shown->text().contains(QStringLiteral(
            "<tr><td "
            "style=\"white-space:pre\">&nbsp;&nbsp;&nbsp;</td><td>specification</td></tr>")));
        QVERIFY(shown->text().contains(
            QStringLiteral("<td style=\"white-space:pre\">friendhpltmaxrate&nbsp;")));
    }

    void controlsOfThePage() {
        const QList<std::pair<QString, QString>> captions = {{"StaticText106", "Monster ID "},
                                                             {"StaticText103", "Skill ID "},
                                                             {"StaticText99", "Disturbance "},
                                                             {"StaticText97", "Condition type "},
                                                             {"StaticText90", "Dummy "}};
        // The blank at the end is part of each caption, and the alignment is tested as a flag
        // since other flags may be set with it.
        for (const auto& [name, text] : captions) {
            auto* caption = app->find<ClickLabel>(name);
            QVERIFY2(caption, qPrintable(name));
            QCOMPARE(caption->text(), text);
            QVERIFY(caption->alignment() & Qt::AlignRight);
            QCOMPARE(caption->frameShadow(), QFrame::Sunken);
        }
        QCOMPARE(app->find<QLabel>(QStringLiteral("StaticText107"))->text(),
                 QStringLiteral("Skill list:"));
        QCOMPARE(app->find<QLabel>(QStringLiteral("StaticText109"))->text(),
                 QStringLiteral("Max "));
        QCOMPARE(app->find<QGroupBox>(QStringLiteral("GB_Desc"))->title(),
                 QStringLiteral("Description:"));
        QCOMPARE(app->find<QGroupBox>(QStringLiteral("GB_Val"))->title(),
                 QStringLiteral("Values:"));
        QCOMPARE(app->find<QPushButton>(QStringLiteral("B_SkillAll"))->text(),
                 QStringLiteral("Show all"));
        // The list stands beside the rest of the page and is as high as the page, so its
        // selected entry is never scrolled out of sight with the page.
        showPage(*app, 1);
        QCoreApplication::processEvents();
        QWidget* page = named<SkillPage>(&app->form(), "TabSheet5");
        // The list's lower edge in page coordinates. It has to be within 12 pixels of the page's;
        // the height check below rules out a short list that merely stands at the bottom.
        const int listBottom = list->mapTo(page, QPoint(0, list->height())).y();
        QVERIFY(page->height() - listBottom < 12);
        QVERIFY(list->height() > page->height() / 2);

        // Only the rate and the disturbance have a hint.
        QStringList withTips;
        // Collects each hint on the page at any depth, so a hint added to another widget fails the
        // comparison. Sorting makes the result independent of the order of creation.
        for (QWidget* w : named<SkillPage>(&app->form(), "TabSheet5")->findChildren<QWidget*>()) {
            if (!w->toolTip().isEmpty())
                withTips.append(w->objectName() + QLatin1Char('=') + w->toolTip());
        }
        withTips.sort();
        QCOMPARE(withTips, QStringList({"skDist=The disturbance possibility of",
                                        "skRate=The rate of 10,000th of a minute"}));
    }

    void tabOrderFollowsTheColumns() {
        // With the monster name unlocked, it has to be the first stop after the list. The other
        // two key fields stay locked and are passed over.
        clickCaption(QStringLiteral("StaticText105"));
        QWidget* w = list;
        QStringList order;
        // Nineteen stops: fifteen boxes, the last of them skDummy at index 14, then the four
        // buttons at 15 to 18.
        for (int i = 0; i < 19; ++i) {
            w = w->nextInFocusChain();
            // Passes over what the Tab key would pass over: widgets that take no focus, are
            // disabled or are not visible, such as those on other pages.
            while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || !w->isVisible())
                w = w->nextInFocusChain();
            order.append(w->objectName());
        }
        QCOMPARE(order.mid(0, 4), QStringList({"skMName", "skState", "skRate", "skCasttime"}));
        QCOMPARE(order.at(14), QStringLiteral("skDummy"));
        QCOMPARE(order.mid(15),
                 QStringList({"B_UpdateSkill", "B_AddSkill", "B_RemoveSkill", "B_SkillAll"}));
    }
};

// Supplies main() with the application object the widgets need. The class with Q_OBJECT is defined
// in a source file, so its generated code has to be included after it.
QTEST_MAIN(TestSkillPage)
#include "test_skillpage.moc"
