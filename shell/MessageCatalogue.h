#pragma once

#include <QString>

class TMatrix;

// Where a line of a file stands: counted from 1 over every line of the file, as the checks count.
struct LineInFile {
    qint64 line = 0;
    QString fileName;
};

// The text of a numbered user message. Numbers 17, 18 and 19 are composed from the row behind
// the last row of `table` (the item, skill and monster table respectively), which they name by
// its number, or by `where` its line stands in its file and its number; the others ignore both.
QString MessageText(int number, const TMatrix* table = nullptr, const LineInFile* where = nullptr);
