/*
 * Runs the menu commands that load, save and choose the default database paths, and checks each
 * one in three places: the paths and marker in the workspace, the bytes of the settings file, and
 * the dialogs that were shown. A test builds its own App, which starts from startFile(), then
 * changes a path, queues answers or arms a fault, and only then triggers the command, because the
 * checks follow straight after the trigger. Load1 copies the file into the workspace, Save2 writes
 * the workspace to the file, and Set1 changes only the workspace.
 */
#include "AppHarness.h"
#include "store/io/FileIo.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// QTest keeps the data columns in QVariants, so their types must be known to Qt's meta-type
// system. Declaring the optional is enough for the answers column, since Qt derives the list type
// from its element type.
Q_DECLARE_METATYPE(FileIo::testing::Step)
Q_DECLARE_METATYPE(std::optional<QString>)

// The Options menu: Load default, Save as default and Specify all default, on the real main
// window with scripted file dialogs.
class TestOptionsCommands : public QObject {
    Q_OBJECT

    using Kind = ScriptedDialogs::Kind;

    // The marker, then the item, monster and skill paths, each line ended by CR LF. Tests also
    // compare against it to show that a command left the file alone.
    static const QByteArray& startFile() {
        static const QByteArray bytes("#7\r\n/db/item.txt\r\n/db/mob.txt\r\n/db/skill.txt\r\n");
        return bytes;
    }

    // A started main window whose settings file holds startFile().
    struct App : AppHarness {
        // The settings go in before start(), which reads them. qFatal ends the program here, since
        // a QVERIFY would only leave the constructor and the test would go on with a window that
        // never started.
        App() {
            sandbox().writeSettings(startFile());
            if (!start())
                qFatal("start-up failed");
        }
        Workspace& ws() { return form().workspace(); }
        // In the order of the file's lines: item, monster, skill.
        QStringList paths() {
            return {ws().items.path().display(), ws().mobs.path().display(),
                    ws().skills.path().display()};
        }
        // Hidden files are listed too, so a temporary file with a leading dot would also show up
        // as a leftover.
        QStringList filesInConfigDir() {
            return QDir(sandbox().configDir()).entryList(QDir::Files | QDir::Hidden);
        }
    };

private slots:
    // A fault is armed for the whole process, not for one App, so one that was not used up must
    // not reach the next test. QTest runs this after a failed test as well.
    void cleanup() { FileIo::testing::clearFaults(); }

    // Start-up has accepted "#7" by the time the file is rewritten, so the "#8" meets only Load
    // default, which takes it over without a message.
    void loadDefaultTakesAnyMarker() {
        App app;
        const QByteArray edited("#8\r\nI2\r\nM2\r\nS2\r\n");
        app.sandbox().writeSettings(edited);

        app.trigger(QStringLiteral("Load1"));
        QVERIFY(app.dialogs().shown.isEmpty());
        QCOMPARE(app.ws().CfgMarker, QStringLiteral("#8"));
        QCOMPARE(app.paths(), (QStringList{"I2", "M2", "S2"}));
        QCOMPARE(app.ws().mobs.table().last(), -1); // nothing is loaded

        // Save as default writes that marker back, and the next start rejects the file.
        QFile::remove(app.sandbox().settingsPath());
        // With the file removed first, the bytes compared below can only come from this save.
        app.trigger(QStringLiteral("Save2"));
        QCOMPARE(app.sandbox().readSettings(), edited);
        // A second window on the same sandbox plays the next start. It shares the scripted
        // dialogs, so its message is the last one in their list.
        MainWindow next(app.dialogs());
        QVERIFY(!next.startUp());
        QVERIFY(app.dialogs().messages().last().startsWith("Sorry, it seems that your settings"));
        QVERIFY(!QFile::exists(app.sandbox().settingsPath()));
    }

    void loadDefaultWithoutFileChangesNothing() {
        App app;
        // Differs from the file's "/db/mob.txt", so both a reload and a reset of the paths would
        // be noticed after the failed load.
        app.ws().mobs.setPath(FilePath::fromUser(QStringLiteral("/chosen/mob.txt")));
        QVERIFY(QFile::remove(app.sandbox().settingsPath()));

        app.trigger(QStringLiteral("Load1"));

        QCOMPARE(app.dialogs().errors(), QStringList{QStringLiteral("File not found.")});
        QCOMPARE(app.paths(), (QStringList{"/db/item.txt", "/chosen/mob.txt", "/db/skill.txt"}));
    }

    void saveAsDefaultWritesTheLinesInOrder() {
        App app;
        app.ws().items.setPath(FilePath::fromUser(QStringLiteral("/new/item.txt")));
        // An empty path still gets its line, which is why the expected file ends in two CR LF
        // pairs. Leaving the line out would shift or shorten what a later load reads.
        app.ws().skills.setPath(FilePath::fromUser(QString()));
        app.trigger(QStringLiteral("Save2"));
        QVERIFY(app.dialogs().shown.isEmpty());
        QCOMPARE(app.sandbox().readSettings(),
                 QByteArray("#7\r\n/new/item.txt\r\n/db/mob.txt\r\n\r\n"));
        QCOMPARE(app.filesInConfigDir(), QStringList{QStringLiteral("TWK.cfg")});
    }

