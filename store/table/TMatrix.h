#pragma once

#include "store/io/BigBuffer.h"
#include "store/table/LineSplit.h"
#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

// One database held in memory: rows of byte-string cells with a fixed column count, column 0
// being the removal mark, and a last-row index that is -1 while nothing is loaded.
//
// The table always holds last() + 2 rows: the records and one empty spare row behind them.
//
// Cells are stored compactly for files of millions of lines: a row is one run of bytes inside a
// large segment (the file buffer the reader handed over, or an edit arena). A row the reader took
// from a line of the file is kept as that line's start and length alone, and its cells are found
// by splitting the line again when they are asked for: a table of a million rows then costs a few
// bytes per row beyond the file. A row that was changed, or that the reader could not leave as
// its line, has one 32-bit end offset per cell: a cell ends where its end offset says and the
// next cell starts one byte later, which is exactly the shape of a comma-separated line.
// Changing a cell writes the whole row anew into the arena; row numbers never move.
//
// The lines of the file that hold no record (comments, empty lines) and the bytes of a line past
// its last field are kept too, so that a save writes them back: the skipped lines before a record
// belong to that record (a removed record's stay in the file), the rest of a line to its record,
// and the skipped lines behind the last record form a trailing block that stays at the end of the
// file, behind records added later. They live in one buffer with one entry per record that has
// any, so a file without them costs nothing.
class TMatrix {
public:
    static constexpr QByteArrayView RemovedMark = "REMOVED";
    // What the 32-bit end offsets and the 40-bit segment offsets can hold: the longest line
    // that fits in a row, the largest buffer, the most records.
    static constexpr qsizetype MaxRowBytes = qsizetype(0xFFFFFFFFu) - 512;
    static constexpr qsizetype MaxSegmentBytes = (qsizetype(1) << 40) - 2;
    static constexpr qsizetype MaxRecords = 0x7FFFFFFF - 2;

    explicit TMatrix(int columns);
    TMatrix(const TMatrix&) = delete;
    TMatrix& operator=(const TMatrix&) = delete;

    int columns() const { return m_columns; }
    int last() const { return m_last; }
    bool isLoaded() const { return m_last >= 0; }
    int rowCount() const { return int(m_base.size()); }

    // A view of a cell's bytes. It stays valid until the table is reset.
    QByteArrayView cell(int row, int column) const {
        const quint32 shape = m_shape[size_t(row)];
        if (shape != 0 && !(shape & Explicit))
            return splitCell(row, column);
        const quint32* ends = shape == 0 ? EmptyEnds.data() : slotEnds(shape & ~Explicit);
        const quint32 begin = column == 0 ? 0 : ends[column - 1] + 1;
        return QByteArrayView(rowBytes(row) + begin, qsizetype(ends[column] - begin));
    }

    // One row's cells, for loops that read several cells of each row: a row kept as its line is
    // split once here.
    static constexpr int MaxSplitColumns = MaxLineFields + 1;
    class RowView {
    public:
        QByteArrayView cell(int column) const {
            const quint32* ends = m_ends ? m_ends : m_split.data();
            const quint32 begin = column == 0 ? 0 : ends[column - 1] + 1;
            return QByteArrayView(m_bytes + begin, qsizetype(ends[column] - begin));
        }
        // Where the cell ends, counted from the start of cell 0: each cell starts one byte after
        // the one before ends, so the last one's end is the size of the whole row.
        quint32 endOf(int column) const { return (m_ends ? m_ends : m_split.data())[column]; }

