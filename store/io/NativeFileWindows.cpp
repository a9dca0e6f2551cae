// The file layer's calls of Windows. Paths are UTF-16 here: the bytes of a FilePath are UTF-8
// (what fromUser makes of a name), or, when they are not UTF-8, the ANSI code page, as older
// settings files hold them. Every error number is a Windows one (GetLastError).
#include "store/io/NativeFile.h"

#include "store/io/FileIo.h"

#include <QCryptographicHash>

#include <windows.h>

#include <sddl.h>

#include <cwchar>
#include <limits>
#include <string>

namespace FileIo {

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

namespace native {

namespace {

HANDLE handleOf(const NativeFile& file) {
    return reinterpret_cast<HANDLE>(file.handle());
}

NativeFile fileOf(HANDLE h) {
    return NativeFile(reinterpret_cast<qintptr>(h));
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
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

// Reading lets others read, write and rename the file meanwhile: a server that holds its
// database open keeps working. Writing lets others read.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE create(const QByteArray& path, DWORD access, DWORD share, DWORD disposition,
              DWORD flags = FILE_ATTRIBUTE_NORMAL, SECURITY_ATTRIBUTES* security = nullptr) {
    return ::CreateFileW(widePath(path).c_str(), access, share, security, disposition, flags,
                         nullptr);
}

using Sid = std::vector<char>;

Owner ownerFromSid(PSID sid) {
    if (!sid || !::IsValidSid(sid))
        return {};
    Sid copy(::GetLengthSid(sid));
    if (!::CopySid(DWORD(copy.size()), copy.data(), sid))
        return {};
    return Owner{QByteArray(copy.data(), qsizetype(copy.size()))};
}

PSID sidOf(const Owner& owner) {
    return PSID(const_cast<char*>(owner.id.constData()));
}

// What the token of the program says: its user (TokenUser) or the owner it gives new files
// (TokenOwner: the administrators, for an elevated administrator).
Owner tokenSid(TOKEN_INFORMATION_CLASS which) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD need = 0;
    (void)::GetTokenInformation(token, which, nullptr, 0, &need);
    std::vector<char> info(need);
    Owner owner;
    if (need > 0 && ::GetTokenInformation(token, which, info.data(), need, &need)) {
        owner =
            ownerFromSid(which == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                            : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner);
    }
    ::CloseHandle(token);
    return owner;
}

// The owner of a file opened with READ_CONTROL; unknown when it cannot be told.
Owner ownerOf(HANDLE h) {
    // An owner alone fits in far less; a larger one is asked for again.
    std::vector<char> descriptor(512);
    DWORD need = 0;
    if (!::GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, descriptor.data(),
                                   DWORD(descriptor.size()), &need)) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || need == 0)
            return {};
        descriptor.resize(need);
        if (!::GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, descriptor.data(), need,
                                       &need))
            return {};
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted))
        return {};
    return ownerFromSid(owner);
}

// 100-nanosecond units since 1601 to nanoseconds since 1970.
qint64 nanosecondsOf(qint64 ticks) {
    return (ticks - 116444736000000000LL) * 100;
}
qint64 nanosecondsOf(const FILETIME& t) {
    return nanosecondsOf(qint64((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime));
}

// The status of an open file; `noLink` says it was opened without following a link. The owner
// is read from a handle opened with READ_CONTROL.
std::optional<FileStatus> statusFrom(HANDLE h, bool noLink, Ask ask) {
    FileStatus s;
    switch (::GetFileType(h)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        s.kind = Kind::Pipe;
        return s;
    default:
        s.kind = Kind::Device;
        return s;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info))
        return std::nullopt;
    if (noLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        s.kind = Kind::Link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        s.kind = Kind::Folder;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        s.kind = Kind::Device;
    else
        s.kind = Kind::Regular;
    s.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    s.modified = nanosecondsOf(info.ftLastWriteTime);
    // NTFS keeps a change time that programs do not set back; FAT keeps none (0 here).
    FILE_BASIC_INFO basic;
    if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
        basic.ChangeTime.QuadPart != 0)
        s.changed = nanosecondsOf(basic.ChangeTime.QuadPart);
    s.number = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    s.device = quint64(info.dwVolumeSerialNumber);
    s.links = quint32(info.nNumberOfLinks);
    if (ask == Ask::Owner)
        s.owner = ownerOf(h);
    s.readOnly = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    return s;
}

