// Fuzz target for one reader (FUZZ_KIND): no input may crash it, the table keeps its spare row,
// the corrupt-line handler sees the record being read as the spare row at most once per line and
// is not called again once it asked to stop, the lines counted as unreported are the rest, every
// record read passes CheckFields, a second read and write gives the same bytes, the kept comment
// lines, fields past the last column and bytes after a Ctrl+Z included, and those bytes are what
// writing every record from its fields gives (unchanged records are written from the bytes they
// were read from). A cell found alone, or in a row split up to it, is the cell of the whole row. An
// input refused as not text leaves the table not loaded.
#include "store/format/DbFiles.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/TMatrix.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void requireSpareRowEmpty(const TMatrix& t) {
    require(t.rowCount() == t.last() + 2, "rowCount == last + 2");
    for (int c = 0; c < t.columns(); ++c)
        require(t.cell(t.last() + 1, c).isEmpty(), "spare row empty");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DbKind kind = FUZZ_KIND;
    const int columns = kindInfo(kind).columns();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    TMatrix first(columns);
    qint64 lastLine = 0;
    qint64 reported = 0;
    bool stopped = false;
    // The first input byte decides after how many reports the handler asks to stop.
    const qint64 stopAfter = size > 0 ? data[0] % 4 : 0;
    ReadResult result;
    try {
        result = ReadDb(kind, first, input, [&](qint64 fileLine) {
            require(!stopped, "no call after the handler asked to stop");
            require(fileLine > lastLine, "handler called at most once per line, in line order");
            lastLine = fileLine;
            require(first.rowCount() == first.last() + 2, "record being read is the spare row");
            ++reported;
            stopped = stopAfter > 0 && reported >= stopAfter;
            return !stopped;
        });
    } catch (const RuntimeError&) {
        require(!first.isLoaded(), "a refused file loads nothing");
        return 0;
    }
    require(result.unreported == result.corruptLines - reported, "unreported lines are counted");
    requireSpareRowEmpty(first);

    std::vector<QByteArray> fields(size_t(columns - 1));
    for (int r = 0; r <= first.last(); ++r) {
        // A row kept as its line finds one cell by splitting only up to it: the same cell.
        const TMatrix::RowView row = first.rowView(r);
        for (int c = 0; c < columns; ++c) {
            require(row.cell(c) == first.cell(r, c), "a cell alone is the cell of its row");
            require(row.cell(c) == first.rowView(r, c).cell(c),
                    "a row split up to a cell gives the cell of the whole row");
        }
        for (int c = 1; c < columns; ++c)
            fields[size_t(c - 1)] = first.cellBytes(r, c);
        require(!CheckFields(kind, fields), "a record read from a file passes CheckFields");
    }

    const QByteArray once = WriteDb(kind, first);
    // Unchanged records go out as the bytes they were read from: the same as from their fields.
    for (int r = 0; r <= first.last(); ++r) {
        for (int c = 1; c < columns; ++c)
            fields[size_t(c - 1)] = first.cellBytes(r, c);
        first.setFields(r, fields);
    }
    require(WriteDb(kind, first) == once, "unchanged lines are written as their fields are");
    TMatrix second(columns);
    const ReadResult again = ReadDb(kind, second, once);
    requireSpareRowEmpty(second);
    require(again.corruptLines == result.corruptLines, "the kept rest of a line is reported again");
    require(second.last() == first.last(), "the same number of records");
    for (int r = 0; r <= first.last(); ++r) {
        for (int c = 1; c < columns; ++c)
            require(second.cell(r, c) == first.cell(r, c), "read(write(read(x))) == read(x)");
        require(second.restOfLine(r) == first.restOfLine(r), "the rest of a line is kept");
        require(second.linesBefore(r) == first.linesBefore(r), "comment lines are kept");
    }
    require(second.trailingLines() == first.trailingLines(), "trailing lines are kept");
    require(second.endOfText() == first.endOfText(), "the bytes after the text's end are kept");
    require(WriteDb(kind, second) == once, "write(read(write(read(x)))) == write(read(x))");
    return 0;
}
