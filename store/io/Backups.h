#pragma once

#include "store/io/FileIo.h"
#include "store/io/NativeFile.h"

#include <QByteArray>

#include <optional>

// The backups of in-place saves (see FileIo::Backup): where they go, when one is trusted, and
// how one is written. backupOf, restoreBackup and removeBackup are FileIo.h's.
namespace FileIo {

// The path of the trusted backup of target, if there is one.
std::optional<QByteArray> existingBackup(const QByteArray& target);
// Keeps the old bytes of target (of that status) in a backup beside it, or in the cache when its
// folder takes no new file, whole on disk when this returns. Returns the backup's path.
QByteArray keepBackup(const QByteArray& target, const FileBuffer& old,
                      const native::FileStatus& status);

} // namespace FileIo
