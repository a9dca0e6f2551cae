#pragma once

#include "store/io/BigBuffer.h"
#include "store/io/FileIdentity.h"
#include "store/io/FilePath.h"
#include "store/io/NativeFile.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

// The one place that talks to the operating system about files. Everything above it is portable.
// Failures leave it as EInOutError with the runtime's codes: 2 file not found, 3 a folder of the
// path is missing, 4 too many open files, 5 access denied, else the system's error number (errno,
// or GetLastError on Windows, where a path's bytes are UTF-8 and become UTF-16 for the system).
// Its policy is written once, over the few system calls of NativeFile.h.

namespace FileIo {

// Nothing when the path names no file. Cheap: it reads at most 8 KiB of the file.
std::optional<FileIdentity> identityOf(const FilePath& path);

// A file's contents in one buffer: `before` spare bytes, the contents, `after` spare bytes.
struct FileBuffer {
    BigBuffer data;
    qsizetype size = 0;    // of the contents alone
    FileIdentity identity; // of the file as it was opened
};
// Only a regular file is read: anything else (a pipe, a device, a socket, a folder) is refused
// as access denied (code 5) without waiting for it.
FileBuffer readFile(const FilePath& path, qsizetype before, qsizetype after);
// The same as readFile, but the contents are mapped (privately: writes to the buffer stay in
// memory) rather than copied, where the file is large enough and its file system can map it.
// The pages stay the file's until written or given to the process (ownPages): another program
// that shortens the file meanwhile makes a read of a lost page kill the process. So only a
// process that holds the buffer briefly and keeps no edits in it maps files.
FileBuffer mapFile(const FilePath& path, qsizetype before, qsizetype after);
// Reads a regular file piece by piece, for a pass that needs no whole copy of it.
void readPieces(const FilePath& path, qsizetype pieceSize,
                const std::function<void(QByteArrayView piece)>& use);
// The first bytes of a regular file, at most maxBytes of them.
QByteArray readHead(const FilePath& path, qsizetype maxBytes);

// Where a save to path writes when path is a symbolic link: the file at the end of its links.
// Nothing when path is no link.
std::optional<FilePath> linkTarget(const FilePath& path);

// True when the path names something that exists and is not a folder.
bool exists(const FilePath& path);
// The size of the regular file at path (links followed); -1 when there is none (nothing there,
// a folder, a device, a pipe).
qint64 regularFileSize(const FilePath& path);
// Removes the file; raises the error when it cannot.
void erase(const FilePath& path);
// Creates the folders on the way to a file that are missing. Failures are left to the write
// that follows to report.
void makeFolderOf(const FilePath& file);

// Writes a file so that a failure never costs the old one, and the file stays what it was.
// - Replace: the bytes go to a temporary file in the target's folder, given the old file's
//   permission bits, owner, group and extended attributes, which commit() renames over the
//   target (and then syncs the folder, so the rename itself is on disk); through a symbolic link
//   the file it points to is replaced, keeping the link. Temporary files that a killed save of the
//   same file left behind are removed first. On Windows ReplaceFileW puts it in place, keeping
//   the old file's attributes and security; a target that another program holds open so that
//   it cannot be renamed (a server reading it) is written in place instead.
// - InPlace: where a replaced file would not be the same file (the folder is not writable, the
//   file has more than one hard link, its owner, group or attributes could not be given to the
//   new file), it is rewritten in place. Its old bytes are read into memory and written to a
//   backup first (see backupOf), synced before the first new byte reaches the file; on a failure
//   the old bytes are written back from memory, and the backup goes once the file is whole again,
//   old or new. So whatever moment the program is killed at, the file is wholly old or wholly
//   new, or its backup holds the old bytes whole. A file that has a backup already (from a save
//   that did not finish) is not written in place: that backup may be the only whole copy.
// - Direct: a target that is not a regular file (a device, a pipe, or a name under /proc such
//   as /dev/stdout) is written directly, since renaming over it would destroy it. It is opened
//   without waiting: a pipe that no program reads fails at once.
// One save of a file runs at a time: a writer for an existing file waits a few seconds for
// another save of it (by any process) to end, and otherwise raises an error that names that
// save. A running save holds an advisory lock on the file and on its temporary files, which the
// system drops when the process ends; a temporary file nobody holds is a killed save's leftover.
// Destroying a writer that was not committed removes the temporary file, or puts the old bytes
// back. Writes are buffered.
class SafeWriter {
public:
    enum class Mode { Replace, InPlace, Direct };

    explicit SafeWriter(const FilePath& path);
    ~SafeWriter();
    SafeWriter(const SafeWriter&) = delete;
    SafeWriter& operator=(const SafeWriter&) = delete;

