// The editor and what other programs do to its files: a file changed or deleted under a loaded
// database, the backup a killed save left, a file of another kind, and files from old editors
// (a Ctrl+Z that ends the text, lines that end in CR alone).
#include "PageTestKit.h"

#include "settings/FileWatch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace PageTestKit;
using DbFixtures::mob;
using DbFixtures::skill;

namespace {

const QList<QByteArray> Monsters = {mob("1001", "MOSSLING", "Mossling"),
                                    mob("1002", "GRUBBLE", "Grubble")};

// Writes the file as another program would, a moment later: the change shows in its
// modification time even when it keeps the file's size.
void changeOnDisk(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    QVERIFY(
        f.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
}

} // namespace

class TestOutsideChanges : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;
    QString mobPath;

    Workspace& ws() { return app->form().workspace(); }
    ScriptedDialogs& dialogs() { return app->dialogs(); }
    void renameFirstMonster(const QString& name) {
        showPage(*app, 0);
        clickEntry(app->find<RecordListView>(QStringLiteral("MonsterList")), 0);
        app->find<CellEdit>(QStringLiteral("mobName"))->setText(name);
        QTest::mouseClick(app->find<QPushButton>(QStringLiteral("B_UpdateMonster")),
                          Qt::LeftButton);
    }
    QString tabText(int page) {
        return app->find<QTabWidget>(QStringLiteral("Strony"))->tabText(page);
    }

private slots:
    void init() {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->start());
        mobPath = loadMonsters(*app, Monsters);
        dialogs().clear();
    }
    void cleanup() {
        QVERIFY2(dialogs().unscripted.isEmpty(), qPrintable(dialogs().unscripted.join(", ")));
        QVERIFY(dialogs().allAnswersUsed());
        app.reset();
    }

    // Every save over the loaded file asks first when another program changed it since; Cancel
    // keeps the other program's bytes and the unsaved mark.
    void savesAskBeforeOverwritingAnotherProgramsChange_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("answer");
        for (const char* how : {"T1", "All2", "close"}) {
            for (const char* answer : {"Overwrite", "Cancel"})
                QTest::addRow("%s, %s", how, answer) << how << answer;
        }
    }
    void savesAskBeforeOverwritingAnotherProgramsChange() {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        const QByteArray theirs = DbFixtures::file({mob("1001", "MOSSLING", "Moss"), Monsters[1]});
        renameFirstMonster(QStringLiteral("Mossy"));
        changeOnDisk(mobPath, theirs);
        dialogs().answerAsk(answer);
        if (how == "close") {
            dialogs().answerSaveChanges(SaveChoice::Save);
            app->form().close();
        } else {
            app->trigger(how);
        }
        QCOMPARE(dialogs().questions(),
                 QStringList{mobPath + " was changed by another program since it was loaded. "
                                       "Overwrite it with the editor's records?"});
        QCOMPARE(dialogs().ofKind(ScriptedDialogs::Kind::Ask).front().caption,
                 QStringLiteral("Overwrite/Cancel"));
        const bool overwritten = answer == "Overwrite";
        QCOMPARE(readFile(mobPath),
                 overwritten ? DbFixtures::file({mob("1001", "MOSSLING", "Mossy"), Monsters[1]})
                             : theirs);
        QCOMPARE(app->form().isWindowModified(), !overwritten);
        QCOMPARE(app->form().isVisible(), how != "close" || !overwritten);
        // Overwritten, the file is the editor's own again: the next save asks nothing.
        if (overwritten && how != "close") {
            app->trigger(how);
            QCOMPARE(dialogs().questions().size(), 1);
        }
    }

