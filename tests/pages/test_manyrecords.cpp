// Many records at once in the editor: the filter above each record list.
#include "PageTestKit.h"

#include "widgets/FilterBar.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace PageTestKit;
using DbFixtures::mob;
using DbFixtures::skill;

namespace {

const QList<QByteArray> Monsters = {
    mob("1001", "MOSSLING", "Mossling", {{4, "12"}}),
    mob("1002", "GRUBBLE", "Grubble", {{4, "40"}}),
    mob("1003", "BOGWART", "Bog Wart", {{4, "75"}}),
    mob("1004", "MOSSBACK", "Mossback", {{4, "80"}}),
};

} // namespace

class TestManyRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;
    RecordListView* monsters = nullptr;

    QLineEdit* filter(const char* bar) {
        return app->find<FilterBar>(QLatin1String(bar))->findChild<QLineEdit*>("Filter");
    }
    QString status(const char* bar) {
        auto* label = app->find<FilterBar>(QLatin1String(bar))->findChild<QLabel*>("FilterStatus");
        return label->isVisibleTo(label->parentWidget()) ? label->text() : QString();
    }
    void type(const char* bar, const QString& text) {
        filter(bar)->setText(text);
        monsters->recordModel()->finishPass();
    }
    CellEdit* edit(const char* name) { return app->find<CellEdit>(QLatin1String(name)); }
    void click(const char* name) {
        QTest::mouseClick(app->find<QPushButton>(QLatin1String(name)), Qt::LeftButton);
    }

private slots:
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        loadMonsters(*app, Monsters);
        monsters = app->find<RecordListView>(QStringLiteral("MonsterList"));
    }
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
        app->form().Filter1->trigger();
        QCOMPARE(app->form().focusWidget(), filter("MonsterFilter"));
        type("MonsterFilter", QStringLiteral("moss"));
        QCOMPARE(entries(monsters), (QStringList{"Mossling,0", "Mossback,3"}));
        QCOMPARE(status("MonsterFilter"), QStringLiteral("2 of 4"));
        click("B_Mob_Name"); // sorted, still only the matching entries
        QCOMPARE(entries(monsters), (QStringList{"Mossback,3", "Mossling,0"}));
        click("B_Mob_ID");

        // Search finds only what the list shows.
        app->dialogs().answerPrompt(QStringLiteral("GRUBBLE"));
        click("B_SearchMob");
        QCOMPARE(edit("mobName")->text(), QStringLiteral("Mossling"));
        app->dialogs().answerPrompt(QStringLiteral("MOSSBACK"));
        click("B_SearchMob");
        QCOMPARE(edit("mobName")->text(), QStringLiteral("Mossback"));
        QCOMPARE(monsters->selectedPosition(), 1);

        // An update that makes the record no longer match takes it out of the list.
        type("MonsterFilter", QStringLiteral("Name~moss"));
        QCOMPARE(monsters->selectedPosition(), 1); // the record shown stays selected
        edit("mobName")->setText(QStringLiteral("Backmo"));
        click("B_UpdateMonster");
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
        type("MonsterFilter", QStringLiteral("Level>=40 Level<80"));
        QCOMPARE(entries(monsters), (QStringList{"Grubble,1", "Bog Wart,2"}));
        type("MonsterFilter", QStringLiteral("Name=\"bog wart\""));
        QCOMPARE(entries(monsters), QStringList{"Bog Wart,2"});
        type("MonsterFilter", QStringLiteral("Lvl>3"));
        QCOMPARE(entries(monsters).size(), 4);
        QVERIFY(status("MonsterFilter").startsWith(QStringLiteral("No field is called \"Lvl\".")));
        QVERIFY(app->dialogs().shown.isEmpty());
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
        QCOMPARE(entries(skills), (QStringList{"12,0", "14,1"}));
        filter("SkillFilter")->setText(QStringLiteral("Rate>1000"));
        skills->recordModel()->finishPass();
        QCOMPARE(entries(skills), QStringList{"14,1"});
        QCOMPARE(status("SkillFilter"), QStringLiteral("1 of 2"));
    }
};

QTEST_MAIN(TestManyRecords)
#include "test_manyrecords.moc"
