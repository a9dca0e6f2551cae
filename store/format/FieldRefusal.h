#pragma once

#include "store/format/DbFiles.h"

#include <QString>

// Why a value typed for a field is not stored, in the words every command that stores typed text
// uses (Update, Add, Add to drop, a cell of the table, Replace, Change selected).
namespace FieldRefusal {

// The field's value would not read back from the file.
QString wouldNotReadBack(const QString& fieldName, FieldProblem problem);
// The field holds a character the database's encoding cannot hold.
QString encodingCannotHold(const QString& fieldName);
// The record is marked removed: it is not written, and its fields are not changed.
QString recordRemoved(int row);

} // namespace FieldRefusal
