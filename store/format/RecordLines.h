#pragma once

#include "store/io/FilePath.h"
#include <QByteArrayView>

#include <QString>

#include <vector>

// The physical file line (from 1) of each record a reader takes from a file: the readers keep no
// line numbers, so whoever reports a record by its line finds them with a second pass over the
// same bytes. The pass applies the readers' line rules (LF or CR LF ends a line, every CR is
// dropped, byte 26 ends a line and, at a line's start, the text; empty and "//" lines are no
// records) and looks at no more than the first two bytes of each line and its LF, so it costs a
// small part of the read. One 8-byte number per record.
class RecordLines {
public:
    // crLineEnds: the file's lines end at CR alone (it has no LF), as the readers found.
    explicit RecordLines(bool crLineEnds = false) : m_lineEnd(crLineEnds ? '\r' : '\n') {}
    // Feed the file's bytes in pieces of any size, in order.
    void feed(QByteArrayView bytes);
    // Call once after the last piece; the lines are complete then.
    void finish();
    const std::vector<qint64>& lines() const { return m_lines; }

    static std::vector<qint64> of(QByteArrayView contents, bool crLineEnds = false);
    // Reads the file in pieces of a megabyte. Throws EInOutError when it cannot be read.
    static std::vector<qint64> ofFile(const FilePath& path, bool crLineEnds = false);

private:
    void endLine();

    std::vector<qint64> m_lines;
    char m_lineEnd;
    qint64 m_line = 1;      // the physical line being read
    char m_first[2] = {};   // its first two bytes other than CR
    int m_seen = 0;         // how many of those were seen (0..2)
    bool m_cut = false;     // byte 26 ended the line before its LF
    bool m_ended = false;   // byte 26 at a line's start ended the text
    bool m_pending = false; // the line has bytes not yet ended by LF
};

// The physical line of a record, 0 when the record has none (a record added in the editor, or a
// file that changed between the read and the second pass).
inline qint64 lineOfRecord(const std::vector<qint64>& lines, int row) {
    return row >= 0 && size_t(row) < lines.size() ? lines[size_t(row)] : 0;
}
