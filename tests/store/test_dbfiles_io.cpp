// Reading and saving database files on disk: errors, and saves that never cost the old file,
// whatever moment they are killed at.
#include "store/database/Database.h"
#include "store/format/DbFiles.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/TMatrix.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The system's own numbers for the failures made on purpose; codes other than 2 to 5 reach the
// user as they are.
#ifdef Q_OS_WIN
constexpr int TooManyFiles = ERROR_TOO_MANY_OPEN_FILES;
constexpr int ReadOnlyDisk = ERROR_WRITE_PROTECT;
constexpr int DiskFull = ERROR_DISK_FULL;
constexpr int OverQuota = ERROR_NOT_ENOUGH_QUOTA;
constexpr int OtherDevice = ERROR_NOT_SAME_DEVICE;
constexpr int FileTooLarge = ERROR_FILE_TOO_LARGE;
#else
constexpr int TooManyFiles = EMFILE;
constexpr int ReadOnlyDisk = EROFS;
constexpr int DiskFull = ENOSPC;
constexpr int OverQuota = EDQUOT;
constexpr int OtherDevice = EXDEV;
constexpr int FileTooLarge = EFBIG;
#endif

// A second name for the file, as `ln` makes one.
bool hardLink(const QString& file, const QString& link) {
#ifdef Q_OS_WIN
    return ::CreateHardLinkW(reinterpret_cast<const wchar_t*>(link.utf16()),
                             reinterpret_cast<const wchar_t*>(file.utf16()), nullptr);
#else
    return ::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}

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

// A skill file of n lines whose every line names `word`: two such files differ all along, so a
// file torn between them (the new head on the old tail) is neither.
QByteArray skillLines(const QByteArray& word, int n) {
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes += QByteArray::number(3000 + i) + ',' + word + ",idle,11,,,,,,,,,,,,,\r\n";
    return bytes;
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
    QTemporaryDir m_cache; // where backups go when a file's folder takes no new file
    QString folder() const { return m_dir->path(); }
    QString path(const QString& name) const { return m_dir->filePath(name); }
    FilePath at(const QString& name) const { return FilePath::fromUser(path(name)); }

private slots:
    void initTestCase() { qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path())); }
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
        QTest::newRow("too many open files") << int(S::Open) << TooManyFiles << 4;
        QTest::newRow("read-only file system") << int(S::Open) << ReadOnlyDisk << 5;
        QTest::newRow("disk full on write") << int(S::Write) << DiskFull << DiskFull;
        QTest::newRow("short write") << int(S::Write) << 0 << DiskFull;
        QTest::newRow("quota on sync") << int(S::Sync) << OverQuota << OverQuota;
        QTest::newRow("disk full on close") << int(S::Close) << DiskFull << DiskFull;
        QTest::newRow("rename refused") << int(S::Rename) << OtherDevice << OtherDevice;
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
        FileIo::testing::failNext(FileIo::testing::Step::Write, FileTooLarge);
        QCOMPARE(errorOf([&] { SaveSkillDb(t, at("db.txt")); }), FileTooLarge);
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

    // Large files are read in parts side by side: every byte lands where it belongs, whatever
    // the size's remainder.
    void largeFilesReadWhole_data() {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("just below the parted read") << (qsizetype(8) << 20) - 1;
        QTest::newRow("parts of unequal size") << (qsizetype(8) << 20) + 3;
        QTest::newRow("larger") << (qsizetype(9) << 20) + 1;
    }
    void largeFilesReadWhole() {
        QFETCH(qsizetype, size);
        QByteArray text(size, Qt::Uninitialized);
        quint32 x = 12345;
        for (char& c : text) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        writeFile(path("big.bin"), text);
        const FileIo::FileBuffer read = FileIo::readFile(at("big.bin"), 1, 16);
        QCOMPARE(read.size, size);
        QVERIFY(QByteArrayView(read.data.get() + 1, read.size) == QByteArrayView(text));
    }

    void saveThroughLinksReplacesTheirTarget() {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, and symbolic links need a right users "
              "lack");
