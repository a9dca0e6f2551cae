#include "store/io/FileRead.h"

#include "store/io/FileSteps.h"

#include <QHashFunctions>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace FileIo {

namespace {

// The hash of a file's first and last blocks, where they could be read.
constexpr qint64 EdgeBytes = 4096;
quint64 edgeHash(const native::NativeFile& file, qint64 size) {
    char block[EdgeBytes];
    const qint64 head = std::min(size, EdgeBytes);
    const qsizetype got = native::readAt(file, block, head, 0);
    if (got < 0)
        return 0;
    quint64 hash = qHashBits(block, size_t(got), 1);
    if (size > EdgeBytes) {
        const qint64 tail = std::min(size - EdgeBytes, EdgeBytes);
        const qsizetype more = native::readAt(file, block, tail, size - tail);
        if (more < 0)
            return 0;
        hash = qHashBits(block, size_t(more), size_t(hash));
    }
    return hash;
}

// Up to size bytes at offset at, or the error; 0 at the end.
qsizetype readSome(const native::NativeFile& file, char* into, qsizetype size, qint64 at) {
    const qsizetype n = native::readAt(file, into, size, at);
    if (n < 0)
        failWithLastError();
    return n;
}

// From this size on a file is read in parts side by side: most of a read's time goes to the
// kernel's clearing and filling of the buffer's fresh pages, which threads share well.
constexpr qsizetype PartedRead = qsizetype(8) << 20;
constexpr int ReadParts = 4;

// Reads bytes [from, to) of the file into at; false when the file ends before.
bool readRange(const native::NativeFile& file, char* at, qsizetype from, qsizetype to) {
    while (from < to) {
        const qsizetype n = readSome(file, at, to - from, from);
        if (n == 0)
            return false;
        at += n;
        from += n;
    }
    return true;
}

// Reads the first `size` bytes of a large file in parts on threads of their own; false when the
// file turned out shorter, which the caller reads again the plain way.
bool readInParts(const native::NativeFile& file, char* at, qsizetype size) {
    std::vector<std::thread> parts;
    std::vector<char> whole(ReadParts, 1); // char, not bool: each thread writes its own
    std::vector<std::exception_ptr> failed(ReadParts);
    auto part = [&](int k) {
        try {
            const qsizetype from = size * k / ReadParts;
            whole[size_t(k)] = readRange(file, at + from, from, size * (k + 1) / ReadParts);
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

// Smaller files are read: setting up a mapping costs more than copying a few pages.
constexpr qsizetype MapThreshold = qsizetype(64) << 10;

} // namespace

FileIdentity identityFrom(const native::FileStatus& status, const native::NativeFile* readable) {
    FileIdentity id{status.size, status.modified, status.changed, status.number, status.device, 0};
    if (readable && status.kind == native::Kind::Regular)
        id.edges = edgeHash(*readable, status.size);
    return id;
}

ReadableFile::ReadableFile(const FilePath& path, native::OpenFor how) {
    if (path.isEmpty())
        fail(2);
    m_file = openFile(path.native(), how);
    if (!m_file.isOpen())
        fail(openFailureCode(native::lastError(), path.native()));
    const std::optional<native::FileStatus> status = native::statusOf(m_file);
    if (!status)
        failWithLastError();
    if (status->kind != native::Kind::Regular)
        fail(5);
    m_status = *status;
}

FileIdentity ReadableFile::identity() const {
    return identityFrom(m_status, &m_file);
}

FileBuffer readOpenFile(const ReadableFile& file, qsizetype before, qsizetype after) {
    // A regular file is read into a buffer of its exact size; one that grows while it is read
    // makes the buffer grow.
    const native::NativeFile& f = file.file();
    qsizetype capacity = file.size();
    FileBuffer out;
    out.identity = file.identity();
    out.data = allocateBig(size_t(before + capacity + after));
    if (capacity >= PartedRead && readInParts(f, out.data.get() + before, capacity))
        out.size = capacity; // the loop below reads what was added meanwhile
    for (;;) {
        if (out.size == capacity) {
            char probe;
            if (readSome(f, &probe, 1, out.size) == 0)
                break;
            const qsizetype grown = capacity + capacity / 2 + (qsizetype(1) << 16);
            BigBuffer bigger = allocateBig(size_t(before + grown + after));
            std::memcpy(bigger.get() + before, out.data.get() + before, size_t(out.size));
            out.data = std::move(bigger);
            capacity = grown;
            out.data[size_t(before + out.size++)] = probe;
            continue;
        }
        const qsizetype n =
            readSome(f, out.data.get() + before + out.size, capacity - out.size, out.size);
        if (n == 0)
            break;
        out.size += n;
    }
    return out;
}

FileBuffer readFile(const FilePath& path, qsizetype before, qsizetype after) {
    return readOpenFile(ReadableFile(path), before, after);
}

FileBuffer mapFile(const FilePath& path, qsizetype before, qsizetype after) {
    const ReadableFile file(path);
    if (file.size() >= MapThreshold) {
        if (BigBuffer mapped = native::mapPrivately(file.file(), file.size(), before, after)) {
            FileBuffer out;
            out.data = std::move(mapped);
            out.size = file.size();
            out.identity = file.identity();
            return out;
        }
    }
    return readOpenFile(file, before, after);
}

void readPieces(const FilePath& path, qsizetype pieceSize,
                const std::function<void(QByteArrayView piece)>& use) {
    const ReadableFile file(path);
    std::unique_ptr<char[]> piece(new char[size_t(pieceSize)]);
    for (qint64 at = 0;;) {
        const qsizetype n = readSome(file.file(), piece.get(), pieceSize, at);
        if (n == 0)
            return;
        at += n;
        use(QByteArrayView(piece.get(), n));
    }
}

QByteArray readHead(const FilePath& path, qsizetype maxBytes) {
    const ReadableFile file(path);
    QByteArray head(std::min(maxBytes, file.size()), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < head.size()) {
        const qsizetype n = readSome(file.file(), head.data() + got, head.size() - got, got);
        if (n == 0)
            break;
        got += n;
    }
    head.truncate(got);
    return head;
}

// Without waiting: another program may have put a pipe there meanwhile. Not through the test
// faults, which are meant for the reads and saves.
std::optional<FileIdentity> identityOf(const FilePath& path) {
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<native::FileStatus> status = native::statusOf(path.native());
    if (!status)
        return std::nullopt;
    if (status->kind != native::Kind::Regular)
        return identityFrom(*status);
    const native::NativeFile file = native::open(path.native(), native::OpenFor::Reading);
    const std::optional<native::FileStatus> opened =
        file.isOpen() ? native::statusOf(file) : std::nullopt;
    return opened ? identityFrom(*opened, &file) : identityFrom(*status);
}

} // namespace FileIo
