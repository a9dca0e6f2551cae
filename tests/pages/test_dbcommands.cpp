/*
 * Drives the loading, saving and unloading of the three database tables through a running
 * application form, and checks dialogs, labels and file bytes. Qt Test calls init and cleanup
 * around each test, and around each data row, so every case starts with nothing loaded and default
 * files freshly written in a sandbox. A test scripts its dialog answers first, then triggers
 * actions on a page or clicks buttons, and finally compares the recorded dialogs, the tables and
 * the files. The answers must be queued before the action that opens the dialog.
 */
#include "PageTestKit.h"

#include "pages/MonsterPage.h"
#include "store/io/FileIo.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace PageTestKit;
using DbFixtures::item;
using DbFixtures::mob;
using DbFixtures::skill;

namespace {

// The first monster's field 30 holds 501, the id of the first item; that link lets a test see an
// item name in a drop label. The second monster has no such field set.
const QList<QByteArray> Monsters = {mob("1001", "MOSSLING", "Mossling", {{30, "501"}}),
                                    mob("1002", "GRUBBLE", "Grubble")};
// The second item carries a script with braces, spaces and a comma inside one field, so the
// byte-for-byte save checks also cover text that contains the separator.
const QList<QByteArray> Items = {item("501", "Red_Berry", "Red Berry"),
                                 item("502", "Blue_Berry", "Blue Berry", {{18, "{ heal(1,2); }"}})};
const QList<QByteArray> Skills = {skill("1001", "MOSSLING", "12"), skill("1002", "GRUBBLE", "14")};

} // namespace

class TestDbCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;
    // Points into the form owned by app, so it is valid only from init until app is reset in
    // cleanup.
    Workspace* ws = nullptr;
    QString mobPath, itemPath, skillPath;

    // Needs app started and ws set. It writes the files and points the tables at them but loads
    // nothing; each test decides what to load and when.
    void writeDefaults() {
        mobPath =
            app->sandbox().writeFile(QStringLiteral("db/mob_db.txt"), DbFixtures::file(Monsters));
        itemPath =
            app->sandbox().writeFile(QStringLiteral("db/item_db.txt"), DbFixtures::file(Items));
        skillPath = app->sandbox().writeFile(QStringLiteral("db/mob_skill_db.txt"),
                                             DbFixtures::file(Skills));
        ws->mobs.setPath(FilePath::fromUser(mobPath));
        ws->items.setPath(FilePath::fromUser(itemPath));
        ws->skills.setPath(FilePath::fromUser(skillPath));
    }
    // The page has to be shown first because the same action name works on the table of the
    // current page: "ab1" loads monsters on page 0, skills on page 1 and items on page 2.
    void onPage(int index, const char* action) {
        showPage(*app, index);
        app->trigger(QLatin1String(action));
    }
    // Both lists build up during a test until the dialogs are cleared, so comparing a whole list
    // also proves that no further message appeared.
    QStringList messages() { return app->dialogs().messages(); }
    QStringList errors() { return app->dialogs().errors(); }