#ifdef Q_OS_UNIX
    // A file that another program turned into a symbolic link: a save would write to the file
    // the link leads to, so the question names that file. A file that was a link when it was
    // loaded is no news: a change of its target is asked about as any change is.
    void overwritingThroughANewLinkNamesItsTarget_data() {
        QTest::addColumn<bool>("linkedAtLoad");
        QTest::addColumn<QString>("answer");
        for (const char* answer : {"Overwrite", "Cancel"}) {
            QTest::addRow("made a link since, %s", answer) << false << answer;
            QTest::addRow("a link from the start, %s", answer) << true << answer;
        }
    }
    void overwritingThroughANewLinkNamesItsTarget() {
        QFETCH(bool, linkedAtLoad);
        QFETCH(QString, answer);
        const QString theirsPath = QFileInfo(mobPath).dir().filePath(QStringLiteral("theirs.txt"));
        const QByteArray theirs = DbFixtures::file({mob("1003", "ELSEWHERE", "Elsewhere")});
        if (linkedAtLoad) {
            ws().mobs.unload();
            QVERIFY(QFile::rename(mobPath, theirsPath));
            QVERIFY(QFile::link(theirsPath, mobPath));
            showPage(*app, 0);
            app->trigger(QStringLiteral("ab1"));
            QCOMPARE(ws().mobs.last(), 1);
        }
        renameFirstMonster(QStringLiteral("Mossy"));
        changeOnDisk(theirsPath, theirs);
        if (!linkedAtLoad) {
            QVERIFY(QFile::remove(mobPath));
            QVERIFY(QFile::link(theirsPath, mobPath));
        }
        dialogs().answerAsk(answer);
        app->trigger(QStringLiteral("T1"));
        const QString question =
            linkedAtLoad
                ? mobPath + " was changed by another program since it was loaded. "
                            "Overwrite it with the editor's records?"
                : mobPath +
                      " was changed by another program since it was loaded: it is "
                      "now a link to " +
                      theirsPath + ". Overwrite " + theirsPath + " with the editor's records?";
        QCOMPARE(dialogs().questions(), QStringList{question});
        QCOMPARE(readFile(theirsPath),
                 answer == "Overwrite"
                     ? DbFixtures::file({mob("1001", "MOSSLING", "Mossy"), Monsters[1]})
                     : theirs);
        QVERIFY(QFileInfo(mobPath).isSymLink());
    }
#endif

    // A file deleted under the editor is written again, after saying so.
    void aDeletedFileIsWrittenAgain() {
        renameFirstMonster(QStringLiteral("Mossy"));
        QVERIFY(QFile::remove(mobPath));
        app->trigger(QStringLiteral("T1"));
        QCOMPARE(dialogs().messages(),
                 QStringList{mobPath + " was deleted by another program since it was loaded. "
                                       "Saving creates it again."});
        QCOMPARE(readFile(mobPath),
                 DbFixtures::file({mob("1001", "MOSSLING", "Mossy"), Monsters[1]}));
        QVERIFY(!app->form().isWindowModified());
    }

    // While the window has the focus, a changed file of a database without unsaved changes is
    // offered for loading again, once for each change; with unsaved changes its page is only
    // marked, until a save makes the file the editor's again.
    void changedFilesAreOfferedOrMarked() {
        app->form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app->form()));
        const QString question = mobPath + " was changed by another program. Load it again?";

        dialogs().answerAsk(QStringLiteral("Keep"));
        changeOnDisk(mobPath, DbFixtures::file({mob("1001", "MOSSLING", "Moss")}));
        QTRY_COMPARE(dialogs().questions(), QStringList{question});
        QCOMPARE(ws().mobs.last(), 1);
        QCOMPARE(tabText(0), QStringLiteral("Monsters (changed on disk)"));
        app->form().fileWatch().check(); // the same change: not asked again
        QCOMPARE(dialogs().questions().size(), 1);

        dialogs().answerAsk(QStringLiteral("Reload"));
        changeOnDisk(mobPath, DbFixtures::file({mob("1001", "MOSSLING", "Mossier")}));
        QTRY_COMPARE(dialogs().questions().size(), 2);
        QCOMPARE(ws().mobs.last(), 0);
        QCOMPARE(ws().mobs.table().cell(0, 3), QByteArrayView("Mossier"));
        QCOMPARE(tabText(0), QStringLiteral("Monsters"));

        renameFirstMonster(QStringLiteral("Mine"));
        changeOnDisk(mobPath, DbFixtures::file({mob("1001", "MOSSLING", "Theirs")}));
        QTRY_COMPARE(tabText(0), QStringLiteral("Monsters (changed on disk)"));
        app->form().fileWatch().check();
        QCOMPARE(dialogs().questions().size(), 2);
        dialogs().answerAsk(QStringLiteral("Overwrite"));
        app->trigger(QStringLiteral("T1"));
        QCOMPARE(tabText(0), QStringLiteral("Monsters"));
        QCOMPARE(ws().mobs.table().cell(0, 3), QByteArrayView("Mine"));
    }

