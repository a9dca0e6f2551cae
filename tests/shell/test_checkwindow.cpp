// Options -> "Check databases": the findings over the loaded databases, and the jump to each.
#include "AppHarness.h"
#include "DbFixtures.h"
#include "Find.h"

#include "shell/CheckWindow.h"
#include "store/models/RecordListModel.h"
#include "widgets/RecordListView.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using DbFixtures::item;
using DbFixtures::mob;
using DbFixtures::skill;

// Each test starts its own application, runs the check through the menu action and reads the
// findings from the window's list. The lists are compared as whole texts, so the wording, the
// number and the order of the findings all count.
class TestCheckWindow : public QObject {
    Q_OBJECT

    void load(AppHarness& app, int page, const char* name, const QList<QByteArray>& lines) {
        // Writes the lines to a file in the sandbox and loads it as a user would. The path and the
        // page must both be set before "ab1" is triggered, since the action itself is not told
        // which database is meant.
        const QString path = app.sandbox().writeFile(QLatin1String(name), DbFixtures::file(lines));
        // The page number picks the database as well as the tab: 0 is monsters, 1 skills, and any
        // other value items, for which the tests pass 2.
        Database& db = app.form().workspace().db(page == 0   ? DbKind::Mob
                                                 : page == 1 ? DbKind::Skill
                                                             : DbKind::Item);
        db.setPath(FilePath::fromUser(path));
        app.find<QTabWidget>(QStringLiteral("Strony"))->setCurrentIndex(page);
        app.trigger(QStringLiteral("ab1"));
    }
    // Reads the model rather than the view, so rows scrolled out of sight are included, in model
    // order.
    static QStringList texts(QListView* list) {
        QStringList t;
        for (int p = 0; p < list->model()->rowCount(); ++p)
            t.append(list->model()->index(p, 0).data().toString());
        return t;
    }

private slots:
    void findingsJumpToTheirRecords() {
        AppHarness app;
        QVERIFY(app.start());
        // Grubble drops an item nobody has; the last skill names a monster nobody is.
        load(app, 0, "mob_db.txt",
             {mob("1001", "MOSSLING", "Mossling", {{30, "501"}}),
              mob("1002", "GRUBBLE", "Grubble", {{32, "999"}})});
        // Item 501 exists, so Mossling's drop gives no finding and only Grubble's 999 is left
        // over.
        load(app, 2, "item_db.txt", {item("501", "Red_Berry", "Red Berry")});
        load(app, 1, "mob_skill_db.txt",
             {skill("1001", "MOSSLING", "12"), skill("1777", "GHOST", "14")});
        app.dialogs().clear();

        app.trigger(QStringLiteral("Check1"));
        auto* window = app.form().checkWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Check databases"));
        auto* findings = named<QListView>(window, "Findings");
        // Monsters are listed before skills, though the skills were loaded last; the row numbers
        // used below rely on this order.
        QCOMPARE(texts(findings),
                 (QStringList{"monster 1002 (GRUBBLE): Second drop item (column 32): no item has "
                              "ID 999",
                              "skill 1777 (GHOST): Monster ID (column 1): no monster has ID "
                              "\"1777\""}));

        // Return on the second finding shows the skill on its page; a double-click on the first
        // shows the monster.
        findings->setFocus();
        // Return acts on the current row, so the second finding is made current before the key is
        // sent.
        findings->setCurrentIndex(findings->model()->index(1, 0));
        QTest::keyClick(findings, Qt::Key_Return);
        QCOMPARE(app.find<QTabWidget>(QStringLiteral("Strony"))->currentIndex(), 1);
        QCOMPARE(app.find<CellEdit>(QStringLiteral("skMID"))->text(), QStringLiteral("1777"));
        // The rectangle of a row is needed next, and it can be relied on once the window is on
        // screen and its list laid out.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // visualRect is in the viewport's coordinates, so the mouse events go to the viewport and
        // not to the list itself.
        const QRect first = findings->visualRect(findings->model()->index(0, 0));
        // A double-click is a click and a double-click event at the same place.
        QTest::mouseClick(findings->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(findings->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(app.find<QTabWidget>(QStringLiteral("Strony"))->currentIndex(), 0);
        QCOMPARE(app.find<CellEdit>(QStringLiteral("mobID"))->text(), QStringLiteral("1002"));
        auto* list = app.find<RecordListView>(QStringLiteral("MonsterList"));
        // The selection is a position in the list, and rowOf turns it into the record's row. Rows
        // count from 0, so 1 is the second monster, 1002.
        QCOMPARE(list->recordModel()->rowOf(list->selectedPosition()), 1);

        // The window stays open while the record is fixed; Check again looks anew.
        app.find<CellEdit>(QStringLiteral("mobD2"))->setText(QStringLiteral("501"));
        QTest::mouseClick(app.find<QPushButton>(QStringLiteral("B_UpdateMonster")), Qt::LeftButton);
        QVERIFY(window->isVisible());
        QTest::mouseClick(named<QPushButton>(window, "B_CheckAgain"), Qt::LeftButton);
        // Grubble now drops 501, which exists, so of the two findings only the skill's remains.
        QCOMPARE(window->findingCount(), 1);
        QVERIFY(app.dialogs().unscripted.isEmpty());
    }

    // Findings read in their database's encoding; a load or unload takes them away, since their
    // rows name other records from then on.
    void findingsFollowTheirDatabases() {
        AppHarness app;
        QVERIFY(app.start());
        // "Slime" in katakana, Shift-JIS, dropping an item nobody has; the items not loaded.
        const QByteArray slime = "\x83X\x83\x89\x83"
                                 "C\x83\x80";
        // The pairs are column and value: "12a" in column 5, the HP, is the one fault expected.
        // The name goes in as Shift-JIS bytes and must come out as katakana in the finding. Its
        // literal is split before the C because C is a hex digit and would be read as part of the
        // \x83 escape.
        const QList<QByteArray> monsters = {mob("1001", slime, "x", {{5, "12a"}}),
                                            mob("1002", slime + "2", slime + "2")};
        load(app, 0, "mob_db.txt", monsters);
        app.trigger(QStringLiteral("Check1"));
        auto* window = app.form().checkWindow();
        auto* findings = named<QListView>(window, "Findings");
        QCOMPARE(texts(findings),
                 QStringList{QStringLiteral("monster 1001 (\u30b9\u30e9\u30a4\u30e0): HP (column "
                                            "5): \"12a\" is not a whole number")});
        QCOMPARE(named<QLabel>(window, "Summary")->text(),
                 QStringLiteral("1 problem found. Double-click one (or press Return) to show its "
                                "record."));

        app.trigger(QStringLiteral("his1"));
        // Monster 1001 was in row 0 and is now in row 1, behind 2001. A finding kept by its row
        // would lead to OTHER.
        load(app, 0, "other_mob_db.txt", {mob("2001", "OTHER", "Other"), monsters[0]});
        // Count, list and summary must change together: an empty list alone could pass for a clean
        // result, so the summary has to ask for a new check.
        QCOMPARE(window->findingCount(), 0);
        QVERIFY(texts(findings).isEmpty());
        QVERIFY(named<QLabel>(window, "Summary")->text().contains(QStringLiteral("Check again")));
        QTest::mouseClick(named<QPushButton>(window, "B_CheckAgain"), Qt::LeftButton);
        // The same faulty record is found again in its new row, and the finding still names it by
        // its ID.
        QCOMPARE(window->findingCount(), 1);
        QVERIFY(texts(findings).front().startsWith(QStringLiteral("monster 1001 ")));
    }

    // No file is loaded here, so the check runs on what start-up leaves. The window must still
    // open and say that nothing was found, not stay away or show an empty summary.
    void cleanDatabasesSaySo() {
        AppHarness app;
        QVERIFY(app.start());
        app.trigger(QStringLiteral("Check1"));
        QCOMPARE(app.form().checkWindow()->findingCount(), 0);
        QCOMPARE(named<QLabel>(app.form().checkWindow(), "Summary")->text(),
                 QStringLiteral("No problems found."));
    }
};

// The test class is defined in this source file, so its moc code is included below, where the
// class is already known.
QTEST_MAIN(TestCheckWindow)
#include "test_checkwindow.moc"