private slots:
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        // The workspace belongs to the form, so it is fetched after the start and before
        // writeDefaults, which sets paths through it.
        ws = &app->form().workspace();
        writeDefaults();
    }
    // A dialog that no test answer was prepared for fails the test here. The check reads app, so
    // it has to come before the reset.
    void cleanup() {
        QVERIFY2(app->dialogs().unscripted.isEmpty(),
                 qPrintable(app->dialogs().unscripted.join(", ")));
        app.reset();
    }

    // Rows combine conditions to pin down which check wins. With "mx" the table is loaded and the
    // file is missing, and the loaded message is expected. On the skill page "x" leaves both the
    // file and the monsters missing, and the file message comes first; only with the file present
    // does the monster check speak.
    void loadDefaultChecksInOrder_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>(
            "setup"); // m: monsters loaded, s: skills, i: items, x: default file missing
        QTest::addColumn<QString>("message");
        QTest::newRow("monsters loaded") << 0 << "mx"
                                         << "Sorry, monster database is already loaded.";
        QTest::newRow("monster file missing") << 0 << "x"
                                              << "Sorry, default file does not exist.";
        QTest::newRow("items loaded") << 2 << "ix"
                                      << "Sorry, item database is already loaded.";
        QTest::newRow("item file missing") << 2 << "x"
                                           << "Sorry, default file does not exist.";
        QTest::newRow("skills loaded") << 1 << "msx"
                                       << "Sorry, monster skill database is already loaded.";
        QTest::newRow("skill file first") << 1 << "x"
                                          << "Sorry, default file does not exist.";
        QTest::newRow("skills need monsters") << 1 << ""
                                              << "Sorry, you have to load monster database first.";
    }
    void loadDefaultChecksInOrder() {
        QFETCH(int, page);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        // Monsters go before skills because loading skills is refused without them.
        if (setup.contains(QLatin1Char('m')))
            onPage(0, "ab1");
        if (setup.contains(QLatin1Char('s')))
            onPage(1, "ab1");
        if (setup.contains(QLatin1Char('i')))
            onPage(2, "ab1");
        // Drops whatever the setup loads reported, so that only the message of the tested command
        // is compared.
        app->dialogs().clear();
        // The paths are changed after the setup loads, which need the real files. Tables that are
        // already loaded stay loaded.
        if (setup.contains(QLatin1Char('x'))) {
            for (Database* db : ws->all())
                db->setPath(FilePath::fromUser(app->sandbox().path(QStringLiteral("nothing.txt"))));
        }
        onPage(page, "ab1");
        QCOMPARE(messages(), QStringList{message});
    }

    // The drop names follow the item table, whichever loads first.
    void loadingNamesTheDrops() {
        // With monsters but no items, the label for the drop 501 shows a placeholder. Loading the
        // items then has to refresh it without the monsters being loaded again.
        onPage(0, "ab1");
        auto* lab1 = app->find<QLabel>(QStringLiteral("ItemLab1"));
        QCOMPARE(lab1->text(), QStringLiteral("No item db loaded"));
        onPage(2, "ab1");
        QCOMPARE(lab1->text(), QStringLiteral("Red Berry"));
        onPage(0, "ab1"); // refused with message 2: the names stay
        QCOMPARE(messages(), QStringList{"Sorry, monster database is already loaded."});
        QCOMPARE(lab1->text(), QStringLiteral("Red Berry"));
    }

    // The two load commands check in different orders. With skills loaded and monsters gone, "ab1"
    // reports the loaded skills, while "ab3" stops at the missing monsters.
    void skillsStayLoadedAfterTheMonstersGo() {
        onPage(0, "ab1");
        onPage(1, "ab1");
        // last() is the index of the last record, so 1 means two records and -1 an empty table.
        QCOMPARE(ws->skills.table().last(), 1);
        onPage(0, "his1");
        QVERIFY(!ws->mobs.table().isLoaded());
        onPage(1, "ab1");
        onPage(1, "ab3");
        QCOMPARE(messages(), QStringList({"Sorry, monster skill database is already loaded.",
                                          "Sorry, you have to load monster database first."}));
    }

    void loadFileSetsThePathBeforeReading() {
        const QString other =
            app->sandbox().writeFile(QStringLiteral("other.txt"), DbFixtures::file({Monsters[1]}));
        // No value stands for a cancelled file dialog; path and table must both stay as they were.
        app->dialogs().answerFile(std::nullopt);
        onPage(0, "ab3");
        QCOMPARE(ws->mobs.path().display(), mobPath);
        QVERIFY(!ws->mobs.table().isLoaded());
        app->dialogs().answerFile(other);
        onPage(0, "ab3");
        // The cancelled dialog is recorded too, so the one that was answered has index 1.
        const auto dialogs = app->dialogs().ofKind(ScriptedDialogs::Kind::Open);
        QCOMPARE(dialogs.size(), 2);
        QCOMPARE(dialogs[1].caption, QStringLiteral("Select MONSTER database file..."));
        QCOMPARE(dialogs[1].extension, QStringLiteral("txt"));
        QCOMPARE(ws->mobs.path().display(), other);
        QCOMPARE(ws->mobs.table().last(), 0);
        // A missing file fails in the read, after the path changed.
        onPage(0, "his1");
        app->dialogs().answerFile(app->sandbox().path(QStringLiteral("gone.txt")));
        onPage(0, "ab3");
        QCOMPARE(errors(), QStringList{"File not found."});
        QCOMPARE(ws->mobs.path().display(), app->sandbox().path(QStringLiteral("gone.txt")));
        // The dialog opens with the name it last held.
        app->dialogs().answerFile(std::nullopt);
        // Asked from the item page, although the name came from the monster page: the remembered
        // name is shared between the tables.
        onPage(2, "ab3");
        QCOMPARE(app->dialogs().ofKind(ScriptedDialogs::Kind::Open).last().text,
                 app->sandbox().path(QStringLiteral("gone.txt")));
    }

    // The refusal comes before the file dialog, so the user is not asked for a file that could not
    // be loaded.
    void loadFileChecksMonstersFirstOnTheSkillPage() {
        onPage(1, "ab3");
        QCOMPARE(messages(), QStringList{"Sorry, you have to load monster database first."});
        QVERIFY(app->dialogs().ofKind(ScriptedDialogs::Kind::Open).isEmpty());
    }

    void allDefaultLoadsWhatItCan() {
        // Without monsters the skills are skipped as well, although their file exists, while the
        // items still load. Nothing is reported.
        ws->mobs.setPath(FilePath::fromUser(app->sandbox().path(QStringLiteral("none.txt"))));
        app->trigger(QStringLiteral("All1"));
        QVERIFY(!ws->mobs.table().isLoaded());
        QVERIFY(!ws->skills.table().isLoaded());
        QCOMPARE(ws->items.table().last(), 1);
        ws->mobs.setPath(FilePath::fromUser(mobPath));
        // The second run fills in monsters and skills. The items are already loaded by then, and
        // unlike "ab1" this command passes over them without a message.
        app->trigger(QStringLiteral("All1"));
        QCOMPARE(ws->mobs.table().last(), 1);
        QCOMPARE(ws->skills.table().last(), 1);
        QVERIFY(messages().isEmpty());
    }

    void saveWritesTheDefaultPathAndSaveAsDoesNotChangeIt() {
        app->trigger(QStringLiteral("All1"));
        // Changes field 3 of record 1 in memory only. The files differ from the table until a
        // save, which lets the test tell which path each command writes.
        ws->history.change(ws->mobs, QStringLiteral("Update monster"), 1, {{3, "Grubbler"}});
        const QString copy = app->sandbox().path(QStringLiteral("copy.txt"));
        app->dialogs().answerFile(copy);
        onPage(0, "ab2");
        QCOMPARE(app->dialogs().ofKind(ScriptedDialogs::Kind::Save).first().caption,
                 QStringLiteral("Enter new filename for MONSTER file..."));
        QList<QByteArray> changed = Monsters;
        changed[1] = mob("1002", "GRUBBLE", "Grubbler");
        QCOMPARE(readFile(copy), DbFixtures::file(changed));
        // The default file must still hold the old record after the copy is written; the next save
        // then proves that the table's path did not move to the copy.
        QCOMPARE(readFile(mobPath), DbFixtures::file(Monsters));
        onPage(0, "T1");
        QCOMPARE(readFile(mobPath), DbFixtures::file(changed));
        // Items and skills are written back unchanged, byte for byte.
        app->trigger(QStringLiteral("All2"));
        QCOMPARE(readFile(itemPath), DbFixtures::file(Items));
        QCOMPARE(readFile(skillPath), DbFixtures::file(Skills));
    }

    void saveAllWritesOnlyLoadedTables() {
        onPage(2, "ab1");
        // With the files removed, any write for a table that is not loaded would show up as a file
        // that exists again.
        QFile::remove(mobPath);
        QFile::remove(skillPath);
        onPage(0, "ab2"); // monsters not loaded: no dialog at all
        onPage(0, "T1");
        app->trigger(QStringLiteral("All2"));
        QVERIFY(!QFileInfo::exists(mobPath));
        QVERIFY(!QFileInfo::exists(skillPath));
        QCOMPARE(readFile(itemPath), DbFixtures::file(Items));
        QVERIFY(app->dialogs().ofKind(ScriptedDialogs::Kind::Save).isEmpty());
    }

    void aFileWithoutRecordsLeavesTheTableNotLoaded() {
        // Overwrites the default file at the path init already set, so no path change is needed.
        // Comments and blank lines give no records.
        app->sandbox().writeFile(QStringLiteral("db/mob_db.txt"), "// only a comment\r\n\r\n");
        onPage(0, "ab1");
        QCOMPARE(errors(), QStringList{"List index out of bounds (0)."});
        QVERIFY(!ws->mobs.table().isLoaded());
        QCOMPARE(app->find<RecordListView>(QStringLiteral("MonsterList"))->recordModel()->count(),
                 0);
    }

    // The message names the file and counts its lines from 1, comments included.
    void aCorruptedLineIsReported() {
        QByteArray bad = mob("977", "ABC", "Abc") + ",extra";
        app->sandbox().writeFile(
            QStringLiteral("db/mob_db.txt"),
            DbFixtures::file({Monsters[0], Monsters[1], "//", bad, Monsters[1]}));
        onPage(0, "ab1");
        QCOMPARE(
            messages(),
            QStringList{"Sorry, looks like this line is corrupted.\r\rLine number: 4 of mob_db.txt "
                        "(record 2)\r977, ABC, Abc,..."});
        // The corrupted line is reported but still kept: four records load, and the last index is
        // 3.
        QCOMPARE(ws->mobs.table().last(), 3);
    }

    void unloadEmptiesListAndFields() {
        onPage(0, "ab1");
        onPage(0, "his1");
        QCOMPARE(ws->mobs.table().last(), -1);
        auto* list = app->find<RecordListView>(QStringLiteral("MonsterList"));
        QCOMPARE(list->recordModel()->count(), 0);
        QCOMPARE(app->find<CellEdit>(QStringLiteral("mobID"))->text(), QString());
        QCOMPARE(app->find<QLabel>(QStringLiteral("recMob"))->text(), QStringLiteral("-1"));
        QCOMPARE(app->find<QLabel>(QStringLiteral("recMobMax"))->text(), QStringLiteral("-1"));
        onPage(0, "his1"); // again: same state, no message
        app->trigger(QStringLiteral("All3"));
        QVERIFY(messages().isEmpty() && errors().isEmpty());
    }

    void legacyBytesSurviveAnUpdateAndSave() {
        // In Windows-1252 the bytes d6, f6 and 80 are Ö, ö and the euro sign. The second record
        // holds the UTF-8 pair c3 b6 instead, which has to come back as the same two bytes.
        const QList<QByteArray> lines = {mob("1", "K\xd6NIG", "K\xf6nig der \x80"),
                                         mob("2", "UTF", "K\xc3\xb6nigin")};
        const QString path = loadMonsters(*app, lines, QStringLiteral("legacy.txt"));
        QCOMPARE(app->find<CellEdit>(QStringLiteral("mobName"))->text(),
                 QStringLiteral("K\u00f6nig der \u20ac"));
        // Updating without an edit sends the shown text back into the record, so decoding and
        // encoding together must not change a byte.
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_UpdateMonster")),
                          Qt::LeftButton);
        onPage(0, "T1");
        QCOMPARE(readFile(path), DbFixtures::file(lines));
        // Edited text goes into the database's encoding, Windows-1252 for this file, in every
        // field (the plain ASCII one too).
        app->find<CellEdit>(QStringLiteral("mobName"))
            ->setText(QStringLiteral("K\u00f6nig der \u20ac \u00e9"));
        app->find<CellEdit>(QStringLiteral("mobHP"))->setText(QStringLiteral("\u00e9"));
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_UpdateMonster")),
                          Qt::LeftButton);
        onPage(0, "T1");
        QList<QByteArray> expected = lines;
        // The typed é becomes the single byte e9, in the name and in field 5. The second record is
        // not touched.
        expected[0] = mob("1", "K\xd6NIG", "K\xf6nig der \x80 \xe9", {{5, "\xe9"}});
        QCOMPARE(readFile(path), DbFixtures::file(expected));
    }

    void aReadOnlyTargetKeepsTheOldFile() {
#ifdef Q_OS_UNIX
        // Root ignores permission bits, so the save would succeed and the test could not show a
        // refusal.
        if (geteuid() == 0)
            QSKIP(
                "root writes to read-only files; the file layer's own tests cover refused writes");
#endif
        // Made read-only before the load: a change of permissions is a change of the file, which
        // the save would ask about first.
        QFile::setPermissions(mobPath, QFileDevice::ReadOwner);
        // The directory loses write permission too, so no file can be created or renamed in it.
        // Execute permission stays, as the file could not be reached without it.
        QFile::setPermissions(QFileInfo(mobPath).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        onPage(0, "ab1");
        ws->history.change(ws->mobs, QStringLiteral("Update monster"), 0, {{3, "Changed"}});
        onPage(0, "T1");
        // Restored before the comparisons, because a failing QCOMPARE leaves the function and the
        // directory would stay locked.
        QFile::setPermissions(QFileInfo(mobPath).absolutePath(), QFileDevice::ReadOwner |
                                                                     QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner);
        QCOMPARE(errors(), QStringList{"File access denied."});
        QCOMPARE(readFile(mobPath), DbFixtures::file(Monsters));
    }

    // A table started by Add before any load asks before its save replaces a file of records;
    // Cancel saves nothing and keeps the unsaved mark, also when the window is being closed.
    void aNewTableAsksBeforeReplacingAFileOfRecords() {
        const QByteArray original = readFile(mobPath);
        // The answers are used in the order they are queued: first the id, then the name.
        app->dialogs().answerPrompt(QStringLiteral("9001"));
        app->dialogs().answerPrompt(QStringLiteral("NEWMOB"));
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_AddMonster")), Qt::LeftButton);
        QCOMPARE(ws->mobs.last(), 0);
        // Closing asks twice: whether to save, then whether to replace the file. Refusing the
        // second must also stop the close.
        app->dialogs().answerSaveChanges(SaveChoice::Save);
        app->dialogs().answerConfirm(false);
        QVERIFY(!app->form().close());
        QCOMPARE(readFile(mobPath), original);
        QVERIFY(app->form().isWindowModified());
        QCOMPARE(app->dialogs().questions(),
                 QStringList{mobPath +
                             QStringLiteral(" already holds 2 records that are not loaded. "
                                            "Replace them with the 1 records in the editor?")});
        QCOMPARE(app->dialogs().ofKind(ScriptedDialogs::Kind::Ask).front().caption,
                 QStringLiteral("Replace/Cancel"));
        app->dialogs().answerConfirm(false);
        onPage(0, "T1");
        QCOMPARE(readFile(mobPath), original);
        app->dialogs().answerConfirm(true);
        onPage(0, "T1");
        // Two filled fields and 53 trailing commas make a record of 55 fields, ended by CR LF. The
        // two old records are gone.
        QCOMPARE(readFile(mobPath), "9001,NEWMOB" + QByteArray(53, ',') + "\r\n");
        QVERIFY(!app->form().isWindowModified());
        // From now on the file holds the table's records: no more questions.
        ws->history.change(ws->mobs, QStringLiteral("Update monster NEWMOB"), 0, {{3, "New"}});
        onPage(0, "T1");
        // Three questions in all: one from the close, one from the refused save and one from the
        // accepted save. The fourth save adds none.
        QCOMPARE(app->dialogs().questions().size(), 3);
        QVERIFY(app->dialogs().allAnswersUsed());
    }

    // Saving where there is no file, or an empty one, asks nothing; a file that cannot be
    // written leaves the old file and the mark.
    void aNewTableSavesWithoutAQuestionWhereNoRecordsAre() {
        // Only the item file is removed. The monster file keeps its two records, so the second
        // half of the test does get a question.
        QFile::remove(itemPath);
        app->dialogs().answerPrompt(QStringLiteral("601"));
        app->dialogs().answerPrompt(QStringLiteral("New_Item"));
        showPage(*app, 2);
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_AddItem")), Qt::LeftButton);
        onPage(2, "T1");
        QVERIFY(readFile(itemPath).startsWith("601,New_Item,"));
        QVERIFY(app->dialogs().questions().isEmpty());

        app->dialogs().answerPrompt(QStringLiteral("9001"));
        app->dialogs().answerPrompt(QStringLiteral("NEWMOB"));
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_AddMonster")), Qt::LeftButton);
        // The disk fills up during the save the user agreed to.
        app->dialogs().answerConfirm(true);
        // Armed right before the monster save, since it hits the next write and the earlier item
        // save would have used it up.
        FileIo::testing::failNext(FileIo::testing::Step::Write, ENOSPC);
        onPage(0, "T1");
        QCOMPARE(errors().size(), 1);
        QCOMPARE(readFile(mobPath), DbFixtures::file(Monsters));
        QVERIFY(app->form().isWindowModified());
    }
};

// Supplies main with an application object, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestDbCommands)
#include "test_dbcommands.moc"
