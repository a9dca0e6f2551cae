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
    FilePath at(const QString& name) const { return FilePath::fromUser(path(name)); }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { FileIo::testing::clearFaults(); }

    void loadsAndSavesFiles() {
        writeFile(path("in.txt"), "//c\n1,a\n\n2,b");
        TMatrix t(18);
        LoadSkillDb(t, at("in.txt"));
        QCOMPARE(t.last(), 1);
        SaveSkillDb(t, at("out.txt"));
        QCOMPARE(readFile(path("out.txt")),
                 "//c\r\n1,a,,,,,,,,,,,,,,,\r\n\r\n2,b,,,,,,,,,,,,,,,\r\n");
        // Saving again over an existing file replaces it whole.
        t.markRemoved(1);
        SaveSkillDb(t, at("out.txt"));
        QCOMPARE(readFile(path("out.txt")), "//c\r\n1,a,,,,,,,,,,,,,,,\r\n\r\n");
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
            QTEST(errorOf([&] { SaveSkillDb(t, FilePath::fromUser(p)); }), "code");
        } else {
            QTEST(errorOf([&] { LoadSkillDb(t, FilePath::fromUser(p)); }), "code");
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
        QTEST(errorOf([&] { SaveSkillDb(t, at("db.txt")); }), "code");
        // The old file is intact and no temporary file is left behind.
        QCOMPARE(readFile(path("db.txt")), OldFile);
        QCOMPARE(entries(folder()), QStringList{"db.txt"});
        if (FileIo::testing::Step(step) == FileIo::testing::Step::Open) {
            FileIo::testing::failNext(FileIo::testing::Step(step), systemError);
            TMatrix fresh(18);
            QTEST(errorOf([&] { LoadSkillDb(fresh, at("db.txt")); }), "code");
            QCOMPARE(fresh.last(), -1);
        }
        // The table is unchanged, so the save can be repeated.
        SaveSkillDb(t, at("db.txt"));
        QCOMPARE(readFile(path("db.txt")), NewFile);
    }

    void failedLargeSaveKeepsOldFile() {
        // Big enough for several buffered writes; the fault hits the first of them.
        writeFile(path("db.txt"), OldFile);
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, QByteArray("1,a\n").repeated(400000));
        FileIo::testing::failNext(FileIo::testing::Step::Write, EFBIG);
        QCOMPARE(errorOf([&] { SaveSkillDb(t, at("db.txt")); }), EFBIG);
        QCOMPARE(readFile(path("db.txt")), OldFile);
        QCOMPARE(entries(folder()), QStringList{"db.txt"});
    }

    // A line longer than the save buffer.
    void longLinesAndFiles() {
        TMatrix t(20);
        t.append();
        const QByteArray script = "{ " + QByteArray("a(1,2); ").repeated(300000) + "}";
        t.setCell(0, 1, "901");
        t.setCell(0, 18, script);
        t.setCell(0, 19, "{}");
        SaveItemDb(t, at("items.txt"));
        const QByteArray written = readFile(path("items.txt"));
        QCOMPARE(written, "901,,,,,,,,,,,,,,,,," + script + ",{}\r\n");
        TMatrix back(20);
        LoadItemDb(back, at("items.txt"));
        QCOMPARE(back.last(), 0);
        QCOMPARE(back.cell(0, 18), QByteArrayView(script));
    }

    void saveThroughLinksReplacesTheirTarget() {
        QDir(folder()).mkpath("data");
        writeFile(path("data/real.txt"), OldFile);
        QVERIFY(QFile::link("data/real.txt", path("link1")));
        QVERIFY(QFile::link("link1", path("link2")));
        TMatrix t(18);
        fillNew(t);
        SaveSkillDb(t, at("link2"));
        QCOMPARE(readFile(path("data/real.txt")), NewFile);
        QVERIFY(QFileInfo(path("link1")).isSymLink());
        QVERIFY(QFileInfo(path("link2")).isSymLink());
        QCOMPARE(entries(path("data")), QStringList{"real.txt"});
        // A dangling link gets its file.
        QVERIFY(QFile::link("data/new.txt", path("dangling")));
        SaveSkillDb(t, at("dangling"));
        QVERIFY(QFileInfo(path("dangling")).isSymLink());
        QCOMPARE(readFile(path("data/new.txt")), NewFile);
    }

