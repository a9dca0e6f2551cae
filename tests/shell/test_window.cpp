#include "../pages/PageTestKit.h"
#include "shell/AboutBox.h"
#include "shell/WindowPlacement.h"
#include "widgets/BodyScrollArea.h"
#include "widgets/QtDialogs.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using namespace PageTestKit;

namespace {

QList<QByteArray> manyMonsters(int count, QMap<int, QByteArray> dropOfRow = {}) {
    QList<QByteArray> lines;
    for (int r = 0; r < count; ++r) {
        const QByteArray n = QByteArray::number(r);
        QMap<int, QByteArray> more;
        if (dropOfRow.contains(r))
            more[30] = dropOfRow[r];
        lines.append(DbFixtures::mob(QByteArray::number(1000 + r), "MOB_" + n, "Mob " + n, more));
    }
    return lines;
}

// True when the selected entry of the list lies inside the part of the list that is shown,
// and that part lies inside the window.
bool selectedEntryInView(RecordListView* list) {
    auto inView = [list] {
        const int position = list->selectedPosition();
        if (position < 0)
            return false;
        const QRect entry = list->visualRect(list->model()->index(position, 0));
        const QRect listInWindow(list->mapTo(list->window(), QPoint()), list->size());
        return list->isVisible() && list->viewport()->rect().contains(entry) &&
               list->window()->rect().contains(listInWindow);
    };
    // At once: an entry's place follows from its position, with nothing to lay out first.
    return inView();
}

// Runs check on the modal dialog that action opens, then closes that dialog.
template <class Check> void onModal(const std::function<void()>& action, Check check) {
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        check(modal);
        checked = true;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    action();
    QVERIFY(checked);
}

} // namespace

// The main window as a whole: that it shows each page whole, works from the keyboard, and that
// its boxes name what they are about.
class TestWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppHarness> app;

    void start() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        QVERIFY(QTest::qWaitForWindowActive(&app->form()));
    }
    QTabWidget* pages() { return app->find<QTabWidget>(QStringLiteral("Strony")); }

