#pragma once

#include "store/format/DbKinds.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <functional>

// How a merge meets the lines of a file: as the reader takes them (LF or CR LF ends a line; in a
// file without LF, CR alone; a Ctrl+Z at a line's start ends the text; an empty line, one of CRs
// only, and a line starting with "//" once its CRs are dropped hold no record), but with each
// line's own bytes and its own line end, so that the lines a merge keeps keep their bytes.
struct MergeLine {
    enum Kind { Record, Note, EndOfText };
    Kind kind = Record;
    // The line's bytes before its line end; for EndOfText, the bytes from the line's start to the
    // end of the file.
    QByteArrayView content;
    QByteArrayView end; // "\n", "\r\n", "\r", or nothing for a last line without one
    qint64 offset = 0;  // of content in the file
    qint64 number = 0;  // the physical line, from 1
    bool plain = true;  // content holds no CR and no Ctrl+Z: the reader takes it as it stands
    bool high = false;  // content holds a byte that is not ASCII
};

// What a line's bytes hold, in one pass over them.
struct LineBytes {
    bool plain = true; // no CR and no Ctrl+Z
    bool high = false; // a byte that is not ASCII
};
LineBytes lineBytesOf(QByteArrayView content);

// Whether a file's lines end at CR alone, as the reader decides it: no LF at all, and a CR.
bool endsLinesWithCr(QByteArrayView contents);

// Takes a file's bytes in pieces of any size and hands each line over as it ends. The views
// handed over are valid while the call runs.
class LineScanner {
public:
    using Sink = std::function<void(const MergeLine&)>;
    LineScanner(bool crLineEnds, Sink sink);
    void feed(QByteArrayView piece);
    // After the last piece: the last line, and the end of the text if a Ctrl+Z began one.
    void finish();

    // What was seen, so that a caller that guessed the line ends from the first piece can tell
    // whether the guess was right.
    bool sawLf() const { return m_sawLf; }
    bool sawCr() const { return m_sawCr; }
    // The last line had a line end (true for a file without lines).
    bool lastLineEnded() const { return m_lastEnded; }

private:
    void take(QByteArrayView content, QByteArrayView end, qint64 offset);

    const char m_lineEnd;
    Sink m_sink;
    QByteArray m_carry;     // a line begun in an earlier piece
    QByteArray m_textEnd;   // from the Ctrl+Z that ended the text on
    qint64 m_offset = 0;    // of the next piece in the file
    qint64 m_carryFrom = 0; // where the carried line begins in the file
    qint64 m_textEndFrom = 0;
    qint64 m_number = 0;
    bool m_ended = false; // a Ctrl+Z ended the text
    bool m_sawLf = false;
    bool m_sawCr = false;
    bool m_lastEnded = true;
};

// What a line is to the reader; plain as lineBytesOf tells.
MergeLine::Kind kindOfLine(QByteArrayView content, bool plain);

// The columns that tell the records of a kind apart in a merge: the key of the record diff
// (monsters and items by their ID, skills by their monster and skill ID) and, for a skill, its
// state too, since a monster often has one skill in several states.
struct MergeKey {
    std::array<int, 3> columns{};
    int count = 0;
};
MergeKey mergeKeyOf(DbKind kind);

// The key of a record line (its content, as MergeLine gives it): the key columns' bytes as the
// reader reads them, joined by commas (no key field holds one). A view of content, or of scratch
// where the key had to be put together.
QByteArrayView keyOfLine(const MergeKey& key, QByteArrayView content, bool plain,
                         QByteArray& scratch);
