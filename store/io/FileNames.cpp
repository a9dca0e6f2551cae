// What stands at a file's name, where its links lead, and the names made and removed on the
// user's behalf.
#include "store/io/FileIo.h"
#include "store/io/FileSteps.h"

namespace FileIo {

std::optional<FilePath> linkTarget(const FilePath& path) {
    if (path.isEmpty())
        return std::nullopt;
    // The link itself must be asked about: following it would report the kind of the file behind
    // it, never Link.
    const std::optional<native::FileStatus> status =
        native::statusOf(path.native(), native::Links::Keep);
    if (!status || status->kind != native::Kind::Link)
        return std::nullopt;
    const native::Resolved target = native::resolveLinks(path.native());
    // A held-open name such as /proc/self/fd/1 stands for no path that could be written to, so it
    // is answered like no link.
    return target.heldOpen ? std::nullopt : std::optional(FilePath::fromNative(target.path));
}

bool exists(const FilePath& path) {
    if (path.isEmpty())
        return false;
    const std::optional<native::FileStatus> status = native::statusOf(path.native());
    // Links were followed, so one that leads nowhere counts as not existing.
    return status && status->kind != native::Kind::Folder;
}

qint64 regularFileSize(const FilePath& path) {
    if (path.isEmpty())
        return -1;
    const std::optional<native::FileStatus> status = native::statusOf(path.native());
    // An empty file gives 0, so callers must test for a negative result.
    return status && status->kind == native::Kind::Regular ? status->size : -1;
}

void makeFolderOf(const FilePath& file) {
    native::makeFolders(native::folderOf(file.native()), native::Access::Default);
}

void erase(const FilePath& path) {
    if (!native::remove(path.native()))
        fail(openFailureCode(native::lastError(), path.native()));
}

} // namespace FileIo
