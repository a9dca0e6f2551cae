#include "store/io/FileIo.h"

#include "store/io/RuntimeErrors.h"

#include <QByteArrayList>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QHashFunctions>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>
#else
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
#endif

namespace FileIo {

namespace {

// --- Test faults ---------------------------------------------------------------------------

constexpr int StepCount = 7;
struct Faults {
    bool armed[StepCount] = {};
    int error[StepCount] = {};
    // A failure once a number of bytes were written.
    bool failArmed = false;
    qint64 failBytes = 0;
    int failError = 0;
    QByteArray refusingFolder;
    std::function<void(const QByteArray&)> onCreate;
    // The simulated kill.
    bool crashArmed = false;
    qint64 crashBytes = 0;
    int crashSteps = 0;
    bool crashed = false;
    // How long a save waits for another save of the same file.
    int saveWaitMs = 5000;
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

[[noreturn]] void crashNow() {
    Faults& f = faults();
    f.crashArmed = false;
    f.crashed = true;
    throw testing::SimulatedCrash();
}

// Before a step that changes a file other than by writing bytes to it.
void stepPoint() {
    Faults& f = faults();
    if (!f.crashArmed || f.crashBytes > 0)
        return;
    if (f.crashSteps-- > 0)
        return;
    crashNow();
}

// How many of size bytes may be written before the simulated kill.
size_t writeBudget(size_t size) {
    Faults& f = faults();
    if (!f.crashArmed)
        return size;
    if (f.crashBytes == 0)
        crashNow();
    const size_t allowed = size_t(std::min<qint64>(qint64(size), f.crashBytes));
    f.crashBytes -= qint64(allowed);
    return allowed;
}

bool killed() {
    return faults().crashed;
}

// What a save says that waited in vain for another save of the same file to end. The other
// save's process is named where the system tells it (pid 0: it does not).
[[noreturn]] void anotherSaveRuns(const QString& shown, qint64 pid) {
    QString text = QStringLiteral("Another save of %1 is running").arg(shown);
    if (pid > 0)
        text += QStringLiteral(" (process %1)").arg(pid);
    throw RuntimeError(text + QStringLiteral(". Try again when it has finished"));
}

// True when the write of chunk bytes is to fail now, with *error (0: a short write). A failure
// armed to come after a number of bytes lets the bytes up to it through first.
bool takeWriteFault(size_t* chunk, int* error) {
    if (takeFault(testing::Step::Write, error))
        return true;
    Faults& f = faults();
    if (!f.failArmed)
        return false;
    if (f.failBytes == 0) {
        f.failArmed = false;
        *error = f.failError;
        return true;
    }
    *chunk = size_t(std::min<qint64>(qint64(*chunk), f.failBytes));
    f.failBytes -= qint64(*chunk);
    return false;
}

// The hash of a file's first and last blocks: read(into, size, at) reads up to size bytes at
// offset at and gives how many it read, or -1.
constexpr qint64 EdgeBytes = 4096;
template <class Read> quint64 edgeHash(qint64 size, Read read) {
    char block[EdgeBytes];
    const qint64 head = std::min(size, EdgeBytes);
    const qint64 got = read(block, head, 0);
    if (got < 0)
        return 0;
    quint64 hash = qHashBits(block, size_t(got), 1);
    if (size > EdgeBytes) {
        const qint64 tail = std::min(size - EdgeBytes, EdgeBytes);
        const qint64 more = read(block, tail, size - tail);
        if (more < 0)
            return 0;
        hash = qHashBits(block, size_t(more), size_t(hash));
    }
    return hash;
}

#ifdef _WIN32
// --- Windows calls -------------------------------------------------------------------------
// Paths are UTF-16 here. The bytes of a FilePath are UTF-8 (what fromUser makes of a name), or,
// when they are not UTF-8, the ANSI code page, as older settings files hold them. Every error
// number below is a Windows one (GetLastError).

[[noreturn]] void fail(int code) {
    throw EInOutError(code);
}

// Closes a handle when it goes.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(Handle&& other) noexcept : h(std::exchange(other.h, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(h, other.h);
        return *this;
    }
    ~Handle() { close(); }
    bool valid() const { return h != INVALID_HANDLE_VALUE; }
    void close() {
        if (valid())
            ::CloseHandle(std::exchange(h, INVALID_HANDLE_VALUE));
    }
};

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The folder part of a path, and the name after it. A root ("C:\", "\\server\share") keeps its
// final separator.
QByteArray folderOf(const QByteArray& path) {
    qsizetype cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1]))
        --cut;
    if (cut == 0)
        return path.size() >= 2 && path[1] == ':' ? path.left(2) : QByteArrayLiteral(".");
    const QByteArray folder = path.left(cut);
    if (cut == 3 && path[1] == ':')
        return folder;
    return folder.left(cut - 1);
}

QByteArray nameOf(const QByteArray& path) {
    qsizetype cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1]) && !(cut == 2 && path[1] == ':'))
        --cut;
    return path.mid(cut);
}

// Joins with the separator the folder already uses, so that a path shown to the user reads as
// one path (Qt's dialogs give forward slashes).
QByteArray join(const QByteArray& folder, const QByteArray& name) {
    if (folder.isEmpty() || isSeparator(folder.back()))
        return folder + name;
    const char separator = folder.contains('/') && !folder.contains('\\') ? '/' : '\\';
    return folder + separator + name;
}

std::wstring decodePath(const QByteArray& path) {
    if (path.isEmpty())
        return {};
    UINT codePage = CP_UTF8;
    int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, path.constData(),
                                  int(path.size()), nullptr, 0);
    if (n == 0) {
        codePage = CP_ACP;
        n = ::MultiByteToWideChar(codePage, 0, path.constData(), int(path.size()), nullptr, 0);
    }
    std::wstring wide(size_t(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, path.constData(), int(path.size()), wide.data(), n);
    return wide;
}

