#include "store/io/Backups.h"

#include "store/io/FaultSeam.h"
#include "store/io/FileRead.h"
#include "store/io/FileSteps.h"
#include "store/io/RuntimeErrors.h"
#include "store/io/TempFiles.h"

#include <QCryptographicHash>

namespace FileIo {

namespace {

struct BackupPlace {
    QByteArray folder;
    QByteArray name;
    QByteArray tempBase; // the temporary file it is written to is named after this
    QByteArray path() const { return native::join(folder, name); }
};

BackupPlace besideBackup(const QByteArray& target) {
    const QByteArray name = native::nameOf(target);
    return {native::folderOf(target), '.' + name + ".tarnwick-backup", name};
}

// In the cache, a backup is named after the target's full path, so that two files of the same
// name in different folders keep apart.
std::optional<BackupPlace> cacheBackup(const QByteArray& target) {
    const QByteArray home = native::cacheHome();
    const QByteArray key = home.isEmpty() ? QByteArray() : native::fileKey(target);
    if (key.isEmpty())
        return std::nullopt;
    const QByteArray name =
        QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16) + '-' +
        native::nameOf(target).left(100) + ".tarnwick-backup";
    return BackupPlace{native::join(native::join(home, "tarnwick"), "backups"), name, name};
}

// What stands where a backup of a file would be, and why it cannot be trusted to hold the file's
// old bytes (empty when it can).
struct FoundBackup {
    QByteArray path;
    native::FileStatus status;
    QString distrust;
};

// A backup is trusted when nobody but us could have put it there: it belongs to us, to the
// file's owner (who may write the file itself anyway) or to the system's administrator, is a
// regular file with no other name (a hard link could make another file of ours look like it),
// and stands in a folder where no other user can rename or replace files. An in-place save wrote
// the backup from memory, so one larger than the memory is no backup of ours either.
std::optional<FoundBackup> inspectBackup(const QByteArray& backup, const QByteArray& target) {
    const std::optional<native::FileStatus> status =
        native::statusOf(backup, native::Links::Keep, native::Ask::Owner);
    if (!status)
        return std::nullopt;
    FoundBackup found{backup, *status, {}};
    const std::optional<native::FileStatus> file =
        native::statusOf(target, native::Links::Follow, native::Ask::Owner);
    const auto ours = [&](const native::Owner& owner) {
        return owner.known() && (native::isCurrentUser(owner) || native::isAdministrator(owner) ||
                                 (file && owner == file->owner));
    };
    if (status->kind == native::Kind::Link)
        found.distrust = QStringLiteral("It is a symbolic link");
    else if (status->kind != native::Kind::Regular)
        found.distrust = QStringLiteral("It is not a regular file");
    else if (!ours(status->owner))
        found.distrust = QStringLiteral("It belongs to another user");
    else if (status->links != 1)
        found.distrust = QStringLiteral("It has %1 hard links").arg(status->links);
    else if (status->size > native::memorySize())
        found.distrust = QStringLiteral("It is larger than the memory of this computer");
    else if (native::othersMayReplaceFilesIn(native::folderOf(backup), ours))
        found.distrust = QStringLiteral("Other users can replace files in its folder");
    return found;
}

// The backup of target, beside it or in the cache: a trusted one first.
std::optional<FoundBackup> findBackup(const QByteArray& target) {
    std::optional<FoundBackup> distrusted;
    const std::optional<BackupPlace> cache = cacheBackup(target);
    for (const QByteArray& place :
         {besideBackup(target).path(), cache ? cache->path() : QByteArray()}) {
        std::optional<FoundBackup> found =
            place.isEmpty() ? std::nullopt : inspectBackup(place, target);
        if (found && found->distrust.isEmpty())
            return found;
        if (found && !distrusted)
            distrusted = std::move(found);
    }
    return distrusted;
}

// The trusted backup of target, or nothing; one that is not trusted raises an error.
std::optional<FoundBackup> trustedBackup(const QByteArray& target) {
    std::optional<FoundBackup> found = findBackup(target);
    if (found && !found->distrust.isEmpty())
        throw RuntimeError(QStringLiteral("%1 is not a backup this program trusts. %2.")
                               .arg(FilePath::fromNative(found->path).display(), found->distrust));
    return found;
}

QString untrustedPlace(const QByteArray& backup) {
    return QStringLiteral("The old bytes of this file cannot be kept in a backup: %1 stands in the "
                          "backup's place, and it is not a backup this program trusts")
        .arg(FilePath::fromNative(backup).display());
}

// Writes the bytes to a temporary file, syncs it, renames it to the backup's name and syncs the
// folder: once this returns, the backup is whole on disk, and until then there is none.
// It is made readable by its owner alone; only where it has the target's owner and group too
// does it get the target's permission bits, so that it never reaches anyone the file does not.
QByteArray writeBackup(const BackupPlace& place, const FileBuffer& bytes,
                       const native::FileStatus& target) {
    QByteArray temp;
    native::NativeFile file =
        createTemp(place.folder, place.tempBase, &temp, native::Access::OwnerOnly);
    if (!file.isOpen()) {
        const int error = native::lastError();
        fail(error == native::NotFound ? 3 : runtimeCode(error));
    }
    try {
        const std::optional<native::FileStatus> made = native::statusOf(file, native::Ask::Owner);
        if (made && made->owner == target.owner && made->group == target.group)
            native::setPermissions(file, (target.permissions & 0777) | 0600);
        writeAll(file, bytes.data.get(), bytes.size);
        if (const int error = syncFile(file, false))
            fail(runtimeCode(error));
        if (!file.close())
            failWithLastError();
        faults::stepPoint();
        if (!native::rename(temp, place.path()))
            failWithLastError();
    } catch (...) {
        (void)file.close(); // a file still open is not removed on Windows
        if (!faults::killed())
            (void)native::remove(temp);
        throw;
    }
    syncFolder(place.folder);
    return place.path();
}

} // namespace

