// The command-line companion, run as a program.
#include "store/format/DbKinds.h"
#include "store/io/FileIo.h"
#include "tests/support/ToolRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Runs the built program as a separate process and judges it by exit code, standard output and
// standard error. Code 0 means success, 1 means that check found lines to report, and 2 means that
// the command failed. Tests share the temporary folder m_dir, so one file name used in two tests
// or two data rows is the same file; otherKindIsRefused deletes its output first for this reason.
class TestTarnwickDb : public QObject, protected FixtureFolder {
    Q_OBJECT

private slots:
    void checkReportsCorruptedLines() {
        const QString path =
            fixture("skills.txt", "//list\r\n"
                                  "3001,Mossling@NPC_HIDE,idle,11\r\n"
                                  "3002,Bogwick@NPC_SPRINT,walk,24,,,,,,,,,,,,,,x\r\n"
                                  "\r\n"
                                  "3003,Fenwisp@,any,90,,,,,,,,,,,,,,,\r\n");
        const Run r = run({"check", "skill", path});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, "line 3, record 1: 3002, Bogwick@NPC_SPRINT, walk\n"
                        "line 5, record 2: 3003, Fenwisp@, any\n");
        // Neither a record cut short after two fields nor a comment that contains commas counts as
        // corrupted, and a check without findings prints nothing at all.
        const Run clean = run({"check", "skill", fixture("clean.txt", "1,a\n//x,y,z\n")});
        QCOMPARE(clean.exitCode, 0);
        QCOMPARE(clean.out, QByteArray());
    }

    void normalizeWritesWhatASaveWrites() {
        // The input mixes LF and CR LF, leaves out the comma between two scripts, puts a comma
        // inside a script and text behind the second one, and has a record of two fields.
        const QString in = fixture("in.txt", "//c\n901,Box,Box,,,,,,,,,,,,,,,{ a(1,2); }{ b; } x\n"
                                             "902,Ember\r\n");
        const QString out = m_dir.filePath("out.txt");
        const Run r = run({"normalize", "item", in, out});
        QCOMPARE(r.exitCode, 0);
        // All line ends become CR LF and the short record is filled up with commas. The scripts
        // get the comma between them, a(1,2) is not split at its own comma, and the x behind the
        // second script is kept.
        QCOMPARE(contents(out), "//c\r\n901,Box,Box,,,,,,,,,,,,,,,{ a(1,2); },{ b; } x\r\n"
                                "902,Ember,,,,,,,,,,,,,,,,,\r\n");
    }

    void samplesAreNormalAlready_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::newRow("monsters") << "mob"
                                  << "mob_db.txt";
        QTest::newRow("items") << "item"
                               << "item_db.txt";
        QTest::newRow("skills") << "skill"
                                << "mob_skill_db.txt";
    }
    void samplesAreNormalAlready() {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        const QString in = QDir(QStringLiteral(SAMPLES_DIR)).filePath(file);
        const QString out = m_dir.filePath(file);
        // The sample must pass the check before it is normalized, so a difference found below is a
        // matter of form and not of a corrupted line.
        QCOMPARE(run({"check", kind, in}).exitCode, 0);
        QCOMPARE(run({"normalize", kind, in, out}).exitCode, 0);
        const QByteArray original = contents(in);
        // Without this floor of 24 line ends, an empty or truncated sample would equal its
        // normalized copy and the test would prove nothing.
        QVERIFY(original.count("\r\n") >= 24);
        QCOMPARE(contents(out), original);
    }