    private:
        friend class TMatrix;
        RowView(const char* bytes, const quint32* ends) : m_bytes(bytes), m_ends(ends) {}
        const char* m_bytes;
        const quint32* m_ends; // nullptr: the ends are in m_split
        std::array<quint32, MaxSplitColumns> m_split;
    };
    RowView rowView(int row) const {
        Q_ASSERT(row >= 0 && row < rowCount());
        const quint32 shape = m_shape[size_t(row)];
        if (shape == 0)
            return RowView(rowBytes(row), EmptyEnds.data());
        if (shape & Explicit)
            return RowView(rowBytes(row), slotEnds(shape & ~Explicit));
        RowView view(rowBytes(row), nullptr);
        splitRow(row, view.m_split.data(), m_columns - 1);
        return view;
    }
    // The cells 0..lastColumn of a row, for loops that read only the first few: a row kept as its
    // line is split only that far, and the view must not be asked for a later cell.
    RowView rowView(int row, int lastColumn) const {
        const quint32 shape = m_shape[size_t(row)];
        if (shape == 0 || (shape & Explicit))
            return rowView(row);
        RowView view(rowBytes(row), nullptr);
        splitRow(row, view.m_split.data(), lastColumn);
        return view;
    }
    // The bytes of cells 1.. of a row, one after the other with a byte between each two (the
    // commas of its line): every such cell is part of it, so text it lacks is in none of them.
    QByteArrayView cellsText(int row) const {
        const quint32 shape = m_shape[size_t(row)];
        if (shape == 0)
            return {};
        const char* bytes = rowBytes(row);
        if (shape & Explicit) {
            const quint32* ends = slotEnds(shape & ~Explicit);
            return QByteArrayView(bytes + ends[0] + 1,
                                  qsizetype(ends[m_columns - 1] - ends[0]) - 1);
        }
        return QByteArrayView(bytes + 1, qsizetype(shape & LengthMask));
    }
    QByteArray cellBytes(int row, int column) const { return cell(row, column).toByteArray(); }
    void setCell(int row, int column, QByteArrayView value);
    // Sets columns 1 .. columns()-1 at once; column 0 keeps its value.
    void setFields(int row, std::span<const QByteArray> fields);

    // A change of many rows written beside the table and put in at once: until commit() the
    // table reads as it did, so events may run (and paint rows) between the slices of a large
    // change, and a cancelled one leaves nothing behind. Nothing else may change the table while
    // rows are staged.
    class StagedRows {
    public:
        qsizetype size() const { return qsizetype(m_rows.size()); }

    private:
        friend class TMatrix;
        std::vector<int> m_rows;
        std::vector<quint64> m_bases;
        std::vector<quint32> m_slots;
        std::vector<int> m_journal; // the row of each changed cell
        std::vector<qint16> m_journalColumns;
        // The arena as it stood before the first row, and behind the last one.
        size_t m_segments = 0;
        qsizetype m_arenaSize = 0;
        size_t m_endSegments = 0;
        qsizetype m_endArenaSize = 0;
    };
    StagedRows startStaging() const;
    // Writes the row with these cells changed (ascending columns, not column 0) beside the table;
    // now is the row's view as it stands.
    void stage(StagedRows& staged, int row, const RowView& now,
               std::span<const std::pair<int, QByteArrayView>> cells);
    // The staged rows replace the table's; each changed cell is in the journal.
    void commit(StagedRows&& staged);
    // Forgets the staged rows, and the bytes they took when nothing was written since.
    void drop(StagedRows&& staged);

    bool isRemoved(int row) const { return cell(row, 0) == RemovedMark; }
    void markRemoved(int row) { setCell(row, 0, RemovedMark); }

    // Back to the not-loaded state: one empty row, last() == -1.
    void reset();
    // Turns the spare row into a new, empty record and adds a new spare row. Returns its index.
    int append();
    // Undoes an append: the last record becomes the empty spare row again (the table is not
    // loaded once no record is left).
    void dropLast();
    // True when some row 0..lastRow holds exactly value in column.
    bool ValueExists(int column, int lastRow, QByteArrayView value) const;

    // The lines before a record that hold none, each ended by CR LF.
    QByteArrayView linesBefore(int row) const {
        return m_notes.empty() ? QByteArrayView() : keptBefore(row);
    }
    // The bytes of the record's line past its last field (after the comma that ends the last
    // field; for items, after the closing brace of the second script).
    QByteArrayView restOfLine(int row) const {
        return m_notes.empty() ? QByteArrayView() : keptRest(row);
    }
    // A record the reader found in the exact shape a writer gives it, unchanged since: its line as
    // read, CR LF included, is what a writer writes for it, and with linesBeforeToo the kept
    // lines before it stand right in front of it as they are written too. Empty for any other.
    struct AsRead {
        QByteArrayView line;
        bool linesBeforeToo = false;
    };
    AsRead asRead(int row) const {
        const quint32 shape = m_shape[size_t(row)];
        if ((shape & Explicit) || !(shape & LineAsRead))
            return {};
        return {QByteArrayView(rowBytes(row) + 1, qsizetype(shape & LengthMask) + 2),
                (shape & LinesBeforeAsRead) != 0};
    }

