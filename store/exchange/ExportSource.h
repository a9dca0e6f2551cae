#pragma once

#include "store/format/DbKinds.h"

#include <QString>
#include <QtGlobal>

#include <vector>

class TMatrix;

// What an export writes: records of one table, in the order given, with the fields given.
struct ExportSource {
    DbKind kind;
    const TMatrix* table = nullptr;
    std::vector<int> rows;    // the records, in the order they are written
    std::vector<int> columns; // the field columns, in the order they are written
    // By row: the record's line in its file, from 1 (0: none); empty: none for any record.
    std::vector<qint64> lines;
    QString fileName; // the database's file, as the output names it
    QString query;    // the filter that chose the records; empty: none

    qint64 lineOf(int row) const { return size_t(row) < lines.size() ? lines[size_t(row)] : 0; }
};

// The line each record would stand on in its file if the table were saved now, by row (0 for a
// record marked removed, which a save leaves out): for a table as read, the lines of its file.
std::vector<qint64> savedLines(const TMatrix& table);

// The records a save would write (those not marked removed), in file order.
std::vector<int> recordsToWrite(const TMatrix& table);