// Security for a file that only its owner may open: a protected list (nothing inherited from
// the folder) with one entry, for the user the program runs as, who owns what it makes. The
// user is named by their SID rather than as OWNER RIGHTS, which wine does not grant anything.
class OwnerOnly {
public:
    OwnerOnly() {
        const Owner user = tokenSid(TokenUser);
        LPWSTR userText = nullptr;
        if (!user.known() || !::ConvertSidToStringSidW(sidOf(user), &userText))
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

OVERLAPPED at(qint64 offset) {
    OVERLAPPED where{};
    where.Offset = DWORD(quint64(offset));
    where.OffsetHigh = DWORD(quint64(offset) >> 32);
    return where;
}

DWORD chunkOf(qsizetype size) {
    return DWORD(std::min<qsizetype>(size, qsizetype(1) << 30));
}

} // namespace

// --- Errors --------------------------------------------------------------------------------

int lastError() {
    return int(::GetLastError());
}
void setLastError(int error) {
    ::SetLastError(DWORD(error));
}
const int NotFound = ERROR_FILE_NOT_FOUND;
const int AlreadyExists = ERROR_FILE_EXISTS;
const int AccessDenied = ERROR_ACCESS_DENIED;
const int DiskFull = ERROR_DISK_FULL;
// A pipe's server that has gone; a pipe that has none is no file at all here.
const int NoReader = ERROR_PIPE_NOT_CONNECTED;

bool isRefusal(int error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

std::optional<QString> errorText(int error) {
    switch (error) {
    case ERROR_SHARING_VIOLATION:
        return QStringLiteral("I/O error 32. Another program has the file open");
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("I/O error 33. Another program has locked a part of the file");
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return QStringLiteral("I/O error %1. The disk is full").arg(error);
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return QStringLiteral("I/O error %1. The network path was not found").arg(error);
    default:
        return std::nullopt;
    }
}

// --- Names ---------------------------------------------------------------------------------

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

// A name that is no reparse point, or whose final path the system does not give, is kept.
Resolved resolveLinks(const QByteArray& path) {
    const DWORD a = attributesOf(path);
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        return {path};
    const HANDLE h =
        create(path, FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE)
        return {path};
    wchar_t buffer[1024];
    const DWORD n = ::GetFinalPathNameByHandleW(h, buffer, 1024, FILE_NAME_NORMALIZED);
    ::CloseHandle(h);
    if (n == 0 || n >= 1024)
        return {path};
    std::wstring_view final(buffer, n);
    // The prefix is added back where the path needs it.
    if (final.starts_with(L"\\\\?\\UNC\\"))
        return {"\\\\" + encodePath(final.data() + 8, int(final.size() - 8))};
    if (final.starts_with(L"\\\\?\\"))
        final.remove_prefix(4);
    return {encodePath(final.data(), int(final.size()))};
}

// Windows names ignore case, so the path is folded.
QByteArray fileKey(const QByteArray& path) {
    const QByteArray full = fullPath(path);
    return full.isEmpty() ? full : QString::fromUtf8(full).toLower().toUtf8();
}

// XDG_CACHE_HOME where it is set (tests set it), else the user's local application data.
QByteArray cacheHome() {
    const QByteArray base = qgetenv("XDG_CACHE_HOME");
    return base.isEmpty() ? qgetenv("LOCALAPPDATA") : base;
}

// --- What stands at a name -------------------------------------------------------------------

// Opened to read its attributes (and owner) alone, which no other program's sharing forbids. A
// file whose owner we may not read is still described, without one.
std::optional<FileStatus> statusOf(const QByteArray& path, Links links, Ask ask) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS |
                        (links == Links::Keep ? FILE_FLAG_OPEN_REPARSE_POINT : DWORD(0));
    HANDLE h = INVALID_HANDLE_VALUE;
    if (ask == Ask::Owner)
        h = create(path, READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, flags);
    if (h == INVALID_HANDLE_VALUE)
        h = create(path, FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, flags);
    if (h == INVALID_HANDLE_VALUE) {
        // Something is there that will not be opened even for its attributes.
        const DWORD error = ::GetLastError();
        const DWORD a = attributesOf(path);
        if (a == INVALID_FILE_ATTRIBUTES) {
            ::SetLastError(error);
            return std::nullopt;
        }
        FileStatus s;
        s.kind = (a & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::Device;
        return s;
    }
    std::optional<FileStatus> s = statusFrom(h, links == Links::Keep, ask);
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    ::SetLastError(s ? ERROR_SUCCESS : error);
    return s;
}

// A read-only file is not written, though its access list might let us.
bool mayWrite(const QByteArray&, const FileStatus& status) {
    if (!status.readOnly)
        return true;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

// The program's token does not change while it runs.
bool isCurrentUser(const Owner& owner) {
    static const Owner user = tokenSid(TokenUser);
    static const Owner newFiles = tokenSid(TokenOwner);
    if (!owner.known())
        return false;
    for (const Owner* mine : {&user, &newFiles}) {
        if (mine->known() && ::EqualSid(sidOf(owner), sidOf(*mine)))
            return true;
    }
    return false;
}

bool isAdministrator(const Owner& owner) {
    return owner.known() && (::IsWellKnownSid(sidOf(owner), WinBuiltinAdministratorsSid) ||
                             ::IsWellKnownSid(sidOf(owner), WinLocalSystemSid));
}

QString userName(const Owner& owner) {
    if (!owner.known())
        return QStringLiteral("an unknown user");
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, sidOf(owner), name, &nameSize, domain, &domainSize, &use))
        return QString::fromWCharArray(name, int(nameSize));
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sidOf(owner), &text))
        return QStringLiteral("an unknown user");
    const QString named = QString::fromWCharArray(text);
    ::LocalFree(text);
    return named;
}

