/*
 * Drives the real main window through an AppHarness and checks its menu tree, its starting place
 * and what closing it does to unsaved work. Each test makes its own harness and starts it before
 * touching the form, so no window or database carries over from one data row to the next. Actions,
 * menus and the menu bar are looked up by object name, and commands run by triggering those
 * actions. Questions and errors go to scripted dialogs: an answer is queued before the command
 * that asks, and what was shown is read back afterwards. The closing tests load a small monster
 * file from the sandbox, edit it through the history and then judge the window or the file on
 * disk.
 */
#include "AppHarness.h"
#include "DbFixtures.h"
#include "shell/AboutBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

// The frame of the main window: its menu tree, and the end of the program.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // The row name repeats the object name, so a failure report names the entry it is about.
    void menuEntries_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("submenu"); // empty: on the menu bar
        QTest::newRow("eXit1") << "eXit1"
                               << "eXit"
                               << "";
        QTest::newRow("ab3") << "ab3"
                             << "File.."
                             << "Open1";
        QTest::newRow("ab1") << "ab1"
                             << "Default"
                             << "Open1";
        QTest::newRow("All1") << "All1"
                              << "All default"
                              << "Open1";
        QTest::newRow("his1") << "his1"
                              << "This"
                              << "Uunload1";
        QTest::newRow("All3") << "All3"
                              << "All"
                              << "Uunload1";
        QTest::newRow("T1") << "T1"
                            << "File"
                            << "Save1";
        QTest::newRow("ab2") << "ab2"
                             << "File as.."
                             << "Save1";
        QTest::newRow("All2") << "All2"
                              << "All files"
                              << "Save1";
        QTest::newRow("Load1") << "Load1"
                               << "Load default"
                               << "Options1";
        QTest::newRow("Save2") << "Save2"
                               << "Save as default"
                               << "Options1";
        QTest::newRow("Set1") << "Set1"
                              << "Specify all default"
                              << "Options1";
        QTest::newRow("About1") << "About1"
                                << "About"
                                << "";
    }
    void menuEntries() {
        QFETCH(QString, object);
        QFETCH(QString, caption);
        QFETCH(QString, submenu);
        AppHarness app;
        QVERIFY(app.start());
        auto* action = app.find<QAction>(object);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QVERIFY(action->isEnabled());
        // An entry that carried a menu would open a submenu instead of running a command.
        QVERIFY(!action->menu());
        if (!submenu.isEmpty()) {
            auto* menu = app.find<QMenu>(submenu);
            QVERIFY(menu);
            // Membership is what counts here: the order of the entries inside a submenu is not
            // checked.
            QVERIFY(menu->actions().contains(action));
        }
    }

    // The first size shows each page whole (test_window), and is never below 673 x 505.
    void startsCentredAtItsSize() {
        AppHarness app;
        QVERIFY(app.start());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(app.form().width() >= 673 && app.form().height() >= 505);
        // Centred up to the width of the window frame.
        QVERIFY((app.form().frameGeometry().center() - screen.center()).manhattanLength() <= 6);
    }

    void menuBarOrder() {
        AppHarness app;
        QVERIFY(app.start());
        auto* bar = app.find<QMenuBar>(QStringLiteral("Menu"));
        QVERIFY(bar);
        QStringList captions, submenus;
        // An entry without a menu adds an empty string, which keeps both lists in step with the
        // bar's own positions.
        for (QAction* a : bar->actions()) {
            captions << a->text();
            submenus << (a->menu() ? a->menu()->objectName() : QString());
        }
        // A separator parts About from the others: the bar puts the entries after it at its end.
        QCOMPARE(captions, (QStringList{"eXit", "Load", "Unload", "Save", "Options", "Edit", "View",
                                        "", "About"}));
        QCOMPARE(submenus, (QStringList{"", "Open1", "Uunload1", "Save1", "Options1", "Edit1",
                                        "View1", "", ""}));
        // The comparison of captions has already returned on a mismatch, so positions 6 (View) and
        // 7 (the separator) exist from here on.
        QVERIFY(bar->actions().at(7)->isSeparator());
        const QRect about = bar->actionGeometry(app.find<QAction>(QStringLiteral("About1")));
        QVERIFY(about.left() > bar->actionGeometry(bar->actions().at(6)).right());
        // QRect::right() is left + width - 1, so an entry flush with the end of an 800 pixel bar
        // has right 799 and leaves 1. The limit allows a small margin of the style.
        QVERIFY(bar->width() - about.right() < 12);
    }

    // eXit and the window's close command end the program at once when nothing is unsaved; with
    // unsaved changes they ask first, and do what the answer says.
    void closing_data() {
        QTest::addColumn<bool>("byExit");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer"); // SaveChoice, or -1 when no question is expected
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QByteArray>("file");
        const QByteArray old = DbFixtures::file({DbFixtures::mob("1", "A", "a")});
        // The added record sets columns 1 and 2 alone and the rest is written empty: the comma in
        // "2,B" and the 53 after it make 54, which is 55 fields.
        const QByteArray edited = DbFixtures::file({DbFixtures::mob("1", "A", "a")}) + "2,B" +
                                  QByteArray(53, ',') + "\r\n";
        // The last column is what the file on disk must hold afterwards. Save is the one answer
        // that changes it; Cancel and Discard both leave the old bytes, and differ in whether the
        // window closes.
        QTest::newRow("eXit, nothing unsaved") << true << false << -1 << true << old;
        QTest::newRow("close, nothing unsaved") << false << false << -1 << true << old;
        QTest::newRow("eXit, Cancel") << true << true << int(SaveChoice::Cancel) << false << old;
        QTest::newRow("close, Discard") << false << true << int(SaveChoice::Discard) << true << old;
        QTest::newRow("close, Save") << false << true << int(SaveChoice::Save) << true << edited;
    }
    void closing() {
        QFETCH(bool, byExit);
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QByteArray, file);
        AppHarness app;
        AboutBox about(&app.form());
        app.form().setAboutBox(&about);
        QVERIFY(app.start());
        // Taken before the item path is changed below, so the comparison at the end shows that
        // closing does not write changed paths to the settings file.
        const QByteArray settings = app.sandbox().readSettings();
        const QString mobFile = app.sandbox().writeFile(
            QStringLiteral("db/mob.txt"), DbFixtures::file({DbFixtures::mob("1", "A", "a")}));
        Workspace& ws = app.form().workspace();
        ws.mobs.setPath(FilePath::fromUser(mobFile));
        // Loads for the page in front. No page is chosen first, so this relies on the window
        // starting on the monsters.
        app.trigger(QStringLiteral("ab1"));
        if (edited)
            ws.history.append(ws.mobs, QStringLiteral("Add monster B"), {{1, "2"}, {2, "B"}});
        QCOMPARE(app.form().isWindowModified(), edited);
        ws.items.setPath(FilePath::fromUser(QStringLiteral("/changed/item.txt")));
        // -1 is no SaveChoice, so nothing is queued for the rows that expect no question.
        if (answer >= 0)
            app.dialogs().answerSaveChanges(SaveChoice(answer));

        // Triggering the action gives no result to compare, so for eXit the outcome is read from
        // the window's visibility below; close() also returns whether the window accepted.
        if (byExit)
            app.trigger(QStringLiteral("eXit1"));
        else
            QCOMPARE(app.form().close(), closed);

        QCOMPARE(!app.form().isVisible(), closed);
        QCOMPARE(app.dialogs().ofKind(ScriptedDialogs::Kind::SaveChanges).size(),
                 answer >= 0 ? 1 : 0);
        // An answer left over would mean that the window closed, or stayed, without asking.
        QVERIFY(app.dialogs().allAnswersUsed());
        if (answer >= 0) {
            QCOMPARE(app.dialogs().ofKind(ScriptedDialogs::Kind::SaveChanges).first().text,
                     QStringLiteral("The monster database has unsaved changes. Save them first?"));
        }
        // Closing the main window ends the event loop; the hidden About window never keeps it.
        QVERIFY(app.form().testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(!about.testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(app.sandbox().readSettings(), settings);
        QFile mob(mobFile);
        QVERIFY(mob.open(QIODevice::ReadOnly));
        // Read from the disk and not from the workspace, as the table in memory holds the added
        // record whether or not it was saved.
        QCOMPARE(mob.readAll(), file);
        // Cancel keeps everything: the record added is still there.
        if (!closed)
            QCOMPARE(ws.mobs.last(), 1);
    }

    // A save that fails while closing shows its error and keeps the window and the changes.
    void closingWhenTheSaveFails() {
        AppHarness app;
        QVERIFY(app.start());
        const QString mobFile = app.sandbox().writeFile(QStringLiteral("db/mob.txt"), "1,A,a\r\n");
        Workspace& ws = app.form().workspace();
        ws.mobs.setPath(FilePath::fromUser(mobFile));
        app.trigger(QStringLiteral("ab1"));
        ws.history.append(ws.mobs, QStringLiteral("Add monster B"), {{1, "2"}, {2, "B"}});
        // The path moves to a folder that does not exist after the load and the edit. Set any
        // earlier, it would make the load fail, and there would be no unsaved change to ask about.
        ws.mobs.setPath(
            FilePath::fromUser(app.sandbox().path(QStringLiteral("missing/folder/mob.txt"))));
        app.dialogs().answerSaveChanges(SaveChoice::Save);
        QVERIFY(!app.form().close());
        // The whole list is compared, so a second error box for the same failure would fail the
        // test too.
        QCOMPARE(app.dialogs().errors(), QStringList{QStringLiteral("Invalid filename.")});
        QVERIFY(app.form().isVisible());
        QVERIFY(app.form().isWindowModified());
    }
};

// QTEST_MAIN makes the QApplication that widgets need before the first test runs.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