    // The lines behind the last record that hold none, each ended by CR LF.
    QByteArrayView trailingLines() const { return noteBytes(m_trailing); }
    // Change what a record keeps besides its cells, for the choices of a merge's conflicts: the
    // lines before it (each ended by CR LF), the rest of its line, the lines behind the last
    // record. A record changed so is no longer written as its line was read.
    void setLinesBefore(int row, QByteArrayView lines);
    void setRestOfLine(int row, QByteArrayView rest);
    void setTrailingLines(QByteArrayView lines);
    // The bytes from a Ctrl+Z that starts a line to the end of the file. The text ends there; they
    // are kept unread and written back behind everything else.
    QByteArrayView endOfText() const { return m_endOfText; }
    void setEndOfText(QByteArrayView bytes) { m_endOfText = bytes.toByteArray(); }

    // How the cells show as text: set by the reader from the file's bytes, changeable.
    TextEncoding encoding() const { return m_encoding; }
    void setEncoding(TextEncoding encoding) { m_encoding = encoding; }

    // Which rows changed since a given point; a list model uses this to move only what changed.
    // Loads and resets start a new generation and forget the journal.
    quint64 generation() const { return m_generation; }
    qsizetype journalSize() const { return qsizetype(m_journal.size()); }
    int journalRow(qsizetype index) const { return m_journal[size_t(index)]; }
    // False when the change at index left the column alone (it changed another single cell), so
    // what follows one column need not look at that row again.
    bool journalTouches(qsizetype index, int column) const {
        const int changed = m_journalColumns[size_t(index)];
        return changed < 0 || changed == column;
    }

    // --- Bulk loading, used by the readers. ---
    // How the lines of the rows read from a file split into fields.
    void setLineRule(const LineRule& rule);
    // Hands a buffer over to the table; returns its segment number. Offset 0 of the buffer must
    // be a byte that belongs to no cell (the reader puts a pad byte there); slack readable bytes
    // follow the size, so that a split may load several bytes at a time.
    int adoptSegment(BigBuffer data, qsizetype size, qsizetype slack = 0);
    // Makes the bytes of segments that map a file the table's own (see ownPages): before the
    // file is written in place.
    void ownFilePages() const;
    void reserveRows(qsizetype rows);
    // Fills the spare row from a line of a segment: field k runs from the end of field k-1 plus
    // one (field 1 from lineStart) to fieldEnds[k-1]. Missing fields are empty.
    void setSpareFromSegment(int segment, qsizetype lineStart,
                             std::span<const qsizetype> fieldEnds);
    // Fills the spare row from the line of a segment that starts at lineStart, whose fields the
    // line rule finds. asRead: whether the line, ended by CR LF, is what a writer writes for the
    // record (see AsRead), and linesBeforeAsRead whether its kept lines before are too.
    void setSpareFromLine(int segment, qsizetype lineStart, qsizetype lineLength, bool asRead,
                          bool linesBeforeAsRead);
    // Fills the spare row from separate cells (fields 1..n, the rest empty).
    void setSpareFields(std::span<const QByteArrayView> fields);
    // Makes the spare row a record and adds a new spare row behind it.
    void commitSpare();
    // A line that holds no record, before the spare row's record; CR LF is added.
    void addLineBeforeSpare(QByteArrayView line);
    // The rest of the spare row's line past its last field; empty drops it.
    void setSpareRest(QByteArrayView rest);
    // At the end of a file: the lines before the spare row become the trailing block. When the
    // file held no record they stay before the spare row, so they head the first record added.
    void endOfFile();

private:
    struct NoteRange {
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    // The kept bytes of one row: its lines before, then the rest of its line.
    struct Note {
        int row;
        qsizetype offset;
        qsizetype before;
        qsizetype rest;
    };
    const Note* noteOf(int row) const;
    void setNote(int row, QByteArrayView before, QByteArrayView rest);
    QByteArrayView keptBefore(int row) const;
    QByteArrayView keptRest(int row) const;
    Note& spareNote();
    QByteArrayView noteBytes(NoteRange range) const {
        return QByteArrayView(m_noteBytes.data() + range.offset, range.size);
    }

