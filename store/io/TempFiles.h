#pragma once

#include "store/io/NativeFile.h"

#include <QByteArray>

// The temporary files of saves: named ".NAME.tmp" followed by a few letters and digits, beside
// the file they are for, and removed by the next save or load of that file where a killed save
// left them.
namespace FileIo {

// Creates a new temporary file in folder for the file named base, for reading and writing, that
// the given users may open from the start: a file that is widened later could be opened by
// another user meanwhile, and that user would keep reading it. It stays the running save's
// while it is open (see native::createNew). Closed with the error left when it cannot be made;
// *temp is then empty.
native::NativeFile createTemp(const QByteArray& folder, const QByteArray& base, QByteArray* temp,
                              native::Access access);
// Removes the temporary files that saves of the file named base left in folder when they were
// killed before they could remove them: the user's own that no running save holds.
void removeStaleTemps(const QByteArray& folder, const QByteArray& base);

} // namespace FileIo
