#pragma once

#include "store/table/TMatrix.h"

#include <QByteArrayView>

#include <optional>

// A record's fields as one run of bytes, when they stand one after another with a comma
// between each two, as in a line read from a file that has all of them: the record's line, for
// an export or an import to take whole. Nothing for a record that lacks fields at the end of its
// line (they are empty cells beyond it), one whose fields are all empty (it may have no bytes of
// its own), and a changed row whose fields are not so placed. Looks at most one byte past the
// last field of the line, which the readers' slack bytes make safe to read.
inline std::optional<QByteArrayView> recordRun(const TMatrix::RowView& cells, int lastColumn) {
    const char* const begin = cells.cell(1).data();
    const QByteArrayView last = cells.cell(lastColumn);
    const qsizetype size = last.data() + last.size() - begin;
    if (size <= lastColumn - 1)
        return std::nullopt;
    for (int c = 1; c < lastColumn; ++c) {
        const QByteArrayView v = cells.cell(c);
        const char* end = v.data() + v.size();
        if (*end != ',' || cells.cell(c + 1).data() != end + 1)
            return std::nullopt;
    }
    return QByteArrayView(begin, size);
}