    // Bytes that were read come back unchanged; a changed value is written as text.
    void saveAsDefaultKeepsTheBytesItRead() {
        App app;
        // Two lines hold a lone byte that is not valid UTF-8 (\xe4 and \xe9), one holds a UTF-8
        // pair (\xc3\xb6), and the line ends are mixed. Saving makes every line end CR LF but must
        // not re-encode the values.
        const QByteArray read("#7\nC:\\Daten\\Geg\xe4nde.txt\n/d/K\xc3\xb6nig.txt\r\n/d/\xe9\n");
        app.sandbox().writeSettings(read);
        app.trigger(QStringLiteral("Load1"));
        app.trigger(QStringLiteral("Save2"));
        QCOMPARE(
            app.sandbox().readSettings(),
            QByteArray("#7\r\nC:\\Daten\\Geg\xe4nde.txt\r\n/d/K\xc3\xb6nig.txt\r\n/d/\xe9\r\n"));

        app.ws().skills.setPath(FilePath::fromUser(QStringLiteral("/d/\u00e9t\u00e9")));
        app.ws().mobs.setPath(FilePath::fromUser(QStringLiteral("/d/\u4e2d.txt")));
        app.trigger(QStringLiteral("Save2"));
        app.trigger(QStringLiteral("Load1"));
        QCOMPARE(app.paths(), (QStringList{QStringLiteral("C:\\Daten\\Geg\u00e4nde.txt"),
                                           QStringLiteral("/d/\u4e2d.txt"),
                                           QStringLiteral("/d/\u00e9t\u00e9")}));
    }

    // A failed save leaves the old file whole and no temporary file behind.
    void failedSaveKeepsTheOldFile_data() {
        QTest::addColumn<FileIo::testing::Step>("step");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("error");
        using FileIo::testing::Step;
        // The system's own numbers: errno, or Windows' error codes there.
#ifdef Q_OS_WIN
        const int diskFull = ERROR_DISK_FULL, readOnlyDisk = ERROR_WRITE_PROTECT,
                  otherDevice = ERROR_NOT_SAME_DEVICE;
#else
        const int diskFull = ENOSPC, readOnlyDisk = EROFS, otherDevice = EXDEV;
#endif
        // The number is part of the message, so it is built from the platform's own constant. With
        // ENOSPC being 28 on Linux, the text there begins "I/O error 28."
        const QString full = QStringLiteral("I/O error %1. The disk is full.").arg(diskFull);
        QTest::newRow("disk full") << Step::Write << diskFull << full;
        // Error 0 means that the system reports nothing although the write fell short. The user
        // still gets the disk-full text.
        QTest::newRow("short write") << Step::Write << 0 << full;
        QTest::newRow("create refused") << Step::Open << readOnlyDisk << "File access denied.";
        // An error without a wording of its own is shown by its number alone.
        QTest::newRow("rename fails")
            << Step::Rename << otherDevice << QStringLiteral("I/O error %1.").arg(otherDevice);
    }
    void failedSaveKeepsTheOldFile() {
        QFETCH(FileIo::testing::Step, step);
        QFETCH(int, systemError);
        QFETCH(QString, error);
        App app;
        app.ws().mobs.setPath(FilePath::fromUser(QStringLiteral("/new/mob.txt")));
        // Armed only once App has started, so the fault is left for the save. The monster path was
        // changed first, so a save that got through would no longer match startFile().
        FileIo::testing::failNext(step, systemError);

        app.trigger(QStringLiteral("Save2"));

        QCOMPARE(app.dialogs().errors(), QStringList{error});
        QCOMPARE(app.sandbox().readSettings(), startFile());
        QCOMPARE(app.filesInConfigDir(), QStringList{QStringLiteral("TWK.cfg")});
    }

    void saveAsDefaultErrors() {
        App app;
        // A folder where the file should be.
        QVERIFY(QFile::remove(app.sandbox().settingsPath()));
        // mkpath makes a folder with the settings file's own name, which the save cannot replace
        // by a file.
        QVERIFY(QDir().mkpath(app.sandbox().settingsPath()));
        app.trigger(QStringLiteral("Save2"));
        QCOMPARE(app.dialogs().errors(), QStringList{QStringLiteral("File access denied.")});
        // The settings folder removed while the program runs.
        QVERIFY(QDir(app.sandbox().configDir()).removeRecursively());
        // Drops the first error, so the list checked below holds the second one only.
        app.dialogs().clear();
        app.trigger(QStringLiteral("Save2"));
        QCOMPARE(app.dialogs().errors(), QStringList{QStringLiteral("Invalid filename.")});
        // Save as default does not make the missing folder again.
        QVERIFY(!QDir(app.sandbox().configDir()).exists());
    }

