/*
 * Starts the main window on settings files of many shapes and checks the result of the start, the
 * workspace, the messages and what is left on the disk. The outcomes differ: a missing file is
 * created with placeholders, a wrong marker erases the file and stops the start, an unreadable
 * file gives empty paths, and a file of the wrong type or size is passed over untouched. The file
 * must be in the sandbox before the window starts, since start-up reads it once. HangGuard covers
 * the cases where opening or reading could block for ever.
 */
#include "AppHarness.h"
#include "settings/SettingsFile.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#else
#include <QTemporaryFile>
#endif

namespace {

// Ends the test program when a start-up does not end in time, so that one that hangs fails
// instead of holding the test run until its outer time limit.
class HangGuard {
public:
    // The constructor starts a thread that waits for the destructor to report the end of the
    // guarded scope. If the limit passes first, that thread ends the whole process.
    explicit HangGuard(const char* what, std::chrono::seconds limit = std::chrono::seconds(30))
        : m_what(what), m_watch([this, limit] {
              std::unique_lock lock(m_mutex);
              // The wait gives up the mutex while it sleeps. The condition covers false wake-ups
              // and a guard that ended before the thread got this far. The result is false only if
              // the limit passed with m_done still unset.
              if (!m_ended.wait_for(lock, limit, [this] { return m_done; })) {
                  std::fprintf(stderr, "FAIL!  : %s did not end within %lld s\n", m_what.c_str(),
                               static_cast<long long>(limit.count()));
                  // The main thread may be stuck inside a system call and cannot be unwound, so
                  // the process ends at once, without destructors or exit handlers.
                  std::_Exit(1);
              }
          }) {}
    ~HangGuard() {
        {
            // Without the lock, the flag could be set between the thread's check of it and its
            // going to sleep. The notification would then be lost and join() would wait out the
            // rest of the limit.
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_one();
        // Destroying a std::thread that is still joinable ends the program, and the thread uses
        // the members below until it returns.
        m_watch.join();
    }
    // The thread holds a pointer to this object, so the guard must stay where it was made.
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    // Read and written only with m_mutex held.
    bool m_done = false;
    // Must stay the last member: members are built in the order of their declaration, and the
    // thread uses the mutex, the condition and the flag as soon as it starts.
    std::thread m_watch;
};

} // namespace

// Start-up with the settings file: created on the first run, read and judged by its marker,
// and a file that cannot be read at all.
class TestSettingsFile : public QObject {
    Q_OBJECT

    static const QString& message4() {
        static const QString text = QStringLiteral(
            "Sorry, it seems that your settings are corrupted. Please restart this program.");
        return text;
    }

    // Steps 2-6 of start-up ran: tables not loaded, Monsters page in front, drop choices there.
    static void expectStarted(AppHarness& app) {
        const Workspace& ws = app.form().workspace();
        // last() is the index of the last record, so -1 means an empty table. One loaded record
        // gives 0, as pathsThatAreNotUtf8ReachTheirFiles shows.
        QCOMPARE(ws.mobs.table().last(), -1);
        QCOMPARE(ws.items.table().last(), -1);
        QCOMPARE(ws.skills.table().last(), -1);
        QCOMPARE(app.find<QTabWidget>(QStringLiteral("Strony"))->currentIndex(), 0);
        QCOMPARE(app.find<QComboBox>(QStringLiteral("C_Drop"))->count(), 11);
    }

private slots:
    void firstRunCreatesTheFile() {
        AppHarness app;
        // Checks the starting point: building the harness must not have made the file or its
        // folder, or the test would not see a first run.
        QVERIFY(!QFile::exists(app.sandbox().settingsPath()));
        QVERIFY(!QDir(app.sandbox().configDir()).exists()); // the folder is made too

        QVERIFY(app.start());

        QCOMPARE(app.sandbox().readSettings(),
                 QByteArray("#7\r\nitem database here\r\nmonster database here\r\n"
                            "monster skill database here\r\n"));
        const Workspace& ws = app.form().workspace();
        // The workspace shows the path with the platform's separators, so the sandbox's path is
        // converted before the comparison.
        QCOMPARE(ws.CfgPath.display(), QDir::toNativeSeparators(app.sandbox().settingsPath()));
        QCOMPARE(ws.CfgMarker, QStringLiteral("#7"));
        QCOMPARE(ws.items.path().display(), QStringLiteral("item database here"));
        QCOMPARE(ws.mobs.path().display(), QStringLiteral("monster database here"));
        QCOMPARE(ws.skills.path().display(), QStringLiteral("monster skill database here"));
        QVERIFY(app.dialogs().shown.isEmpty());
        expectStarted(app);
        QVERIFY(app.form().isVisible());
        QCOMPARE(QDir(app.sandbox().configDir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("TWK.cfg")}); // no temporary file left

        // The placeholders name no file.
        app.trigger(QStringLiteral("ab1"));
        // The placeholder text is treated as a path to a file that does not exist, so loading the
        // defaults ends in this single message.
        QCOMPARE(app.dialogs().messages(),
                 QStringList{QStringLiteral("Sorry, default file does not exist.")});
    }

