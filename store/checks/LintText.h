#pragma once

// The words for a finding of the database checks, shared by tarnwick-db and the editor. Bytes in,
// bytes out: values are quoted as the file holds them.

#include "store/checks/Lint.h"

#include <QByteArray>

// A short name for each check, stable for scripts.
QByteArray checkName(LintCheck check);

// What is wrong, e.g. "First drop item (column 30): no item has ID 5999". firstRecord names the
// earlier record of a duplicate ("line 5" on the command line, a row in the editor).
QByteArray lintMessage(const LintFinding& f, const QByteArray& firstRecord);