    struct Segment {
        BigBuffer data;
        qsizetype size = 0;
        qsizetype capacity = 0;
        qsizetype readable = 0; // bytes that may be loaded: size and the slack behind it
    };
    static constexpr int OffsetBits = 40;
    static constexpr quint64 OffsetMask = (quint64(1) << OffsetBits) - 1;

    const char* rowBytes(int row) const {
        const quint64 base = m_base[size_t(row)];
        return m_segments[size_t(base >> OffsetBits)].data.get() + (base & OffsetMask);
    }

    // A row's shape: 0 for an empty row; a row with end offsets holds Explicit and the number of
    // its slot; a row kept as its line holds the line's length (without its line end) and
    // whether it is as read (see AsRead; the line then ends in CR LF), and its lines before too.
    static constexpr quint32 Explicit = quint32(1) << 31;
    static constexpr quint32 LineAsRead = quint32(1) << 30;
    static constexpr quint32 LinesBeforeAsRead = quint32(1) << 29;
    static constexpr quint32 LengthMask = LinesBeforeAsRead - 1;
    // The end offsets of an empty row: each cell empty, one byte after the one before.
    static constexpr std::array<quint32, 256> EmptyEnds = [] {
        std::array<quint32, 256> ends{};
        for (quint32 c = 0; c < ends.size(); ++c)
            ends[c] = c;
        return ends;
    }();
    QByteArrayView splitCell(int row, int column) const;
    void splitRow(int row, quint32* ends, int lastColumn) const;
    void splitEnds(const char* base, const LineFields& fields, quint32* ends) const;

    // The end offsets live in slots, made in blocks so that growing never copies them all. A
    // slot stays once made: a row that goes back to empty hands its slot to the next one.
    static constexpr int BlockShift = 12;
    static constexpr size_t BlockRows = size_t(1) << BlockShift;
    quint32* slotEnds(quint32 slot) const {
        return m_slotBlocks[size_t(slot) >> BlockShift] +
               (size_t(slot) & (BlockRows - 1)) * size_t(m_columns);
    }
    // The end offsets of the row, given a slot when it has none.
    quint32* explicitEnds(int row);
    quint32 newSlot();
    // Lays the cells out as a row: joined by commas into out, each one's end in ends.
    static void layOut(std::span<const QByteArrayView> cells, char* out, quint32* ends);
    static qsizetype rowSize(std::span<const QByteArrayView> cells);
    void releaseSlot(int row);
    void addBlock();
    void pushEmptyRow();
    void setEmpty(int row);
    void writeRow(int row, std::span<const QByteArrayView> cells);
    quint64 reserveArena(qsizetype bytes, char** out);
    // A change of the row; column: the one cell changed, -1 for more.
    void note(int row, int column = -1);

    int m_columns;
    int m_last = -1;
    quint64 m_generation = 0;
    std::vector<Segment> m_segments;
    // Per row; in huge pages, as a million rows' worth of small pages costs thousands of faults.
    std::vector<quint64, BigAllocator<quint64>> m_base;
    std::vector<quint32, BigAllocator<quint32>> m_shape;
    LineRule m_rule;
    std::vector<quint32*> m_slotBlocks;
    std::vector<BigBuffer> m_slotChunks;
    std::vector<quint32> m_freeSlots;
    quint32 m_slots = 0;
    std::vector<int> m_journal;
    std::vector<qint16> m_journalColumns;
    std::vector<char> m_noteBytes;
    std::vector<Note> m_notes; // by row, ascending
    NoteRange m_trailing;
    QByteArray m_endOfText;
    TextEncoding m_encoding = TextEncoding::Utf8;
};

// Cell comparison for the scans over a whole table: lengths first, then the bytes. Short cells
// (IDs, names) are compared from their end, where numbers that share a length differ.
inline bool sameCell(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n > 16)
        return std::memcmp(x, y, size_t(n)) == 0;
    for (qsizetype i = n - 1; i >= 0; --i) {
        if (x[i] != y[i])
            return false;
    }
    return true;
}
