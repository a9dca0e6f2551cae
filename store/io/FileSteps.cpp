/*
 * Puts fault injection and error translation between the file code and the native calls. An
 * injected open or write failure is planted in lastError, so it is handled like a real one.
 * Opening returns a closed file and syncing an error number, which leaves the decision to the
 * caller; writing raises at once.
 */
#include "store/io/FileSteps.h"

#include "store/io/FaultSeam.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"

#include <algorithm>

namespace FileIo {

void fail(int code) {
    throw EInOutError(code);
}

void failWithLastError() {
    fail(runtimeCode(native::lastError()));
}

int openFailureCode(int error, const QByteArray& path) {
    // For a/b.txt, a missing folder a gives 3. The error is passed in because isFolder's own
    // system call may replace lastError.
    if (error == native::NotFound && !isFolder(native::folderOf(path)))
        return 3;
    return runtimeCode(error);
}

bool isFolder(const QByteArray& path) {
    const std::optional<native::FileStatus> status = native::statusOf(path);
    return status && status->kind == native::Kind::Folder;
}

native::NativeFile openFile(const QByteArray& path, native::OpenFor how, quint32 permissions) {
    int error = 0;
    if (faults::take(testing::Step::Open, &error)) {
        native::setLastError(error);
        return native::NativeFile();
    }
    return native::open(path, how, permissions);
}

void writeAll(const native::NativeFile& file, const char* data, qsizetype size) {
    while (size > 0) {
        size_t chunk = size_t(std::min<qsizetype>(size, qsizetype(1) << 30));
        qsizetype written;
        int error = 0;
        if (faults::takeWrite(&chunk, &error)) {
            if (error == 0) {
                written = native::write(file, data, qsizetype(chunk / 2));
            } else {
                native::setLastError(error);
                written = -1;
            }
        } else {
            // chunk itself takes the budgeted size, so a write cut down here is not mistaken below
            // for a full disk.
            chunk = faults::writeBudget(chunk);
            written = native::write(file, data, qsizetype(chunk));
        }
        if (written < 0)
            failWithLastError();
        // A short write leaves no error number of its own: 50 of 100 bytes written raises
        // DiskFull's code.
        if (size_t(written) < chunk)
            fail(runtimeCode(native::DiskFull));
        data += written;
        size -= written;
    }
}

int syncFile(const native::NativeFile& file, bool mayFault) {
    faults::stepPoint();
    int error = 0;
    if (mayFault && faults::take(testing::Step::Sync, &error))
        return error;
    return native::sync(file) ? 0 : native::lastError();
}

void syncFolder(const QByteArray& folder) {
    faults::stepPoint();
    native::syncFolder(folder);
}

} // namespace FileIo