QByteArray encodePath(const wchar_t* wide, int length) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    QByteArray bytes(n, Qt::Uninitialized);
    ::WideCharToMultiByte(CP_UTF8, 0, wide, length, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

// The path as the system calls take it. One too long for the classic limit of 260 characters
// (248 for a folder) is made absolute and given the \\?\ prefix, which lifts the limit; the
// names in it stay as they are.
std::wstring widePath(const QByteArray& path) {
    std::wstring wide = decodePath(path);
    constexpr size_t Classic = 248;
    if (wide.size() < Classic || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\"))
        return wide;
    const DWORD need = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (need == 0)
        return wide;
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need)
        return wide;
    full.resize(got);
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

DWORD attributesOf(const QByteArray& path) {
    return ::GetFileAttributesW(widePath(path).c_str());
}

bool isFolder(const QByteArray& path) {
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A missing file is "not found" when its folder exists and an "invalid filename" when a folder
// on the way is missing or a name in the path cannot be one.
int openFailureCode(DWORD error, const QByteArray& path) {
    if (error == ERROR_FILE_NOT_FOUND && !isFolder(folderOf(path)))
        return 3;
    return runtimeCode(int(error));
}

// Reading lets others read, write and rename the file meanwhile: a server that holds its
// database open keeps working. Writing lets others read.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Handle openFile(const QByteArray& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags = FILE_ATTRIBUTE_NORMAL, SECURITY_ATTRIBUTES* security = nullptr) {
    int error = 0;
    if (takeFault(testing::Step::Open, &error)) {
        ::SetLastError(DWORD(error));
        return Handle();
    }
    return Handle(::CreateFileW(widePath(path).c_str(), access, share, security, disposition, flags,
                                nullptr));
}

using Sid = std::vector<char>;

Sid copySid(PSID sid) {
    Sid copy(::GetLengthSid(sid));
    if (!::CopySid(DWORD(copy.size()), copy.data(), sid))
        copy.clear();
    return copy;
}

// The user the program runs as; empty when it cannot be told.
Sid currentUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD need = 0;
    (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &need);
    std::vector<char> info(need);
    Sid user;
    if (need > 0 && ::GetTokenInformation(token, TokenUser, info.data(), need, &need))
        user = copySid(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid);
    ::CloseHandle(token);
    return user;
}

// Security for a file that only its owner may open: a protected list (nothing inherited from
// the folder) with one entry, for the user the program runs as, who owns what it makes. The
// user is named by their SID rather than as OWNER RIGHTS, which wine does not grant anything.
class OwnerOnly {
public:
    OwnerOnly() {
        const Sid user = currentUser();
        LPWSTR userText = nullptr;
        if (user.empty() || !::ConvertSidToStringSidW(PSID(user.data()), &userText))
            return;
        const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(userText) + L")";
        ::LocalFree(userText);
        if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                   &m_descriptor, nullptr)) {
            m_attributes.nLength = sizeof m_attributes;
            m_attributes.lpSecurityDescriptor = m_descriptor;
            m_attributes.bInheritHandle = FALSE;
        }
    }
    ~OwnerOnly() {
        if (m_descriptor)
            ::LocalFree(m_descriptor);
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    // Nothing when the descriptor could not be made: the file then gets the folder's.
    SECURITY_ATTRIBUTES* attributes() { return m_descriptor ? &m_attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

void writeAll(HANDLE h, const char* data, qsizetype size) {
    while (size > 0) {
        size_t chunk = size_t(std::min<qsizetype>(size, qsizetype(1) << 30));
        DWORD written = 0;
        BOOL ok;
        int error = 0;
        if (takeWriteFault(&chunk, &error)) {
            if (error == 0) {
                ok = ::WriteFile(h, data, DWORD(chunk / 2), &written, nullptr);
            } else {
                ::SetLastError(DWORD(error));
                ok = FALSE;
            }
        } else {
            chunk = writeBudget(chunk);
            ok = ::WriteFile(h, data, DWORD(chunk), &written, nullptr);
        }
        if (!ok)
            fail(runtimeCode(int(::GetLastError())));
        // A short write means the disk is full: the file would be incomplete.
        if (written < chunk)
            fail(runtimeCode(ERROR_DISK_FULL));
        data += written;
        size -= qsizetype(written);
    }
}

bool seek(HANDLE h, qint64 to) {
    LARGE_INTEGER at;
    at.QuadPart = to;
    return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
}

// 0, or the error of the flush. Step::Sync faults hit the flushes of the file being saved, not
// of its backup.
int syncFile(HANDLE h, bool mayFault = true) {
    stepPoint();
    int error = 0;
    if (mayFault && takeFault(testing::Step::Sync, &error))
        return error;
    return ::FlushFileBuffers(h) ? 0 : int(::GetLastError());
}

// 100-nanosecond units since 1601 to nanoseconds since 1970.
qint64 nanosecondsOf(const FILETIME& t) {
    const qint64 ticks = qint64((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    return (ticks - 116444736000000000LL) * 100;
}

// The identity of the open file h; its edges are hashed when readable says h may be read.
// Reading them moves the file pointer: a reader starts again at 0.
FileIdentity identityFrom(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info, bool readable) {
    FileIdentity id{qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
                    nanosecondsOf(info.ftLastWriteTime),
                    0,
                    (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                    quint64(info.dwVolumeSerialNumber),
                    0};
    // NTFS keeps a change time that programs do not set back; FAT keeps none (0 here).
    FILE_BASIC_INFO basic;
    if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        id.changed = basic.ChangeTime.QuadPart;
    if (readable && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        id.edges = edgeHash(id.size, [h](char* into, qint64 size, qint64 at) {
            OVERLAPPED where{};
            where.Offset = DWORD(quint64(at));
            where.OffsetHigh = DWORD(quint64(at) >> 32);
            DWORD got = 0;
            return ::ReadFile(h, into, DWORD(size), &got, &where) ? qint64(got) : qint64(-1);
        });
    }
    return id;
}

// What a name stands for, without opening it for reading or writing.
struct Described {
    bool exists = false;
    bool folder = false;
    bool disk = false; // a file on a disk, not a device or a pipe
    bool readOnly = false;
    DWORD links = 0;
    FileIdentity identity;
};
// Nothing there: exists false, and the error is left in GetLastError.
Described describe(const QByteArray& path) {
    Described d;
    const Handle h(::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid())
        return d;
    d.exists = true;
    d.disk = ::GetFileType(h.h) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info;
    if (d.disk && ::GetFileInformationByHandle(h.h, &info)) {
        d.folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        d.readOnly = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
        d.links = info.nNumberOfLinks;
        d.identity = identityFrom(h.h, info, false);
    }
    ::SetLastError(ERROR_SUCCESS);
    return d;
}

// A symbolic link is followed to the file that holds the bytes, so that a save replaces that
// file and keeps the link. A name that is no link, or does not exist yet, is kept.
QByteArray resolveLinks(const QByteArray& path) {
    const DWORD a = attributesOf(path);
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    const Handle h(::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid())
        return path;
    wchar_t buffer[1024];
    DWORD n = ::GetFinalPathNameByHandleW(h.h, buffer, 1024, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= 1024)
        return path;
    std::wstring_view final(buffer, n);
    // The prefix is added back where the path needs it.
    if (final.starts_with(L"\\\\?\\UNC\\"))
        return "\\\\" + encodePath(final.data() + 8, int(final.size() - 8));
    if (final.starts_with(L"\\\\?\\"))
        final.remove_prefix(4);
    return encodePath(final.data(), int(final.size()));
}

void makeFolders(const QByteArray& folder) {
    // Skip the root: the drive, or the server and share of a network path.
    qsizetype from = 0;
    if (folder.startsWith("\\\\") || folder.startsWith("//")) {
        int separators = 0;
        for (from = 2; from < folder.size() && separators < 2; ++from)
            separators += isSeparator(folder[from]);
    } else if (folder.size() >= 2 && folder[1] == ':') {
        from = 3;
    }
    for (qsizetype at = from; at <= folder.size(); ++at) {
        if (at < folder.size() && !isSeparator(folder[at]))
            continue;
        const QByteArray part = folder.left(at);
        if (!part.isEmpty() && !isFolder(part))
            (void)::CreateDirectoryW(widePath(part).c_str(), nullptr);
    }
}

// A save's temporary files are named ".NAME.tmp" followed by a few letters and digits.
QByteArray tempPrefix(const QByteArray& base) {
    return '.' + base.left(100) + ".tmp";
}

// Creates a new temporary file in folder for the file named base, for writing. When ownerOnly,
// only its owner may open it from the start, whatever the folder would give it: ReplaceFileW
// gives it the replaced file's security later, and another user who opened it meanwhile would
// keep reading it.
Handle createTemp(const QByteArray& folder, const QByteArray& base, QByteArray* temp,
                  bool ownerOnly) {
    OwnerOnly security;
    for (int attempt = 0;; ++attempt) {
        *temp = join(folder, tempPrefix(base) +
                                 QByteArray::number(QRandomGenerator::global()->generate(), 36));
        if (!faults().refusingFolder.isEmpty() && folder == faults().refusingFolder) {
            temp->clear();
            ::SetLastError(ERROR_ACCESS_DENIED);
            return Handle();
        }
        Handle h =
            openFile(*temp, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, ownerOnly ? security.attributes() : nullptr);
        if (h.valid()) {
            if (faults().onCreate)
                faults().onCreate(*temp);
            return h;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt == 100) {
            temp->clear();
            ::SetLastError(error);
            return Handle();
        }
    }
}

// Removes the temporary files that saves of the file named base left in folder when they were
// killed before they could remove them.
void removeStaleTemps(const QByteArray& folder, const QByteArray& base) {
    const QByteArray prefix = tempPrefix(base);
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(widePath(join(folder, prefix + '*')).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<QByteArray> stale;
    do {
        const QByteArray name = encodePath(found.cFileName, int(wcslen(found.cFileName)));
        if (!name.startsWith(prefix) || name.size() == prefix.size() ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const QByteArrayView suffix = QByteArrayView(name).sliced(prefix.size());
        if (std::all_of(suffix.begin(), suffix.end(),
                        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }))
            stale.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // A running save's temporary file is open without leave to delete it: it stays.
    for (const QByteArray& name : stale)
        (void)::DeleteFileW(widePath(join(folder, name)).c_str());
}

bool removeFile(const QByteArray& path) {
    return ::DeleteFileW(widePath(path).c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Renames within a folder, over what stands there, written through to the disk.
bool moveOver(const QByteArray& from, const QByteArray& to) {
    return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// --- Backups of in-place saves --------------------------------------------------------------

struct BackupPlace {
    QByteArray folder;
    QByteArray name;
    QByteArray tempBase; // the temporary file it is written to is named after this
    QByteArray path() const { return join(folder, name); }
};

BackupPlace besideBackup(const QByteArray& target) {
    const QByteArray name = nameOf(target);
    return {folderOf(target), '.' + name + ".tarnwick-backup", name};
}

// XDG_CACHE_HOME where it is set (tests set it), else the user's local application data.
QByteArray cacheFolder() {
    QByteArray base = qgetenv("XDG_CACHE_HOME");
    if (base.isEmpty()) {
        base = qgetenv("LOCALAPPDATA");
        if (base.isEmpty())
            return {};
    }
    return join(join(base, "tarnwick"), "backups");
}

QByteArray fullPath(const QByteArray& path) {
    const std::wstring wide = widePath(path);
    const DWORD need = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (need == 0)
        return {};
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need)
        return {};
    return encodePath(full.data(), int(got));
}

// --- Running saves ---------------------------------------------------------------------------
// A running save holds a named mutex made from the full path of the file it saves (folded, as
// Windows names ignore case), so that another save of the same file waits until it is done. The
// system gives up the mutex of a process that ends, however it ends. A running save's temporary
// file is open without leave to delete it, so no cleanup can remove it: DeleteFileW fails with a
// sharing violation. Mutexes live in the session's namespace, so saves from another user's
// session do not wait for each other. Ownership of a mutex is a thread's: a writer is committed
// or destroyed on the thread that made it.

// The saves' mutex of the file target, owned, or nothing when there is none; with wait 0 it is
// not waited for, and *held says another save holds it.
HANDLE lockSaves(const QByteArray& target, DWORD wait, bool* held) {
    *held = false;
    const QByteArray full = fullPath(target);
    if (full.isEmpty())
        return nullptr;
    const QByteArray key = QCryptographicHash::hash(QString::fromUtf8(full).toLower().toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex();
    const std::wstring name = L"Local\\tarnwick-save-" + std::wstring(key.begin(), key.end());
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex)
        return nullptr;
    const DWORD got = ::WaitForSingleObject(mutex, wait);
    // Abandoned: the save that held it was killed, and the mutex is this one's now.
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED)
        return mutex;
    *held = got == WAIT_TIMEOUT;
    ::CloseHandle(mutex);
    return nullptr;
}

// In the cache, a backup is named after the target's full path, so that two files of the same
// name in different folders keep apart. Windows names ignore case, so the path is folded.
std::optional<BackupPlace> cacheBackup(const QByteArray& target) {
    const QByteArray cache = cacheFolder();
    const QByteArray full = cache.isEmpty() ? QByteArray() : fullPath(target);
    if (full.isEmpty())
        return std::nullopt;
    const QByteArray name = QCryptographicHash::hash(QString::fromUtf8(full).toLower().toUtf8(),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .left(16) +
                            '-' + nameOf(target).left(100) + ".tarnwick-backup";
    return BackupPlace{cache, name, name};
}

// The owner of a file opened with READ_CONTROL; empty when it cannot be told.
Sid ownerOf(HANDLE h) {
    DWORD need = 0;
    (void)::GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, nullptr, 0, &need);
    std::vector<char> descriptor(need);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (need == 0 ||
        !::GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, descriptor.data(), need, &need) ||
        !::GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) || !owner)
        return {};
    return copySid(owner);
}

Handle openToExamine(const QByteArray& path) {
    return Handle(::CreateFileW(
        widePath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

QString userName(const Sid& sid) {
    if (sid.empty())
        return QStringLiteral("an unknown user");
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, PSID(const_cast<char*>(sid.data())), name, &nameSize, domain,
                            &domainSize, &use))
        return QString::fromWCharArray(name, int(nameSize));
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(PSID(const_cast<char*>(sid.data())), &text))
        return QStringLiteral("an unknown user");
    const QString named = QString::fromWCharArray(text);
    ::LocalFree(text);
    return named;
}

qint64 memorySize() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? qint64(status.ullTotalPhys)
                                           : std::numeric_limits<qint64>::max();
}

// What stands where a backup of a file would be, and why it cannot be trusted to hold the file's
// old bytes (empty when it can).
struct FoundBackup {
    QByteArray path;
    Sid owner;
    quint64 index = 0; // the file's number on its volume
    QString distrust;
};

// A backup is trusted when nobody but us could have put it there: it belongs to us, to the
// file's owner (who may write the file itself anyway), to the administrators or to the system,
// and is a file with no other name (a hard link could make another file of ours look like it).
// An in-place save wrote the backup from memory, so one larger than the memory is no backup of
// ours either. The folder is not judged: who may rename files in it is a matter of its access
// list, and another user's file put there is told apart by its owner.
std::optional<FoundBackup> inspectBackup(const QByteArray& backup, const QByteArray& target) {
    const DWORD attributes = attributesOf(backup);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    FoundBackup found{backup, {}, 0, {}};
    const Handle h = openToExamine(backup);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = h.valid() && ::GetFileInformationByHandle(h.h, &info);
    if (h.valid())
        found.owner = ownerOf(h.h);
    if (known)
        found.index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const Sid me = currentUser();
    const Handle file = openToExamine(target);
    const Sid fileOwner = file.valid() ? ownerOf(file.h) : Sid();
    const auto ours = [&](const Sid& owner) {
        PSID sid = PSID(const_cast<char*>(owner.data()));
        const auto same = [&](const Sid& other) {
            return !other.empty() && ::EqualSid(sid, PSID(const_cast<char*>(other.data())));
        };
        return !owner.empty() &&
               (same(me) || same(fileOwner) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
                ::IsWellKnownSid(sid, WinLocalSystemSid));
    };
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        found.distrust = QStringLiteral("It is a symbolic link");
    else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) || !known)
        found.distrust = QStringLiteral("It is not a regular file");
    else if (!ours(found.owner))
        found.distrust = QStringLiteral("It belongs to another user");
    else if (info.nNumberOfLinks != 1)
        found.distrust = QStringLiteral("It has %1 hard links").arg(info.nNumberOfLinks);
    else if (qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow) > memorySize())
        found.distrust = QStringLiteral("It is larger than the memory of this computer");
    return found;
}

// The backup of target, beside it or in the cache: a trusted one first.
std::optional<FoundBackup> findBackup(const QByteArray& target) {
    std::optional<FoundBackup> distrusted;
    const std::optional<BackupPlace> cache = cacheBackup(target);
    for (const QByteArray& place :
         {besideBackup(target).path(), cache ? cache->path() : QByteArray()}) {
        std::optional<FoundBackup> found =
            place.isEmpty() ? std::nullopt : inspectBackup(place, target);
        if (found && found->distrust.isEmpty())
            return found;
        if (found && !distrusted)
            distrusted = std::move(found);
    }
    return distrusted;
}

std::optional<QByteArray> existingBackup(const QByteArray& target) {
    const std::optional<FoundBackup> found = findBackup(target);
    if (found && found->distrust.isEmpty())
        return found->path;
    return std::nullopt;
}

QString untrustedPlace(const QByteArray& backup) {
    return QStringLiteral("The old bytes of this file cannot be kept in a backup: %1 stands in the "
                          "backup's place, and it is not a backup this program trusts")
        .arg(FilePath::fromNative(backup).display());
}

// Writes the bytes to a temporary file, flushes it and renames it to the backup's name: once
// this returns, the backup is whole on disk, and until then there is none.
QByteArray writeBackup(const BackupPlace& place, const FileBuffer& bytes) {
    QByteArray temp;
    Handle h = createTemp(place.folder, place.tempBase, &temp, true);
    if (!h.valid()) {
        const DWORD error = ::GetLastError();
        fail(error == ERROR_FILE_NOT_FOUND ? 3 : runtimeCode(int(error)));
    }
    try {
        writeAll(h.h, bytes.data.get(), bytes.size);
        if (const int error = syncFile(h.h, false))
            fail(runtimeCode(error));
        h.close();
        stepPoint();
        if (!moveOver(temp, place.path()))
            fail(runtimeCode(int(::GetLastError())));
    } catch (...) {
        h.close();
        if (!killed())
            (void)removeFile(temp);
        throw;
    }
    return place.path();
}

// Keeps the old bytes of target in a backup beside it, or in the cache when its folder takes no
// new file. Returns the backup's path. A place where something already stands is not used: it
// was not trusted as a backup, and it is left alone, whoever's it is.
QByteArray keepBackup(const QByteArray& target, const FileBuffer& old) {
    try {
        const BackupPlace beside = besideBackup(target);
        if (const std::optional<FoundBackup> other = inspectBackup(beside.path(), target))
            throw EInOutError(5, untrustedPlace(other->path));
        return writeBackup(beside, old);
    } catch (const EInOutError& beside) {
        const std::optional<BackupPlace> cache = cacheBackup(target);
        if (!cache)
            throw;
        if (inspectBackup(cache->path(), target))
            throw;
        makeFolders(cache->folder);
        removeStaleTemps(cache->folder, cache->tempBase);
        try {
            return writeBackup(*cache, old);
        } catch (const EInOutError&) {
            if (beside.code() == 5)
                throw;
            throw EInOutError(beside.code());
        }
    }
}

} // namespace

int runtimeCode(int systemError) {
    switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
        return 2;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
        return 3;
    case ERROR_TOO_MANY_OPEN_FILES:
        return 4;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return 5;
    default:
        return systemError;
    }
}