    void write(const char* data, qsizetype size) {
        if (size <= Capacity - m_used) {
            std::memcpy(m_buffer.get() + m_used, data, size_t(size));
            m_used += size;
        } else {
            writeLarge(data, size);
        }
    }
    // Room for size more bytes in the buffer, flushing it first when needed; nullptr when size
    // is larger than the whole buffer. advance() then counts the bytes put there.
    char* room(qsizetype size) {
        if (size > Capacity - m_used) {
            if (size > Capacity)
                return nullptr;
            flush();
        }
        return m_buffer.get() + m_used;
    }
    void advance(qsizetype size) { m_used += size; }
    void commit();
    Mode mode() const { return m_mode; }
    // The written file as it is after commit(); nothing for a device or a pipe.
    const std::optional<FileIdentity>& identity() const { return m_identity; }

private:
    static constexpr qsizetype Capacity = qsizetype(1) << 20;
    void startWriteBack();
    void writeLarge(const char* data, qsizetype size);
    void flush();
    void discard() noexcept;
    void dropTemp() noexcept;
    void startDirect(const native::FileStatus& target);
    bool startReplace(const native::FileStatus* target);
    bool adoptAttributesOf(const native::FileStatus& target);
    void startInPlace();
    bool restoreOldBytes() noexcept;

    std::unique_ptr<char[]> m_buffer;
    qsizetype m_used = 0;
    qsizetype m_written = 0;     // bytes handed to the file so far
    qsizetype m_writtenBack = 0; // of those, the bytes whose write-back to disk was started
    native::NativeFile m_file;
    native::SaveLock m_lock; // held from the start of the save to its end
    Mode m_mode = Mode::Replace;
    QByteArray m_target;    // the file that ends up holding the bytes, links resolved
    QByteArray m_temp;      // empty unless replacing
    FileBuffer m_old;       // in place: the file's bytes before the save
    QByteArray m_backup;    // in place: where they are kept on disk meanwhile
    bool m_touched = false; // in place: the file may no longer hold its old bytes
    std::optional<FileIdentity> m_identity;
};

// In-place saves keep the file's old bytes in a backup for as long as the file is half written:
// `.NAME.tarnwick-backup` beside the file, or, where its folder takes no new file,
// `$XDG_CACHE_HOME/tarnwick/backups/` (default ~/.cache/tarnwick/backups/, on Windows
// %LOCALAPPDATA%\tarnwick\backups\) under a name made
// from the file's full path. A backup that outlives its save means the save did not finish.
// What stands at a backup's name is trusted only where no other user could have put it there
// (see backupOf); one that is not is never restored, removed or written over, and in-place saves
// keep their backup in the other place meanwhile.
struct Backup {
    FilePath path;
    QString owner; // the user name of its owner
    // Why it is not trusted to hold the file's old bytes, as a sentence; empty when it is.
    QString distrust;
    bool trusted() const { return distrust.isEmpty(); }
};
// The backup of the file at path (links followed), if there is one: a trusted one first. It is
// trusted when it is a regular file with one name, owned by the user, by the file's owner or by
// the system's administrator, no larger than the memory, in a folder where no other user can
// replace files (on Windows, where the folder's access list decides that, the folder is not
// judged).
std::optional<Backup> backupOf(const FilePath& path);
// Writes the trusted backup's bytes back over the file, in place, syncs it and then removes the
// backup. A failure raises the error and keeps the backup; so does a backup that is not trusted.
void restoreBackup(const FilePath& path);
// Removes the trusted backup of the file at path, if there is one; one that is not trusted
// raises an error and stays.
void removeBackup(const FilePath& path);

// Removes the temporary files that killed saves of the file at path (links followed) left
// beside it: only this program's (named ".NAME.tmp" and a few letters and digits), only the
// user's own, and none that a running save holds (see SafeWriter). Best effort: it raises
// nothing.
void removeLeftTemps(const FilePath& path);

// The classic runtime code for a system error number.
int runtimeCode(int systemError);

// Test seam: makes the file layer fail on purpose, so tests can prove what a failure leaves.
// Each armed fault fires once, at the next matching call of any file; not thread-safe.
namespace testing {
enum class Step { Open, Write, Sync, Close, Rename, Chown, Attributes };
// The next call of that step fails with systemError (errno, or a Windows error code there). For
// Step::Write, systemError 0 makes the write a short one (half the bytes) instead.
void failNext(Step step, int systemError);
// The write that would go past `bytes` more bytes (written to any file) fails with systemError,
// after writing the bytes up to that point, as a disk that fills up does; 0 makes it a short
// write.
void failAfter(qint64 bytes, int systemError);
// New files in that folder are refused (EACCES), as in a folder the program may not write to,
// which root cannot be kept out of by its permission bits.
void refuseNewFilesIn(const QByteArray& folder);
// How long a save waits for another save of the same file to end before it gives up (a few
// seconds unless set).
void setSaveWait(int milliseconds);
// Calls seeNew with each temporary file the moment it is created, before a byte is written to
// it, as another program that watches the folder could see it.
void watchNewFiles(std::function<void(const QByteArray& path)> seeNew);
// A kill, as far as the files can tell: after `bytes` more bytes were written (to any file) and
// then `steps` more steps that change files (a sync, a truncation, a rename, a removal), the next
// write or step throws SimulatedCrash, and from then on the writers clean nothing up, as a
// killed process would not. Bytes written before stay, as they do in the system's cache.
struct SimulatedCrash {};
void crashAfter(qint64 bytes, int steps = 0);
// Whether the armed crash happened.
bool crashed();
void clearFaults();
} // namespace testing

} // namespace FileIo