#ifdef Q_OS_UNIX
    // File names whose bytes are not UTF-8 reach the files as given. QProcess passes arguments
    // as text, so the shell's printf makes the bytes.
    void namesThatAreNotUtf8() {
        const QByteArray dir = QFile::encodeName(m_dir.path());
        // The C library takes the name as plain bytes, while QFile would take it as text. The byte
        // 0xFF occurs nowhere in valid UTF-8, so the name cannot survive a detour through UTF-8
        // decoding.
        std::FILE* in = std::fopen((dir + "/\xFF.txt").constData(), "wb");
        QVERIFY(in);
        std::fputs("//c\n1,a\n", in);
        std::fclose(in);
        QProcess shell;
        shell.setWorkingDirectory(m_dir.path());
        // The argument after the script becomes $0, here the program's path. The shell's printf
        // turns octal \377 into 0xFF and \203|\203\212 into 83 7C 83 8A; the bar is inside quotes,
        // so it is part of the name and no pipeline. Because of &&, the check runs after a
        // successful normalize, and the exit code tells of a failure in either.
        shell.start("/bin/sh", {"-c",
                                "\"$0\" normalize skill \"$(printf '\\377.txt')\" "
                                "\"$(printf '\\203|\\203\\212.txt')\" && "
                                "\"$0\" check skill \"$(printf '\\377.txt')\"",
                                QStringLiteral(TARNWICK_DB)});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.readAllStandardError(), QByteArray());
        QCOMPARE(shell.exitCode(), 0);
        std::FILE* out = std::fopen((dir + "/\x83|\x83\x8A.txt").constData(), "rb");
        QVERIFY(out);
        // The expected text is 25 bytes: 5 for the comment line, 18 for the record with its 16
        // commas, 2 for the line end. A buffer of 64 leaves room for surplus bytes to show up in
        // the comparison.
        char buffer[64] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer, out);
        std::fclose(out);
        QCOMPARE(QByteArray(buffer, qsizetype(n)), QByteArray("//c\r\n1,a,,,,,,,,,,,,,,,\r\n"));
    }

    // Running out of memory is an error like any other; a pipe is refused, not waited on.
    void outOfMemoryAndPipesExitWithTwo() {
        // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. A
        // program that simply opened it would hang instead of printing the error expected below.
        const QString pipe = m_dir.filePath("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const Run p = run({"check", "skill", pipe});
        QCOMPARE(p.err, "tarnwick-db: " + pipe.toUtf8() + ": File access denied.\n");
        QCOMPARE(p.exitCode, 2);

#if defined(__SANITIZE_ADDRESS__)
        // QSKIP leaves the function, so under AddressSanitizer the pipe part above has run and the
        // memory part below has not.
        QSKIP("AddressSanitizer reserves far more address space than the limit below allows, "
              "so the program cannot start under it; the plain build runs this part");
#endif
        const QString big = m_dir.filePath("big.txt");
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The shift is done in 64 bits because 4 << 30 is 4,294,967,296, which does not fit into
        // an int.
        QVERIFY(f.resize(qint64(4) << 30)); // sparse: no disk used
        f.close();
        QProcess limited;
        // The modifier runs in the child process before the program replaces it. The limit
        // therefore holds for the program under test and leaves this test process as it was.
        limited.setChildProcessModifier([] {
            // Room for the program and its libraries, none for a buffer of the 4 GiB file.
            const rlimit limit{qint64(2) << 30, qint64(2) << 30};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        // This form of run() starts the process handed in, which keeps the limit set on it.
        const Run r = run({"check", "mob", big}, limited);
        QCOMPARE(r.err, QByteArray("tarnwick-db: Out of memory.\n"));
        QCOMPARE(r.exitCode, 2);
    }
#endif

    // Every kind of the table of kinds: listed for the scripts with its settings line and file
    // name, named in the usage text, its files checked and normalized.
    void everyKindIsKnown_data() {
        // The kind travels through the data table as an int, and the test casts it back to DbKind.
        QTest::addColumn<int>("kind");
        // Rows come from DbKinds itself, so a kind added to that table is tested without a change
        // here.
        for (const KindInfo& info : DbKinds)
            QTest::newRow(info.cliName) << int(info.kind);
    }
    void everyKindIsKnown() {
        QFETCH(int, kind);
        const KindInfo& info = kindInfo(DbKind(kind));
        const QString name = QLatin1String(info.cliName);
        const Run kinds = run({"kinds"});
        QCOMPARE(kinds.exitCode, 0);
        // Splitting the output first makes this a comparison of whole lines: command-line name,
        // settings line and file name, with one space between them. A kind whose name is part of
        // another's cannot match by accident.
        QVERIFY(kinds.out.split('\n').contains(QByteArray(info.cliName) + ' ' +
                                               QByteArray::number(info.settingsLine) + ' ' +
                                               info.fileName));
        // One line end for each kind, so an extra line in the list fails as well as a missing one.
        QCOMPARE(kinds.out.count('\n'), qsizetype(KindCount));

        // The names are joined in the order of DbKinds, so the usage text has to list the kinds in
        // that same order, with a bar between them.
        QStringList names;
        for (const KindInfo& k : DbKinds)
            names.append(QLatin1String(k.cliName));
        const Run help = run({"--help"});
        QVERIFY(help.out.contains("check " + names.join('|').toLatin1() + " FILE\n"));
        QVERIFY(help.out.contains(("[--" + name + " FILE]").toLatin1()));

        const QString in = fixture(name + "-in.txt", "//c\n1,a\n");
        const QString out = m_dir.filePath(name + "-out.txt");
        QCOMPARE(run({"check", name, in}).exitCode, 0);
        QCOMPARE(run({"normalize", name, in, out}).exitCode, 0);
        // columns() counts a column 0 that is not in the file, so a record has columns() - 1
        // fields and columns() - 2 commas, one of which "1,a" has already. For skills, 18 columns
        // give 17 fields and 16 commas, so 15 are added.
        QCOMPARE(contents(out), "//c\r\n1,a" + QByteArray(info.columns() - 3, ',') + "\r\n");
    }

    // Help that was asked for is a result: standard output and exit code 0. The usage text after a
    // wrong call goes to standard error with exit code 2, as failuresExitWithTwo checks.
    void helpGoesToStandardOutput() {
        for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const Run r = run({option});
            QCOMPARE(r.exitCode, 0);
            QVERIFY(r.out.startsWith("usage: tarnwick-db check"));
            QCOMPARE(r.err, QByteArray());
        }
    }

#ifdef Q_OS_UNIX
    // A pipe is written directly, /dev/stdout too; a pipe that no program reads fails at once.
    void writesIntoPipes() {
        const QString in = fixture("in.txt", "1,a\n");
        const QString pipe = m_dir.filePath("fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // Nothing has the FIFO open for reading. An ordinary open for writing would wait for a
        // reader, so a prompt error is what keeps this call from hanging.
        const Run alone = run({"normalize", "skill", in, pipe});
        QCOMPARE(alone.exitCode, 2);
        QCOMPARE(alone.err,
                 "tarnwick-db: " + pipe.toUtf8() + ": No program reads from the pipe.\n");

        QProcess shell;
        // $0 is the program and $1 the input file. The pipe to cat makes /dev/stdout a pipe that
        // does have a reader.
        shell.start("/bin/sh", {"-c", "\"$0\" normalize skill \"$1\" /dev/stdout | cat",
                                QStringLiteral(TARNWICK_DB), in});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.readAllStandardError(), QByteArray());
        QCOMPARE(shell.readAllStandardOutput(), QByteArray("1,a,,,,,,,,,,,,,,,\r\n"));
        // A pipeline's exit code is that of its last command, here cat. A failure of the program
        // itself shows in the two comparisons above.
        QCOMPARE(shell.exitCode(), 0);
    }

    // kill -9 in the middle of an in-place save (the file has a second hard link): the file is
    // wholly old or wholly new, or its backup holds the old bytes whole, and the next save in
    // place waits until the backup is dealt with.
    void killedInPlaceSaveLeavesAWholeFileOrBackup() {
        // 400,000 short records make about 13 MB, enough for a save to last until a kill can hit
        // it. They end in LF and lack their last fields, so normalizing changes every line and old
        // and new bytes are easy to tell apart.
        QByteArray oldBytes;
        for (int i = 0; i < 400000; ++i)
            oldBytes += QByteArray::number(3000 + i) + ",Mossling@NPC_HIDE,idle,11\n";
        const QString file = fixture("skills.txt", oldBytes);
        // With a second hard link, putting a new file in the old one's place would leave link.txt
        // with the old bytes. The save has to write into the existing file, which is the case
        // where a kill can tear it.
        QCOMPARE(::link(QFile::encodeName(file).constData(),
                        QFile::encodeName(m_dir.filePath("link.txt")).constData()),
                 0);
        const QString newPath = m_dir.filePath("new.txt");
        // The complete new bytes come from an undisturbed run into another file, to compare the
        // interrupted saves with.
        QCOMPARE(run({"normalize", "skill", file, newPath}).exitCode, 0);
        const QByteArray newBytes = contents(newPath);
        const FilePath target = FilePath::fromUser(file);
        const QString backupName = m_dir.filePath(".skills.txt.tarnwick-backup");

        int torn = 0;
        // Kills at moments after the start, as soon as the backup is there, and as soon as the
        // file's first new bytes are (its modification time moves), while the rest are written.
        enum When { AfterStart, BackupThere, FileChanging };
        const std::pair<When, int> moments[] = {
            {AfterStart, 0},   {AfterStart, 100}, {BackupThere, 0},  {BackupThere, 0},
            {FileChanging, 0}, {FileChanging, 0}, {FileChanging, 0}, {FileChanging, 0}};
        // A new QFileInfo for each call reads the time from disk again; one kept object could
        // answer from its cache.
        const auto modified = [&] { return QFileInfo(file).lastModified(); };
        for (const auto& [when, ms] : moments) {
            // Taken before the program starts, so that even its first write counts as a change.
            const QDateTime before = modified();
            QProcess save;
            save.start(QStringLiteral(TARNWICK_DB), {"normalize", "skill", file, file});
            QVERIFY(save.waitForStarted());
            while (when != AfterStart && !QFile::exists(backupName) &&
                   save.state() == QProcess::Running)
                QThread::usleep(50);
            while (when == FileChanging && modified() == before &&
                   save.state() == QProcess::Running)
                QThread::usleep(50);
            QThread::msleep(ms);
            ::kill(pid_t(save.processId()), SIGKILL);
            // The process must be gone before the file is read, or the bytes compared could still
            // be changing.
            save.waitForFinished(30000);
            const QByteArray now = contents(file);
            QCOMPARE(contents(m_dir.filePath("link.txt")), now);
            const std::optional<FileIo::Backup> backup = FileIo::backupOf(target);
            // Bytes that are neither all old nor all new are a torn file, and then the backup is
            // the way back to the old content.
            if (now != oldBytes && now != newBytes) {
                ++torn;
                QVERIFY2(backup, "a torn file without its backup");
            }
            if (backup) {
                QVERIFY(backup->trusted());
                QCOMPARE(contents(backup->path.display()), oldBytes);
                // While the backup exists, another save in place must fail and name it; going
                // ahead could replace the one whole copy of the old bytes.
                const Run refused = run({"normalize", "skill", file, file});
                QCOMPARE(refused.exitCode, 2);
                QVERIFY2(refused.err.contains(".skills.txt.tarnwick-backup"),
                         refused.err.constData());
                // Restoring has to leave a whole file and no backup, which the checks below also
                // demand of the rounds that had no backup.
                FileIo::restoreBackup(target);
            }
            QVERIFY(contents(file) == oldBytes || contents(file) == newBytes);
            QVERIFY(!QFile::exists(backupName));
            QFile::remove(newPath);
            QFile f(file);
            // Truncating keeps the same file, and so the hard link, for the next round. The bytes
            // are flushed when f is destroyed at the end of the loop body.
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(oldBytes);
        }
        // The kills as the new bytes went in did tear it.
        QVERIFY(torn > 0);
    }
#endif

    // A file whose lines fit another kind is refused by every command that reads it as a kind,
    // before anything is written; --force-kind, anywhere on the line, reads it as given.
    void otherKindIsRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("looksLike");
        const QDir samples(QStringLiteral(SAMPLES_DIR));
        const QString mobs = samples.filePath("mob_db.txt");
        const QString items = samples.filePath("item_db.txt");
        const QString skills = samples.filePath("mob_skill_db.txt");
        // otherKindIsRefused builds this same path again to look for the output, so the two names
        // must stay equal.
        const QString out = m_dir.filePath("normalized.txt");
        QTest::newRow("normalize items as monsters")
            << QStringList{"normalize", "mob", items, out} << items
            << "an item database, not a monster database";
        QTest::newRow("check monsters as skills")
            << QStringList{"check", "skill", mobs} << mobs
            << "a monster database, not a monster skill database";
        // The first file fits the kind given and the second does not, so the message must name the
        // second.
        QTest::newRow("diff, the new file of another kind")
            << QStringList{"diff", "item", items, skills} << skills
            << "a monster skill database, not an item database";
        QTest::newRow("lint, one file of another kind")
            << QStringList{"lint", "--mob", mobs, "--item", mobs} << mobs
            << "a monster database, not an item database";
        // The arguments after the kind are those git hands to an external diff program: path, old
        // file, its hash and mode, new file, its hash and mode. /dev/null stands for the old side
        // of an added file, so the kind can be judged from the new side alone.
        QTest::newRow("git-diff") << QStringList{"git-diff", "mob", "i.txt", "/dev/null", ".",
                                                 ".",        items, ".",     "."}
                                  << items << "an item database, not a monster database";
    }
    void otherKindIsRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, refused);
        QFETCH(QString, looksLike);
        const QString out = m_dir.filePath("normalized.txt");
        // An output left by the forced run of an earlier row would make the check for no file
        // fail.
        QFile::remove(out);

        const Run r = run(args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err, ("tarnwick-db: " + refused + " looks like " + looksLike +
                         "; --force-kind reads it as given.\n")
                            .toUtf8());
        QCOMPARE(r.out, QByteArray());
        QVERIFY(!QFile::exists(out));

        const Run forced = run(QStringList{"--force-kind"} + args);
        // Exit code 1 is accepted too, since a file read as the wrong kind may well have lines or
        // differences to report.
        QVERIFY2(forced.exitCode == 0 || forced.exitCode == 1, forced.err.constData());
        // The commands that print show their result in the output, and normalize shows it in the
        // file it writes.
        QVERIFY(!forced.out.isEmpty() || QFile::exists(out));
    }

    // After "--" every argument is a kind or a file, whatever it starts with.
    void doubleDashEndsOptions() {
        fixture("-in.txt", "1001,POR,Por\n");
        // Running inside the folder allows relative names; an absolute path would begin with a
        // slash and not with a dash.
        const auto inDir = [&](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(m_dir.path());
            return run(args, p);
        };
        const Run checked = inDir({"check", "mob", "--", "-in.txt"});
        QCOMPARE(checked.exitCode, 0);
        QCOMPARE(checked.err, QByteArray());
        // Here --help is the name of the output file, which the next line reads and the last call
        // checks.
        QCOMPARE(inDir({"normalize", "--", "mob", "-in.txt", "--help"}).exitCode, 0);
        QVERIFY(contents(m_dir.filePath("--help")).startsWith("1001,POR,Por,,"));
        // A file named --help, not a call for the usage text.
        const Run named = inDir({"check", "mob", "--", "--help"});
        QCOMPARE(named.exitCode, 0);
        // Exit code 0 alone would not tell this from a call for help, which returns 0 as well. The
        // empty output does.
        QCOMPARE(named.out, QByteArray());
    }