#endif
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

    // A mapped file gives the table a read one gives, also where the reader changes the bytes it
    // was given (lines that end at CR alone). Saved in place over itself (it has a second hard
    // link) with its first record grown, the file is what the writer writes: the save does not
    // read bytes it has overwritten already.
    void mappedFilesReadAndSaveAsReadOnes_data() {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("CR alone") << QByteArray("\r");
    }
    void mappedFilesReadAndSaveAsReadOnes() {
        QFETCH(QByteArray, lineEnd);
        QByteArray text;
        for (int i = 0; i < 60000; ++i) // 2 MB: more than the writer buffers
            text += QByteArray::number(i) + ",Skill" + QByteArray::number(i) + ",,,,,,,,,,,,,,," +
                    lineEnd;
        writeFile(path("db.txt"), text);
        TMatrix copied(18);
        TMatrix mapped(18);
        const ReadResult read = LoadDb(DbKind::Skill, copied, at("db.txt"));
        const ReadResult readMapped =
            LoadDb(DbKind::Skill, mapped, at("db.txt"), {}, {}, FileAccess::Map);
        QCOMPARE(readMapped.crLineEnds, read.crLineEnds);
        QCOMPARE(mapped.last(), 59999);
        QCOMPARE(WriteDb(DbKind::Skill, mapped), WriteDb(DbKind::Skill, copied));

        QVERIFY(hardLink(path("db.txt"), path("other.txt")));
        const QByteArray longName(5000, 'x');
        mapped.setCell(0, 2, longName);
        copied.setCell(0, 2, longName);
        SaveSkillDb(mapped, at("db.txt"));
        QCOMPARE(readFile(path("other.txt")), WriteDb(DbKind::Skill, copied));
    }

    // An in-place write that fails puts the old bytes back, removes their backup and raises
    // the error.
    void failedInPlaceWriteRestoresTheOldBytes_data() {
        QTest::addColumn<int>("systemError"); // of the write, 0 a short one; -1 a sync fault
        QTest::addColumn<int>("code");
        QTest::newRow("disk full on write") << DiskFull << DiskFull;
        QTest::newRow("short write") << 0 << DiskFull;
        QTest::newRow("quota on sync") << -1 << OverQuota;
    }
    void failedInPlaceWriteRestoresTheOldBytes() {
        QFETCH(int, systemError);
        writeFile(path("db.txt"), OldFile);
        QVERIFY(hardLink(path("db.txt"), path("other.txt")));
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, QByteArray("1,a\n").repeated(100000)); // several buffers
        // The backup of the old bytes is written first; the file's own write fails after a part.
        if (systemError < 0)
            FileIo::testing::failNext(FileIo::testing::Step::Sync, OverQuota);
        else
            FileIo::testing::failAfter(OldFile.size() + 1500000, systemError);
        QTEST(errorOf([&] { SaveSkillDb(t, at("db.txt")); }), "code");
        QCOMPARE(readFile(path("db.txt")), OldFile);
        QCOMPARE(readFile(path("other.txt")), OldFile);
        QCOMPARE(entries(folder()), (QStringList{"db.txt", "other.txt"}));
    }

    // Killed at any moment (after any number of bytes and then any number of steps: syncs,
    // truncations, renames, removals), a save leaves the file wholly old or wholly new, or a
    // backup that holds the old bytes whole. The next save removes what the killed one left.
    void savesSurviveAKillAtAnyMoment_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("replaced") << "replace";
        QTest::newRow("in place, with a second hard link") << "link";
        QTest::newRow("in place, in a folder that takes no new file") << "folder";
    }
    void savesSurviveAKillAtAnyMoment() {
        QFETCH(QString, way);
        const QByteArray oldBytes = skillLines("Old", 400);
        TMatrix t(18);
        ReadDb(DbKind::Skill, t, skillLines("Newer", 300));
        const QByteArray newBytes = WriteDb(DbKind::Skill, t);
        writeFile(path("db.txt"), oldBytes);
        QStringList files{"db.txt"};
        if (way == "link") {
            QVERIFY(hardLink(path("db.txt"), path("other.txt")));
            files.append("other.txt");
        }
        const auto prepare = [&] {
            if (way == "folder")
                FileIo::testing::refuseNewFilesIn(QFile::encodeName(folder()));
        };
        const qint64 old = oldBytes.size();
        const qint64 total = (way == "replace" ? 0 : old) + newBytes.size();
        int wholeOld = 0, wholeNew = 0, torn = 0;
        for (qint64 bytes : {qint64(0), qint64(1), old / 2, old - 1, old, old + 1,
                             old + newBytes.size() / 2, total - 1, total}) {
            for (int steps = 0; steps <= 8; ++steps) {
                prepare();
                FileIo::testing::crashAfter(bytes, steps);
                try {
                    SaveSkillDb(t, at("db.txt"));
                } catch (const FileIo::testing::SimulatedCrash&) {
                }
                const bool killed = FileIo::testing::crashed();
                FileIo::testing::clearFaults();
                const QByteArray now = readFile(path("db.txt"));
                if (way == "link")
                    QCOMPARE(readFile(path("other.txt")), now);
                const std::optional<FileIo::Backup> backup = FileIo::backupOf(at("db.txt"));
                if (now != oldBytes && now != newBytes) {
                    QVERIFY2(backup, qPrintable(QStringLiteral("torn without a backup: %1 bytes, "
                                                               "%2 steps")
                                                    .arg(bytes)
                                                    .arg(steps)));
                    ++torn;
                } else {
                    ++(now == oldBytes ? wholeOld : wholeNew);
                }
                if (!killed)
                    QCOMPARE(now, newBytes);
                if (backup) {
                    QVERIFY(backup->trusted());
                    QVERIFY(backup->path.display().startsWith(way == "folder" ? m_cache.path()
                                                                              : folder()));
                    QCOMPARE(readFile(backup->path.display()), oldBytes);
                    FileIo::restoreBackup(at("db.txt"));
                    QCOMPARE(readFile(path("db.txt")), oldBytes);
                    QVERIFY(!FileIo::backupOf(at("db.txt")));
                }
                prepare();
                SaveSkillDb(t, at("db.txt"));
                FileIo::testing::clearFaults();
                QCOMPARE(readFile(path("db.txt")), newBytes);
                QCOMPARE(entries(folder()), files);
                QCOMPARE(entries(m_cache.path() + "/tarnwick/backups"), QStringList{});
                writeFile(path("db.txt"), oldBytes);
            }
        }
        // The kills fell before, during and after the change of the file.
        QVERIFY(wholeOld > 0);
        QVERIFY(wholeNew > 0);
        QCOMPARE(torn > 0, way != "replace");
    }

    // A file whose backup outlived its save is not written in place again: that backup may be
    // the only whole copy.
    void aBackupIsNeverWrittenOver() {
        writeFile(path("db.txt"), OldFile);
        QVERIFY(hardLink(path("db.txt"), path("other.txt")));
        writeFile(path(".db.txt.tarnwick-backup"), "the only whole copy");
        TMatrix t(18);
        fillNew(t);
        try {
            SaveSkillDb(t, at("db.txt"));
            QFAIL("saved over a file with a backup");
        } catch (const EInOutError&) {
            QFAIL("not a file error");
        } catch (const RuntimeError& e) {
            QVERIFY2(e.text().contains(".db.txt.tarnwick-backup"), qPrintable(e.text()));
        }
        QCOMPARE(readFile(path("db.txt")), OldFile);
        QCOMPARE(readFile(path(".db.txt.tarnwick-backup")), "the only whole copy");
    }