    void saveAsDefaultRefusesLineBreaks_data() {
        // The number of the line in the settings file: 0 is the marker, 1 to 3 are the item,
        // monster and skill paths.
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("item LF") << 1 << "/a\n/b"
                                 << "item database path";
        QTest::newRow("monster CR") << 2 << "/a\r"
                                    << "monster database path";
        QTest::newRow("skill CR LF") << 3 << "\r\n"
                                     << "monster skill database path";
        QTest::newRow("marker") << 0 << "#7\rX"
                                << "version marker";
    }
    void saveAsDefaultRefusesLineBreaks() {
        QFETCH(int, line);
        QFETCH(QString, value);
        QFETCH(QString, named);
        App app;
        if (line == 0)
            app.ws().CfgMarker = value;
        else
            app.ws()
                .db(std::array{DbKind::Item, DbKind::Mob, DbKind::Skill}[size_t(line - 1)])
                .setPath(FilePath::fromUser(value));

        app.trigger(QStringLiteral("Save2"));

        QCOMPARE(app.dialogs().errors(),
                 QStringList{QStringLiteral("The default paths were not saved: the %1 holds a line "
                                            "break, which the settings file cannot hold.")
                                 .arg(named)});
        QCOMPARE(app.sandbox().readSettings(), startFile());
    }

    void specifyAllDefault_data() {
        // The dialogs come in a different order from the file's lines, so the first answer lands
        // in the second path.
        QTest::addColumn<QList<std::optional<QString>>>("answers"); // monster, item, skill
        QTest::addColumn<QStringList>("paths");                     // item, monster, skill
        QTest::addColumn<QStringList>("messages");
        // An optional without a value answers a dialog with Cancel.
        const std::optional<QString> cancel;
        QTest::newRow("all cancelled")
            << QList<std::optional<QString>>{cancel, cancel, cancel}
            << QStringList{"/db/item.txt", "/db/mob.txt", "/db/skill.txt"} << QStringList{};
        QTest::newRow("only the second")
            << QList<std::optional<QString>>{cancel, QStringLiteral("/x/items2.txt"), cancel}
            << QStringList{"/x/items2.txt", "/db/mob.txt", "/db/skill.txt"} << QStringList{};
        QTest::newRow("all three")
            << QList<std::optional<QString>>{QStringLiteral("/x/m.txt"), QStringLiteral("/x/i.txt"),
                                             QStringLiteral("/x/s.txt")}
            << QStringList{"/x/i.txt", "/x/m.txt", "/x/s.txt"} << QStringList{};
        // Each answer is judged by itself: the monster and skill paths are refused with a message
        // each, while the item path between them is taken.
        QTest::newRow("a line break is refused, the others go on")
            << QList<std::optional<QString>>{QStringLiteral("/x/a\nb.txt"),
                                             QStringLiteral("/x/i.txt"),
                                             QStringLiteral("/x/s\r.txt")}
            << QStringList{"/x/i.txt", "/db/mob.txt", "/db/skill.txt"}
            << QStringList{QStringLiteral("The chosen monster database path holds a line break, "
                                          "which the settings file cannot hold. The default "
                                          "monster database path stays as it was."),
                           QStringLiteral("The chosen monster skill database path holds a line "
                                          "break, which the settings file cannot hold. The "
                                          "default monster skill database path stays as it was.")};
    }
    void specifyAllDefault() {
        QFETCH(QList<std::optional<QString>>, answers);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, messages);
        App app;
        // None of these values is expected below, so a dialog that kept them instead of setting
        // its own would fail the checks.
        app.form().commands().openDialog = {QStringLiteral("Open"),
                                            QStringLiteral("db"),
                                            QStringLiteral("/elsewhere/last.txt"),
                                            {}};
        for (const auto& answer : answers)
            app.dialogs().answerFile(answer);

        app.trigger(QStringLiteral("Set1"));

        QVERIFY(app.dialogs().allAnswersUsed());
        const QList<ScriptedDialogs::Shown> dialogs = app.dialogs().ofKind(Kind::Open);
        QCOMPARE(dialogs.size(), 3);
        const QString titles[] = {"Select MONSTER database file...", "Select ITEM database file...",
                                  "Select MONSTER SKILL database file..."};
        // Each dialog opens on the current path of its own database, not on the file chosen in the
        // dialog before it.
        const QString shownNames[] = {"/db/mob.txt", "/db/item.txt", "/db/skill.txt"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(dialogs[i].caption, titles[i]);
            QCOMPARE(dialogs[i].extension, QStringLiteral("txt"));
            QCOMPARE(dialogs[i].text, shownNames[i]);
        }
        QCOMPARE(app.paths(), paths);
        QCOMPARE(app.dialogs().messages(), messages);
        QCOMPARE(app.sandbox().readSettings(), startFile()); // only Save as default writes

        // Save as default then stores them as item, monster, skill.
        app.trigger(QStringLiteral("Save2"));
        // For "only the second" this is "#7", "/x/items2.txt", "/db/mob.txt" and "/db/skill.txt",
        // each followed by CR LF.
        QCOMPARE(app.sandbox().readSettings(),
                 QByteArray("#7\r\n" + paths.join(QStringLiteral("\r\n")).toUtf8() + "\r\n"));
    }
};

QTEST_MAIN(TestOptionsCommands)
#include "test_optionscommands.moc"