#ifdef Q_OS_UNIX
    // Reading a file with a backup warns of it; one that another user could have put there is
    // named as not trusted, with its owner, and ignored.
    void readingWarnsOfABackup_data() {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("warning");
        QTest::newRow("a backup of ours")
            << false << "a save of this file did not finish, so it may be incomplete";
        QTest::newRow("a symbolic link")
            << true
            << "has a backup that is not trusted: %1, owned by %2. It is a symbolic "
               "link, so it is ignored.";
    }
    void readingWarnsOfABackup() {
        QFETCH(bool, link);
        QFETCH(QString, warning);
        // A folder for each row keeps the backup of one row out of the other.
        QTemporaryDir dir;
        const QString file = dir.filePath("skills.txt");
        const QString backup = dir.filePath(".skills.txt.tarnwick-backup");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1,a\r\n");
        f.close();
        if (link) {
            QVERIFY(QFile::link(file, backup));
        } else {
            QVERIFY(QFile::copy(file, backup));
        }
        const Run r = run({"check", "skill", file});
        QCOMPARE(r.exitCode, 0);
        // The two-argument arg() fills %1 with the backup's path and %2 with the owner's name,
        // which is the user running the test, who made the link.
        const QString expected =
            link ? warning.arg(backup, QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name))
                 : warning;
        QVERIFY2(QString::fromUtf8(r.err).contains(expected), r.err.constData());
        // Checking a file reads it and warns; the backup must still be there for the user to deal
        // with.
        QVERIFY(QFile::exists(backup));
    }
