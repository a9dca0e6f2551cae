#include "store/FileIo.h"

#include "store/RuntimeErrors.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
// The Windows layer belongs here: CreateFileW with FILE_SHARE_READ for reading, a temporary file
// in the target's folder and ReplaceFileW/MoveFileExW(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH) for saving, GetLastError mapped as the runtime does (2, 3, 4, 5 and
// the code itself otherwise). It is not written yet.
#error "store/FileIo.cpp: the Windows file layer is not written yet"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace FileIo {

namespace {

// --- Test faults ---------------------------------------------------------------------------

constexpr int StepCount = 6;
struct Faults {
    bool armed[StepCount] = {};
    int error[StepCount] = {};
};
Faults& faults() {
    static Faults f;
    return f;
}

// True when a fault is armed for the step; disarms it and gives its error number.
bool takeFault(testing::Step step, int* error) {
    Faults& f = faults();
    const int i = int(step);
    if (!f.armed[i])
        return false;
    f.armed[i] = false;
    *error = f.error[i];
    return true;
}

// --- POSIX calls ---------------------------------------------------------------------------

[[noreturn]] void fail(int code) {
    throw EInOutError(code);
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

bool isFolder(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path that does not name an existing file is "not found" when its folder exists and an
// "invalid filename" when a folder on the way is missing.
int openFailureCode(int error, const QByteArray& path) {
    if (error == ENOENT && !isFolder(folderOf(path)))
        return 3;
    return runtimeCode(error);
}

int openFile(const QByteArray& path, int flags, int mode = 0) {
    int error = 0;
    if (takeFault(testing::Step::Open, &error)) {
        errno = error;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const size_t chunk = size_t(std::min<qsizetype>(size, qsizetype(1) << 30));
        ssize_t written;
        int error = 0;
        if (takeFault(testing::Step::Write, &error)) {
            if (error == 0) {
                written = ::write(fd, data, chunk / 2);
            } else {
                errno = error;
                written = -1;
            }
        } else {
            written = ::write(fd, data, chunk);
        }
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(runtimeCode(errno));
        }
        // A short write means the device is full (or the file reached its size limit): the file
        // would be incomplete, so it is a failure and nothing more is written.
        if (size_t(written) < chunk)
            fail(runtimeCode(ENOSPC));
        data += written;
        size -= qsizetype(written);
    }
}

// Follows symbolic links to the name of the file that finally holds the bytes. The last name may
// not exist yet (a dangling link): then that is where the new file goes.
QByteArray resolveLinks(QByteArray path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size())
            return path; // changed under us: let open() report what is wrong
        target.truncate(n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return path; // a loop: open() reports it
}

} // namespace

int runtimeCode(int systemError) {
    switch (systemError) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return 5;
    default:
        return systemError;
    }
}

// A regular file opened for reading, closed when this goes. Anything else (a pipe, a device,
// a socket) is refused as access denied: opening without blocking means a pipe never waits for a
// writer.
class ReadableFile {
public:
    explicit ReadableFile(const FilePath& path) {
        if (path.isEmpty())
            fail(2);
        m_fd = openFile(path.native(), O_RDONLY | O_NONBLOCK);
        if (m_fd < 0)
            fail(openFailureCode(errno, path.native()));
        if (::fstat(m_fd, &m_stat) != 0) {
            const int error = errno;
            ::close(m_fd);
            fail(runtimeCode(error));
        }
        if (!S_ISREG(m_stat.st_mode)) {
            ::close(m_fd);
            fail(5);
        }
    }
    ~ReadableFile() { ::close(m_fd); }
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    int fd() const { return m_fd; }
    qsizetype size() const { return qsizetype(m_stat.st_size); }

private:
    int m_fd = -1;
    struct stat m_stat {};
};

void readPieces(const FilePath& path, qsizetype pieceSize,
                const std::function<void(QByteArrayView piece)>& use) {
    const ReadableFile file(path);
    std::unique_ptr<char[]> piece(new char[size_t(pieceSize)]);
    for (;;) {
        const ssize_t n = ::read(file.fd(), piece.get(), size_t(pieceSize));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(runtimeCode(errno));
        if (n == 0)
            return;
        use(QByteArrayView(piece.get(), qsizetype(n)));
    }
}

