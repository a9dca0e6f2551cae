#pragma once

#include "store/io/BigBuffer.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What the file layer asks of the operating system, and no more: one implementation a system
// (NativeFilePosix.cpp, NativeFileWindows.cpp). Everything that decides (how a save is made, when
// a backup is trusted, what an error says) is written once above it, in terms of these calls.
//
// Paths are the bytes of FilePath::native(). A call that fails returns false, -1, nothing or a
// closed file and leaves the system's error number in lastError() (errno, or GetLastError on
// Windows), as the system's own calls do. Nothing here throws, and nothing passes the test faults
// (FileIo::testing): the policy takes those before it calls down.
namespace FileIo::native {

// --- Errors --------------------------------------------------------------------------------

int lastError();
void setLastError(int error);
// The system's numbers for the failures the policy tells apart.
extern const int NotFound;      // no such file (its folder may be missing too)
extern const int AlreadyExists; // a new file's name is taken
extern const int AccessDenied;  // no right to do it
extern const int DiskFull;      // no room on the disk: what a short write means
extern const int NoReader;      // a pipe was opened for writing that no program reads
// Whether the system refused for want of a right, or because another program's hold on the file
// forbids it, rather than for want of the file or of room: a save then goes another way.
bool isRefusal(int error);
// The text for an error number beyond the runtime's own four (2 to 5), where the runtime's
// "I/O error N" alone would not say what went wrong; nothing where it says enough.
std::optional<QString> errorText(int error);

// --- Names ---------------------------------------------------------------------------------

// The folder part of a path ("." for a bare name; a root keeps its separator) and the name after
// it; a name joined to a folder with the separator the folder already uses.
QByteArray folderOf(const QByteArray& path);
QByteArray nameOf(const QByteArray& path);
QByteArray join(const QByteArray& folder, const QByteArray& name);
// Where a name leads when symbolic links are followed to the file that finally holds the bytes;
// a name that is no link, or leads nowhere yet, is kept. `heldOpen`: the name stands for a file
// that a process holds open, not for a path (/proc/self/fd/1, where /dev/stdout leads).
struct Resolved {
    QByteArray path;
    bool heldOpen = false;
};
Resolved resolveLinks(const QByteArray& path);
// The file's full path as one key for every way of naming it (folded where names ignore case);
// empty when it cannot be told.
QByteArray fileKey(const QByteArray& path);
// The folder for the user's cache files (XDG_CACHE_HOME where set); empty when there is none.
QByteArray cacheHome();

// --- What stands at a name -------------------------------------------------------------------

// Who owns a file: the user's number, or their security identifier; empty when it is unknown.
struct Owner {
    QByteArray id;
    bool known() const { return !id.isEmpty(); }
    friend bool operator==(const Owner&, const Owner&) = default;
};
enum class Kind {
    Regular,
    Folder,
    Link,   // only where links are not followed
    Pipe,   // a pipe or a socket
    Device, // a device, or something the system does not say more of
};
struct FileStatus {
    Kind kind = Kind::Device;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    qint64 changed = 0;  // the change time, nanoseconds since the epoch; 0 where there is none
    quint64 number = 0;  // the file's number on its device (inode, file index)
    quint64 device = 0;
    quint32 links = 1;
    Owner owner;             // known where asked for (Ask::Owner)
    quint32 group = 0;       // POSIX: the file's group; 0 on Windows
    quint32 permissions = 0; // POSIX: the mode's permission bits; 0 on Windows
    bool readOnly = false;   // Windows: the read-only attribute
};
enum class Links { Follow, Keep };
// Whether the status is to tell the owner too, which takes calls of its own on Windows.
enum class Ask { Basics, Owner };
std::optional<FileStatus> statusOf(const QByteArray& path, Links links = Links::Follow,
                                   Ask ask = Ask::Basics);
// Whether the user the program runs as may write the file at path.
bool mayWrite(const QByteArray& path, const FileStatus& status);
// Whether files with this owner are the user's own.
bool isCurrentUser(const Owner& owner);
// Whether the owner is the system's administrator, who could write any file anyway.
bool isAdministrator(const Owner& owner);
QString userName(const Owner& owner);
// Whether users other than those `trusted` approves of could rename or replace files in folder.
bool othersMayReplaceFilesIn(const QByteArray& folder,
                             const std::function<bool(const Owner&)>& trusted);
qint64 memorySize();

// --- Open files ----------------------------------------------------------------------------

// A handle of the system's that one owner holds: moved, never copied. Whoever derives from it
// gives the handle back when it goes (closes the file, releases the lock).
class OwnedHandle {
public:
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    qintptr handle() const { return m_handle; }

protected:
    static constexpr qintptr None = -1; // a closed descriptor, INVALID_HANDLE_VALUE
    OwnedHandle() = default;
    explicit OwnedHandle(qintptr handle) : m_handle(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, None)) {}
    // The handle held before goes with the other, which gives it back.
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~OwnedHandle() = default;
    bool holds() const { return m_handle != None; }
    qintptr take() { return std::exchange(m_handle, None); }

private:
    qintptr m_handle = None;
};