    void wrongMarkerErasesTheFile_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty file") << QByteArray();
        // Only the first line counts, even if the marker stands in the second.
        QTest::newRow("empty first line") << QByteArray("\r\n#7\r\n");
        QTest::newRow("#6 CR LF") << QByteArray("#6\r\na\r\nb\r\nc\r\n");
        QTest::newRow("#6 LF") << QByteArray("#6\na\nb\nc\n");
        QTest::newRow("trailing blank") << QByteArray("#7 \r\na\r\nb\r\nc\r\n");
        QTest::newRow("leading blank") << QByteArray(" #7\na\nb\nc\n");
        // One CR belongs to the line end and the other stays in the value, so the marker read is
        // "#7" plus a CR and does not match.
        QTest::newRow("two CRs") << QByteArray("#7\r\r\na\r\nb\r\nc\r\n");
        // Starts with the right marker, so a comparison of the beginning alone would wrongly
        // accept it.
        QTest::newRow("#70") << QByteArray("#70\n");
    }
    void wrongMarkerErasesTheFile() {
        QFETCH(QByteArray, contents);
        AppHarness app;
        app.sandbox().writeSettings(contents);

        QVERIFY(!app.start());

        QCOMPARE(app.dialogs().messages(), QStringList{message4()});
        // Erasing the file worked, so the only thing shown is the message about corrupted
        // settings.
        QVERIFY(app.dialogs().errors().isEmpty());
        QVERIFY(!QFile::exists(app.sandbox().settingsPath()));
        QVERIFY(!app.form().isVisible());

        // The next start finds no file and makes a fresh one.
        MainWindow next(app.dialogs());
        // The erased file is what makes the advice to restart work: this start counts as a first
        // run. If the bad file had stayed, each start would fail in the same way.
        QVERIFY(next.startUp());
        QVERIFY(app.sandbox().readSettings().startsWith("#7\r\nitem database here\r\n"));
    }