#ifdef Q_OS_UNIX
    // Another program that changes a name in place and sets the old times back leaves the size
    // and modification time as they were: the change is still marked, and a save asks first.
    void aChangeThatSetsTheTimeBackIsNoticed() {
        renameFirstMonster(QStringLiteral("Mine"));
        const QByteArray file = QFile::encodeName(mobPath);
        struct stat before;
        QCOMPARE(::stat(file.constData(), &before), 0);
        QByteArray theirs = readFile(mobPath);
        const qsizetype where = theirs.indexOf("Mossling");
        theirs.replace(where, 8, "OTHERPRG");
        const int fd = ::open(file.constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, "OTHERPRG", 8, off_t(where)), ssize_t(8));
        ::close(fd);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
        QTRY_COMPARE(tabText(0), QStringLiteral("Monsters (changed on disk)"));
        dialogs().answerAsk(QStringLiteral("Cancel"));
        app->trigger(QStringLiteral("T1"));
        QCOMPARE(dialogs().questions(),
                 QStringList{mobPath + " was changed by another program since it was loaded. "
                                       "Overwrite it with the editor's records?"});
        QCOMPARE(readFile(mobPath), theirs);
    }
#endif

    // A backup left by a save that did not finish is offered before the file is loaded.
    void aBackupOfAnUnfinishedSaveIsOffered_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("loaded"); // the first monster's name, "" for none
        QTest::addColumn<bool>("backupLeft");
        QTest::newRow("restore") << "Restore" << QByteArray("Mossling") << false;
        QTest::newRow("delete the backup") << "Delete backup" << QByteArray("Torn") << false;
        QTest::newRow("cancel") << "Cancel" << QByteArray() << true;
    }
    void aBackupOfAnUnfinishedSaveIsOffered() {
        QFETCH(QString, answer);
        QFETCH(QByteArray, loaded);
        QFETCH(bool, backupLeft);
        showPage(*app, 0);
        app->trigger(QStringLiteral("his1"));
        const QString backup = QFileInfo(mobPath).dir().filePath(".mob_db.txt.tarnwick-backup");
        app->sandbox().writeFile(backup, DbFixtures::file(Monsters));
        const QByteArray torn = DbFixtures::file({mob("1001", "MOSSLING", "Torn")}).left(40);
        changeOnDisk(mobPath, torn);
        dialogs().answerAsk(answer);
        app->trigger(QStringLiteral("ab1"));
        QCOMPARE(dialogs().questions(),
                 QStringList{mobPath +
                             " has a backup from a save that did not finish, so the "
                             "file may be incomplete. Restore the file from the backup (" +
                             backup + ")?"});
        QCOMPARE(ws().mobs.isLoaded(), !loaded.isEmpty());
        if (!loaded.isEmpty())
            QCOMPARE(ws().mobs.table().cell(0, 3), QByteArrayView(loaded));
        QCOMPARE(QFile::exists(backup), backupLeft);
        QCOMPARE(readFile(mobPath), answer == "Restore" ? DbFixtures::file(Monsters) : torn);
    }

