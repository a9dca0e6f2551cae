#pragma once

#include <QtGlobal>

namespace FileIo {

// What tells a file apart from the same name holding other bytes: another program that changes
// it gives it another size, modification time or change time, or puts another file (inode) in
// its place. A program can set the modification time back (as `touch -r` or `cp -p` do), but not
// the change time, which the system sets at every write; the edges catch a change on a file
// system that keeps no change time, as long as it touches the first or last block.
struct FileIdentity {
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    qint64 changed = 0;  // the change time, nanoseconds since the epoch; 0 where there is none
    quint64 inode = 0;
    quint64 device = 0;
    quint64 edges = 0; // a hash of the first and last 4 KiB of a file that could be read
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace FileIo