#ifdef Q_OS_UNIX
    void saveKeepsTheFileMode() {
        writeFile(path("db.txt"), OldFile);
        QCOMPARE(::chmod(QFile::encodeName(path("db.txt")).constData(), 0640), 0);
        TMatrix t(18);
        fillNew(t);
        SaveSkillDb(t, at("db.txt"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path("db.txt")).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
    }

    // Reading never waits on something that is not a regular file: it is refused as access
    // denied.
    void readsOnlyRegularFiles() {
        const QByteArray fifo = QFile::encodeName(path("pipe"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        TMatrix t(18);
        QCOMPARE(errorOf([&] { LoadSkillDb(t, at("pipe")); }), 5);
        QCOMPARE(errorOf([&] { LoadSkillDb(t, FilePath::fromNative("/dev/null")); }), 5);
        QCOMPARE(t.last(), -1);
        QVERIFY(FileIo::exists(at("pipe")));
        QVERIFY(!FileIo::exists(FilePath::fromUser(folder())));
    }

    // A name is bytes: one that is not UTF-8 (a byte 0xFF, Shift-JIS) is saved and read as is.
    void pathsAreBytes() {
        const QByteArray dir = QFile::encodeName(folder());
        for (const QByteArray& name :
             {QByteArray("\xFF.txt"), QByteArray("\x83|\x83\x8A\x83\x93.txt")}) {
            const FilePath p = FilePath::fromNative(dir + "/" + name);
            TMatrix t(18);
            fillNew(t);
            SaveSkillDb(t, p);
            QVERIFY(FileIo::exists(p));
            TMatrix back(18);
            LoadSkillDb(back, p);
            QCOMPARE(back.last(), 1);
            QVERIFY(p.display().endsWith(QStringLiteral(".txt")));
            // A dialog that shows the name and gets it back unchanged gives the same bytes.
            QCOMPARE(FilePath::fromUser(p.display(), p), p);
            QVERIFY(FilePath::fromUser(p.display()) != p);
        }
    }

    // The saved file keeps its permission bits, and its owner and group where the saver may
    // set them; a file with a second hard link is written in place so both names see the save.
    void saveKeepsTheFileIdentity() {
        writeFile(path("db.txt"), OldFile);
        const QByteArray db = QFile::encodeName(path("db.txt"));
        QCOMPARE(::chmod(db.constData(), 0640), 0);
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(db.constData(), 4242, 4243), 0);
        TMatrix t(18);
        fillNew(t);
        SaveSkillDb(t, at("db.txt"));
        struct stat st;
        QCOMPARE(::stat(db.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        if (root) {
            QCOMPARE(int(st.st_uid), 4242);
            QCOMPARE(int(st.st_gid), 4243);
        }

        QCOMPARE(::link(db.constData(), QFile::encodeName(path("other.txt")).constData()), 0);
        const ino_t inode = st.st_ino;
        t.markRemoved(1);
        SaveSkillDb(t, at("db.txt"));
        QCOMPARE(readFile(path("db.txt")), "1,a,,,,,,,,,,,,,,,\r\n");
        QCOMPARE(readFile(path("other.txt")), "1,a,,,,,,,,,,,,,,,\r\n");
        QCOMPARE(::stat(db.constData(), &st), 0);
        QCOMPARE(st.st_ino, inode);
        QCOMPARE(int(st.st_nlink), 2);
        QCOMPARE(entries(folder()), (QStringList{"db.txt", "other.txt"}));
    }

    // Where a replace would not keep the file (folder not writable, owner not settable), the
    // save writes in place.
    void writesInPlaceWhenAReplaceWouldNotKeepTheFile_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("systemError");
        using S = FileIo::testing::Step;
        QTest::newRow("folder not writable") << int(S::Open) << EACCES;
        QTest::newRow("owner cannot be kept") << int(S::Chown) << EPERM;
    }
    void writesInPlaceWhenAReplaceWouldNotKeepTheFile() {
        QFETCH(int, step);
        QFETCH(int, systemError);
        writeFile(path("db.txt"), OldFile);
        const QByteArray db = QFile::encodeName(path("db.txt"));
        if (FileIo::testing::Step(step) == FileIo::testing::Step::Chown && ::geteuid() == 0)
            QCOMPARE(::chown(db.constData(), 4242, 4243), 0); // else the owner needs no change
        struct stat before;
        QCOMPARE(::stat(db.constData(), &before), 0);
        TMatrix t(18);
        fillNew(t);
        FileIo::testing::failNext(FileIo::testing::Step(step), systemError);
        if (FileIo::testing::Step(step) == FileIo::testing::Step::Chown && ::geteuid() != 0 &&
            before.st_uid == ::geteuid())
            QSKIP("a file of our own needs no new owner; root can make one that does");
        SaveSkillDb(t, at("db.txt"));
        QCOMPARE(readFile(path("db.txt")), NewFile);
        struct stat after;
        QCOMPARE(::stat(db.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(entries(folder()), QStringList{"db.txt"});
    }

    // An in-place write that fails puts the old bytes back and raises the error.
    void failedInPlaceWriteRestoresTheOldBytes_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<int>("code");
        using S = FileIo::testing::Step;
        QTest::newRow("disk full on write") << int(S::Write) << ENOSPC << 28;
        QTest::newRow("short write") << int(S::Write) << 0 << 28;
        QTest::newRow("quota on sync") << int(S::Sync) << EDQUOT << EDQUOT;
    }
    void failedInPlaceWriteRestoresTheOldBytes() {
        QFETCH(int, step);
        QFETCH(int, systemError);
        writeFile(path("db.txt"), OldFile);
        QCOMPARE(::link(QFile::encodeName(path("db.txt")).constData(),
                        QFile::encodeName(path("other.txt")).constData()),
                 0);
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, QByteArray("1,a\n").repeated(100000)); // several buffers
        FileIo::testing::failNext(FileIo::testing::Step(step), systemError);
        QTEST(errorOf([&] { SaveSkillDb(t, at("db.txt")); }), "code");
        QCOMPARE(readFile(path("db.txt")), OldFile);
        QCOMPARE(readFile(path("other.txt")), OldFile);
        QCOMPARE(entries(folder()), (QStringList{"db.txt", "other.txt"}));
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
        const int code = errorOf([&] { SaveSkillDb(t, at("pipe")); });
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
        QCOMPARE(errorOf([&] { SaveSkillDb(t, FilePath::fromUser(db)); }), 28);
        QCOMPARE(EInOutError(28).text(), QStringLiteral("I/O error 28"));
        QCOMPARE(readFile(db), OldFile);
        QCOMPARE(entries(mountPoint), QStringList{"db.txt"});

        // A hard-linked file fills the disk while it is written in place: the old bytes come
        // back under both names.
        const QString other = mountPoint + "/other.txt";
        QCOMPARE(::link(QFile::encodeName(db).constData(), QFile::encodeName(other).constData()),
                 0);
        QCOMPARE(errorOf([&] { SaveSkillDb(t, FilePath::fromUser(db)); }), 28);
        QCOMPARE(readFile(db), OldFile);
        QCOMPARE(readFile(other), OldFile);
        QCOMPARE(entries(mountPoint), (QStringList{"db.txt", "other.txt"}));
    }
#endif
};

QTEST_GUILESS_MAIN(TestDbFilesIo)
#include "test_dbfiles_io.moc"
