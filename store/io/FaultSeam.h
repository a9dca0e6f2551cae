#pragma once

#include "store/io/FileIo.h"

#include <QByteArray>

#include <cstddef>

// The file layer's side of the test seam (FileIo::testing): the points where an armed fault
// fires. Each is asked before the system call it stands for.
namespace FileIo::faults {

// True when a fault is armed for the step; disarms it and gives its error number.
bool take(testing::Step step, int* error);
// True when the write of *chunk bytes is to fail now, with *error (0: a short write). A failure
// armed to come after a number of bytes lets the bytes up to it through first (*chunk shrinks).
bool takeWrite(size_t* chunk, int* error);
// Before a step that changes a file other than by writing bytes to it: may be the simulated kill.
void stepPoint();
// How many of size bytes may be written before the simulated kill, which comes when none may.
size_t writeBudget(size_t size);
// Whether the simulated kill happened: from then on nothing is cleaned up.
bool killed();
// Whether new files in folder are to be refused.
bool refusesNewFilesIn(const QByteArray& folder);
// Tells a test that watches new files of this one.
void announceNewFile(const QByteArray& path);
// How long a save waits for another save of the same file to end.
int saveWaitMs();

} // namespace FileIo::faults
