// The file layer's calls of a POSIX system (Linux first). Every error number is errno.
#include "store/io/NativeFile.h"

#include "store/io/FileIo.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#endif

namespace FileIo {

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

namespace native {

namespace {

FileStatus statusFrom(const struct stat& st) {
    FileStatus s;
    if (S_ISREG(st.st_mode))
        s.kind = Kind::Regular;
    else if (S_ISDIR(st.st_mode))
        s.kind = Kind::Folder;
    else if (S_ISLNK(st.st_mode))
        s.kind = Kind::Link;
    else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        s.kind = Kind::Pipe;
    else
        s.kind = Kind::Device;
    s.size = qint64(st.st_size);
    s.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    s.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + qint64(st.st_ctim.tv_nsec);
    s.number = quint64(st.st_ino);
    s.device = quint64(st.st_dev);
    s.links = quint32(st.st_nlink);
    s.owner = Owner{QByteArray::number(quint64(st.st_uid))};
    s.group = quint32(st.st_gid);
    s.permissions = quint32(st.st_mode & 07777);
    return s;
}

uid_t uidOf(const Owner& owner) {
    return uid_t(owner.id.toULongLong());
}

int fdOf(const NativeFile& file) {
    return int(file.handle());
}

int openRetrying(const QByteArray& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isFolder(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// --- Errors --------------------------------------------------------------------------------

int lastError() {
    return errno;
}
void setLastError(int error) {
    errno = error;
}
const int NotFound = ENOENT;
const int AlreadyExists = EEXIST;
const int AccessDenied = EACCES;
const int DiskFull = ENOSPC;
const int NoReader = ENXIO;

bool isRefusal(int error) {
    return error == EACCES || error == EPERM;
}

std::optional<QString> errorText(int error) {
    if (error == ENOSPC)
        return QStringLiteral("I/O error %1. The disk is full").arg(error);
    return std::nullopt;
}

// --- Names ---------------------------------------------------------------------------------

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray join(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The last name may not exist yet (a dangling link): then that is where the new file goes. A name
// under /proc (where /dev/stdout and /dev/fd/N lead) stands for a file a process holds open, and
// its link text is no path ("pipe:[1234]"): then the name given is kept.
Resolved resolveLinks(const QByteArray& given) {
    QByteArray path = given;
    for (int hops = 0; hops < 40; ++hops) {
        if (path.startsWith("/proc/"))
            return {given, true};
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return {path};
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size())
            return {path}; // changed under us: the open that follows reports what is wrong
        target.truncate(n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return {path}; // a loop: the open that follows reports it
}

QByteArray fileKey(const QByteArray& path) {
    char* real = ::realpath(folderOf(path).constData(), nullptr);
    if (!real)
        return {};
    const QByteArray full = join(QByteArray(real), nameOf(path));
    std::free(real);
    return full;
}

QByteArray cacheHome() {
    const QByteArray base = qgetenv("XDG_CACHE_HOME");
    if (base.startsWith('/'))
        return base;
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QByteArray() : home + "/.cache";
}

// --- What stands at a name -------------------------------------------------------------------

// The owner comes with the rest.
std::optional<FileStatus> statusOf(const QByteArray& path, Links links, Ask) {
    struct stat st;
    const int got =
        links == Links::Follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    if (got != 0)
        return std::nullopt;
    return statusFrom(st);
}

bool mayWrite(const QByteArray& path, const FileStatus&) {
    return ::access(path.constData(), W_OK) == 0;
}

bool isCurrentUser(const Owner& owner) {
    return owner.known() && uidOf(owner) == ::geteuid();
}

bool isAdministrator(const Owner& owner) {
    return owner.known() && uidOf(owner) == 0;
}

QString userName(const Owner& owner) {
    const uid_t uid = uidOf(owner);
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

// No other user can rename or replace files in a folder that is writable by its owner alone, or
// sticky (as /tmp is), and owned by a user who is trusted.
bool othersMayReplaceFilesIn(const QByteArray& folder,
                             const std::function<bool(const Owner&)>& trusted) {
    struct stat st;
    return ::stat(folder.constData(), &st) != 0 ||
           !trusted(Owner{QByteArray::number(quint64(st.st_uid))}) ||
           ((st.st_mode & 0022) && !(st.st_mode & S_ISVTX));
}

qint64 memorySize() {
    return qint64(::sysconf(_SC_PHYS_PAGES)) * qint64(::sysconf(_SC_PAGESIZE));
}

// --- Open files ----------------------------------------------------------------------------

bool NativeFile::close() noexcept {
    if (!isOpen())
        return true;
    const int fd = int(take());
    // After EINTR the descriptor is closed all the same (Linux), and nothing is to be retried.
    return ::close(fd) == 0 || errno == EINTR;
}

NativeFile open(const QByteArray& path, OpenFor how, quint32 permissions) {
    switch (how) {
    case OpenFor::Reading:
        return NativeFile(openRetrying(path, O_RDONLY | O_NONBLOCK));
    case OpenFor::ReadingNoLink:
        return NativeFile(openRetrying(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
    case OpenFor::Rewriting:
        return NativeFile(openRetrying(path, O_RDWR));
    case OpenFor::Restoring:
        return NativeFile(openRetrying(path, O_WRONLY | O_CREAT, mode_t(permissions)));
    case OpenFor::Device:
        break;
    }
    const int fd = openRetrying(path, O_WRONLY | O_TRUNC | O_NONBLOCK);
    if (fd < 0)
        return NativeFile();
    // A reader that goes away in the middle would end the program with SIGPIPE; the write
    // fails with EPIPE instead.
    struct stat st;
    if (::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        (void)::signal(SIGPIPE, SIG_IGN);
    // Once open, the writes wait for a slow reader as a pipe's writes do.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return NativeFile(fd);
}

// A running save holds an advisory lock (flock) on each temporary file it writes, from the
// moment it makes it until it is done with it, and the system drops it when the process ends: a
// temporary file that nobody holds is left over from a save that no longer runs. A file system
// without locks has the file go unlocked.
NativeFile createNew(const QByteArray& path, Access access) {
    NativeFile file(
        openRetrying(path, O_RDWR | O_CREAT | O_EXCL, access == Access::OwnerOnly ? 0600 : 0666));
    if (!file.isOpen())
        return file;
    const int fd = fdOf(file);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return file;
    } else {
        struct stat made, named;
        if (::fstat(fd, &made) == 0 && ::lstat(path.constData(), &named) == 0 &&
            sameFile(made, named))
            return file;
    }
    // A cleanup took it first, or even removed it between its making and the lock.
    file.close();
    errno = EEXIST;
    return NativeFile();
}

std::optional<FileStatus> statusOf(const NativeFile& file, Ask) {
    struct stat st;
    if (::fstat(fdOf(file), &st) != 0)
        return std::nullopt;
    return statusFrom(st);
}

qsizetype readAt(const NativeFile& file, char* into, qsizetype size, qint64 at) {
    const size_t want = size_t(std::min<qsizetype>(size, qsizetype(1) << 30));
    ssize_t n;
    do {
        n = ::pread(fdOf(file), into, want, off_t(at));
    } while (n < 0 && errno == EINTR);
    return qsizetype(n);
}

qsizetype write(const NativeFile& file, const char* data, qsizetype size) {
    ssize_t n;
    do {
        n = ::write(fdOf(file), data, size_t(size));
    } while (n < 0 && errno == EINTR);
    return qsizetype(n);
}

qsizetype writeAt(const NativeFile& file, const char* data, qsizetype size, qint64 at) {
    ssize_t n;
    do {
        n = ::pwrite(fdOf(file), data, size_t(size), off_t(at));
    } while (n < 0 && errno == EINTR);
    return qsizetype(n);
}

bool truncate(const NativeFile& file, qint64 size) {
    return ::ftruncate(fdOf(file), off_t(size)) == 0;
}

bool sync(const NativeFile& file) {
    return ::fsync(fdOf(file)) == 0;
}

void startWriteBack([[maybe_unused]] const NativeFile& file, [[maybe_unused]] qint64 from,
                    [[maybe_unused]] qint64 length) {
#ifdef __linux__
    (void)::sync_file_range(fdOf(file), off_t(from), off_t(length), SYNC_FILE_RANGE_WRITE);
#endif
}

namespace {
size_t roundUp(size_t bytes, size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}
} // namespace

BigBuffer mapPrivately(const NativeFile& file, qsizetype fileSize, qsizetype before,
                       qsizetype after) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t size = size_t(fileSize);
    const size_t head = roundUp(size_t(before), page);
    const size_t length = head + roundUp(size, page) + roundUp(size_t(after), page);
    void* region =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return BigBuffer();
    char* at = static_cast<char*>(region) + head;
    if (::mmap(at, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fdOf(file), 0) ==
        MAP_FAILED) {
        ::munmap(region, length);
        return BigBuffer();
    }
#ifdef MADV_POPULATE_READ
    // All pages at once, read-only: a write gives the process its own copy of a page later. A
    // file shortened since it was opened fails here (EFAULT) rather than at a read of the page.
    // A file of more than half the memory is not read in ahead: its table would not fit anyway,
    // and the reader says so without reading it all first.
    const double memory = double(::sysconf(_SC_PHYS_PAGES)) * double(page);
    if (double(size) < memory / 2 && ::madvise(at, size, MADV_POPULATE_READ) != 0 &&
        errno == EFAULT) {
        ::munmap(region, length);
        return BigBuffer();
    }
#endif
    return BigBuffer(at - before, BigRelease{region, length, true});
}

// A rename keeps nothing of the file it replaces: the new file is given it all beforehand.
const bool ReplaceKeepsAttributes = false;

bool setOwner(const NativeFile& file, const FileStatus& like) {
    return ::fchown(fdOf(file), uidOf(like.owner), gid_t(like.group)) == 0;
}

void setPermissions(const NativeFile& file, quint32 permissions) {
    (void)::fchmod(fdOf(file), mode_t(permissions));
}

// The user attributes and access lists the new file lacks.
bool copyExtendedAttributes([[maybe_unused]] const QByteArray& from,
                            [[maybe_unused]] const NativeFile& to) {
#ifdef __linux__
    const int fd = fdOf(to);
    const ssize_t listed = ::listxattr(from.constData(), nullptr, 0);
    if (listed <= 0)
        return listed == 0 || errno == ENOTSUP;
    QByteArray names(listed, Qt::Uninitialized);
    const ssize_t got = ::listxattr(from.constData(), names.data(), size_t(names.size()));
    if (got < 0)
        return false;
    names.truncate(got);
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        auto valueOf = [&](auto get) -> std::optional<QByteArray> {
            const ssize_t size = get(nullptr, 0);
            if (size < 0)
                return std::nullopt;
            QByteArray value(size, Qt::Uninitialized);
            const ssize_t n = get(value.data(), size_t(size));
            if (n < 0)
                return std::nullopt;
            value.truncate(n);
            return value;
        };
        const std::optional<QByteArray> value = valueOf(
            [&](char* v, size_t size) { return ::getxattr(from.constData(), name, v, size); });
        if (!value)
            return false;
        // A new file may have some already (a security label given by the folder).
        if (valueOf([&](char* v, size_t size) { return ::fgetxattr(fd, name, v, size); }) == value)
            continue;
        if (::fsetxattr(fd, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            return false;
    }
#endif
    return true;
}

// --- Names made, replaced and removed ---------------------------------------------------------

// A rename takes the name from a file whoever holds it open: they keep reading the old one.
bool mayReplace(const QByteArray&) {
    return true;
}

bool replace(const QByteArray& temp, const QByteArray& target) {
    return rename(temp, target);
}

const bool ReplaceKeepsWrittenFile = true;

bool rename(const QByteArray& from, const QByteArray& to) {
    return ::rename(from.constData(), to.constData()) == 0;
}

bool remove(const QByteArray& path) {
    return ::unlink(path.constData()) == 0;
}

// Some file systems do not sync folders; the files themselves are whole either way.
void syncFolder(const QByteArray& folder) {
    const int fd = openRetrying(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

void makeFolders(const QByteArray& folder, Access access) {
    const mode_t mode = access == Access::OwnerOnly ? 0700 : 0777;
    for (qsizetype slash = 1; slash >= 0 && slash <= folder.size();) {
        slash = folder.indexOf('/', slash);
        const QByteArray part = slash < 0 ? folder : folder.left(slash);
        if (!isFolder(part))
            (void)::mkdir(part.constData(), mode);
        if (slash >= 0)
            ++slash;
    }
}

std::vector<QByteArray> namesIn(const QByteArray& folder, const QByteArray& prefix) {
    std::vector<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name.startsWith(prefix))
            names.push_back(name.toByteArray());
    }
    ::closedir(dir);
    return names;
}

// A running save holds its temporary file's lock (see createNew).
NativeFile openUnheld(const QByteArray& path) {
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = openRetrying(path, O_RDWR | flags);
    if (fd < 0 && errno == EACCES)
        fd = openRetrying(path, O_RDONLY | flags);
    NativeFile file(fd);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        file.close();
    return file;
}

bool removeOpened(const NativeFile& file, const QByteArray& path) {
    struct stat opened, named;
    return ::fstat(fdOf(file), &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           sameFile(opened, named) && ::unlink(path.constData()) == 0;
}

// --- Running saves -------------------------------------------------------------------------
// A running save holds an advisory lock (flock) on the file it saves. The locks are advisory: a
// program that does not ask for them (a server reading the file) is neither held up nor kept out.

void SaveLock::release() noexcept {
    if (holds())
        ::close(int(take()));
}

namespace {
// The process that holds a lock on the open file, where the system says (Linux lists the locks
// in /proc/locks); 0 when it does not.
qint64 lockHolder([[maybe_unused]] int fd) {
#ifdef __linux__
    struct stat st;
    QFile locks(QStringLiteral("/proc/locks"));
    if (::fstat(fd, &st) != 0 || !locks.open(QIODevice::ReadOnly))
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 4711 08:02:131 0 EOF"; a waiting lock has "->" after the number.
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(st.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] != "->" && fields[5] == file)
            return fields[4].toLongLong();
    }
#endif
    return 0;
}
} // namespace

// A file that another save replaced after it was opened is opened again, so the lock taken is
// that of the file that stands there now.
SaveLock tryLockSaves(const QByteArray& target, bool* busy, qint64* holder) {
    *busy = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = openRetrying(target, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return SaveLock();
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            *busy = errno == EWOULDBLOCK;
            if (*busy)
                *holder = lockHolder(fd);
            ::close(fd);
            return SaveLock();
        }
        struct stat locked, named;
        if (::fstat(fd, &locked) == 0 && ::stat(target.constData(), &named) == 0 &&
            sameFile(locked, named))
            return SaveLock(fd);
        ::close(fd);
    }
    return SaveLock();
}

} // namespace native
} // namespace FileIo