FileBuffer readFile(const FilePath& path, qsizetype before, qsizetype after) {
    const ReadableFile file(path);
    const int fd = file.fd();

    // A regular file is read into a buffer of its exact size; one that grows while it is read
    // makes the buffer grow.
    qsizetype capacity = file.size();
    FileBuffer out;
    out.data.reset(new char[size_t(before + capacity + after)]);
    for (;;) {
        if (out.size == capacity) {
            char probe;
            const ssize_t n = ::read(fd, &probe, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(runtimeCode(errno));
            if (n == 0)
                break;
            const qsizetype grown = capacity + capacity / 2 + (qsizetype(1) << 16);
            std::unique_ptr<char[]> bigger(new char[size_t(before + grown + after)]);
            std::memcpy(bigger.get() + before, out.data.get() + before, size_t(out.size));
            out.data = std::move(bigger);
            capacity = grown;
            out.data[size_t(before + out.size++)] = probe;
            continue;
        }
        const size_t want = size_t(std::min<qsizetype>(capacity - out.size, qsizetype(1) << 30));
        const ssize_t n = ::read(fd, out.data.get() + before + out.size, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(runtimeCode(errno));
        if (n == 0)
            break;
        out.size += qsizetype(n);
    }
    return out;
}

bool exists(const FilePath& path) {
    struct stat st;
    return !path.isEmpty() && ::stat(path.native().constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

qint64 regularFileSize(const FilePath& path) {
    struct stat st;
    if (path.isEmpty() || ::stat(path.native().constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

void makeFolderOf(const FilePath& file) {
    const QByteArray folder = folderOf(file.native());
    for (qsizetype slash = 1; slash >= 0 && slash <= folder.size();) {
        slash = folder.indexOf('/', slash);
        const QByteArray part = slash < 0 ? folder : folder.left(slash);
        if (!isFolder(part))
            (void)::mkdir(part.constData(), 0777);
        if (slash >= 0)
            ++slash;
    }
}

SafeWriter::SafeWriter(const FilePath& path) {
    if (path.isEmpty())
        fail(2);
    m_target = resolveLinks(path.native());

    struct stat st;
    const bool exists = ::stat(m_target.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        fail(openFailureCode(errno, m_target));
    if (exists && S_ISDIR(st.st_mode))
        fail(5);

    if (exists && !S_ISREG(st.st_mode)) {
        m_mode = Mode::Direct;
        m_fd = openFile(m_target, O_WRONLY | O_TRUNC);
        if (m_fd < 0)
            fail(openFailureCode(errno, m_target));
    } else {
        // A file we could not have written to is not replaced either.
        if (exists && ::access(m_target.constData(), W_OK) != 0)
            fail(runtimeCode(errno));
        // A second hard link would keep the old bytes under its name after a rename.
        if (!(exists && st.st_nlink > 1) && startReplace(exists ? &st : nullptr)) {
            m_mode = Mode::Replace;
        } else {
            m_mode = Mode::InPlace;
            startInPlace();
        }
    }
    m_buffer.reset(new char[size_t(Capacity)]);
}

// Creates the temporary file and gives it the target's permission bits, owner and group. False
// when the result would not be the same file (the folder takes no new file, the owner or group
// cannot be given): the caller then writes in place. Other failures raise the error.
bool SafeWriter::startReplace(const struct stat* target) {
    const qsizetype slash = m_target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : m_target.left(slash);
    const QByteArray base = m_target.mid(slash + 1).left(100);
    for (int attempt = 0;; ++attempt) {
        m_temp = folder + "/." + base + ".tmp" +
                 QByteArray::number(QRandomGenerator::global()->generate(), 36);
        m_fd = openFile(m_temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (m_fd >= 0)
            break;
        const int error = errno;
        m_temp.clear();
        if (target && (error == EACCES || error == EPERM))
            return false; // a folder we may not write to: the file itself may still be written
        if (error != EEXIST || attempt == 100)
            fail(error == ENOENT ? 3 : runtimeCode(error));
    }
    if (!target)
        return true;
    struct stat made;
    int error = 0;
    const bool sameOwner =
        ::fstat(m_fd, &made) == 0 && made.st_uid == target->st_uid && made.st_gid == target->st_gid;
    if (!sameOwner && (takeFault(testing::Step::Chown, &error) ||
                       ::fchown(m_fd, target->st_uid, target->st_gid) != 0)) {
        discard();
        return false;
    }
    // After the owner: changing it clears the set-user-ID and set-group-ID bits.
    (void)::fchmod(m_fd, target->st_mode & 07777);
    return true;
}

// Opens the file for writing over its old bytes, and keeps those bytes to put them back.
void SafeWriter::startInPlace() {
    m_fd = openFile(m_target, O_RDWR);
    if (m_fd < 0)
        fail(openFailureCode(errno, m_target));
    try {
        m_old = readFile(FilePath::fromNative(m_target), 0, 0);
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

SafeWriter::~SafeWriter() {
    discard();
}

void SafeWriter::flush() {
    m_touched = m_touched || m_used > 0;
    writeAll(m_fd, m_buffer.get(), m_used);
    m_written += m_used;
    m_used = 0;
    startWriteBack();
}

// The disk starts writing what the file holds while the rest is still being put together, so the
// final sync waits only for the tail instead of for the whole file.
void SafeWriter::startWriteBack() {
#ifdef __linux__
    constexpr qsizetype Step = qsizetype(8) << 20;
    if (m_mode == Mode::Replace && m_written - m_writtenBack >= Step) {
        (void)::sync_file_range(m_fd, m_writtenBack, m_written - m_writtenBack,
                                SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_written;
    }
#endif
}

void SafeWriter::writeLarge(const char* data, qsizetype size) {
    flush();
    if (size >= Capacity) {
        m_touched = true;
        writeAll(m_fd, data, size);
        m_written += size;
        startWriteBack();
    } else {
        std::memcpy(m_buffer.get(), data, size_t(size));
        m_used = size;
    }
}

void SafeWriter::commit() {
    try {
        flush();
        int error = 0;
        if (m_mode == Mode::InPlace) {
            // The new bytes may be fewer than the old ones.
            m_touched = true;
            if (::ftruncate(m_fd, m_written) != 0)
                fail(runtimeCode(errno));
        }
        if (m_mode != Mode::Direct) {
            if (takeFault(testing::Step::Sync, &error) || (::fsync(m_fd) != 0 && (error = errno)))
                fail(runtimeCode(error));
        }
        if (m_mode == Mode::InPlace)
            m_touched = false; // the new bytes are on disk: nothing to put back any more
        const int fd = m_fd;
        m_fd = -1;
        if (takeFault(testing::Step::Close, &error)) {
            ::close(fd);
            fail(runtimeCode(error));
        }
        if (::close(fd) != 0 && errno != EINTR)
            fail(runtimeCode(errno));
        if (m_mode == Mode::Replace) {
            if (takeFault(testing::Step::Rename, &error) ||
                (::rename(m_temp.constData(), m_target.constData()) != 0 && (error = errno)))
                fail(runtimeCode(error));
            m_temp.clear();
        }
    } catch (...) {
        discard();
        throw;
    }
}

// Writes the old bytes back over the file and cuts it to their length. Best effort: it runs
// while another error is on its way to the user.
void SafeWriter::restoreOldBytes() noexcept {
    int fd = m_fd;
    if (fd < 0)
        fd = openFile(m_target, O_WRONLY);
    if (fd < 0)
        return;
    const char* p = m_old.data.get();
    qsizetype left = m_old.size;
    off_t at = 0;
    while (left > 0) {
        const ssize_t n =
            ::pwrite(fd, p, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        at += n;
        left -= n;
    }
    if (left == 0 && ::ftruncate(fd, m_old.size) == 0)
        (void)::fsync(fd);
    if (fd != m_fd)
        ::close(fd);
}

void SafeWriter::discard() noexcept {
    if (m_mode == Mode::InPlace && m_touched)
        restoreOldBytes();
    m_touched = false;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
}

namespace testing {
void failNext(Step step, int systemError) {
    faults().armed[int(step)] = true;
    faults().error[int(step)] = systemError;
}
void clearFaults() {
    faults() = Faults{};
}
} // namespace testing

} // namespace FileIo