// A file on a disk opened for reading, closed when this goes. Anything else (a pipe, a device
// such as NUL or COM1, a folder) is refused as access denied.
class ReadableFile {
public:
    explicit ReadableFile(const FilePath& path, DWORD flags = 0) {
        if (path.isEmpty())
            fail(2);
        m_file = openFile(path.native(), GENERIC_READ, ShareAll, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | flags);
        if (!m_file.valid())
            fail(openFailureCode(::GetLastError(), path.native()));
        if (::GetFileType(m_file.h) != FILE_TYPE_DISK)
            fail(5);
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(m_file.h, &info))
            fail(runtimeCode(int(::GetLastError())));
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            fail(5);
        m_identity = identityFrom(m_file.h, info, true);
        if (!seek(m_file.h, 0))
            fail(runtimeCode(int(::GetLastError())));
    }

    HANDLE handle() const { return m_file.h; }
    qsizetype size() const { return qsizetype(m_identity.size); }
    const FileIdentity& identity() const { return m_identity; }
    // Up to size bytes; 0 at the end.
    qsizetype read(char* into, qsizetype size) const {
        DWORD got = 0;
        if (!::ReadFile(m_file.h, into, DWORD(std::min<qsizetype>(size, qsizetype(1) << 30)), &got,
                        nullptr))
            fail(runtimeCode(int(::GetLastError())));
        return qsizetype(got);
    }

