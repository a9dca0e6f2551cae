// A file left with the conflicts of a merge: loaded, resolved in View -> Conflicts choice by
// choice, each choice an undo step, and saved without markers once none is open.
#include "AppHarness.h"
#include "DbFixtures.h"
#include "Find.h"

#include "shell/ConflictsWindow.h"
#include "store/database/ConflictSet.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using DbFixtures::mob;

namespace {

QByteArray poring(const QByteArray& hp, const QByteArray& drop) {
    return mob("1002", "PORING", "Poring", {{5, hp}, {30, drop}});
}
const QByteArray Luna = mob("1003", "LUNA", "Luna");
const QByteArray Fabre = mob("1004", "FABRE", "Fabre", {{5, "60"}});

// Two records in conflict: both sides changed the HP and the first drop of 1002, and OURS
// removed 1004 where THEIRS changed it.
const QByteArray Conflicted = "<<<<<<< ours\r\n" + poring("50", "502") + "\r\n||||||| base\r\n" +
                              poring("45", "501") + "\r\n=======\r\n" + poring("55", "503") +
                              "\r\n>>>>>>> theirs\r\n" + Luna + "\r\n<<<<<<< ours\r\n" +
                              "||||||| base\r\n" + mob("1004", "FABRE", "Fabre") +
                              "\r\n=======\r\n" + Fabre + "\r\n>>>>>>> theirs\r\n";

QStringList texts(QListView* list) {
    QStringList t;
    for (int p = 0; p < list->model()->rowCount(); ++p)
        t.append(list->model()->index(p, 0).data().toString());
    return t;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestConflictsWindow : public QObject {
    Q_OBJECT

    // Loads the file on the Monsters page, answering the question of its conflicts.
    QString load(AppHarness& app, const QString& answer) {
        const QString path = app.sandbox().writeFile(QStringLiteral("mob_db.txt"), Conflicted);
        app.form().workspace().mobs.setPath(FilePath::fromUser(path));
        app.dialogs().answerAsk(answer);
        app.trigger(QStringLiteral("ab1"));
        return path;
    }

    static QTableWidget* fields(ConflictsWindow* w) {
        return named<QTableWidget>(w, "ConflictFields");
    }
    // The line of the fields' table that shows a field.
    static int lineOf(ConflictsWindow* w, const QString& caption) {
        QTableWidget* t = fields(w);
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, 0)->text() == caption)
                return r;
        }
        return -1;
    }
    static QString now(ConflictsWindow* w, const QString& caption) {
        return fields(w)->item(lineOf(w, caption), 4)->text();
    }

