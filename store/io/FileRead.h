#pragma once

#include "store/io/FileIo.h"
#include "store/io/NativeFile.h"

// Reading files whole, for the reads of FileIo.h and for the restore of a backup.
namespace FileIo {

// A regular file opened for reading, closed when this goes. Anything else (a pipe, a device, a
// socket, a folder) is refused as access denied without waiting for it.
class ReadableFile {
public:
    explicit ReadableFile(const FilePath& path, native::OpenFor how = native::OpenFor::Reading);

    const native::NativeFile& file() const { return m_file; }
    const native::FileStatus& status() const { return m_status; }
    qsizetype size() const { return qsizetype(m_status.size); }
    FileIdentity identity() const;

private:
    native::NativeFile m_file;
    native::FileStatus m_status;
};

FileBuffer readOpenFile(const ReadableFile& file, qsizetype before, qsizetype after);

// The identity of a file of that status; its edges are hashed where it is a regular file that
// is open for reading (`readable`).
FileIdentity identityFrom(const native::FileStatus& status,
                          const native::NativeFile* readable = nullptr);

} // namespace FileIo