#endif

    void failuresExitWithTwo_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("err");
        const QString missing = m_dir.filePath("missing.txt");
        const QString noFolder = m_dir.filePath("no/folder.txt");
        // An error names the file it concerns.
        QTest::newRow("missing file") << QStringList{"check", "mob", missing}
                                      << "tarnwick-db: " + missing.toUtf8() + ": File not found.\n";
        QTest::newRow("missing folder for the output")
            << QStringList{"normalize", "mob", fixture("m.txt", "1\n"), noFolder}
            << "tarnwick-db: " + noFolder.toUtf8() + ": Invalid filename.\n";
        // Both paths are bad, and the error names the input: it is read before the output is
        // opened.
        QTest::newRow("missing input of normalize")
            << QStringList{"normalize", "mob", missing, noFolder}
            << "tarnwick-db: " + missing.toUtf8() + ": File not found.\n";
        QTest::newRow("no arguments") << QStringList{} << QByteArray("usage:");
        QTest::newRow("unknown kind")
            << QStringList{"check", "monster", missing} << QByteArray("usage:");
        QTest::newRow("unknown command")
            << QStringList{"verify", "mob", missing} << QByteArray("usage:");
        QTest::newRow("normalize without output")
            << QStringList{"normalize", "mob", missing} << QByteArray("usage:");
    }
    void failuresExitWithTwo() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, err);
        const Run r = run(args);
        QCOMPARE(r.exitCode, 2);
        // A comparison of beginnings, because the rows for wrong calls give just the first word of
        // the usage text.
        QVERIFY2(r.err.startsWith(err), r.err.constData());
        QCOMPARE(r.out, QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestTarnwickDb)
#include "test_tarnwickdb.moc"