private:
    Handle m_file;
    FileIdentity m_identity;
};

void readPieces(const FilePath& path, qsizetype pieceSize,
                const std::function<void(QByteArrayView piece)>& use) {
    const ReadableFile file(path);
    std::unique_ptr<char[]> piece(new char[size_t(pieceSize)]);
    while (const qsizetype n = file.read(piece.get(), pieceSize))
        use(QByteArrayView(piece.get(), n));
}

QByteArray readHead(const FilePath& path, qsizetype maxBytes) {
    const ReadableFile file(path);
    QByteArray head(std::min(maxBytes, file.size()), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < head.size()) {
        const qsizetype n = file.read(head.data() + got, head.size() - got);
        if (n == 0)
            break;
        got += n;
    }
    head.truncate(got);
    return head;
}

namespace {
FileBuffer readOpenFile(const ReadableFile& file, qsizetype before, qsizetype after) {
    // A file that grows while it is read makes the buffer grow.
    qsizetype capacity = file.size();
    FileBuffer out;
    out.identity = file.identity();
    out.data = allocateBig(size_t(before + capacity + after));
    for (;;) {
        if (out.size == capacity) {
            char probe;
            if (file.read(&probe, 1) == 0)
                break;
            const qsizetype grown = capacity + capacity / 2 + (qsizetype(1) << 16);
            BigBuffer bigger = allocateBig(size_t(before + grown + after));
            std::memcpy(bigger.get() + before, out.data.get() + before, size_t(out.size));
            out.data = std::move(bigger);
            capacity = grown;
            out.data[size_t(before + out.size++)] = probe;
            continue;
        }
        const qsizetype n = file.read(out.data.get() + before + out.size, capacity - out.size);
        if (n == 0)
            break;
        out.size += n;
    }
    return out;
}
} // namespace

FileBuffer readFile(const FilePath& path, qsizetype before, qsizetype after) {
    return readOpenFile(ReadableFile(path), before, after);
}

// Mapping is not done here: a mapped file could not be renamed over by a save, nor shortened by
// another program, while the mapping stands.
FileBuffer mapFile(const FilePath& path, qsizetype before, qsizetype after) {
    return readFile(path, before, after);
}

