#pragma once

#include "store/io/NativeFile.h"

#include <QByteArray>

// The steps of the file layer's work as the policy takes them: each passes the test faults
// first (FileIo::testing), and a failure leaves it as EInOutError with the runtime's code.
namespace FileIo {

[[noreturn]] void fail(int code);
// Raises the error the last system call left.
[[noreturn]] void failWithLastError();
// A path that does not name an existing file is "not found" when its folder exists and an
// "invalid filename" when a folder on the way is missing.
int openFailureCode(int error, const QByteArray& path);
bool isFolder(const QByteArray& path);

// native::open, where Step::Open faults fire.
native::NativeFile openFile(const QByteArray& path, native::OpenFor how, quint32 permissions = 0);
// Writes all the bytes, or raises the error. A short write means the disk is full (or the file
// reached its size limit): the file would be incomplete, so nothing more is written.
void writeAll(const native::NativeFile& file, const char* data, qsizetype size);
// 0, or the error of the sync. Step::Sync faults hit the syncs of the file being saved, not of
// its backup.
int syncFile(const native::NativeFile& file, bool mayFault = true);
// Syncs a folder, so that a rename or a removal in it is on disk.
void syncFolder(const QByteArray& folder);

} // namespace FileIo