private slots:
    void resolvesChoiceByChoice() {
        AppHarness app;
        QVERIFY(app.start());
        app.dialogs().clear();
        const QString path = load(app, QStringLiteral("Show conflicts"));
        QCOMPARE(app.dialogs().questions(),
                 QStringList{path + " holds the conflicts of a merge: 2 records are in conflict. "
                                    "Choose what to keep in View -> Conflicts; the file is not "
                                    "saved while a conflict is open."});
        ConflictsWindow* window = app.form().conflictsWindow(DbKind::Mob);
        QVERIFY(window && window->isVisible());
        auto* list = named<QListView>(window, "ConflictList");
        QCOMPARE(texts(list), (QStringList{"1002 PORING (line 1): HP, First drop item",
                                           "1004 FABRE (line 9): removed in ours"}));
        // The record in the boxes is the conflict's, as OURS has it.
        QCOMPARE(named<CellEdit>(&app.form(), "mobHP")->text(), QStringLiteral("50"));

        // The fields side by side: base, ours, theirs, now; the ones both changed marked.
        QTableWidget* t = fields(window);
        const int hp = lineOf(window, "HP");
        QCOMPARE(t->item(hp, 1)->text(), QStringLiteral("45"));
        QCOMPARE(t->item(hp, 2)->text(), QStringLiteral("50"));
        QCOMPARE(t->item(hp, 3)->text(), QStringLiteral("55"));
        QVERIFY(t->item(hp, 0)->font().bold());
        QVERIFY(!t->item(lineOf(window, "Level"), 0)->font().bold());

        t->setCurrentCell(hp, 0);
        named<QPushButton>(window, "B_TakeTheirs")->click();
        QCOMPARE(now(window, "HP"), QStringLiteral("55"));
        QCOMPARE(named<CellEdit>(&app.form(), "mobHP")->text(), QStringLiteral("55"));
        QCOMPARE(texts(list).front(), QStringLiteral("1002 PORING (line 1): First drop item"));

        // A typed value is refused as Update refuses it, and taken when it can be stored.
        t->setCurrentCell(lineOf(window, "First drop item"), 0);
        auto* value = named<QLineEdit>(window, "ValueEdit");
        value->setText(QStringLiteral("5,03"));
        named<QPushButton>(window, "B_UseValue")->click();
        QCOMPARE(app.dialogs().messages().last(),
                 QStringLiteral("The field \"First drop item\" cannot be stored: it holds a comma, "
                                "which would split the record in the file. Nothing was changed."));
        QCOMPARE(now(window, "First drop item"), QStringLiteral("502"));
        value->setText(QStringLiteral("504"));
        QTest::keyClick(value, Qt::Key_Return);
        QCOMPARE(now(window, "First drop item"), QStringLiteral("504"));
        QCOMPARE(texts(list).front(), QStringLiteral("1002 PORING (line 1): chosen"));

        // Each choice is one step of Edit -> Undo.
        QCOMPARE(named<QAction>(&app.form(), "Undo1")->text(),
                 QStringLiteral("Undo Choose a value for First drop item of 1002 PORING"));
        app.trigger(QStringLiteral("Undo1"));
        QCOMPARE(now(window, "First drop item"), QStringLiteral("502"));
        QCOMPARE(texts(list).front(), QStringLiteral("1002 PORING (line 1): First drop item"));
        app.trigger(QStringLiteral("Redo1"));
        QCOMPARE(now(window, "First drop item"), QStringLiteral("504"));

        // Save is refused while a conflict is open, and says how many are.
        app.dialogs().clear();
        app.trigger(QStringLiteral("T1"));
        QCOMPARE(app.dialogs().messages(),
                 QStringList{path + " is not saved: 1 record is still in conflict. Choose what to "
                                    "keep in View -> Conflicts first."});
        QCOMPARE(contents(path), Conflicted);

        // Theirs for all: the record OURS removed comes back as THEIRS changed it.
        named<QPushButton>(window, "B_TheirsForAll")->click();
        QCOMPARE(named<QLabel>(window, "Summary")->text(),
                 QStringLiteral("Every conflict is resolved: Save writes the file without its "
                                "markers."));
        app.dialogs().clear();
        app.trigger(QStringLiteral("T1"));
        QCOMPARE(app.dialogs().shown.size(), 0);
        QCOMPARE(contents(path), poring("55", "504") + "\r\n" + Luna + "\r\n" + Fabre + "\r\n");
        QVERIFY(app.dialogs().unscripted.isEmpty());
    }

    // Later leaves the window closed; View -> Conflicts opens it, and says so when there are
    // none.
    void theViewMenuOpensTheWindow() {
        AppHarness app;
        QVERIFY(app.start());
        load(app, QStringLiteral("Later"));
        QVERIFY(!app.form().conflictsWindow(DbKind::Mob));
        app.trigger(QStringLiteral("Conflicts1"));
        QVERIFY(app.form().conflictsWindow(DbKind::Mob)->isVisible());
        named<QPushButton>(app.form().conflictsWindow(DbKind::Mob), "B_OursForAll")->click();
        QVERIFY(!app.form().workspace().mobs.conflicts()->anyOpen());
        // OURS removed the record: it stays removed, and a save leaves it out.
        QVERIFY(app.form().workspace().mobs.table().isRemoved(2));

        app.dialogs().clear();
        app.find<QTabWidget>(QStringLiteral("Strony"))->setCurrentIndex(2);
        app.trigger(QStringLiteral("Conflicts1"));
        QCOMPARE(app.dialogs().messages(),
                 QStringList{"The item database holds no conflicts of a merge."});
    }

    // The window follows the conflicts of the database's last load.
    void followsAReload() {
        AppHarness app;
        QVERIFY(app.start());
        load(app, QStringLiteral("Later"));
        app.trigger(QStringLiteral("Conflicts1"));
        ConflictsWindow* window = app.form().conflictsWindow(DbKind::Mob);
        app.dialogs().answerSaveChanges(SaveChoice::Discard);
        app.trigger(QStringLiteral("his1"));
        QCOMPARE(texts(named<QListView>(window, "ConflictList")), QStringList());
        load(app, QStringLiteral("Later"));
        QCOMPARE(texts(named<QListView>(window, "ConflictList")).size(), 2);
        named<QPushButton>(window, "B_TheirsForAll")->click();
        QCOMPARE(texts(named<QListView>(window, "ConflictList")),
                 (QStringList{"1002 PORING (line 1): chosen", "1004 FABRE (line 9): chosen"}));
        QVERIFY(app.dialogs().allAnswersUsed());
    }

    // Markers that make no conflict are said to be read as they stand.
    void brokenMarkersAreSaid() {
        AppHarness app;
        QVERIFY(app.start());
        const QString path = app.sandbox().writeFile(
            QStringLiteral("mob_db.txt"), Luna + "\r\n<<<<<<< ours\r\n" + Fabre + "\r\n");
        app.form().workspace().mobs.setPath(FilePath::fromUser(path));
        app.dialogs().clear();
        app.trigger(QStringLiteral("ab1"));
        QCOMPARE(app.dialogs().messages(),
                 QStringList{path + "\rLine 2: the conflict that begins there does not end (no "
                                    ">>>>>>> line follows); its lines are read as they stand."});
        QCOMPARE(app.form().workspace().mobs.last(), 2);
    }
};

QTEST_MAIN(TestConflictsWindow)
#include "test_conflictswindow.moc"