private slots:
    void cleanup() { app.reset(); }

    // At the first size each page shows whole: nothing scrolls, every button lies inside the
    // window. Shrunk below that, a page scrolls, and its list stays whole in the window.
    void everyPageShowsWhole() {
        start();
        MainWindow& form = app->form();
        QVERIFY(form.width() >= 673 && form.height() >= 505);
        const QRect screen = form.screen()->availableGeometry();
        QVERIFY(screen.contains(form.frameGeometry()));
        for (int page = 0; page < 3; ++page) {
            pages()->setCurrentIndex(page);
            QWidget* shown = pages()->currentWidget();
            QCoreApplication::processEvents();
            auto* body = shown->findChild<BodyScrollArea*>();
            QVERIFY(body);
            QVERIFY2(!body->scrolls(), qPrintable(QStringLiteral("page %1 scrolls").arg(page)));
            for (QPushButton* button : shown->findChildren<QPushButton*>()) {
                const QRect inWindow(button->mapTo(&form, QPoint()), button->size());
                QVERIFY2(button->isVisible() && form.rect().contains(inWindow),
                         qPrintable(button->objectName()));
            }
        }

        form.resize(500, 380);
        QCoreApplication::processEvents();
        for (int page = 0; page < 3; ++page) {
            pages()->setCurrentIndex(page);
            QCoreApplication::processEvents();
            QVERIFY(pages()->currentWidget()->findChild<BodyScrollArea*>()->scrolls());
            auto* list = pages()->currentWidget()->findChild<RecordListView*>();
            const QRect inWindow(list->mapTo(&form, QPoint()), list->size());
            QVERIFY(form.rect().contains(inWindow));
        }
    }

    // Growing the window gives the space to the list.
    void growingWidensTheList() {
        start();
        auto* list = app->find<RecordListView>(QStringLiteral("MonsterList"));
        QCoreApplication::processEvents();
        const int before = list->width();
        app->form().resize(app->form().width() + 200, app->form().height() + 100);
        QCoreApplication::processEvents();
        QVERIFY(list->width() >= before + 150);
    }

    void placement_data() {
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("saved"); // null: none saved
        QTest::addColumn<QRect>("expected");
        const QRect big(0, 0, 1920, 1080);
        const QSize size(780, 650);
        QRect centred(QPoint(), size);
        centred.moveCenter(big.center());
        QTest::newRow("first run: centred") << QList<QRect>{big} << QRect() << centred;
        QTest::newRow("saved place comes back")
            << QList<QRect>{big} << QRect(100, 120, 900, 700) << QRect(100, 120, 900, 700);
        QTest::newRow("saved on a screen unplugged since")
            << QList<QRect>{big} << QRect(2500, 100, 900, 700) << centred;
        QTest::newRow("saved on the second screen")
            << QList<QRect>{big, QRect(1920, 0, 1280, 1024)} << QRect(2000, 100, 900, 700)
            << QRect(2000, 100, 900, 700);
        QTest::newRow("half off the screen: moved on")
            << QList<QRect>{big} << QRect(1200, 100, 900, 700) << QRect(1000, 100, 900, 700);
        // A small screen: the window fits it and its pages scroll.
        QTest::newRow("small screen")
            << QList<QRect>{QRect(0, 0, 640, 480)} << QRect() << QRect(20, 40, 600, 430);
    }
    void placement() {
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, saved);
        QFETCH(QRect, expected);
        const std::optional<QRect> s = saved.isNull() ? std::nullopt : std::optional(saved);
        QCOMPARE(WindowPlacement::place(s, QSize(780, 650), screens, screens.front()), expected);
    }

    // Size and place are remembered in the configuration folder, beside the settings file,
    // which keeps its four lines.
    void remembersItsPlace() {
        start();
        const QByteArray settings = app->sandbox().readSettings();
        app->form().setGeometry(QRect(60, 50, 820, 690));
        QVERIFY(app->form().close());
        QVERIFY(QFileInfo::exists(app->sandbox().configDir() + QStringLiteral("/Tarnwick.conf")));
        QCOMPARE(app->sandbox().readSettings(), settings);
        MainWindow again(app->dialogs());
        QCOMPARE(again.geometry(), QRect(60, 50, 820, 690));
    }

    // After type-ahead, Search and a jump from the dropped-by list, the entry found is in view.
    // In a long list the keys move the selection by one entry, by a screen and to either end,
    // each entry in view at once and found where it is drawn; the list scrolls by whole entries.
    void theKeysMoveThroughALongList() {
        start();
        loadMonsters(*app, manyMonsters(3000));
        auto* list = app->find<RecordListView>(QStringLiteral("MonsterList"));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->selectedPosition(), 2999);
        QVERIFY(selectedEntryInView(list));
        QCOMPARE(app->find<QLineEdit>(QStringLiteral("mobName"))->text(),
                 QStringLiteral("Mob 2999"));
        const int height = list->visualRect(list->model()->index(2999, 0)).height();
        const int screen = list->viewport()->height() / height;
        QTest::keyClick(list, Qt::Key_PageUp);
        QCOMPARE(list->selectedPosition(), 2999 - screen);
        QVERIFY(selectedEntryInView(list));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->selectedPosition(), 2998 - screen);
        QCOMPARE(list->visualRect(list->model()->index(2998 - screen, 0)).top(), 0);
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->selectedPosition(), 1);
        QVERIFY(selectedEntryInView(list));
        for (int position : {0, 1, screen, 1234, 2999}) {
            list->scrollTo(list->model()->index(position, 0));
            const QRect entry = list->visualRect(list->model()->index(position, 0));
            QCOMPARE(entry.height(), height);
            QCOMPARE(list->indexAt(entry.center()).row(), position);
            QCOMPARE(list->indexAt(entry.topLeft()).row(), position);
        }
        clickEntry(list, 1234);
        QCOMPARE(app->find<QLineEdit>(QStringLiteral("mobName"))->text(),
                 QStringLiteral("Mob 1234"));
    }

    void foundEntryIsInView() {
        start();
        loadItems(*app, {DbFixtures::item("501", "RED", "Red Potion")});
        loadMonsters(*app, manyMonsters(300, {{260, "501"}}));
        auto* list = app->find<RecordListView>(QStringLiteral("MonsterList"));

        list->setFocus();
        QTest::keyClicks(list, QStringLiteral("Mob 250"));
        QCOMPARE(list->selectedPosition(), 250);
        QVERIFY(selectedEntryInView(list));

        clickEntry(list, 0);
        app->dialogs().answerPrompt(QStringLiteral("MOB_199"));
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_SearchMob")), Qt::LeftButton);
        QCOMPARE(list->selectedPosition(), 199);
        QVERIFY(selectedEntryInView(list));

        clickEntry(list, 0);
        showPage(*app, 2);
        auto* droppedBy = app->find<RecordListView>(QStringLiteral("SearchList"));
        clickEntry(droppedBy, 0);
        QCOMPARE(pages()->currentIndex(), 0);
        QCOMPARE(list->selectedPosition(), 260);
        QVERIFY(selectedEntryInView(list));
    }

    // A value too long for its box, or an entry too long for its list, shows in full in a tool
    // tip (under the box's hint).
    void longValuesShowInFull() {
        start();
        const QByteArray script = "{ " + QByteArray("bonus bStr,1; ").repeated(20) + "}";
        const QByteArray name = "Red Potion with a name far longer than the list is wide";
        loadItems(*app, {DbFixtures::item("501", "RED", name, {{19, script}})});
        showPage(*app, 2);
        QCoreApplication::processEvents();

        auto* equip = app->find<CellEdit>(QStringLiteral("itemEquip"));
        QVERIFY(equip->textCutOff());
        QVERIFY(!app->find<CellEdit>(QStringLiteral("itemType"))->textCutOff());
        QHelpEvent onBox(QEvent::ToolTip, QPoint(5, 5), equip->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(equip, &onBox);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(QStringLiteral("Equip script")));
        QVERIFY(QToolTip::text().contains(QString::fromLatin1(script).toHtmlEscaped()));
        QToolTip::hideText();

        auto* list = app->find<RecordListView>(QStringLiteral("ItemList"));
        QVERIFY(list->entryCutOff(0));
        const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
        QHelpEvent onEntry(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &onEntry);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(QString::fromLatin1(name) + QStringLiteral(",0")));
        QToolTip::hideText();
    }

    // Each key runs its command. None changes a caption.
    void shortcuts_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("action");
        QTest::newRow("Ctrl+O: Load, File..") << QKeySequence(Qt::CTRL | Qt::Key_O) << "ab3";
        QTest::newRow("Ctrl+S: Save, File") << QKeySequence(Qt::CTRL | Qt::Key_S) << "T1";
        QTest::newRow("Ctrl+Shift+S: Save, All files")
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) << "All2";
        QTest::newRow("F1: About") << QKeySequence(Qt::Key_F1) << "About1";
        QTest::newRow("Ctrl+F: Search") << QKeySequence(Qt::CTRL | Qt::Key_F) << "Find1";
        QTest::newRow("Ctrl+PgDn: next page")
            << QKeySequence(Qt::CTRL | Qt::Key_PageDown) << "NextPage1";
        QTest::newRow("Ctrl+PgUp: previous page")
            << QKeySequence(Qt::CTRL | Qt::Key_PageUp) << "PrevPage1";
    }
    void shortcuts() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, action);
        start();
        AboutBox about(&app->form());
        app->form().setAboutBox(&about);
        loadMonsters(*app, manyMonsters(3));
        auto* list = app->find<RecordListView>(QStringLiteral("MonsterList"));
        list->setFocus();
        const QString caption = app->find<QAction>(action)->text();
        QSignalSpy triggered(app->find<QAction>(action), &QAction::triggered);
        app->dialogs().clear();

        QTest::keySequence(list, keys);

        QCOMPARE(triggered.size(), 1);
        QCOMPARE(app->find<QAction>(action)->text(), caption);
        // What the command did.
        const auto shownKinds = [&] {
            QList<ScriptedDialogs::Kind> kinds;
            for (const auto& s : app->dialogs().shown)
                kinds.append(s.kind);
            return kinds;
        };
        if (action == QLatin1String("ab3"))
            QCOMPARE(shownKinds(), QList{ScriptedDialogs::Kind::Message}); // already loaded
        if (action == QLatin1String("Find1"))
            QCOMPARE(shownKinds(), QList{ScriptedDialogs::Kind::Prompt});
        if (action == QLatin1String("About1"))
            QVERIFY(about.isVisible());
        if (action == QLatin1String("NextPage1"))
            QCOMPARE(pages()->currentIndex(), 1);
        if (action == QLatin1String("PrevPage1"))
            QCOMPARE(pages()->currentIndex(), pages()->count() - 1); // round the end
    }

    // While a modal box is open, the main window's keys do nothing.
    void shortcutsWaitForModalBoxes() {
        start();
        QSignalSpy opened(app->find<QAction>(QStringLiteral("ab3")), &QAction::triggered);
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tarnwick"), QStringLiteral("Wait"),
                        QMessageBox::Ok, &app->form());
        onModal([&] { box.exec(); },
                [&](QWidget*) {
                    QTest::keySequence(&app->form(), QKeySequence(Qt::CTRL | Qt::Key_O));
                    QCOMPARE(opened.size(), 0);
                });
        // The offscreen platform does not hand the activation back by itself.
        app->form().activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &app->form());
        QTest::keySequence(&app->form(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(opened.size(), 1);
    }

    // The first Tab on a page goes to its list.
    void firstTabGoesToTheList_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("list");
        QTest::newRow("Monsters") << 0 << "MonsterList";
        QTest::newRow("Monster skills") << 1 << "SkillList";
        QTest::newRow("Items") << 2 << "ItemList";
    }
    void firstTabGoesToTheList() {
        QFETCH(int, page);
        QFETCH(QString, list);
        start();
        pages()->setCurrentIndex(page);
        pages()->tabBar()->setFocus();
        QTest::keyClick(pages()->tabBar(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), app->find<QWidget>(list));
    }

    // About is an entry of the menu bar, at its right end, reached with the arrow keys.
    void aboutOnTheMenuBar() {
        start();
        AboutBox about(&app->form());
        app->form().setAboutBox(&about);
        auto* bar = app->find<QMenuBar>(QStringLiteral("Menu"));
        auto* aboutEntry = app->find<QAction>(QStringLiteral("About1"));
        QCOMPARE(bar->actions().last(), aboutEntry);
        QVERIFY(!bar->cornerWidget(Qt::TopRightCorner));
        const QRect aboutRect = bar->actionGeometry(aboutEntry);
        QVERIFY(bar->width() - aboutRect.right() < 12);
        QVERIFY(aboutRect.left() > bar->actionGeometry(bar->actions().at(5)).right() + 50);

        // Alt enters the bar at eXit; Left goes round to About, which Return opens.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &app->form();
        QTest::keyClick(focus, Qt::Key_Alt);
        QTRY_COMPARE(bar->activeAction(), app->find<QAction>(QStringLiteral("eXit1")));
        QVERIFY(bar->hasFocus()); // the bar's style highlights the entry while it has the focus
        QTest::keyClick(bar, Qt::Key_Left);
        QCOMPARE(bar->activeAction(), aboutEntry);
        QTest::keyClick(bar, Qt::Key_Return);
        QTRY_VERIFY(about.isVisible());
    }

    // Titles are the captions, and an error about a file names the file beneath its text.
    void realBoxes() {
        start();
        QtDialogs dialogs;
        dialogs.setParent(&app->form());
        QCOMPARE(app->form().windowTitle(), QStringLiteral("Tarnwick[*]"));
        AboutBox about(&app->form());
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        onModal([&] { dialogs.error(QStringLiteral("File access denied."), "/data/mob_db.txt"); },
                [](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    QVERIFY(box);
                    QCOMPARE(box->windowTitle(), QStringLiteral("Tarnwick"));
                    QCOMPARE(box->text(), QStringLiteral("File access denied."));
                    QCOMPARE(box->informativeText(), QStringLiteral("/data/mob_db.txt"));
                });
        FileDialogState state{QStringLiteral("Select ITEM database file..."), "txt", {}, {}};
        onModal([&] { dialogs.openFile(state); },
                [](QWidget* modal) {
                    QCOMPARE(modal->windowTitle(), QStringLiteral("Select ITEM database file..."));
                });
    }

    // A long load or save shows how far it is, named by its file; Cancel leaves the table as
    // before a load (not loaded) and the old file as before a save.
    void longWorkCanBeCancelled() {
        start();
        // Some 6 MB: the reader and the writer report every few MB.
        const QList<QByteArray> lines = manyMonsters(50000);
        const QByteArray original = DbFixtures::file(lines);
        const QString path = app->sandbox().writeFile(QStringLiteral("db/mob_db.txt"), original);
        Workspace& ws = app->form().workspace();
        ws.mobs.setPath(FilePath::fromUser(path));
        auto* list = app->find<RecordListView>(QStringLiteral("MonsterList"));

        // The reader reports at the start and every 4 MB of records: the second report comes 4 MB
        // into the records.
        app->dialogs().cancelWorkAt(2);
        app->trigger(QStringLiteral("ab1"));
        QCOMPARE(app->dialogs().works, QStringList{QStringLiteral("Loading mob_db.txt")});
        QVERIFY(app->dialogs().workProgress.back() > 0);
        QVERIFY(!ws.mobs.isLoaded());
        QCOMPARE(ws.mobs.table().rowCount(), 1);
        QCOMPARE(list->model()->rowCount(), 0);
        QVERIFY(app->dialogs().shown.isEmpty()); // no error box

        app->trigger(QStringLiteral("ab1"));
        QCOMPARE(ws.mobs.last(), 49999);
        QVERIFY(app->dialogs().workProgress.back() > 0.5);
        ws.history.append(ws.mobs, QStringLiteral("Add monster B"), {{1, "2"}, {2, "B"}});
        app->dialogs().cancelWorkAt(2);
        app->trigger(QStringLiteral("T1"));
        QCOMPARE(app->dialogs().works.last(), QStringLiteral("Saving mob_db.txt"));
        QCOMPARE(readFile(path), original);
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("mob_db.txt")});
        QVERIFY(ws.mobs.isModified());
        QVERIFY(app->dialogs().shown.isEmpty());

        app->trigger(QStringLiteral("T1"));
        QCOMPARE(readFile(path), original + "2,B" + QByteArray(53, ',') + "\r\n");
        QVERIFY(!ws.mobs.isModified());
    }

    // The last report comes when the work is whole, so a Cancel pressed after the one before
    // (near the end) still cancels it.
    void cancelNearTheEndCounts() {
        start();
        const QByteArray original = DbFixtures::file(manyMonsters(50000));
        const QString path = app->sandbox().writeFile(QStringLiteral("db/mob_db.txt"), original);
        Workspace& ws = app->form().workspace();
        ws.mobs.setPath(FilePath::fromUser(path));
        ScriptedDialogs& dialogs = app->dialogs();

        app->trigger(QStringLiteral("ab1"));
        QCOMPARE(dialogs.workProgress.back(), 1.0);
        const int loadReports = dialogs.workReports.back();
        ws.history.append(ws.mobs, QStringLiteral("Add monster B"), {{1, "2"}, {2, "B"}});
        app->trigger(QStringLiteral("T1"));
        QCOMPARE(dialogs.workProgress.back(), 1.0);
        const int saveReports = dialogs.workReports.back();
        ws.history.append(ws.mobs, QStringLiteral("Add monster C"), {{1, "3"}, {2, "C"}});
        const QByteArray saved = readFile(path);

        dialogs.cancelWorkAt(saveReports);
        app->trigger(QStringLiteral("T1"));
        QCOMPARE(readFile(path), saved);
        QVERIFY(ws.mobs.isModified());
        dialogs.answerSaveChanges(SaveChoice::Discard);
        app->trigger(QStringLiteral("his1"));
        dialogs.cancelWorkAt(loadReports);
        app->trigger(QStringLiteral("ab1"));
        QVERIFY(!ws.mobs.isLoaded());
        QVERIFY(dialogs.errors().isEmpty());
    }

    // Save -> All files failing on one file says which one, the error text unchanged.
    void errorNamesTheFile() {
        start();
        loadMonsters(*app, manyMonsters(2));
        loadItems(*app, {DbFixtures::item("501", "RED", "Red Potion")});
        const QString missing = app->sandbox().path(QStringLiteral("gone/item_db.txt"));
        app->form().workspace().items.setPath(FilePath::fromUser(missing));
        app->trigger(QStringLiteral("All2"));
        QCOMPARE(app->dialogs().errors(), QStringList{QStringLiteral("Invalid filename.")});
        QCOMPARE(app->dialogs().errorDetails(), QStringList{QDir::toNativeSeparators(missing)});
    }
};

int main(int argc, char** argv) {
    // A screen of a common laptop's size, so the window's first size is what users get.
#ifdef Q_OS_WIN
    // The plugin's options end at a colon: the file goes in the current folder, named without
    // its drive.
    QTemporaryFile config(QStringLiteral("test_window-screens-XXXXXX.json"));
#else
    QTemporaryFile config;
#endif
    if (!config.open())
        return 1;
    config.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366,
                     "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" +
                QDir::current().relativeFilePath(config.fileName()).toLocal8Bit());
    QApplication application(argc, argv);
    TestWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window.moc"