    void readsTheFourLines_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("paths"); // item, monster, skill
        QTest::newRow("CR LF") << QByteArray("#7\r\ni.txt\r\nm.txt\r\ns.txt\r\n")
                               << QStringList{"i.txt", "m.txt", "s.txt"};
        QTest::newRow("LF") << QByteArray("#7\ni.txt\nm.txt\ns.txt\n")
                            << QStringList{"i.txt", "m.txt", "s.txt"};
        QTest::newRow("mixed, no final line end")
            << QByteArray("#7\ni.txt\r\nm.txt\ns.txt") << QStringList{"i.txt", "m.txt", "s.txt"};
        // Lines that are missing give empty paths and are no reason to refuse the file, as long as
        // the marker is right.
        QTest::newRow("only the marker") << QByteArray("#7") << QStringList{"", "", ""};
        QTest::newRow("marker and line end") << QByteArray("#7\r\n") << QStringList{"", "", ""};
        QTest::newRow("two paths") << QByteArray("#7\r\ni\r\nm\r\n") << QStringList{"i", "m", ""};
        // Reading stops after the fourth line, so the "#6" in the fifth is not taken for a marker.
        QTest::newRow("more than four lines")
            << QByteArray("#7\ni\nm\ns\n#6\nmore\n") << QStringList{"i", "m", "s"};
        // Nothing is trimmed, and an empty line keeps its place: the monster path is empty and the
        // skill path does not move up.
        QTest::newRow("blanks and empty lines kept")
            << QByteArray("#7\r\n  i .txt \r\n\r\n\ts\r\n") << QStringList{"  i .txt ", "", "\ts"};
        // A line ends at LF, and only the one CR right before it is dropped. So "m\r\r\n" gives
        // "m\r", and the CR inside "a\rb" splits nothing.
        QTest::newRow("lone CR is part of the value")
            << QByteArray("#7\na\rb\nm\r\r\ns\n") << QStringList{"a\rb", "m\r", "s"};
        QTest::newRow("UTF-8 and Windows-1252 bytes")
            << QByteArray("#7\n/d/K\xc3\xb6nig.txt\n/d/K\xf6nig.txt\ns\n")
            << QStringList{QStringLiteral("/d/K\u00f6nig.txt"), QStringLiteral("/d/K\u00f6nig.txt"),
                           "s"};
    }
    void readsTheFourLines() {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, paths);
        AppHarness app;
        app.sandbox().writeSettings(contents);

        QVERIFY(app.start());

        const Workspace& ws = app.form().workspace();
        QCOMPARE(ws.CfgMarker, QStringLiteral("#7"));
        QCOMPARE((QStringList{ws.items.path().display(), ws.mobs.path().display(),
                              ws.skills.path().display()}),
                 paths);
        QVERIFY(app.dialogs().shown.isEmpty());
        QCOMPARE(app.sandbox().readSettings(), contents); // reading never rewrites it
    }

    // A settings file that cannot be made or read is reported, and the program starts with
    // empty default paths.
    void unreadableFileStillStarts_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("configuration folder is a file") << "config file"
                                                        << "Invalid filename.";
        QTest::newRow("unreadable file") << "unreadable"
                                         << "File access denied.";
    }
    void unreadableFileStillStarts() {
        QFETCH(QString, setup);
        QFETCH(QString, error);
        AppHarness app;
        const ConfigSandbox& box = app.sandbox();
        if (setup == QLatin1String("config file")) {
            // A plain file takes the folder's name, so neither the folder nor a settings file
            // inside it can be made.
            box.writeFile(box.configDir(), "not a folder");
        } else {
            box.writeSettings("#7\r\ni\r\nm\r\ns\r\n");
            QFile(box.settingsPath()).setPermissions(QFile::WriteOwner);
            // Permission bits do not stop root, and then the file would simply be read. Opening it
            // here first tells whether the case can be tested at all.
            if (QFile(box.settingsPath()).open(QIODevice::ReadOnly))
                QSKIP("this user reads any file (root)");
        }

        QVERIFY(app.start());

        QCOMPARE(app.dialogs().errors(), QStringList{error});
        QVERIFY(app.dialogs().messages().isEmpty());
        const Workspace& ws = app.form().workspace();
        // Empty paths, not the placeholders that a first run or a file that is passed over would
        // give.
        QVERIFY(ws.items.path().isEmpty());
        QVERIFY(ws.mobs.path().isEmpty());
        QVERIFY(ws.skills.path().isEmpty());
        expectStarted(app);
        QVERIFY(app.form().isVisible());
    }

    // A settings file that is not a regular file, or is far too large for one, is passed over
    // with a message: never waited on, read whole, replaced or erased, and the program starts.
    // TWK.cfg then gives a first run's placeholders, Tarnwick.conf the default window place.
    void passedOverAtStart_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("why");
        // Both files are put through the same three cases, and the row name carries the file name
        // to keep the rows apart.
        for (const QString& file : {QStringLiteral("TWK.cfg"), QStringLiteral("Tarnwick.conf")}) {
            const QByteArray name = file.toUtf8();
            // Opening a pipe for reading waits until some program opens it for writing.
            QTest::newRow(name + ": pipe") << file << "pipe"
                                           << "is not a regular file";
            // A device is read for ever.
            QTest::newRow(name + ": link to /dev/zero") << file << "device"
                                                        << "is not a regular file";
            // Sparse: 3 GB that take no room on the disk.
            QTest::newRow(name + ": 3 GB") << file << "huge"
                                           << "is larger than 1 MB";
        }
        QTest::newRow("TWK.cfg: folder") << "TWK.cfg"
                                         << "folder"
                                         << "is a folder";
    }
    void passedOverAtStart() {
        QFETCH(QString, file);
        QFETCH(QString, setup);
        QFETCH(QString, why);
#ifndef Q_OS_UNIX
        if (setup == QLatin1String("pipe") || setup == QLatin1String("device"))
            QSKIP("Windows keeps no pipes or devices among the files of a folder");
#endif
        ConfigSandbox box;
        QVERIFY(QDir().mkpath(box.configDir()));
        const QString path = box.configDir() + QLatin1Char('/') + file;
        // mkfifo and lstat take the path as bytes in the file system's encoding, not as a QString.
        const QByteArray native = QFile::encodeName(path);
        // 3 << 30 is 3,221,225,472, more than a 32-bit int holds, so the 3 is widened before the
        // shift.
        constexpr qint64 Huge = qint64(3) << 30;
        if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (setup == QLatin1String("huge")) {
            QFile huge(path);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // The file begins with valid contents, so its size is the only reason to refuse it. If
            // it were read after all, the monster path would be "m" and the check further down
            // would fail.
            huge.write(file == QLatin1String("TWK.cfg") ? "#7\r\ni\r\nm\r\ns\r\n" : "[window]\n");
            QVERIFY(huge.resize(Huge));
        } else {
#ifdef Q_OS_UNIX
            if (setup == QLatin1String("pipe"))
                QCOMPARE(::mkfifo(native.constData(), 0600), 0);
            else
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
#endif
        }

        // Declared outside the block because the window works with these dialogs until it is
        // destroyed.
        ScriptedDialogs dialogs;
        {
            // Built before the window and so destroyed after it: the time limit covers
            // construction, start-up, closing and destruction. The row's name goes into the
            // failure text.
            const HangGuard guard(QTest::currentDataTag());
            MainWindow form(dialogs);
            QVERIFY(form.startUp());
            form.show();

            QCOMPARE(dialogs.messages().size(), 1);
            const QString message = dialogs.messages()[0];
            // The message has to name the file as well as the reason, since either of two files
            // can be the one passed over.
            QVERIFY2(message.contains(QDir::toNativeSeparators(path)) && message.contains(why),
                     qPrintable(message));
            QVERIFY(dialogs.errors().isEmpty());
            QVERIFY(form.isVisible());
            const Workspace& ws = form.workspace();
            // Holds for both files: if TWK.cfg is passed over, the placeholders stand in for it,
            // and in the Tarnwick.conf rows there is no TWK.cfg, so a first run supplies the same
            // values.
            QCOMPARE(ws.CfgMarker, QStringLiteral("#7"));
            QCOMPARE(ws.mobs.path().display(), QStringLiteral("monster database here"));
            QVERIFY(form.close()); // the window's place is not written there either
        }

        // What the user put there is still there, as it was.
        const QFileInfo after(path);
        // The full size shows that the file was neither cut short nor replaced by a fresh one.
        if (setup == QLatin1String("huge"))
            QCOMPARE(after.size(), Huge);
        else if (setup == QLatin1String("device"))
            QCOMPARE(after.symLinkTarget(), QStringLiteral("/dev/zero"));
        else if (setup == QLatin1String("folder"))
            QVERIFY(after.isDir());
#ifdef Q_OS_UNIX
        // lstat looks at the entry itself without opening it, so the check does not wait on the
        // pipe and does not follow the link to the device.
        struct stat st {};
        QCOMPARE(::lstat(native.constData(), &st), 0);
        if (setup == QLatin1String("pipe"))
            QVERIFY(S_ISFIFO(st.st_mode));
#endif
    }

    // Options -> Load default refuses a settings file that grew too large since the start.
    void loadDefaultRefusesAHugeFile() {
        AppHarness app;
        app.sandbox().writeSettings("#7\r\ni\r\nm\r\ns\r\n");
        QVERIFY(app.start());
        // Growing the file leaves its first bytes as they were, so the marker and paths are still
        // valid and only the size can be refused.
        QVERIFY(QFile(app.sandbox().settingsPath()).resize(qint64(3) << 30));

        app.trigger(QStringLiteral("Load1"));

        QCOMPARE(app.dialogs().errors(),
                 QStringList{"The settings file is larger than 1 MB, so it was not read."});
        // The path read at the start stays in place after the refused load.
        QCOMPARE(app.form().workspace().mobs.path().display(), QStringLiteral("m"));
    }

    // A path whose bytes are not UTF-8 reaches the file as the settings file spells it, and is
    // written back the same.
    void pathsThatAreNotUtf8ReachTheirFiles() {
        AppHarness app;
        // The byte \xFF never occurs in UTF-8, so this name cannot pass through decoding and
        // encoding as UTF-8 unchanged.
        const QByteArray mobFile = QFile::encodeName(app.sandbox().path("db")) + "/\xFF\x83-.txt";
        QVERIFY(QDir().mkpath(app.sandbox().path("db")));
        // fopen takes the name as raw bytes, whereas a QString on the way could alter them.
        std::FILE* f = std::fopen(mobFile.constData(), "wb");
        QVERIFY(f);
        std::fputs("1001,Mossling,Mossling\r\n", f);
        std::fclose(f);
        const QByteArray settings = "#7\r\ni.txt\r\n" + mobFile + "\r\ns.txt\r\n";
        app.sandbox().writeSettings(settings);
        QVERIFY(app.start());

        app.trigger(QStringLiteral("ab1"));
        QVERIFY(app.dialogs().shown.isEmpty());
        const Workspace& ws = app.form().workspace();
        // native() gives the bytes used to open the file, and they must equal those in the
        // settings, not a re-encoded display text.
        QCOMPARE(ws.mobs.path().native(), mobFile);
        // The one record of the file was loaded, so the file was really found under that name.
        QCOMPARE(ws.mobs.last(), 0);
        app.trigger(QStringLiteral("Save2"));
        QCOMPARE(app.sandbox().readSettings(), settings);
    }

    void settingsFolderFollowsXdgConfigHome() {
        ConfigSandbox box;
        QCOMPARE(SettingsFile::defaultPath().display(),
                 QDir::toNativeSeparators(box.settingsPath()));
        // Environment variables belong to the whole process, so the sandbox's value is kept here
        // and put back as the last step.
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
#ifdef Q_OS_WIN
        // C:\ where a new file can be made there, else the user's application data.
        const bool rootTakesFiles = QTemporaryFile(QStringLiteral("C:/TWK-XXXXXX.tmp")).open();
        const QString fallback = rootTakesFiles ? QStringLiteral("C:\\TWK.cfg")
                                                : qEnvironmentVariable("APPDATA") +
                                                      QStringLiteral("\\Tarnwick\\TWK.cfg");
#else
        const QString fallback = QDir::homePath() + QStringLiteral("/.config/TWK.cfg");
#endif
        // The XDG rules allow only absolute paths in this variable, so a relative one counts as if
        // it were not set. The unset variable below must therefore give the same fallback.
        qputenv("XDG_CONFIG_HOME", "relative/ignored");
        QCOMPARE(SettingsFile::defaultPath().display(), fallback);
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(SettingsFile::defaultPath().display(), fallback);
        qputenv("XDG_CONFIG_HOME", old);
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included here, after the class.
QTEST_MAIN(TestSettingsFile)
#include "test_settingsfile.moc"
