/*
 * Makes uniquely named temporary files beside a file and clears away those that ended saves left
 * there. Creation and cleanup share one prefix, so a change to the naming must keep both in step.
 * Cleanup on its own path first takes the file's save lock, then lists the folder, filters by
 * name, and checks each candidate through an open handle before removing it.
 */
#include "store/io/TempFiles.h"

#include "store/io/FaultSeam.h"
#include "store/io/FileIo.h"

#include <QRandomGenerator>

#include <algorithm>

namespace FileIo {

namespace {

QByteArray tempPrefix(const QByteArray& base) {
    // Cutting the base at 100 bytes bounds the whole name: 1 + 100 + 4, and at most 7 base-36
    // digits of a 32-bit number, make 112 bytes.
    return '.' + base.left(100) + ".tmp";
}

// Accepts just what createTemp can append: for the prefix ".a.txt.tmp", ".a.txt.tmp1z9" matches,
// while ".a.txt.tmp" and ".a.txt.tmp.bak" do not.
bool isTempOf(const QByteArray& name, const QByteArray& prefix) {
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return false;
    const QByteArrayView suffix = QByteArrayView(name).sliced(prefix.size());
    return std::all_of(suffix.begin(), suffix.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// Another user's is never removed, even where the folder would allow it.
void removeIfLeftOver(const QByteArray& path) {
    const native::NativeFile file = native::openUnheld(path);
    if (!file.isOpen())
        return;
    // Kind and owner are asked of the opened file, not of its path; when the status cannot be
    // read, the file stays.
    const std::optional<native::FileStatus> status = native::statusOf(file, native::Ask::Owner);
    if (status && status->kind == native::Kind::Regular && native::isCurrentUser(status->owner))
        (void)native::removeOpened(file, path);
}

} // namespace

native::NativeFile createTemp(const QByteArray& folder, const QByteArray& base, QByteArray* temp,
                              native::Access access) {
    for (int attempt = 0;; ++attempt) {
        *temp = native::join(folder,
                             tempPrefix(base) +
                                 QByteArray::number(QRandomGenerator::global()->generate(), 36));
        int error = 0;
        if (faults::refusesNewFilesIn(folder)) {
            error = native::AccessDenied;
        } else if (!faults::take(testing::Step::Open, &error)) {
            native::NativeFile file = native::createNew(*temp, access);
            if (file.isOpen()) {
                faults::announceNewFile(*temp);
                return file;
            }
            // Read before the closed file object goes out of scope, and set again below once *temp
            // is cleared, so the caller finds the error of the creation itself.
            error = native::lastError();
        }
        // Only a name clash is worth a new random number. Attempts 0 to 100 give 101 tries; other
        // errors end the loop at once.
        if (error != native::AlreadyExists || attempt == 100) {
            temp->clear();
            native::setLastError(error);
            return native::NativeFile();
        }
    }
}

void removeStaleTemps(const QByteArray& folder, const QByteArray& base) {
    const QByteArray prefix = tempPrefix(base);
    for (const QByteArray& name : native::namesIn(folder, prefix)) {
        if (isTempOf(name, prefix))
            removeIfLeftOver(native::join(folder, name));
    }
}

void removeLeftTemps(const FilePath& path) {
    const native::Resolved target = native::resolveLinks(path.native());
    if (path.isEmpty() || target.heldOpen)
        return;
    // While a save of the file runs, its temporary files are its own business: a backup's
    // temporary file, for one, is renamed after it is closed.
    bool busy = false;
    qint64 holder = 0;
    // Held to the end of the function, so it covers the removal as well as the test.
    const native::SaveLock lock = native::tryLockSaves(target.path, &busy, &holder);
    if (!busy)
        removeStaleTemps(native::folderOf(target.path), native::nameOf(target.path));
}

} // namespace FileIo