#ifdef Q_OS_UNIX
    // A backup that another user could have put there is named with its owner and never
    // restored: the load offers to ignore it, and leaves it as it is.
    void aBackupAnotherUserCouldHavePlantedIsOnlyIgnored_data() {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("answer");
        QTest::newRow("another user's, ignored") << "nobody"
                                                 << "Ignore backup";
        QTest::newRow("a symbolic link, cancelled") << "symlink"
                                                    << "Cancel";
    }
    void aBackupAnotherUserCouldHavePlantedIsOnlyIgnored() {
        QFETCH(QString, plant);
        QFETCH(QString, answer);
        if (plant == "nobody" && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        showPage(*app, 0);
        app->trigger(QStringLiteral("his1"));
        const QString file = app->sandbox().writeFile(QStringLiteral("shared/mob_db.txt"),
                                                      DbFixtures::file(Monsters));
        const QString shared = QFileInfo(file).path();
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString backup = shared + "/.mob_db.txt.tarnwick-backup";
        const QByteArray planted = DbFixtures::file({mob("6666", "PLANTED", "Planted")});
        QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        QString why = QStringLiteral("It is a symbolic link");
        if (plant == "nobody") {
            app->sandbox().writeFile(QStringLiteral("shared/.mob_db.txt.tarnwick-backup"), planted);
            QCOMPARE(::chown(QFile::encodeName(backup).constData(), 65534, 65534), 0);
            owner = QString::fromLocal8Bit(::getpwuid(65534)->pw_name);
            why = QStringLiteral("It belongs to another user");
        } else {
            const QString elsewhere =
                app->sandbox().writeFile(QStringLiteral("planted.txt"), planted);
            QVERIFY(QFile::link(elsewhere, backup));
        }
        dialogs().answerFile(file);
        dialogs().answerAsk(answer);
        app->trigger(QStringLiteral("ab3"));
        QCOMPARE(dialogs().questions(),
                 QStringList{file + " has a backup that Tarnwick does not trust: " + backup +
                             ", owned by " + owner + ". " + why +
                             ", so it is never restored. Ignore the backup and load the file as "
                             "it is?"});
        QCOMPARE(ws().mobs.isLoaded(), answer == "Ignore backup");
        QCOMPARE(readFile(file), DbFixtures::file(Monsters));
        QCOMPARE(readFile(backup), planted);
    }
#endif

    // A file whose lines fit another kind much better is asked about before it is loaded.
    void aFileOfAnotherKindIsAskedAbout() {
        showPage(*app, 0);
        app->trigger(QStringLiteral("his1"));
        const QString skills = app->sandbox().writeFile(
            QStringLiteral("skills.txt"),
            DbFixtures::file({skill("1001", "MOSSLING", "12"), skill("1002", "GRUBBLE", "14")}));
        for (const char* answer : {"Cancel", "Load"}) {
            dialogs().answerFile(skills);
            dialogs().answerAsk(QLatin1String(answer));
            app->trigger(QStringLiteral("ab3"));
        }
        QCOMPARE(dialogs().questions(),
                 QStringList(2, QStringLiteral("This looks like a monster skill file. Load it as "
                                               "monsters anyway?")));
        QVERIFY(ws().mobs.isLoaded());
        QCOMPARE(ws().mobs.last(), 1);
    }

    // Files of old editors: a Ctrl+Z that ends the text early, and lines that end in CR alone.
    // The load says so once; a save after an edit keeps every byte that followed the Ctrl+Z
    // and ends the lines with CR LF.
    void filesOfOldEditorsKeepTheirBytes_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QByteArray>("saved");
        QList<QByteArray> five;
        for (int i = 1; i <= 5; ++i)
            five.append(mob(QByteArray::number(3000 + i), "M" + QByteArray::number(i), "x"));
        const QByteArray after = "\x1a\r\n" + DbFixtures::file({mob("3006", "M6", "x")});
        QByteArray edited = DbFixtures::file(five);
        edited.replace("3001,M1,x,", "3001,M1,Mossy,");
        QTest::newRow("a Ctrl+Z after the fifth monster")
            << DbFixtures::file(five) + after
            << QStringLiteral("The file's text ends at a Ctrl+Z byte on line 6; the %1 bytes "
                              "after it are kept unread.")
                   .arg(after.size() - 1)
            << edited + after;
        QByteArray cr = DbFixtures::file(five);
        cr.replace("\r\n", "\r");
        QTest::newRow("lines that end in CR alone")
            << cr
            << QStringLiteral("The lines of this file end in CR alone, as old Mac programs wrote "
                              "them. They were read as lines; a save ends them with CR LF.")
            << edited;
        QByteArray inField = DbFixtures::file(five);
        inField.replace("3003,M3,x,", "3003,M3\x1ax,");
        QTest::newRow("a Ctrl+Z in a field")
            << inField
            << QStringLiteral("The text of line 3 ends at a Ctrl+Z byte; the %1 bytes after it "
                              "on that line are kept unread.")
                   .arg(five[2].size() - 8)
            << QByteArray(edited).replace("3003,M3,x,", "3003,M3\x1ax,");
    }
    void filesOfOldEditorsKeepTheirBytes() {
        QFETCH(QByteArray, file);
        QFETCH(QString, note);
        QFETCH(QByteArray, saved);
        showPage(*app, 0);
        app->trigger(QStringLiteral("his1"));
        app->sandbox().writeFile(mobPath, file);
        app->trigger(QStringLiteral("ab1"));
        QCOMPARE(dialogs().messages(), QStringList{mobPath + '\r' + note});
        QCOMPARE(ws().mobs.last(), 4);
        renameFirstMonster(QStringLiteral("Mossy"));
        app->trigger(QStringLiteral("T1"));
        QCOMPARE(readFile(mobPath), saved);
    }
};

QTEST_MAIN(TestOutsideChanges)
#include "test_outsidechanges.moc"
