// Reading and saving database files on disk: errors, and saves that never cost the old file.
#include "store/DbFiles.h"
#include "store/FileIo.h"
#include "store/RuntimeErrors.h"
#include "store/TMatrix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QByteArray OldFile = "1,Old,Old,,,,,,,,,,,,,,\r\n";
const QByteArray NewFile = "1,a,,,,,,,,,,,,,,,\r\n2,b,,,,,,,,,,,,,,,\r\n";

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// The skill table of NewFile.
void fillNew(TMatrix& t) {
    ReadDb(DbKind::Skill, t, "1,a\n2,b\n");
}

// The error code a call ends with, or 0.
template <class F> int errorOf(F call) {
    try {
        call();
    } catch (const EInOutError& e) {
        if (e.text() != EInOutError::textFor(e.code()))
            return -1;
        return e.code();
    }
    return 0;
}

} // namespace

class TestDbFilesIo : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString folder() const { return m_dir->path(); }
    QString path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { FileIo::testing::clearFaults(); }

    void loadsAndSavesFiles() {
        writeFile(path("in.txt"), "//c\n1,a\n\n2,b");
        TMatrix t(18);
        LoadSkillDb(t, path("in.txt"));
        QCOMPARE(t.last(), 1);
        SaveSkillDb(t, path("out.txt"));
        QCOMPARE(readFile(path("out.txt")), NewFile);
        // Saving again over an existing file replaces it whole.
        t.markRemoved(1);
        SaveSkillDb(t, path("out.txt"));
        QCOMPARE(readFile(path("out.txt")), "1,a,,,,,,,,,,,,,,,\r\n");
        QCOMPARE(entries(folder()), (QStringList{"in.txt", "out.txt"}));
    }

    void failuresRaiseRuntimeErrors_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("name"); // relative to the test folder; "" is the empty path
        QTest::addColumn<int>("code");
        QTest::newRow("load a missing file") << false << "missing.txt" << 2;
        QTest::newRow("load the empty path") << false << "" << 2;
        QTest::newRow("save to the empty path") << true << "" << 2;
        QTest::newRow("load from a missing folder") << false << "nofolder/x.txt" << 3;
        QTest::newRow("save into a missing folder") << true << "nofolder/x.txt" << 3;
        QTest::newRow("load below a file") << false << "file.txt/x.txt" << 3;
        QTest::newRow("load a folder") << false << "folder" << 5;
        QTest::newRow("save over a folder") << true << "folder" << 5;
    }
    void failuresRaiseRuntimeErrors() {
        QFETCH(bool, save);
        QFETCH(QString, name);
        writeFile(path("file.txt"), OldFile);
        QDir(folder()).mkpath("folder");
        const QString p = name.isEmpty() ? QString() : path(name);
        TMatrix t(18);
        if (save) {
            fillNew(t);
            QTEST(errorOf([&] { SaveSkillDb(t, p); }), "code");
        } else {
            QTEST(errorOf([&] { LoadSkillDb(t, p); }), "code");
            QCOMPARE(t.last(), -1);
        }
        QCOMPARE(readFile(path("file.txt")), OldFile);
    }

    // Failures the disk or the system would give, made on purpose in the file layer.
    void injectedFailures_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<int>("code");
        using S = FileIo::testing::Step;
        QTest::newRow("too many open files") << int(S::Open) << EMFILE << 4;
        QTest::newRow("access denied") << int(S::Open) << EACCES << 5;
        QTest::newRow("read-only file system") << int(S::Open) << EROFS << 5;
        QTest::newRow("disk full on write") << int(S::Write) << ENOSPC << 28;
        QTest::newRow("short write") << int(S::Write) << 0 << 28;
        QTest::newRow("quota on sync") << int(S::Sync) << EDQUOT << EDQUOT;
        QTest::newRow("disk full on close") << int(S::Close) << ENOSPC << 28;
        QTest::newRow("rename refused") << int(S::Rename) << EXDEV << EXDEV;
    }
    void injectedFailures() {
        QFETCH(int, step);
        QFETCH(int, systemError);
        writeFile(path("db.txt"), OldFile);
        TMatrix t(18);
        fillNew(t);
        FileIo::testing::failNext(FileIo::testing::Step(step), systemError);
        QTEST(errorOf([&] { SaveSkillDb(t, path("db.txt")); }), "code");
        // The old file is intact and no temporary file is left behind.
        QCOMPARE(readFile(path("db.txt")), OldFile);
        QCOMPARE(entries(folder()), QStringList{"db.txt"});
        if (FileIo::testing::Step(step) == FileIo::testing::Step::Open) {
            FileIo::testing::failNext(FileIo::testing::Step(step), systemError);
            TMatrix fresh(18);
            QTEST(errorOf([&] { LoadSkillDb(fresh, path("db.txt")); }), "code");
            QCOMPARE(fresh.last(), -1);
        }
        // The table is unchanged, so the save can be repeated.
        SaveSkillDb(t, path("db.txt"));
        QCOMPARE(readFile(path("db.txt")), NewFile);
    }

    void failedLargeSaveKeepsOldFile() {
        // Big enough for several buffered writes; the fault hits the first of them.
        writeFile(path("db.txt"), OldFile);
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, QByteArray("1,a\n").repeated(400000));
        FileIo::testing::failNext(FileIo::testing::Step::Write, EFBIG);
        QCOMPARE(errorOf([&] { SaveSkillDb(t, path("db.txt")); }), EFBIG);
        QCOMPARE(readFile(path("db.txt")), OldFile);
        QCOMPARE(entries(folder()), QStringList{"db.txt"});
    }

    // A line longer than the save buffer, and a file far longer than a pipe's first read.
    void longLinesAndFiles() {
        TMatrix t(20);
        t.append();
        const QByteArray script = "{ " + QByteArray("a(1,2); ").repeated(300000) + "}";
        t.setCell(0, 1, "901");
        t.setCell(0, 18, script);
        t.setCell(0, 19, "{}");
        SaveItemDb(t, path("items.txt"));
        const QByteArray written = readFile(path("items.txt"));
        QCOMPARE(written, "901,,,,,,,,,,,,,,,,," + script + ",{}\r\n");
        TMatrix back(20);
        LoadItemDb(back, path("items.txt"));
        QCOMPARE(back.last(), 0);
        QCOMPARE(back.cell(0, 18), QByteArrayView(script));
#ifdef Q_OS_UNIX
        const QByteArray fifo = QFile::encodeName(path("pipe"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        std::thread writer([&] {
            QFile f(path("pipe"));
            if (f.open(QIODevice::WriteOnly))
                f.write(written.repeated(3));
        });
        TMatrix piped(20);
        LoadItemDb(piped, path("pipe"));
        writer.join();
        QCOMPARE(piped.last(), 2);
        QCOMPARE(WriteDb(DbKind::Item, piped), written.repeated(3));
#endif
    }

    void saveThroughLinksReplacesTheirTarget() {
        QDir(folder()).mkpath("data");
        writeFile(path("data/real.txt"), OldFile);
        QVERIFY(QFile::link("data/real.txt", path("link1")));
        QVERIFY(QFile::link("link1", path("link2")));
        TMatrix t(18);
        fillNew(t);
        SaveSkillDb(t, path("link2"));
        QCOMPARE(readFile(path("data/real.txt")), NewFile);
        QVERIFY(QFileInfo(path("link1")).isSymLink());
        QVERIFY(QFileInfo(path("link2")).isSymLink());
        QCOMPARE(entries(path("data")), QStringList{"real.txt"});
        // A dangling link gets its file.
        QVERIFY(QFile::link("data/new.txt", path("dangling")));
        SaveSkillDb(t, path("dangling"));
        QVERIFY(QFileInfo(path("dangling")).isSymLink());
        QCOMPARE(readFile(path("data/new.txt")), NewFile);
    }

#ifdef Q_OS_UNIX
    void saveKeepsTheFileMode() {
        writeFile(path("db.txt"), OldFile);
        QCOMPARE(::chmod(QFile::encodeName(path("db.txt")).constData(), 0640), 0);
        TMatrix t(18);
        fillNew(t);
        SaveSkillDb(t, path("db.txt"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path("db.txt")).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
    }

    // A pipe is no regular file: it is written directly and stays a pipe.
    void saveToAPipeWritesIntoIt() {
        const QByteArray fifo = QFile::encodeName(path("pipe"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QByteArray received;
        std::thread reader([&] {
            QFile f(path("pipe"));
            if (f.open(QIODevice::ReadOnly))
                received = f.readAll();
        });
        TMatrix t(18);
        fillNew(t);
        const int code = errorOf([&] { SaveSkillDb(t, path("pipe")); });
        reader.join();
        QCOMPARE(code, 0);
        QCOMPARE(received, NewFile);
        struct stat st;
        QCOMPARE(::lstat(fifo.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QCOMPARE(entries(folder()), QStringList{"pipe"});
    }

    // A real full disk: a small tmpfs, which only root may mount.
    void fullDiskKeepsOldFile() {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root; the injected ENOSPC cases cover the rest");
        const QString mountPoint = path("small");
        QDir(folder()).mkpath("small");
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint}) != 0)
            QSKIP("mount -t tmpfs failed here (no privilege in this container?)");
        struct Unmount {
            QString at;
            ~Unmount() { QProcess::execute("umount", {at}); }
        } unmount{mountPoint};

        const QString db = mountPoint + "/db.txt";
        writeFile(db, OldFile);
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, QByteArray("1,a\n").repeated(20000)); // about 400 KB written
        QCOMPARE(errorOf([&] { SaveSkillDb(t, db); }), 28);
        QCOMPARE(EInOutError(28).text(), QStringLiteral("I/O error 28"));
        QCOMPARE(readFile(db), OldFile);
        QCOMPARE(entries(mountPoint), QStringList{"db.txt"});
    }
#endif
};

QTEST_GUILESS_MAIN(TestDbFilesIo)
#include "test_dbfiles_io.moc"
