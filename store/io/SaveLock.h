#pragma once

#include "store/io/NativeFile.h"

#include <QByteArray>
#include <QString>

namespace FileIo {

// Takes the lock of the saves of the file target, waiting a few seconds for another save of it
// to end; raises an error that names the other save (as `shown`, and by its process where the
// system tells) when it does not. No lock where the file cannot be locked: the save goes on
// without.
native::SaveLock lockSaves(const QByteArray& target, const QString& shown);

} // namespace FileIo