// An open file, closed when it goes. Others may read a file this program has open for writing;
// one it reads they may also write and rename, where the system lets programs forbid that (a
// server keeps its database open meanwhile).
class NativeFile : public OwnedHandle {
public:
    NativeFile() = default;
    explicit NativeFile(qintptr handle) : OwnedHandle(handle) {}
    NativeFile(NativeFile&&) noexcept = default;
    NativeFile& operator=(NativeFile&&) noexcept = default;
    ~NativeFile() { (void)close(); }

    bool isOpen() const { return holds(); }
    // False when the system reports a failure that surfaced only now (a network drive's).
    bool close() noexcept;
};

enum class OpenFor {
    Reading,       // an existing file, without waiting (a pipe never holds up the open)
    ReadingNoLink, // the same, but a symbolic link at the name is not followed
    Rewriting,     // an existing file, for reading and writing over its bytes
    Restoring,     // for writing, made with `permissions` where it is missing
    Device,        // a device or a pipe, for writing; a pipe that no program reads fails at once
};
NativeFile open(const QByteArray& path, OpenFor how, quint32 permissions = 0);
// Who may open a new file: its owner alone from the start, or whoever the folder lets.
enum class Access { OwnerOnly, Default };
// Makes a new file at path for reading and writing, which fails where the name is taken. The
// file stays the running save's while it is open: no cleanup of left temporary files removes it
// (see openUnheld). A cleanup that got hold of it between its making and that moment makes this
// fail with AlreadyExists too, and the caller tries another name.
NativeFile createNew(const QByteArray& path, Access access);
std::optional<FileStatus> statusOf(const NativeFile& file, Ask ask = Ask::Basics);
// Up to size bytes at offset `at`; 0 at the end; -1 on a failure.
qsizetype readAt(const NativeFile& file, char* into, qsizetype size, qint64 at);
// Writes at the file's position, which moves on; how many bytes went, or -1.
qsizetype write(const NativeFile& file, const char* data, qsizetype size);
qsizetype writeAt(const NativeFile& file, const char* data, qsizetype size, qint64 at);
bool truncate(const NativeFile& file, qint64 size);
// Until the file's bytes and size are on the disk.
bool sync(const NativeFile& file);
// Has the disk start writing the range without waiting for it; best effort.
void startWriteBack(const NativeFile& file, qint64 from, qint64 length);
// The file's pages behind `before` bytes and followed by at least `after` zero bytes, mapped
// privately (writes stay in memory); nothing where the file cannot be mapped.
BigBuffer mapPrivately(const NativeFile& file, qsizetype size, qsizetype before, qsizetype after);

// What a new file that is to replace an old one must be given of the old one's, so that the
// replaced file is the same file to its users: its owner and group, its permission bits (after
// the owner, since a change of owner clears the set-user-ID bits) and its extended attributes.
// Where replace() keeps them itself, nothing is to be given (ReplaceKeepsAttributes).
extern const bool ReplaceKeepsAttributes;
bool setOwner(const NativeFile& file, const FileStatus& like);
void setPermissions(const NativeFile& file, quint32 permissions);
bool copyExtendedAttributes(const QByteArray& from, const NativeFile& to);

// --- Names made, replaced and removed ---------------------------------------------------------

// Whether replace() can take the existing file's name from it: false where another program
// holds the file open in a way that forbids it (Windows), with the error.
bool mayReplace(const QByteArray& target);
// Puts the closed file temp in target's place, written through to the disk as far as the system
// writes renames through.
bool replace(const QByteArray& temp, const QByteArray& target);
// Whether the file at target after replace() is the very file written (as after a rename), so
// that its number tells it from another program's file put there since. Windows' replace gives
// the written bytes the replaced file's number instead.
extern const bool ReplaceKeepsWrittenFile;
// Renames within a folder, over what stands at `to`.
bool rename(const QByteArray& from, const QByteArray& to);
bool remove(const QByteArray& path);
// Until the renames and removals in the folder are on the disk; best effort.
void syncFolder(const QByteArray& folder);
// Makes the folders on the way that are missing; best effort.
void makeFolders(const QByteArray& folder, Access access);
// The names in folder that begin with prefix (and maybe others).
std::vector<QByteArray> namesIn(const QByteArray& folder, const QByteArray& prefix);
// Opens the file at path (no link followed) to remove it, unless a running save holds it
// (createNew); closed otherwise. removeOpened() then removes the very file opened.
NativeFile openUnheld(const QByteArray& path);
bool removeOpened(const NativeFile& file, const QByteArray& path);

// --- Running saves -------------------------------------------------------------------------

// Held by a running save of a file, so that another save of it, by any process, waits. The system
// gives up the lock of a process that ends, however it ends.
class SaveLock : public OwnedHandle {
public:
    SaveLock() = default;
    explicit SaveLock(qintptr handle) : OwnedHandle(handle) {}
    SaveLock(SaveLock&&) noexcept = default;
    SaveLock& operator=(SaveLock&&) noexcept = default;
    ~SaveLock() { release(); }
    void release() noexcept;
};
// The lock of the saves of target, taken where no other save holds it. `busy` says another save
// holds it, `holder` its process where the system tells (0 where it does not). A lock that
// cannot be had (POSIX locks the file itself: a file system without locks, or a file that is not
// there yet) is no lock, and not busy.
SaveLock tryLockSaves(const QByteArray& target, bool* busy, qint64* holder);

} // namespace FileIo::native