// Who may rename files in a folder is a matter of its access list, which is not judged here; a
// file another user put there is told apart by its owner.
bool othersMayReplaceFilesIn(const QByteArray&, const std::function<bool(const Owner&)>&) {
    return false;
}

qint64 memorySize() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? qint64(status.ullTotalPhys)
                                           : std::numeric_limits<qint64>::max();
}

// --- Open files ----------------------------------------------------------------------------

bool NativeFile::close() noexcept {
    if (!isOpen())
        return true;
    return ::CloseHandle(reinterpret_cast<HANDLE>(take()));
}

NativeFile open(const QByteArray& path, OpenFor how, quint32) {
    switch (how) {
    case OpenFor::Reading:
        return fileOf(create(path, GENERIC_READ, ShareAll, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    case OpenFor::ReadingNoLink:
        return fileOf(create(path, GENERIC_READ, ShareAll, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN |
                                 FILE_FLAG_OPEN_REPARSE_POINT));
    case OpenFor::Rewriting:
        return fileOf(create(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
    case OpenFor::Restoring:
        // A file made anew gets the folder's access list: the backup's is no more than that.
        return fileOf(create(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS));
    case OpenFor::Device:
        return fileOf(
            create(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    }
    return NativeFile();
}

// Only its owner may open a new file from the start when asked, whatever the folder would give
// it: replace() gives it the replaced file's security later, and another user who opened it
// meanwhile would keep reading it. A running save's temporary file is open without leave to
// delete it, so no cleanup can remove it (openUnheld fails with a sharing violation).
NativeFile createNew(const QByteArray& path, Access access) {
    OwnerOnly security;
    return fileOf(create(path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL,
                         access == Access::OwnerOnly ? security.attributes() : nullptr));
}

std::optional<FileStatus> statusOf(const NativeFile& file, Ask ask) {
    return statusFrom(handleOf(file), false, ask);
}

// A positional read does not wait for the file's position, and moves it, which nothing here uses.
qsizetype readAt(const NativeFile& file, char* into, qsizetype size, qint64 offset) {
    OVERLAPPED where = at(offset);
    DWORD got = 0;
    if (::ReadFile(handleOf(file), into, chunkOf(size), &got, &where))
        return qsizetype(got);
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

qsizetype write(const NativeFile& file, const char* data, qsizetype size) {
    DWORD written = 0;
    if (!::WriteFile(handleOf(file), data, chunkOf(size), &written, nullptr))
        return -1;
    return qsizetype(written);
}

qsizetype writeAt(const NativeFile& file, const char* data, qsizetype size, qint64 offset) {
    OVERLAPPED where = at(offset);
    DWORD written = 0;
    if (!::WriteFile(handleOf(file), data, chunkOf(size), &written, &where))
        return -1;
    return qsizetype(written);
}

bool truncate(const NativeFile& file, qint64 size) {
    LARGE_INTEGER to;
    to.QuadPart = size;
    return ::SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(handleOf(file));
}

bool sync(const NativeFile& file) {
    return ::FlushFileBuffers(handleOf(file));
}

// Windows has no call that starts writing a range and returns: FlushFileBuffers waits for the
// whole file. Its cache writes dirty pages back on its own within seconds.
void startWriteBack(const NativeFile&, qint64, qint64) {}

// A mapped file could not be renamed over by a save, nor shortened by another program, while
// the mapping stands: files are read instead.
BigBuffer mapPrivately(const NativeFile&, qsizetype, qsizetype, qsizetype) {
    return BigBuffer();
}

// ReplaceFileW keeps the old file's attributes, security, owner and named streams.
const bool ReplaceKeepsAttributes = true;

bool setOwner(const NativeFile&, const FileStatus&) {
    return true;
}

void setPermissions(const NativeFile&, quint32) {}

bool copyExtendedAttributes(const QByteArray&, const NativeFile&) {
    return true;
}

// --- Names made, replaced and removed ---------------------------------------------------------

// A program that holds the file open without leave to delete it (a server reading it) forbids
// taking its name: the save then writes in place.
bool mayReplace(const QByteArray& target) {
    const HANDLE probe = create(target, DELETE, ShareAll, OPEN_EXISTING);
    if (probe == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(probe);
    return true;
}

// ReplaceFileW keeps the old file's attributes and security; a new file is moved.
bool replace(const QByteArray& temp, const QByteArray& target) {
    const std::wstring to = widePath(target);
    const std::wstring from = widePath(temp);
    const bool replaced = ::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES
                              ? ::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                              : ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    // The old file could not be removed: another program has it open.
    if (!replaced && ::GetLastError() == ERROR_UNABLE_TO_REMOVE_REPLACED)
        ::SetLastError(ERROR_SHARING_VIOLATION);
    return replaced;
}

const bool ReplaceKeepsWrittenFile = false;

bool rename(const QByteArray& from, const QByteArray& to) {
    return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool remove(const QByteArray& path) {
    return ::DeleteFileW(widePath(path).c_str());
}

// Windows gives no folder to flush: NTFS writes the changes of a folder to its journal, and the
// renames here are written through (MOVEFILE_WRITE_THROUGH).
void syncFolder(const QByteArray&) {}

// The folders get the access lists their parents give: the cache's parent, the user's local
// application data, is theirs alone.
void makeFolders(const QByteArray& folder, Access) {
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

std::vector<QByteArray> namesIn(const QByteArray& folder, const QByteArray& prefix) {
    std::vector<QByteArray> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(widePath(join(folder, prefix + '*')).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(encodePath(found.cFileName, int(wcslen(found.cFileName))));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// Asking for leave to delete fails with a sharing violation on a running save's temporary file,
// which it holds open without granting that leave (createNew).
NativeFile openUnheld(const QByteArray& path) {
    return fileOf(create(path, DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
}

// The file goes when the handle that marked it is closed. A link was opened as itself (see
// openUnheld), and is no temporary file of a save.
bool removeOpened(const NativeFile& file, const QByteArray&) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handleOf(file), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    return ::SetFileInformationByHandle(handleOf(file), FileDispositionInfo, &disposition,
                                        sizeof disposition);
}

// --- Running saves -------------------------------------------------------------------------
// A running save holds a named mutex made from the file's key, so that another save of the same
// file waits until it is done. The system gives up the mutex of a process that ends, however it
// ends. Mutexes live in the session's namespace, so saves from another user's session do not
// wait for each other. Ownership of a mutex is a thread's: a writer is committed or destroyed on
// the thread that made it.

void SaveLock::release() noexcept {
    if (!holds())
        return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(take());
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
}

// The system does not say which process holds a mutex.
SaveLock tryLockSaves(const QByteArray& target, bool* busy, qint64* holder) {
    *busy = false;
    *holder = 0;
    const QByteArray key = fileKey(target);
    if (key.isEmpty())
        return SaveLock();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
    const std::wstring name = L"Local\\tarnwick-save-" + std::wstring(hash.begin(), hash.end());
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex)
        return SaveLock();
    const DWORD got = ::WaitForSingleObject(mutex, 0);
    // Abandoned: the save that held it was killed, and the mutex is this one's now.
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED)
        return SaveLock(reinterpret_cast<qintptr>(mutex));
    *busy = got == WAIT_TIMEOUT;
    ::CloseHandle(mutex);
    return SaveLock();
}

} // namespace native
} // namespace FileIo