#ifdef Q_OS_UNIX
    // What another user could have put at a backup's name is never restored, removed or written
    // over, and in-place saves of the file go on, keeping their backup in the cache meanwhile.
    void aBackupAnotherUserCouldHavePlantedIsNeverTrusted_data() {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QString>("distrust");
        QTest::newRow("another user's, in a sticky shared folder")
            << "nobody" << 01777 << "It belongs to another user";
        QTest::newRow("a symbolic link to another file of ours")
            << "symlink" << 0700 << "It is a symbolic link";
        QTest::newRow("a second name of another file of ours")
            << "hardlink" << 0700 << "It has 2 hard links";
        QTest::newRow("ours, in a shared folder without the sticky bit")
            << "ours" << 0777 << "Other users can replace files in its folder";
    }
    void aBackupAnotherUserCouldHavePlantedIsNeverTrusted() {
        QFETCH(QString, plant);
        QFETCH(int, folderMode);
        QFETCH(QString, distrust);
        if (plant == "nobody" && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        const QString shared = path("shared");
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), mode_t(folderMode)), 0);
        const QString db = shared + "/db.txt";
        const QString backup = shared + "/.db.txt.tarnwick-backup";
        const QString secret = path("secret.txt");
        writeFile(db, OldFile);
        writeFile(secret, "another file of ours");
        // A second name makes every save of the file an in-place one, with a backup.
        QVERIFY(hardLink(db, path("other.txt")));
        const QByteArray planted = QFile::encodeName(backup);
        if (plant == "symlink") {
            QCOMPARE(::symlink(QFile::encodeName(secret).constData(), planted.constData()), 0);
        } else if (plant == "hardlink") {
            QVERIFY(hardLink(secret, backup));
        } else {
            writeFile(backup, "planted");
            if (plant == "nobody")
                QCOMPARE(::chown(planted.constData(), 65534, 65534), 0);
        }
        struct stat before;
        QCOMPARE(::lstat(planted.constData(), &before), 0);
        const QByteArray plantedBytes = readFile(backup);

        const FilePath file = FilePath::fromUser(db);
        const std::optional<FileIo::Backup> found = FileIo::backupOf(file);
        QVERIFY(found);
        QCOMPARE(found->path.display(), backup);
        QCOMPARE(found->distrust, distrust);
        if (plant == "nobody")
            QVERIFY(found->owner != QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
        else
            QCOMPARE(found->owner, QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
        QVERIFY_THROWS_EXCEPTION(RuntimeError, FileIo::restoreBackup(file));
        QVERIFY_THROWS_EXCEPTION(RuntimeError, FileIo::removeBackup(file));
        QCOMPARE(readFile(db), OldFile);

        TMatrix t(18);
        fillNew(t);
        FileIo::testing::crashAfter(OldFile.size() + 4);
        try {
            SaveSkillDb(t, file);
        } catch (const FileIo::testing::SimulatedCrash&) {
        }
        FileIo::testing::clearFaults();
        // The killed save kept the old bytes in the cache, which is trusted over the planted one.
        const std::optional<FileIo::Backup> kept = FileIo::backupOf(file);
        QVERIFY(kept && kept->trusted());
        QVERIFY(kept->path.display().startsWith(m_cache.path()));
        FileIo::restoreBackup(file);
        QCOMPARE(readFile(db), OldFile);
        SaveSkillDb(t, file);
        QCOMPARE(readFile(db), NewFile);
        QCOMPARE(readFile(path("other.txt")), NewFile);
        QCOMPARE(entries(m_cache.path() + "/tarnwick/backups"), QStringList{});
        struct stat after;
        QCOMPARE(::lstat(planted.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(readFile(backup), plantedBytes);
        QCOMPARE(readFile(secret), "another file of ours");
    }
#endif

    // The next save of a file, and the next load of it, remove the temporary files that killed
    // saves of it left: the user's own that no running save holds, and no other.
    void staleTemporaryFilesGo_data() {
        QTest::addColumn<bool>("load");
        QTest::newRow("at the next save") << false;
        QTest::newRow("at the next load") << true;
    }
    void staleTemporaryFilesGo() {
        QFETCH(bool, load);
        writeFile(path("db.txt"), OldFile);
        for (const char* name :
             {".db.txt.tmp1abc", ".db.txt.tmpz9", ".db.txt.tmp-mine", ".other.txt.tmp1abc",
              "db.txt.tmp1abc", ".db.txt.tmpheld", ".db.txt.tmpstranger"})
            writeFile(path(name), "left behind");
        QStringList kept{".db.txt.tmp-mine", ".db.txt.tmpheld", ".other.txt.tmp1abc", "db.txt",
                         "db.txt.tmp1abc"};
        // One that a running save holds open and locked, as a save holds its temporary file.
#ifdef Q_OS_WIN
        const HANDLE held =
            ::CreateFileW(reinterpret_cast<const wchar_t*>(path(".db.txt.tmpheld").utf16()),
                          GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
#else
        const int held = ::open(QFile::encodeName(path(".db.txt.tmpheld")).constData(), O_RDONLY);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        // And one that another user's save left, where the test may give it to another user.
        if (::chown(QFile::encodeName(path(".db.txt.tmpstranger")).constData(), 65534, 65534) == 0)
            kept.insert(2, ".db.txt.tmpstranger");
#endif
        TMatrix t(18);
        if (load) {
            LoadSkillDb(t, at("db.txt"));
        } else {
            fillNew(t);
            SaveSkillDb(t, at("db.txt"));
        }
#ifdef Q_OS_WIN
        ::CloseHandle(held);
#else
        ::close(held);
#endif
        QCOMPARE(entries(folder()), kept);
    }

    // Two saves of one file at once. The second waits for the first and saves after it; where
    // the first takes too long, the second gives up with a message that names it. Neither
    // removes the other's temporary file, so the first save ends well either way. A first save
    // that found it could not replace the file (an attribute the new file would lack) and writes
    // in place holds the file as long as one that replaces it.
    void concurrentSavesTakeTurns_data() {
        QTest::addColumn<bool>("firstEndsSoon");
        QTest::addColumn<bool>("firstInPlace");
        QTest::newRow("the first ends soon") << true << false;
        QTest::newRow("the first takes too long") << false << false;
#ifdef Q_OS_UNIX
        QTest::newRow("the first writes in place and takes too long") << false << true;
#endif
    }
    void concurrentSavesTakeTurns() {
        QFETCH(bool, firstEndsSoon);
        QFETCH(bool, firstInPlace);
        const QByteArray firstBytes = skillLines("first", 3);
        writeFile(path("db.txt"), OldFile);
        FileIo::testing::setSaveWait(firstEndsSoon ? 10000 : 300);
        if (firstInPlace)
            FileIo::testing::failNext(FileIo::testing::Step::Attributes, EPERM);
        FileIo::SafeWriter first(at("db.txt"));
        QCOMPARE(first.mode(), firstInPlace ? FileIo::SafeWriter::Mode::InPlace
                                            : FileIo::SafeWriter::Mode::Replace);
        first.write(firstBytes.constData(), firstBytes.size());
        QString firstError;
        auto commitFirst = [&] {
            try {
                first.commit();
            } catch (const RuntimeError& e) {
                firstError = e.text();
            }
        };
        // The second save runs on a thread of its own: on Windows a save's lock is its thread's,
        // and a thread that holds it may take it again.
        QString secondError;
        TMatrix t(18);
        fillNew(t);
        std::thread second([&] {
            try {
                SaveSkillDb(t, at("db.txt"));
            } catch (const RuntimeError& e) {
                secondError = e.text();
            }
        });
        if (firstEndsSoon) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            commitFirst();
            second.join();
        } else {
            second.join();
            commitFirst();
        }
        QCOMPARE(firstError, QString());
        if (firstEndsSoon) {
            QCOMPARE(secondError, QString());
            QCOMPARE(readFile(path("db.txt")), NewFile);
        } else {
            QString other;
#ifdef Q_OS_LINUX
            other = QStringLiteral(" (process %1)").arg(QCoreApplication::applicationPid());
#endif
            QCOMPARE(secondError, QStringLiteral("Another save of %1 is running%2. Try again when "
                                                 "it has finished")
                                      .arg(path("db.txt"), other));
            QCOMPARE(readFile(path("db.txt")), firstBytes);
        }
        QCOMPARE(entries(folder()), QStringList{"db.txt"});
    }

    // A database knows whether its file is still the one it read or wrote.
    void databaseNoticesChangesOnDisk() {
        writeFile(path("db.txt"), NewFile);
        Database d(DbKind::Skill);
        QCOMPARE(d.diskState(), Database::DiskState::Same); // nothing read yet
        d.setPath(at("db.txt"));
        d.load();
        QCOMPARE(d.diskState(), Database::DiskState::Same);
        // Another program writes the same number of bytes into the same file, a moment later.
        QByteArray changed = NewFile;
        changed[2] = 'z';
        writeFile(path("db.txt"), changed);
        QFile touched(path("db.txt"));
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(2),
                                    QFileDevice::FileModificationTime));
        touched.close();
        QCOMPARE(d.diskState(), Database::DiskState::Changed);
        d.save();
        QCOMPARE(d.diskState(), Database::DiskState::Same);
        QCOMPARE(readFile(path("db.txt")), NewFile);
        // A copy elsewhere leaves the file's identity as it was.
        d.saveCopy(at("copy.txt"));
        QCOMPARE(d.diskState(), Database::DiskState::Same);
        QVERIFY(QFile::remove(path("db.txt")));
        QCOMPARE(d.diskState(), Database::DiskState::Gone);
        d.unload();
        QCOMPARE(d.diskState(), Database::DiskState::Same);
    }

#ifdef Q_OS_UNIX
    // Another program that changes bytes in place and sets the old times back (as `touch -r`,
    // `cp -p`, `rsync -t` and unpackers do) leaves the size and modification time as they were;
    // the change is still seen, in the first block of a small file as in the middle of a large one.
    void aChangeThatSetsTheTimeBackIsNoticed_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("line"); // the changed line
        QTest::newRow("the first line of a small file") << 2 << 0;
        QTest::newRow("the middle of a large file") << 2000 << 1000;
    }
    void aChangeThatSetsTheTimeBackIsNoticed() {
        QFETCH(int, lines);
        QFETCH(int, line);
        const QByteArray ours = skillLines("Nimothgro", lines);
        writeFile(path("db.txt"), ours);
        Database d(DbKind::Skill);
        d.setPath(at("db.txt"));
        d.load();
        const QByteArray db = QFile::encodeName(path("db.txt"));
        struct stat before;
        QCOMPARE(::stat(db.constData(), &before), 0);
        // Past the system clock's next tick, which the change time counts in.
        QThread::msleep(20);
        const qsizetype where = ours.indexOf("Nimothgro", line * (ours.size() / lines));
        const int fd = ::open(db.constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, "OTHERPROG", 9, off_t(where)), ssize_t(9));
        ::close(fd);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, db.constData(), times, 0), 0);
        struct stat after;
        QCOMPARE(::stat(db.constData(), &after), 0);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(d.diskState(), Database::DiskState::Changed);
        d.save();
        QCOMPARE(d.diskState(), Database::DiskState::Same);
    }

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

    // Where a replace would not keep the file (folder not writable, owner or an attribute not
    // settable), the save writes in place.
    void writesInPlaceWhenAReplaceWouldNotKeepTheFile_data() {
        QTest::addColumn<int>("step"); // -1: the folder takes no new file
        QTest::addColumn<int>("systemError");
        using S = FileIo::testing::Step;
        QTest::newRow("folder not writable") << -1 << EACCES;
        QTest::newRow("owner cannot be kept") << int(S::Chown) << EPERM;
        QTest::newRow("an attribute cannot be kept") << int(S::Attributes) << EPERM;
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
        if (step < 0)
            FileIo::testing::refuseNewFilesIn(QFile::encodeName(folder()));
        else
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
        QCOMPARE(entries(m_cache.path() + "/tarnwick/backups"), QStringList{});
    }

    // Another user who opens each new file in the folder the moment it appears (as a watcher of
    // the folder can) keeps reading whatever is written to it: a save's temporary file and an
    // in-place save's backup are their owner's alone from the start.
    void newFilesOfASaveAreTheOwnersAloneFromTheStart_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("mode");
        QTest::newRow("replace, private file") << "replace" << 0600;
        QTest::newRow("replace, group file") << "replace" << 0640;
        QTest::newRow("in place, backup beside") << "link" << 0600;
        QTest::newRow("in place, backup in the cache") << "folder" << 0600;
    }
    void newFilesOfASaveAreTheOwnersAloneFromTheStart() {
        QFETCH(QString, way);
        QFETCH(int, mode);
        writeFile(path("db.txt"), OldFile);
        const QByteArray db = QFile::encodeName(path("db.txt"));
        QCOMPARE(::chmod(db.constData(), mode_t(mode)), 0);
        if (way == "link")
            QVERIFY(hardLink(path("db.txt"), path("other.txt")));
        if (way == "folder")
            FileIo::testing::refuseNewFilesIn(QFile::encodeName(folder()));
        QStringList seen;
        FileIo::testing::watchNewFiles([&](const QByteArray& created) {
            struct stat st;
            QCOMPARE(::stat(created.constData(), &st), 0);
            QCOMPARE(int(st.st_size), 0);
            if (st.st_mode & 0077)
                seen.append(QStringLiteral("%1 was made with mode %2")
                                .arg(QFile::decodeName(created))
                                .arg(st.st_mode & 07777, 0, 8));
            else
                seen.append(QStringLiteral("private"));
        });
        const mode_t mask = ::umask(022);
        TMatrix t(18);
        fillNew(t);
        SaveSkillDb(t, at("db.txt"));
        ::umask(mask);
        QCOMPARE(seen, QStringList{QStringLiteral("private")});
        QCOMPARE(readFile(path("db.txt")), NewFile);
        struct stat st;
        QCOMPARE(::stat(db.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
    }

    // A replaced file keeps its extended attributes.
    void replaceKeepsExtendedAttributes() {
        writeFile(path("db.txt"), OldFile);
        const QByteArray db = QFile::encodeName(path("db.txt"));
        if (::setxattr(db.constData(), "user.tarnwick.note", "kept", 4, 0) != 0)
            QSKIP("this file system takes no user attributes");
        struct stat before;
        QCOMPARE(::stat(db.constData(), &before), 0);
        TMatrix t(18);
        fillNew(t);
        SaveSkillDb(t, at("db.txt"));
        struct stat after;
        QCOMPARE(::stat(db.constData(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino); // replaced, not written in place
        char value[16] = {};
        QCOMPARE(::getxattr(db.constData(), "user.tarnwick.note", value, sizeof value), 4);
        QCOMPARE(QByteArray(value), QByteArray("kept"));
    }

    // A pipe is no regular file: it is written directly and stays a pipe. Nothing waits for a
    // reader: a pipe that no program reads fails at once.
    void saveToAPipeWritesIntoIt() {
        const QByteArray fifo = QFile::encodeName(path("pipe"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        TMatrix t(18);
        fillNew(t);
        try {
            SaveSkillDb(t, at("pipe"));
            QFAIL("a pipe without a reader was written");
        } catch (const EInOutError& e) {
            QCOMPARE(e.text(), QStringLiteral("No program reads from the pipe"));
        }
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QCOMPARE(errorOf([&] { SaveSkillDb(t, at("pipe")); }), 0);
        char received[256] = {};
        const ssize_t n = ::read(reader, received, sizeof received);
        ::close(reader);
        QCOMPARE(QByteArray(received, qsizetype(n)), NewFile);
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
        QCOMPARE(EInOutError(28).text(), QStringLiteral("I/O error 28. The disk is full"));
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

#ifdef Q_OS_WIN
    // Another program that holds the file open. One that reads it as a server does, letting
    // others write, does not stop a save: without leave to rename the file the save writes in
    // place. One that lets others only read gets a refusal that says why, and keeps its file.
    void savesBesideProgramsHoldingTheFile_data() {
        QTest::addColumn<int>("share"); // of the other program's handle
        QTest::addColumn<int>("code");  // of the save; 0: saved
        QTest::newRow("it shares everything")
            << int(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) << 0;
        QTest::newRow("it shares reading and writing")
            << int(FILE_SHARE_READ | FILE_SHARE_WRITE) << 0;
        QTest::newRow("it shares reading only") << int(FILE_SHARE_READ) << 32;
    }
    void savesBesideProgramsHoldingTheFile() {
        QFETCH(int, share);
        QFETCH(int, code);
        writeFile(path("db.txt"), OldFile);
        struct Held {
            HANDLE h;
            ~Held() { ::CloseHandle(h); }
        } other{::CreateFileW(reinterpret_cast<const wchar_t*>(path("db.txt").utf16()),
                              GENERIC_READ, DWORD(share), nullptr, OPEN_EXISTING, 0, nullptr)};
        QVERIFY(other.h != INVALID_HANDLE_VALUE);
        TMatrix t(18);
        fillNew(t);
        try {
            SaveSkillDb(t, at("db.txt"));
            QCOMPARE(0, code);
        } catch (const EInOutError& e) {
            QCOMPARE(e.code(), code);
            QCOMPARE(e.text(), QStringLiteral("I/O error 32. Another program has the file open"));
        }
        QCOMPARE(readFile(path("db.txt")), code == 0 ? NewFile : OldFile);
        QCOMPARE(entries(folder()), QStringList{"db.txt"});
        // Reading is never refused while the other program holds it.
        TMatrix back(18);
        LoadSkillDb(back, at("db.txt"));
        QCOMPARE(back.last(), code == 0 ? 1 : 0);
    }

    // Names in other scripts, and paths longer than the 260 characters of the classic limit:
    // saved new, replaced, read back, written in place beside a second link, and the names stay
    // what they were.
    void longAndJapaneseNames_data() {
        QTest::addColumn<QString>("name"); // relative to the test folder
        const QString japanese = QStringLiteral("\u9B54\u7269/\u30DD\u30EA\u30F3.txt");
        QTest::newRow("Japanese") << japanese;
        QString deep;
        while (deep.size() < 300)
            deep += QStringLiteral("a-folder-with-a-long-name-") + QString::number(deep.size()) +
                    QLatin1Char('/');
        QTest::newRow("longer than 260") << deep + QStringLiteral("db.txt");
        QTest::newRow("long and Japanese") << deep + japanese;
    }
    void longAndJapaneseNames() {
        QFETCH(QString, name);
        const FilePath file = at(name);
        QVERIFY(file.native().size() > 20);
        FileIo::makeFolderOf(file);
        TMatrix t(18);
        fillNew(t);
        SaveSkillDb(t, file);
        SaveSkillDb(t, file); // over the file that is there now
        QVERIFY(FileIo::exists(file));
        TMatrix back(18);
        LoadSkillDb(back, file);
        QCOMPARE(back.last(), 1);
        const QString folderOfFile = QFileInfo(path(name)).absolutePath();
        QCOMPARE(QDir(folderOfFile).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(path(name)).fileName()});
        // In place, beside a second hard link: its backup is made and removed on the long path.
        const QString link = folderOfFile + QStringLiteral("/other.txt");
        QVERIFY(::CreateHardLinkW(
            reinterpret_cast<const wchar_t*>(
                (QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(link)).utf16()),
            reinterpret_cast<const wchar_t*>(
                (QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(path(name))).utf16()),
            nullptr));
        t.markRemoved(1);
        SaveSkillDb(t, file);
        TMatrix viaLink(18);
        LoadSkillDb(viaLink, FilePath::fromUser(link));
        QCOMPARE(viaLink.last(), 0);
        QCOMPARE(QDir(folderOfFile).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A read-only file is refused as access denied and stays as it was; a device is no file to
    // read, and is written as it stands.
    void readOnlyFilesAndDevices() {
        writeFile(path("db.txt"), OldFile);
        const auto wide = reinterpret_cast<const wchar_t*>(path("db.txt").utf16());
        QVERIFY(::SetFileAttributesW(wide, FILE_ATTRIBUTE_READONLY));
        TMatrix t(18);
        fillNew(t);
        const int code = errorOf([&] { SaveSkillDb(t, at("db.txt")); });
        ::SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
        QCOMPARE(code, 5);
        QCOMPARE(readFile(path("db.txt")), OldFile);
        QCOMPARE(entries(folder()), QStringList{"db.txt"});

        TMatrix fromDevice(18);
        QCOMPARE(errorOf([&] { LoadSkillDb(fromDevice, FilePath::fromNative("NUL")); }), 5);
        QCOMPARE(fromDevice.last(), -1);
        QCOMPARE(errorOf([&] { SaveSkillDb(t, FilePath::fromNative("NUL")); }), 0);
    }
#endif
};

QTEST_GUILESS_MAIN(TestDbFilesIo)
#include "test_dbfiles_io.moc"