std::optional<FileIdentity> identityOf(const FilePath& path) {
    if (path.isEmpty())
        return std::nullopt;
    // Read where it may be, for its edges; else its attributes alone.
    const Handle h(::CreateFileW(widePath(path.native()).c_str(), GENERIC_READ, ShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (h.valid() && ::GetFileType(h.h) == FILE_TYPE_DISK &&
        ::GetFileInformationByHandle(h.h, &info))
        return identityFrom(h.h, info, true);
    const Described d = describe(path.native());
    if (!d.exists)
        return std::nullopt;
    return d.identity;
}

std::optional<FilePath> linkTarget(const FilePath& path) {
    if (path.isEmpty())
        return std::nullopt;
    const DWORD a = attributesOf(path.native());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::nullopt;
    return FilePath::fromNative(resolveLinks(path.native()));
}

bool exists(const FilePath& path) {
    if (path.isEmpty())
        return false;
    const Described d = describe(path.native());
    return d.exists && !d.folder;
}

qint64 regularFileSize(const FilePath& path) {
    if (path.isEmpty())
        return -1;
    const Described d = describe(path.native());
    return d.exists && d.disk && !d.folder ? d.identity.size : -1;
}

void makeFolderOf(const FilePath& file) {
    makeFolders(folderOf(file.native()));
}

void erase(const FilePath& path) {
    if (!::DeleteFileW(widePath(path.native()).c_str()))
        fail(openFailureCode(::GetLastError(), path.native()));
}

std::optional<Backup> backupOf(const FilePath& path) {
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<FoundBackup> found = findBackup(resolveLinks(path.native()));
    if (!found)
        return std::nullopt;
    return Backup{FilePath::fromNative(found->path), userName(found->owner), found->distrust};
}

namespace {
// The trusted backup of target, or nothing; one that is not trusted raises an error.
std::optional<FoundBackup> trustedBackup(const QByteArray& target) {
    std::optional<FoundBackup> found = findBackup(target);
    if (found && !found->distrust.isEmpty())
        throw RuntimeError(QStringLiteral("%1 is not a backup this program trusts. %2.")
                               .arg(FilePath::fromNative(found->path).display(), found->distrust));
    return found;
}
} // namespace

void restoreBackup(const FilePath& path) {
    const QByteArray target = resolveLinks(path.native());
    const std::optional<FoundBackup> backup = trustedBackup(target);
    if (!backup)
        return;
    // The file read is the one judged: no link is followed, and nothing took its place since.
    const ReadableFile file(FilePath::fromNative(backup->path), FILE_FLAG_OPEN_REPARSE_POINT);
    if (file.identity().inode != backup->index)
        throw RuntimeError(QStringLiteral("%1 changed while it was restored; it is not restored")
                               .arg(FilePath::fromNative(backup->path).display()));
    const FileBuffer old = readOpenFile(file, 0, 0);
    // In place, so the file stays the same file; the backup stays until the file is whole.
    Handle h = openFile(target, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (!h.valid())
        fail(openFailureCode(::GetLastError(), target));
    writeAll(h.h, old.data.get(), old.size);
    stepPoint();
    if (!::SetEndOfFile(h.h))
        fail(runtimeCode(int(::GetLastError())));
    if (const int error = syncFile(h.h))
        fail(runtimeCode(error));
    h.close();
    removeBackup(path);
}

void removeBackup(const FilePath& path) {
    const std::optional<FoundBackup> backup = trustedBackup(resolveLinks(path.native()));
    if (!backup)
        return;
    stepPoint();
    if (!removeFile(backup->path))
        fail(runtimeCode(int(::GetLastError())));
}

void removeLeftTemps(const FilePath& path) {
    if (path.isEmpty())
        return;
    const QByteArray target = resolveLinks(path.native());
    // While a save of the file runs, its temporary files are its own business: one is closed
    // before ReplaceFileW puts it in place.
    bool held = false;
    const HANDLE lock = lockSaves(target, 0, &held);
    if (!held)
        removeStaleTemps(folderOf(target), nameOf(target));
    if (lock) {
        ::ReleaseMutex(lock);
        ::CloseHandle(lock);
    }
}

SafeWriter::SafeWriter(const FilePath& path) : m_buffer(new char[size_t(Capacity)]) {
    if (path.isEmpty())
        fail(2);
    m_target = resolveLinks(path.native());

    Described target = describe(m_target);
    if (!target.exists) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            fail(openFailureCode(error, m_target));
    }
    if (target.folder)
        fail(5);

    try {
        if (target.exists && !target.disk) {
            m_mode = Mode::Direct;
            startDirect();
            return;
        }
        // One save of a file at a time; the one before may have replaced the file meanwhile.
        bool held = false;
        m_lock = lockSaves(m_target, DWORD(faults().saveWaitMs), &held);
        if (held)
            anotherSaveRuns(path.display(), 0);
        target = describe(m_target);
        // A read-only file is not replaced either.
        if (target.readOnly)
            fail(5);
        removeStaleTemps(folderOf(m_target), nameOf(m_target));
        // A second hard link would keep the old bytes under its name after a rename.
        if (!(target.exists && target.links > 1) && startReplace(target.exists)) {
            m_mode = Mode::Replace;
        } else {
            m_mode = Mode::InPlace;
            startInPlace();
        }
    } catch (...) {
        discard();
        throw;
    }
}

// A device or a pipe is written as it is: renaming over it would destroy it.
void SafeWriter::startDirect() {
    Handle h = openFile(m_target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (!h.valid())
        fail(openFailureCode(::GetLastError(), m_target));
    m_file = std::exchange(h.h, INVALID_HANDLE_VALUE);
}

// Creates the temporary file that ReplaceFileW later puts in the target's place (keeping the
// target's attributes, security and creation time). False when a replace cannot be done: the
// folder takes no new file, or another program holds the target open in a way that forbids
// renaming it (a server that reads it). The caller then writes in place.
bool SafeWriter::startReplace(bool targetExists) {
    if (targetExists) {
        const Handle probe = openFile(m_target, DELETE, ShareAll, OPEN_EXISTING);
        if (!probe.valid()) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
                return false;
            fail(openFailureCode(error, m_target));
        }
    }
    Handle h = createTemp(folderOf(m_target), nameOf(m_target), &m_temp, targetExists);
    if (!h.valid()) {
        const DWORD error = ::GetLastError();
        if (targetExists && error == ERROR_ACCESS_DENIED)
            return false; // a folder we may not write to: the file itself may still be written
        fail(error == ERROR_FILE_NOT_FOUND ? 3 : runtimeCode(int(error)));
    }
    m_file = std::exchange(h.h, INVALID_HANDLE_VALUE);
    return true;
}

// Opens the file for writing over its old bytes, and keeps those bytes in memory and in a
// flushed backup, so they can be put back after a failure and found after a kill.
void SafeWriter::startInPlace() {
    if (const std::optional<QByteArray> backup = existingBackup(m_target)) {
        throw RuntimeError(QStringLiteral("A save of this file did not finish, and its backup %1 "
                                          "may be the only whole copy. Restore the backup or "
                                          "remove it first")
                               .arg(FilePath::fromNative(*backup).display()));
    }
    Handle h = openFile(m_target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (!h.valid())
        fail(openFailureCode(::GetLastError(), m_target));
    m_file = std::exchange(h.h, INVALID_HANDLE_VALUE);
    m_old = readFile(FilePath::fromNative(m_target), 0, 0);
    m_backup = keepBackup(m_target, m_old);
}

SafeWriter::~SafeWriter() {
    discard();
}

void SafeWriter::flush() {
    m_touched = m_touched || m_used > 0;
    writeAll(m_file, m_buffer.get(), m_used);
    m_written += m_used;
    m_used = 0;
}

void SafeWriter::writeLarge(const char* data, qsizetype size) {
    flush();
    if (size >= Capacity) {
        m_touched = true;
        writeAll(m_file, data, size);
        m_written += size;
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
            stepPoint();
            if (!::SetEndOfFile(m_file))
                fail(runtimeCode(int(::GetLastError())));
        }
        if (m_mode != Mode::Direct) {
            if ((error = syncFile(m_file)))
                fail(runtimeCode(error));
            BY_HANDLE_FILE_INFORMATION info;
            if (m_mode == Mode::InPlace && ::GetFileInformationByHandle(m_file, &info))
                m_identity = identityFrom(m_file, info, true);
        }
        if (m_mode == Mode::InPlace)
            m_touched = false; // the new bytes are on disk: nothing to put back any more
        Handle file(std::exchange(m_file, INVALID_HANDLE_VALUE));
        if (takeFault(testing::Step::Close, &error))
            fail(runtimeCode(error));
        file.close();
        if (m_mode == Mode::Replace) {
            stepPoint();
            const std::wstring target = widePath(m_target);
            const std::wstring temp = widePath(m_temp);
            // ReplaceFileW keeps the old file's attributes and security; a new file is moved.
            const bool replaced =
                !takeFault(testing::Step::Rename, &error) &&
                (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES
                     ? ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                     : ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH));
            if (!replaced) {
                if (error == 0)
                    error = int(::GetLastError());
                // The old file could not be removed: another program has it open.
                if (error == ERROR_UNABLE_TO_REMOVE_REPLACED)
                    error = ERROR_SHARING_VIOLATION;
                fail(runtimeCode(error));
            }
            m_temp.clear();
            m_identity = identityOf(FilePath::fromNative(m_target));
        }
        if (!m_backup.isEmpty()) {
            // The file is whole and on disk: its backup has done its work.
            stepPoint();
            (void)removeFile(m_backup);
            m_backup.clear();
        }
    } catch (...) {
        discard();
        throw;
    }
    releaseLock();
}

void SafeWriter::releaseLock() noexcept {
    if (m_lock) {
        ::ReleaseMutex(m_lock);
        ::CloseHandle(m_lock);
    }
    m_lock = nullptr;
}

// Writes the old bytes back over the file and cuts it to their length. Best effort: it runs
// while another error is on its way to the user. True when they are back and flushed.
bool SafeWriter::restoreOldBytes() noexcept {
    Handle own;
    HANDLE h = m_file;
    if (h == INVALID_HANDLE_VALUE) {
        own = Handle(::CreateFileW(widePath(m_target).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        h = own.h;
    }
    if (h == INVALID_HANDLE_VALUE || !seek(h, 0))
        return false;
    const char* p = m_old.data.get();
    qsizetype left = m_old.size;
    while (left > 0) {
        DWORD n = 0;
        if (!::WriteFile(h, p, DWORD(std::min<qsizetype>(left, qsizetype(1) << 30)), &n, nullptr) ||
            n == 0)
            break;
        p += n;
        left -= qsizetype(n);
    }
    return left == 0 && ::SetEndOfFile(h) && ::FlushFileBuffers(h);
}

void SafeWriter::discard() noexcept {
    if (killed()) {
        // A killed program cleans nothing up; the system closes its files.
        if (m_file != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        releaseLock();
        return;
    }
    bool whole = true;
    if (m_mode == Mode::InPlace && m_touched)
        whole = restoreOldBytes();
    m_touched = false;
    if (m_file != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    if (!m_temp.isEmpty())
        (void)removeFile(m_temp);
    m_temp.clear();
    // The backup goes once the file holds its old bytes again; else it is what the user has.
    if (!m_backup.isEmpty() && whole)
        (void)removeFile(m_backup);
    m_backup.clear();
    releaseLock();
}

#else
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
        size_t chunk = size_t(std::min<qsizetype>(size, qsizetype(1) << 30));
        ssize_t written;
        int error = 0;
        if (takeWriteFault(&chunk, &error)) {
            if (error == 0) {
                written = ::write(fd, data, chunk / 2);
            } else {
                errno = error;
                written = -1;
            }
        } else {
            chunk = writeBudget(chunk);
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
// not exist yet (a dangling link): then that is where the new file goes. A name under /proc
// (where /dev/stdout and /dev/fd/N lead) stands for a file a process holds open, and its link
// text is no path ("pipe:[1234]"): then the name given is kept, and *throughProc says so.
QByteArray resolveLinks(QByteArray path, bool* throughProc = nullptr) {
    const QByteArray given = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (path.startsWith("/proc/")) {
            if (throughProc)
                *throughProc = true;
            return given;
        }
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

QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The identity of an open file; its edges are hashed when it is a regular file open for reading.
FileIdentity identityFrom(const struct stat& st, int fd = -1) {
    FileIdentity id{qint64(st.st_size),
                    qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec),
                    qint64(st.st_ctim.tv_sec) * 1000000000 + qint64(st.st_ctim.tv_nsec),
                    quint64(st.st_ino),
                    quint64(st.st_dev),
                    0};
    if (fd >= 0 && S_ISREG(st.st_mode)) {
        id.edges = edgeHash(qint64(st.st_size), [fd](char* into, qint64 size, qint64 at) {
            ssize_t n;
            do {
                n = ::pread(fd, into, size_t(size), off_t(at));
            } while (n < 0 && errno == EINTR);
            return qint64(n);
        });
    }
    return id;
}

void makeFolders(const QByteArray& folder, mode_t mode) {
    for (qsizetype slash = 1; slash >= 0 && slash <= folder.size();) {
        slash = folder.indexOf('/', slash);
        const QByteArray part = slash < 0 ? folder : folder.left(slash);
        if (!isFolder(part))
            (void)::mkdir(part.constData(), mode);
        if (slash >= 0)
            ++slash;
    }
}

// 0, or the error of the sync. Step::Sync faults hit the syncs of the file being saved, not of
// its backup.
int syncFile(int fd, bool mayFault = true) {
    stepPoint();
    int error = 0;
    if (mayFault && takeFault(testing::Step::Sync, &error))
        return error;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Syncs a folder, so that a rename or a removal in it is on disk. Best effort: some file systems
// do not sync folders, and the files themselves are whole either way.
void syncFolderQuietly(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}
void syncFolder(const QByteArray& folder) {
    stepPoint();
    syncFolderQuietly(folder);
}

// A save's temporary files are named ".NAME.tmp" followed by a few letters and digits.
QByteArray tempPrefix(const QByteArray& base) {
    return '.' + base.left(100) + ".tmp";
}

// --- Running saves ---------------------------------------------------------------------------
// A running save holds an advisory lock (flock) on the file it saves, and one on each temporary
// file it writes, from the moment it makes it until it is done with it. The system drops the
// locks of a process that ends, however it ends: a killed save holds none. So a temporary file
// that nobody holds is left over from a save that no longer runs, and another save of the same
// file waits until the first is done. The locks are advisory: a program that does not ask for
// them (a server reading the file) is neither held up nor kept out.

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The process that holds a lock on the open file, where the system says (Linux lists the locks
// in /proc/locks); 0 when it does not.
qint64 lockHolder(int fd) {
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
#else
    Q_UNUSED(fd);
#endif
    return 0;
}

// Takes the lock of a temporary file just made. A cleanup may have taken it first, or even
// removed the file between its making and the lock: then it is given up, and the caller makes
// another. A file system without locks has the file go unlocked.
bool holdTemp(int fd, const QByteArray& path) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK;
    struct stat made, named;
    return ::fstat(fd, &made) == 0 && ::lstat(path.constData(), &named) == 0 &&
           sameFile(made, named);
}

// The lock of the saves of the existing file target, if nobody holds it: its descriptor, or -1,
// with *held true when another save holds it. A file that another save replaced after it was
// opened is opened again, so the lock taken is that of the file that stands there now.
int tryLockSaves(const QByteArray& target, bool* held, qint64* holder = nullptr) {
    *held = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            *held = errno == EWOULDBLOCK;
            if (*held && holder)
                *holder = lockHolder(fd);
            ::close(fd);
            return -1;
        }
        struct stat locked, named;
        if (::fstat(fd, &locked) == 0 && ::stat(target.constData(), &named) == 0 &&
            sameFile(locked, named))
            return fd;
        ::close(fd);
    }
    return -1;
}

// Takes the lock of the saves of the existing file target, waiting a few seconds for another
// save of it to end; raises an error naming the other save when it does not. -1 when the file
// cannot be locked (a file system without locks): the save goes on without.
int lockSaves(const QByteArray& target, const QString& shown) {
    const QDeadlineTimer deadline(faults().saveWaitMs);
    for (;;) {
        bool held = false;
        qint64 holder = 0;
        const int fd = tryLockSaves(target, &held, &holder);
        if (!held)
            return fd;
        if (deadline.hasExpired())
            anotherSaveRuns(shown, holder);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Creates a new temporary file in folder for the file named base, for reading and writing, with
// the permission bits mode from the start: a file that is widened later could be opened by
// another user meanwhile, and that user would keep reading it. It holds the file's lock (see
// above). Its descriptor, or -1 with errno set.
int createTemp(const QByteArray& folder, const QByteArray& base, QByteArray* temp, mode_t mode) {
    for (int attempt = 0;; ++attempt) {
        *temp = folder + '/' + tempPrefix(base) +
                QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (!faults().refusingFolder.isEmpty() && folder == faults().refusingFolder) {
            temp->clear();
            errno = EACCES;
            return -1;
        }
        const int fd = openFile(*temp, O_RDWR | O_CREAT | O_EXCL, int(mode));
        if (fd >= 0 && holdTemp(fd, *temp)) {
            if (faults().onCreate)
                faults().onCreate(*temp);
            return fd;
        }
        if (fd >= 0) {
            ::close(fd);
            errno = EEXIST;
        }
        const int error = errno;
        if (error != EEXIST || attempt == 100) {
            temp->clear();
            errno = error;
            return -1;
        }
    }
}

// Removes a temporary file that a save left when it was killed: one of the user's own that no
// running save holds. Another user's is never removed, even where the folder would allow it.
void removeIfLeftOver(const QByteArray& path) {
    int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened, named;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0 &&
        sameFile(opened, named))
        (void)::unlink(path.constData());
    ::close(fd);
}

// Removes the temporary files that saves of the file named base left in folder when they were
// killed before they could remove them.
void removeStaleTemps(const QByteArray& folder, const QByteArray& base) {
    const QByteArray prefix = tempPrefix(base);
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    std::vector<QByteArray> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix) || name.size() == prefix.size())
            continue;
        const QByteArrayView suffix = name.sliced(prefix.size());
        if (std::all_of(suffix.begin(), suffix.end(),
                        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }))
            stale.push_back(name.toByteArray());
    }
    ::closedir(dir);
    for (const QByteArray& name : stale)
        removeIfLeftOver(folder + '/' + name);
}

// Gives the new file the old one's extended attributes (user attributes, access lists) that it
// lacks. False when one could not be given.
bool copyAttributes(const QByteArray& from, int to) {
    int error = 0;
    if (takeFault(testing::Step::Attributes, &error))
        return false;
#ifdef __linux__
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
        if (valueOf([&](char* v, size_t size) { return ::fgetxattr(to, name, v, size); }) == value)
            continue;
        if (::fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            return false;
    }
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
#endif
    return true;
}

// --- Backups of in-place saves --------------------------------------------------------------

struct BackupPlace {
    QByteArray folder;
    QByteArray name;
    QByteArray tempBase; // the temporary file it is written to is named after this
    QByteArray path() const { return folder + '/' + name; }
};

BackupPlace besideBackup(const QByteArray& target) {
    const QByteArray name = nameOf(target);
    return {folderOf(target), '.' + name + ".tarnwick-backup", name};
}

QByteArray cacheFolder() {
    QByteArray base = qgetenv("XDG_CACHE_HOME");
    if (!base.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (home.isEmpty())
            return {};
        base = home + "/.cache";
    }
    return base + "/tarnwick/backups";
}

// In the cache, a backup is named after the target's full path, so that two files of the same
// name in different folders keep apart.
std::optional<BackupPlace> cacheBackup(const QByteArray& target) {
    const QByteArray cache = cacheFolder();
    char* real = cache.isEmpty() ? nullptr : ::realpath(folderOf(target).constData(), nullptr);
    if (!real)
        return std::nullopt;
    const QByteArray full = QByteArray(real) + '/' + nameOf(target);
    std::free(real);
    const QByteArray name =
        QCryptographicHash::hash(full, QCryptographicHash::Sha1).toHex().left(16) + '-' +
        nameOf(target).left(100) + ".tarnwick-backup";
    return BackupPlace{cache, name, name};
}

QString userName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

qint64 memorySize() {
    return qint64(::sysconf(_SC_PHYS_PAGES)) * qint64(::sysconf(_SC_PAGESIZE));
}

// What stands where a backup of a file would be, and why it cannot be trusted to hold the file's
// old bytes (empty when it can).
struct FoundBackup {
    QByteArray path;
    struct stat st;
    QString distrust;
};

// A backup is trusted when nobody but us could have put it there: it belongs to us, to the
// file's owner (who may write the file itself anyway) or to root, is a regular file with no other
// name (a hard link could make another file of ours look like it), and stands in a folder where
// no other user can rename or replace files (writable by its owner alone, or sticky, and owned by
// one of the same users). An in-place save wrote the backup from memory, so one larger than the
// memory is no backup of ours either.
std::optional<FoundBackup> inspectBackup(const QByteArray& backup, const QByteArray& target) {
    FoundBackup found{backup, {}, {}};
    if (::lstat(backup.constData(), &found.st) != 0)
        return std::nullopt;
    struct stat file;
    const bool hasFile = ::stat(target.constData(), &file) == 0;
    const auto ours = [&](uid_t uid) {
        return uid == ::geteuid() || uid == 0 || (hasFile && uid == file.st_uid);
    };
    const struct stat& st = found.st;
    struct stat folder;
    if (S_ISLNK(st.st_mode))
        found.distrust = QStringLiteral("It is a symbolic link");
    else if (!S_ISREG(st.st_mode))
        found.distrust = QStringLiteral("It is not a regular file");
    else if (!ours(st.st_uid))
        found.distrust = QStringLiteral("It belongs to another user");
    else if (st.st_nlink != 1)
        found.distrust = QStringLiteral("It has %1 hard links").arg(st.st_nlink);
    else if (qint64(st.st_size) > memorySize())
        found.distrust = QStringLiteral("It is larger than the memory of this computer");
    else if (::stat(folderOf(backup).constData(), &folder) != 0 || !ours(folder.st_uid) ||
             ((folder.st_mode & 0022) && !(folder.st_mode & S_ISVTX)))
        found.distrust = QStringLiteral("Other users can replace files in its folder");
    return found;
}

// The backup of target, beside it or in the cache: a trusted one first.
std::optional<FoundBackup> findBackup(const QByteArray& target) {
    std::optional<FoundBackup> distrusted;
    const std::optional<BackupPlace> cache = cacheBackup(target);
    for (const QByteArray& place :
         {besideBackup(target).path(), cache ? cache->path() : QByteArray()}) {
        std::optional<FoundBackup> found =
            place.isEmpty() ? std::nullopt : inspectBackup(place, target);
        if (found && found->distrust.isEmpty())
            return found;
        if (found && !distrusted)
            distrusted = std::move(found);
    }
    return distrusted;
}

std::optional<QByteArray> existingBackup(const QByteArray& target) {
    const std::optional<FoundBackup> found = findBackup(target);
    if (found && found->distrust.isEmpty())
        return found->path;
    return std::nullopt;
}

// Writes the bytes to a temporary file, syncs it, renames it to the backup's name and syncs the
// folder: once this returns, the backup is whole on disk, and until then there is none.
// It is made readable by its owner alone; only where it has the target's owner and group too
// does it get the target's permission bits, so that it never reaches anyone the file does not.
QByteArray writeBackup(const BackupPlace& place, const FileBuffer& bytes,
                       const struct stat& target) {
    QByteArray temp;
    int fd = createTemp(place.folder, place.tempBase, &temp, 0600);
    if (fd < 0)
        fail(errno == ENOENT ? 3 : runtimeCode(errno));
    try {
        struct stat made;
        if (::fstat(fd, &made) == 0 && made.st_uid == target.st_uid && made.st_gid == target.st_gid)
            (void)::fchmod(fd, (target.st_mode & 0777) | 0600);
        writeAll(fd, bytes.data.get(), bytes.size);
        if (const int error = syncFile(fd, false))
            fail(runtimeCode(error));
        const int closing = fd;
        fd = -1;
        if (::close(closing) != 0 && errno != EINTR)
            fail(runtimeCode(errno));
        stepPoint();
        if (::rename(temp.constData(), place.path().constData()) != 0)
            fail(runtimeCode(errno));
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        if (!killed())
            (void)::unlink(temp.constData());
        throw;
    }
    syncFolder(place.folder);
    return place.path();
}

// Keeps the old bytes of target in a backup beside it, or in the cache when its folder takes no
// new file. Returns the backup's path.
QString untrustedPlace(const QByteArray& backup) {
    return QStringLiteral("The old bytes of this file cannot be kept in a backup: %1 stands in the "
                          "backup's place, and it is not a backup this program trusts")
        .arg(FilePath::fromNative(backup).display());
}

// A place where something already stands is not used: it was not trusted as a backup, and it is
// left alone, whoever's it is.
QByteArray keepBackup(const QByteArray& target, const FileBuffer& old, const struct stat& mode) {
    try {
        const BackupPlace beside = besideBackup(target);
        if (const std::optional<FoundBackup> other = inspectBackup(beside.path(), target))
            throw EInOutError(5, untrustedPlace(other->path));
        return writeBackup(beside, old, mode);
    } catch (const EInOutError& beside) {
        const std::optional<BackupPlace> cache = cacheBackup(target);
        if (!cache)
            throw;
        if (inspectBackup(cache->path(), target))
            throw;
        makeFolders(cache->folder, 0700);
        removeStaleTemps(cache->folder, cache->tempBase);
        try {
            return writeBackup(*cache, old, mode);
        } catch (const EInOutError&) {
            // Unless the folder refused it, what went wrong beside the file says most.
            if (beside.code() == 5)
                throw;
            throw EInOutError(beside.code());
        }
    }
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
    explicit ReadableFile(const FilePath& path, int flags = 0) {
        if (path.isEmpty())
            fail(2);
        m_fd = openFile(path.native(), O_RDONLY | O_NONBLOCK | flags);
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
    const struct stat& status() const { return m_stat; }
    qsizetype size() const { return qsizetype(m_stat.st_size); }
    FileIdentity identity() const { return identityFrom(m_stat, m_fd); }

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

QByteArray readHead(const FilePath& path, qsizetype maxBytes) {
    const ReadableFile file(path);
    QByteArray head(std::min(maxBytes, file.size()), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(file.fd(), head.data() + got, size_t(head.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(runtimeCode(errno));
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    head.truncate(got);
    return head;
}

namespace {
// From this size on a file is read in parts side by side: most of a read's time goes to the
// kernel's clearing and filling of the buffer's fresh pages, which threads share well.
constexpr qsizetype PartedRead = qsizetype(8) << 20;
constexpr int ReadParts = 4;

// Reads bytes [from, to) of the file into at; false when the file ends before.
bool readRange(int fd, char* at, qsizetype from, qsizetype to) {
    while (from < to) {
        const size_t want = size_t(std::min<qsizetype>(to - from, qsizetype(1) << 30));
        const ssize_t n = ::pread(fd, at, want, off_t(from));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(runtimeCode(errno));
        if (n == 0)
            return false;
        at += n;
        from += qsizetype(n);
    }
    return true;
}

// Reads the first `size` bytes of a large file in parts on threads of their own; false when the
// file turned out shorter, which the caller reads again the plain way.
bool readInParts(int fd, char* at, qsizetype size) {
    std::vector<std::thread> parts;
    std::vector<char> whole(ReadParts, 1); // char, not bool: each thread writes its own
    std::vector<std::exception_ptr> failed(ReadParts);
    auto part = [&](int k) {
        try {
            const qsizetype from = size * k / ReadParts;
            whole[size_t(k)] = readRange(fd, at + from, from, size * (k + 1) / ReadParts);
        } catch (...) {
            failed[size_t(k)] = std::current_exception();
        }
    };
    for (int k = 1; k < ReadParts; ++k)
        parts.emplace_back(part, k);
    part(0);
    for (std::thread& t : parts)
        t.join();
    for (const std::exception_ptr& f : failed) {
        if (f)
            std::rethrow_exception(f);
    }
    return std::all_of(whole.begin(), whole.end(), [](char w) { return w != 0; });
}

FileBuffer readOpenFile(const ReadableFile& file, qsizetype before, qsizetype after) {
    const int fd = file.fd();

    // A regular file is read into a buffer of its exact size; one that grows while it is read
    // makes the buffer grow.
    qsizetype capacity = file.size();
    FileBuffer out;
    out.identity = file.identity();
    out.data = allocateBig(size_t(before + capacity + after));
    if (capacity >= PartedRead && readInParts(fd, out.data.get() + before, capacity) &&
        ::lseek(fd, off_t(capacity), SEEK_SET) == off_t(capacity))
        out.size = capacity; // the loop below reads what was added meanwhile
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
            BigBuffer bigger = allocateBig(size_t(before + grown + after));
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
} // namespace

FileBuffer readFile(const FilePath& path, qsizetype before, qsizetype after) {
    return readOpenFile(ReadableFile(path), before, after);
}

namespace {
// Smaller files are read: setting up a mapping costs more than copying a few pages.
constexpr qsizetype MapThreshold = qsizetype(64) << 10;

size_t roundUp(size_t bytes, size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// The file's pages behind `before` bytes of anonymous memory and followed by at least `after`
// zero bytes; nothing when the file system cannot map it or it shrank meanwhile.
std::optional<FileBuffer> mapOpenFile(const ReadableFile& file, qsizetype before, qsizetype after) {
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t size = size_t(file.size());
    const size_t head = roundUp(size_t(before), page);
    const size_t length = head + roundUp(size, page) + roundUp(size_t(after), page);
    void* region =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return std::nullopt;
    char* at = static_cast<char*>(region) + head;
    if (::mmap(at, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file.fd(), 0) ==
        MAP_FAILED) {
        ::munmap(region, length);
        return std::nullopt;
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
        return std::nullopt;
    }
#endif
    FileBuffer out;
    out.data = BigBuffer(at - before, BigRelease{region, length, true});
    out.size = file.size();
    out.identity = file.identity();
    return out;
}
} // namespace

FileBuffer mapFile(const FilePath& path, qsizetype before, qsizetype after) {
    {
        const ReadableFile file(path);
        if (file.size() >= MapThreshold) {
            if (std::optional<FileBuffer> mapped = mapOpenFile(file, before, after))
                return std::move(*mapped);
        }
    }
    return readFile(path, before, after);
}

std::optional<FileIdentity> identityOf(const FilePath& path) {
    struct stat st;
    if (path.isEmpty() || ::stat(path.native().constData(), &st) != 0)
        return std::nullopt;
    if (!S_ISREG(st.st_mode))
        return identityFrom(st);
    // Without waiting: another program may have put a pipe there meanwhile. Not through the
    // test faults, which are meant for the reads and saves.
    const int fd = ::open(path.native().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return identityFrom(st);
    const FileIdentity id = ::fstat(fd, &st) == 0 ? identityFrom(st, fd) : identityFrom(st);
    ::close(fd);
    return id;
}

std::optional<FilePath> linkTarget(const FilePath& path) {
    struct stat st;
    if (path.isEmpty() || ::lstat(path.native().constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    bool throughProc = false;
    const QByteArray target = resolveLinks(path.native(), &throughProc);
    return throughProc ? std::nullopt : std::optional(FilePath::fromNative(target));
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
    makeFolders(folderOf(file.native()), 0777);
}

void erase(const FilePath& path) {
    if (std::remove(path.native().constData()) != 0)
        fail(runtimeCode(errno));
}

std::optional<Backup> backupOf(const FilePath& path) {
    bool throughProc = false;
    const QByteArray target = resolveLinks(path.native(), &throughProc);
    if (path.isEmpty() || throughProc)
        return std::nullopt;
    const std::optional<FoundBackup> found = findBackup(target);
    if (!found)
        return std::nullopt;
    return Backup{FilePath::fromNative(found->path), userName(found->st.st_uid), found->distrust};
}

namespace {
// The trusted backup of target, or nothing; one that is not trusted raises an error.
std::optional<FoundBackup> trustedBackup(const QByteArray& target) {
    std::optional<FoundBackup> found = findBackup(target);
    if (found && !found->distrust.isEmpty())
        throw RuntimeError(QStringLiteral("%1 is not a backup this program trusts. %2.")
                               .arg(FilePath::fromNative(found->path).display(), found->distrust));
    return found;
}
} // namespace

void restoreBackup(const FilePath& path) {
    const QByteArray target = resolveLinks(path.native());
    const std::optional<FoundBackup> backup = trustedBackup(target);
    if (!backup)
        return;
    // The file read is the one judged: no link is followed, and nothing took its place since.
    const ReadableFile file(FilePath::fromNative(backup->path), O_NOFOLLOW);
    const struct stat& now = file.status();
    if (now.st_ino != backup->st.st_ino || now.st_dev != backup->st.st_dev ||
        now.st_uid != backup->st.st_uid || now.st_nlink != 1)
        throw RuntimeError(QStringLiteral("%1 changed while it was restored; it is not restored")
                               .arg(FilePath::fromNative(backup->path).display()));
    const FileBuffer old = readOpenFile(file, 0, 0);
    // In place, so the file stays the same file; the backup stays until the file is whole. A file
    // that is gone meanwhile is made again as readable as its backup, which is no more than it was.
    const int fd = openFile(target, O_WRONLY | O_CREAT, int(backup->st.st_mode & 0777));
    if (fd < 0)
        fail(openFailureCode(errno, target));
    try {
        writeAll(fd, old.data.get(), old.size);
        stepPoint();
        if (::ftruncate(fd, off_t(old.size)) != 0)
            fail(runtimeCode(errno));
        if (const int error = syncFile(fd))
            fail(runtimeCode(error));
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0 && errno != EINTR)
        fail(runtimeCode(errno));
    removeBackup(path);
}

void removeBackup(const FilePath& path) {
    const std::optional<FoundBackup> backup = trustedBackup(resolveLinks(path.native()));
    if (!backup)
        return;
    stepPoint();
    if (::unlink(backup->path.constData()) != 0 && errno != ENOENT)
        fail(runtimeCode(errno));
    syncFolder(folderOf(backup->path));
}

void removeLeftTemps(const FilePath& path) {
    bool throughProc = false;
    const QByteArray target = resolveLinks(path.native(), &throughProc);
    if (path.isEmpty() || throughProc)
        return;
    // While a save of the file runs, its temporary files are its own business: a backup's
    // temporary file, for one, is renamed after it is closed.
    bool held = false;
    const int lock = tryLockSaves(target, &held);
    if (!held)
        removeStaleTemps(folderOf(target), nameOf(target));
    if (lock >= 0)
        ::close(lock);
}

SafeWriter::SafeWriter(const FilePath& path) : m_buffer(new char[size_t(Capacity)]) {
    if (path.isEmpty())
        fail(2);
    bool throughProc = false;
    m_target = resolveLinks(path.native(), &throughProc);

    struct stat st;
    bool exists = ::stat(m_target.constData(), &st) == 0;
    if (!exists && (throughProc || errno != ENOENT))
        fail(openFailureCode(errno, m_target));
    if (exists && S_ISDIR(st.st_mode))
        fail(5);

    try {
        if (exists && (throughProc || !S_ISREG(st.st_mode))) {
            m_mode = Mode::Direct;
            startDirect(st);
            return;
        }
        // One save of a file at a time; the one before may have replaced the file meanwhile.
        if (exists) {
            m_lock = lockSaves(m_target, path.display());
            exists = ::stat(m_target.constData(), &st) == 0;
        }
        // A file we could not have written to is not replaced either.
        if (exists && ::access(m_target.constData(), W_OK) != 0)
            fail(runtimeCode(errno));
        removeStaleTemps(folderOf(m_target), nameOf(m_target));
        // A second hard link would keep the old bytes under its name after a rename.
        if (!(exists && st.st_nlink > 1) && startReplace(exists ? &st : nullptr)) {
            m_mode = Mode::Replace;
        } else {
            m_mode = Mode::InPlace;
            startInPlace();
        }
    } catch (...) {
        discard();
        throw;
    }
}

// Opens a device or a pipe without waiting for it: a pipe that no program reads fails at once
// instead of holding the program until one does.
void SafeWriter::startDirect(const struct stat& target) {
    const bool pipe = S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode);
    // A reader that goes away in the middle would end the program with SIGPIPE; the write
    // fails with EPIPE instead.
    if (pipe)
        (void)::signal(SIGPIPE, SIG_IGN);
    m_fd = openFile(m_target, O_WRONLY | O_TRUNC | O_NONBLOCK);
    if (m_fd < 0 && errno == ENXIO && pipe)
        throw EInOutError(6, QStringLiteral("No program reads from the pipe"));
    if (m_fd < 0)
        fail(openFailureCode(errno, m_target));
    // Once open, the writes wait for a slow reader as a pipe's writes do.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Creates the temporary file and gives it the target's permission bits, owner, group and
// extended attributes. False when the result would not be the same file (the folder takes no
// new file, the owner, group or an attribute cannot be given): the caller then writes in place.
// Other failures raise the error.
bool SafeWriter::startReplace(const struct stat* target) {
    // A new file gets the bits every new file gets. One that replaces a file is its owner's alone
    // until it has the file's owner and group: only then are the file's bits its audience.
    m_fd = createTemp(folderOf(m_target), nameOf(m_target), &m_temp, target ? 0600 : 0666);
    if (m_fd < 0) {
        const int error = errno;
        if (target && (error == EACCES || error == EPERM))
            return false; // a folder we may not write to: the file itself may still be written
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
    if (!copyAttributes(m_target, m_fd)) {
        discard();
        return false;
    }
    return true;
}

// Opens the file for writing over its old bytes, and keeps those bytes in memory and in a
// synced backup, so they can be put back after a failure and found after a kill.
void SafeWriter::startInPlace() {
    if (const std::optional<QByteArray> backup = existingBackup(m_target)) {
        throw RuntimeError(QStringLiteral("A save of this file did not finish, and its backup %1 "
                                          "may be the only whole copy. Restore the backup or "
                                          "remove it first")
                               .arg(FilePath::fromNative(*backup).display()));
    }
    m_fd = openFile(m_target, O_RDWR);
    if (m_fd < 0)
        fail(openFailureCode(errno, m_target));
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        fail(runtimeCode(errno));
    m_old = readFile(FilePath::fromNative(m_target), 0, 0);
    m_backup = keepBackup(m_target, m_old, st);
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
        // In steps, so that the disk writes the first while the next are copied.
        m_touched = true;
        constexpr qsizetype Step = qsizetype(8) << 20;
        for (qsizetype done = 0; done < size;) {
            const qsizetype n = std::min(Step, size - done);
            writeAll(m_fd, data + done, n);
            done += n;
            m_written += n;
            startWriteBack();
        }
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
            stepPoint();
            if (::ftruncate(m_fd, m_written) != 0)
                fail(runtimeCode(errno));
        }
        if (m_mode != Mode::Direct) {
            if ((error = syncFile(m_fd)))
                fail(runtimeCode(error));
            struct stat st;
            if (::fstat(m_fd, &st) == 0)
                m_identity = identityFrom(st, m_fd);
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
            stepPoint();
            if (takeFault(testing::Step::Rename, &error) ||
                (::rename(m_temp.constData(), m_target.constData()) != 0 && (error = errno)))
                fail(runtimeCode(error));
            m_temp.clear();
            syncFolder(folderOf(m_target));
            // The rename gave the file a new change time. Another file there by now is someone
            // else's: the identity of the written one then tells it apart.
            const std::optional<FileIdentity> now = identityOf(FilePath::fromNative(m_target));
            if (now && m_identity && now->inode == m_identity->inode &&
                now->device == m_identity->device)
                m_identity = now;
        }
        if (!m_backup.isEmpty()) {
            // The file is whole and on disk: its backup has done its work.
            stepPoint();
            (void)::unlink(m_backup.constData());
            syncFolder(folderOf(m_backup));
            m_backup.clear();
        }
    } catch (...) {
        discard();
        throw;
    }
    releaseLock();
}

void SafeWriter::releaseLock() noexcept {
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

// Writes the old bytes back over the file and cuts it to their length. Best effort: it runs
// while another error is on its way to the user. True when they are back and synced.
bool SafeWriter::restoreOldBytes() noexcept {
    int fd = m_fd;
    if (fd < 0)
        fd = openFile(m_target, O_WRONLY);
    if (fd < 0)
        return false;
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
    const bool whole = left == 0 && ::ftruncate(fd, m_old.size) == 0 && ::fsync(fd) == 0;
    if (fd != m_fd)
        ::close(fd);
    return whole;
}

void SafeWriter::discard() noexcept {
    if (killed()) {
        // A killed program cleans nothing up; the system closes its files.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        releaseLock();
        return;
    }
    bool whole = true;
    if (m_mode == Mode::InPlace && m_touched)
        whole = restoreOldBytes();
    m_touched = false;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
    // The backup goes once the file holds its old bytes again; else it is what the user has.
    if (!m_backup.isEmpty() && whole) {
        ::unlink(m_backup.constData());
        syncFolderQuietly(folderOf(m_backup));
    }
    m_backup.clear();
    releaseLock();
}

#endif

namespace testing {
void failNext(Step step, int systemError) {
    faults().armed[int(step)] = true;
    faults().error[int(step)] = systemError;
}
void failAfter(qint64 bytes, int systemError) {
    Faults& f = faults();
    f.failArmed = true;
    f.failBytes = bytes;
    f.failError = systemError;
}
void refuseNewFilesIn(const QByteArray& folder) {
    faults().refusingFolder = folder;
}
void setSaveWait(int milliseconds) {
    faults().saveWaitMs = milliseconds;
}
void watchNewFiles(std::function<void(const QByteArray& path)> seeNew) {
    faults().onCreate = std::move(seeNew);
}
void crashAfter(qint64 bytes, int steps) {
    Faults& f = faults();
    f.crashArmed = true;
    f.crashBytes = bytes;
    f.crashSteps = steps;
    f.crashed = false;
}
bool crashed() {
    return faults().crashed;
}
void clearFaults() {
    faults() = Faults{};
}
} // namespace testing

} // namespace FileIo
