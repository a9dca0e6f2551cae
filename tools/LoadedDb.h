#pragma once

#include "store/DbFiles.h"
#include "store/TMatrix.h"

#include <QByteArray>

#include <memory>
#include <vector>

// A database file read for a report: its table, the rows the reader found too many fields in,
// and each record's file line.
struct LoadedDb {
    DbKind kind;
    QByteArray path; // as given on the command line
    std::unique_ptr<TMatrix> table;
    std::vector<int> corruptRows;
    std::vector<qint64> lines;
};

// Throws EInOutError when the file cannot be read. A path of "/dev/null" with emptyForNull
// gives an empty database (git names a file that does not exist on one side so).
LoadedDb loadDb(DbKind kind, const char* path, bool emptyForNull = false);

// The record's ID and name for a report: "3001 NIMOTHGRO"; a skill "3001/136 Nimothgro@...".
QByteArray recordTitle(const LoadedDb& db, int row);
