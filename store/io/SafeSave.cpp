// SafeWriter: the three ways a save is made (see FileIo.h), and what it leaves when it fails.
#include "store/io/Backups.h"
#include "store/io/FaultSeam.h"
#include "store/io/FileIo.h"
#include "store/io/FileRead.h"
#include "store/io/FileSteps.h"
#include "store/io/RuntimeErrors.h"
#include "store/io/SaveLock.h"
#include "store/io/TempFiles.h"

#include <algorithm>

namespace FileIo {

namespace {
// The disk is asked to start writing every this many bytes, and large writes go in such steps.
constexpr qsizetype WriteBackStep = qsizetype(8) << 20;
} // namespace

SafeWriter::SafeWriter(const FilePath& path) : m_buffer(new char[size_t(Capacity)]) {
    if (path.isEmpty())
        fail(2);
    const native::Resolved resolved = native::resolveLinks(path.native());
    m_target = resolved.path;

    std::optional<native::FileStatus> target = native::statusOf(m_target);
    if (!target && (resolved.heldOpen || native::lastError() != native::NotFound))
        fail(openFailureCode(native::lastError(), m_target));
    if (target && target->kind == native::Kind::Folder)
        fail(5);

    try {
        if (target && (resolved.heldOpen || target->kind != native::Kind::Regular)) {
            m_mode = Mode::Direct;
            startDirect(*target);
            return;
        }
        // One save of a file at a time; the one before may have replaced the file meanwhile.
        m_lock = lockSaves(m_target, path.display());
        // Its owner is to be given to a new file that replaces it, where the replace does not.
        target = native::statusOf(m_target, native::Links::Follow,
                                  native::ReplaceKeepsAttributes ? native::Ask::Basics
                                                                 : native::Ask::Owner);
        // A file we could not have written to is not replaced either.
        if (target && !native::mayWrite(m_target, *target))
            failWithLastError();
        removeStaleTemps(native::folderOf(m_target), native::nameOf(m_target));
        // A second hard link would keep the old bytes under its name after a rename.
        if (!(target && target->links > 1) && startReplace(target ? &*target : nullptr)) {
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

// A device or a pipe is written as it is, since renaming over it would destroy it. It is opened
// without waiting: a pipe that no program reads fails at once instead of holding the program
// until one does.
void SafeWriter::startDirect(const native::FileStatus& target) {
    m_file = openFile(m_target, native::OpenFor::Device);
    if (m_file.isOpen())
        return;
    const int error = native::lastError();
    if (error == native::NoReader && target.kind == native::Kind::Pipe)
        throw EInOutError(runtimeCode(error), QStringLiteral("No program reads from the pipe"));
    fail(openFailureCode(error, m_target));
}

// Creates the temporary file that commit() puts in the target's place, and makes it the same
// file to the target's users. False when a replace cannot be done: another program holds the
// target so that its name cannot be taken, the folder takes no new file, or the owner, group or
// an attribute cannot be given. The caller then writes in place. Other failures raise the error.
bool SafeWriter::startReplace(const native::FileStatus* target) {
    if (target && !native::mayReplace(m_target)) {
        const int error = native::lastError();
        if (native::isRefusal(error))
            return false;
        fail(openFailureCode(error, m_target));
    }
    // A new file gets what every new file gets. One that replaces a file is its owner's alone
    // until it has the file's owner and group: only then are the file's rights its audience.
    m_file = createTemp(native::folderOf(m_target), native::nameOf(m_target), &m_temp,
                        target ? native::Access::OwnerOnly : native::Access::Default);
    if (!m_file.isOpen()) {
        const int error = native::lastError();
        if (target && native::isRefusal(error))
            return false; // a folder we may not write to: the file itself may still be written
        fail(error == native::NotFound ? 3 : runtimeCode(error));
    }
    if (target && !native::ReplaceKeepsAttributes && !adoptAttributesOf(*target)) {
        dropTemp(); // and keep the lock: the save goes on in place
        return false;
    }
    return true;
}

bool SafeWriter::adoptAttributesOf(const native::FileStatus& target) {
    const std::optional<native::FileStatus> made = native::statusOf(m_file, native::Ask::Owner);
    int error = 0;
    const bool sameOwner = made && made->owner == target.owner && made->group == target.group;
    if (!sameOwner &&
        (faults::take(testing::Step::Chown, &error) || !native::setOwner(m_file, target)))
        return false;
    // After the owner: changing it clears the set-user-ID and set-group-ID bits.
    native::setPermissions(m_file, target.permissions & 07777);
    return !faults::take(testing::Step::Attributes, &error) &&
           native::copyExtendedAttributes(m_target, m_file);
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
    m_file = openFile(m_target, native::OpenFor::Rewriting);
    if (!m_file.isOpen())
        fail(openFailureCode(native::lastError(), m_target));
    const std::optional<native::FileStatus> status = native::statusOf(m_file, native::Ask::Owner);
    if (!status)
        failWithLastError();
    m_old = readFile(FilePath::fromNative(m_target), 0, 0);
    m_backup = keepBackup(m_target, m_old, *status);
}

SafeWriter::~SafeWriter() {
    discard();
}

void SafeWriter::flush() {
    m_touched = m_touched || m_used > 0;
    writeAll(m_file, m_buffer.get(), m_used);
    m_written += m_used;
    m_used = 0;
    startWriteBack();
}

// The disk starts writing what the file holds while the rest is still being put together, so the
// final sync waits only for the tail instead of for the whole file.
void SafeWriter::startWriteBack() {
    if (m_mode == Mode::Replace && m_written - m_writtenBack >= WriteBackStep) {
        native::startWriteBack(m_file, m_writtenBack, m_written - m_writtenBack);
        m_writtenBack = m_written;
    }
}

void SafeWriter::writeLarge(const char* data, qsizetype size) {
    flush();
    if (size >= Capacity) {
        // In steps, so that the disk writes the first while the next are copied.
        m_touched = true;
        for (qsizetype done = 0; done < size;) {
            const qsizetype n = std::min(WriteBackStep, size - done);
            writeAll(m_file, data + done, n);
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
            faults::stepPoint();
            if (!native::truncate(m_file, m_written))
                failWithLastError();
        }
        if (m_mode != Mode::Direct) {
            if ((error = syncFile(m_file)))
                fail(runtimeCode(error));
            // A replaced file is known after the replace, where it does not keep the number of
            // the file written.
            const bool known = m_mode == Mode::InPlace || native::ReplaceKeepsWrittenFile;
            if (const std::optional<native::FileStatus> status =
                    known ? native::statusOf(m_file) : std::nullopt)
                m_identity = identityFrom(*status, &m_file);
        }
        if (m_mode == Mode::InPlace)
            m_touched = false; // the new bytes are on disk: nothing to put back any more
        native::NativeFile file = std::move(m_file);
        if (faults::take(testing::Step::Close, &error))
            fail(runtimeCode(error));
        if (!file.close())
            failWithLastError();
        if (m_mode == Mode::Replace) {
            faults::stepPoint();
            if (faults::take(testing::Step::Rename, &error) ||
                (!native::replace(m_temp, m_target) && (error = native::lastError())))
                fail(runtimeCode(error));
            m_temp.clear();
            syncFolder(native::folderOf(m_target));
            // The replace gave the file a new change time. Another file there by now is someone
            // else's: the identity of the written one then tells it apart, where the replace
            // keeps the written file's number.
            const std::optional<FileIdentity> now = identityOf(FilePath::fromNative(m_target));
            if (now && (!native::ReplaceKeepsWrittenFile ||
                        (m_identity && now->inode == m_identity->inode &&
                         now->device == m_identity->device)))
                m_identity = now;
        }
        if (!m_backup.isEmpty()) {
            // The file is whole and on disk: its backup has done its work.
            faults::stepPoint();
            (void)native::remove(m_backup);
            syncFolder(native::folderOf(m_backup));
            m_backup.clear();
        }
    } catch (...) {
        discard();
        throw;
    }
    m_lock.release();
}

// Writes the old bytes back over the file and cuts it to their length. Best effort: it runs
// while another error is on its way to the user. True when they are back and synced.
bool SafeWriter::restoreOldBytes() noexcept {
    native::NativeFile reopened;
    if (!m_file.isOpen())
        reopened = native::open(m_target, native::OpenFor::Rewriting);
    const native::NativeFile& file = m_file.isOpen() ? m_file : reopened;
    if (!file.isOpen())
        return false;
    const char* p = m_old.data.get();
    qsizetype left = m_old.size;
    qint64 at = 0;
    while (left > 0) {
        const qsizetype n =
            native::writeAt(file, p, std::min<qsizetype>(left, qsizetype(1) << 30), at);
        if (n <= 0)
            break;
        p += n;
        at += n;
        left -= n;
    }
    return left == 0 && native::truncate(file, m_old.size) && native::sync(file);
}

// Gives up the temporary file of a replace that is not to be.
void SafeWriter::dropTemp() noexcept {
    (void)m_file.close();
    if (!m_temp.isEmpty())
        (void)native::remove(m_temp);
    m_temp.clear();
}

void SafeWriter::discard() noexcept {
    if (faults::killed()) {
        // A killed program cleans nothing up; the system closes its files and drops its locks.
        (void)m_file.close();
        m_lock.release();
        return;
    }
    bool whole = true;
    if (m_mode == Mode::InPlace && m_touched)
        whole = restoreOldBytes();
    m_touched = false;
    dropTemp();
    // The backup goes once the file holds its old bytes again; else it is what the user has.
    if (!m_backup.isEmpty() && whole) {
        (void)native::remove(m_backup);
        native::syncFolder(native::folderOf(m_backup));
    }
    m_backup.clear();
    m_lock.release();
}

} // namespace FileIo