std::optional<QByteArray> existingBackup(const QByteArray& target) {
    const std::optional<FoundBackup> found = findBackup(target);
    if (found && found->distrust.isEmpty())
        return found->path;
    return std::nullopt;
}

// A place where something already stands is not used: it was not trusted as a backup, and it is
// left alone, whoever's it is.
QByteArray keepBackup(const QByteArray& target, const FileBuffer& old,
                      const native::FileStatus& status) {
    try {
        const BackupPlace beside = besideBackup(target);
        if (const std::optional<FoundBackup> other = inspectBackup(beside.path(), target))
            throw EInOutError(5, untrustedPlace(other->path));
        return writeBackup(beside, old, status);
    } catch (const EInOutError& beside) {
        const std::optional<BackupPlace> cache = cacheBackup(target);
        if (!cache)
            throw;
        if (inspectBackup(cache->path(), target))
            throw;
        native::makeFolders(cache->folder, native::Access::OwnerOnly);
        removeStaleTemps(cache->folder, cache->tempBase);
        try {
            return writeBackup(*cache, old, status);
        } catch (const EInOutError&) {
            // Unless the folder refused it, what went wrong beside the file says most.
            if (beside.code() == 5)
                throw;
            throw EInOutError(beside.code());
        }
    }
}

std::optional<Backup> backupOf(const FilePath& path) {
    const native::Resolved target = native::resolveLinks(path.native());
    if (path.isEmpty() || target.heldOpen)
        return std::nullopt;
    const std::optional<FoundBackup> found = findBackup(target.path);
    if (!found)
        return std::nullopt;
    return Backup{FilePath::fromNative(found->path), native::userName(found->status.owner),
                  found->distrust};
}

void restoreBackup(const FilePath& path) {
    const QByteArray target = native::resolveLinks(path.native()).path;
    const std::optional<FoundBackup> backup = trustedBackup(target);
    if (!backup)
        return;
    // The file read is the one judged: no link is followed, and nothing took its place since.
    const ReadableFile file(FilePath::fromNative(backup->path), native::OpenFor::ReadingNoLink);
    const std::optional<native::FileStatus> now = native::statusOf(file.file(), native::Ask::Owner);
    if (!now || now->number != backup->status.number || now->device != backup->status.device ||
        now->owner != backup->status.owner || now->links != 1)
        throw RuntimeError(QStringLiteral("%1 changed while it was restored; it is not restored")
                               .arg(FilePath::fromNative(backup->path).display()));
    const FileBuffer old = readOpenFile(file, 0, 0);
    // In place, so the file stays the same file; the backup stays until the file is whole. A file
    // that is gone meanwhile is made again as readable as its backup, which is no more than it was.
    native::NativeFile restored =
        openFile(target, native::OpenFor::Restoring, backup->status.permissions & 0777);
    if (!restored.isOpen())
        fail(openFailureCode(native::lastError(), target));
    writeAll(restored, old.data.get(), old.size);
    faults::stepPoint();
    if (!native::truncate(restored, old.size))
        failWithLastError();
    if (const int error = syncFile(restored))
        fail(runtimeCode(error));
    if (!restored.close())
        failWithLastError();
    removeBackup(path);
}

void removeBackup(const FilePath& path) {
    const std::optional<FoundBackup> backup =
        trustedBackup(native::resolveLinks(path.native()).path);
    if (!backup)
        return;
    faults::stepPoint();
    // One that is gone already has done its work.
    if (!native::remove(backup->path) && native::lastError() != native::NotFound)
        failWithLastError();
    syncFolder(native::folderOf(backup->path));
}

} // namespace FileIo
