#pragma once

#include "store/FilePath.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <functional>
#include <memory>

// The one place that talks to the operating system about files. Everything above it is portable.
// Failures leave it as EInOutError with the runtime's codes: 2 file not found, 3 a folder of the
// path is missing, 4 too many open files, 5 access denied, else the system's error number.
struct stat;

namespace FileIo {

// A file's contents in one buffer: `before` spare bytes, the contents, `after` spare bytes.
struct FileBuffer {
    std::unique_ptr<char[]> data;
    qsizetype size = 0; // of the contents alone
};
// Only a regular file is read: anything else (a pipe, a device, a socket, a folder) is refused
// as access denied (code 5) without waiting for it.
FileBuffer readFile(const FilePath& path, qsizetype before, qsizetype after);
// Reads a regular file piece by piece, for a pass that needs no whole copy of it.
void readPieces(const FilePath& path, qsizetype pieceSize,
                const std::function<void(QByteArrayView piece)>& use);

// True when the path names something that exists and is not a folder.
bool exists(const FilePath& path);
// The size of the regular file at path (links followed); -1 when there is none (nothing there,
// a folder, a device, a pipe).
qint64 regularFileSize(const FilePath& path);
// Creates the folders on the way to a file that are missing. Failures are left to the write
// that follows to report.
void makeFolderOf(const FilePath& file);

// Writes a file so that a failure never costs the old one, and the file stays what it was.
// - Replace: the bytes go to a temporary file in the target's folder, given the old file's
//   permission bits, owner and group, which commit() renames over the target; through a symbolic
//   link the file it points to is replaced, keeping the link.
// - InPlace: where a replaced file would not be the same file (the folder is not writable, the
//   file has more than one hard link, its owner or group could not be given to the new file), it
//   is rewritten in place: its old bytes are read into memory first, and on any failure they are
//   written back before the error is raised.
// - Direct: a target that exists and is not a regular file (a device, a pipe) is written
//   directly, since renaming over it would destroy it.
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

private:
    static constexpr qsizetype Capacity = qsizetype(1) << 20;
    void startWriteBack();
    void writeLarge(const char* data, qsizetype size);
    void flush();
    void discard() noexcept;
    bool startReplace(const struct stat* target);
    void startInPlace();
    void restoreOldBytes() noexcept;

    std::unique_ptr<char[]> m_buffer;
    qsizetype m_used = 0;
    qsizetype m_written = 0;     // bytes handed to the file so far
    qsizetype m_writtenBack = 0; // of those, the bytes whose write-back to disk was started
    int m_fd = -1;
    Mode m_mode = Mode::Replace;
    QByteArray m_target;    // the file that ends up holding the bytes, links resolved
    QByteArray m_temp;      // empty unless replacing
    FileBuffer m_old;       // in place: the file's bytes before the save
    bool m_touched = false; // in place: the file may no longer hold its old bytes
};

// The classic runtime code for a system error number.
int runtimeCode(int systemError);

// Test seam: makes the file layer fail on purpose, so tests can prove what a failure leaves.
// Each armed fault fires once, at the next matching call of any file; not thread-safe.
namespace testing {
enum class Step { Open, Write, Sync, Close, Rename, Chown };
// The next call of that step fails with systemError. For Step::Write, systemError 0 makes the
// write a short one (half the bytes) instead.
void failNext(Step step, int systemError);
void clearFaults();
} // namespace testing

} // namespace FileIo
