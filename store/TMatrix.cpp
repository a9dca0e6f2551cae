/*
 * Keeps a table's rows as byte ranges in large segments: m_base holds a row's segment and offset,
 * m_shape either the length of its line, which is split when read, or a slot with the end of each
 * cell. One row past m_last, the spare, is always there: a loader hands over its buffer with
 * adoptSegment, fills the spare and makes it a record with commitSpare. Edits write the whole row
 * anew into an arena and journal its number, from which SortedRowOrder repairs its order. Text
 * around a record's line is held apart, in notes sorted by row.
 */
#include "store/TMatrix.h"

#include <algorithm>
#include <cstring>

namespace {
// Column counts are small; an empty row points into this pad, one byte per column.
constexpr qsizetype PadSize = 256;
constexpr qsizetype ArenaChunk = qsizetype(1) << 20;
} // namespace

TMatrix::TMatrix(int columns) : m_columns(columns), m_rule{columns - 1, false} {
    Q_ASSERT(columns > 1 && columns < PadSize && size_t(columns) <= EmptyEnds.size());
    reset();
}

// Changing one cell rewrites the row. The views of the old cells must be collected before
// writeRow, which overwrites the ends they are found by; the old bytes themselves stay where they
// are.
void TMatrix::setCell(int row, int column, QByteArrayView value) {
    std::vector<QByteArrayView> cells(static_cast<size_t>(m_columns));
    const RowView old = rowView(row);
    for (int c = 0; c < m_columns; ++c)
        cells[size_t(c)] = c == column ? value : old.cell(c);
    writeRow(row, cells);
    note(row, column);
}

void TMatrix::setFields(int row, std::span<const QByteArray> fields) {
    Q_ASSERT(fields.size() == size_t(m_columns - 1));
    std::vector<QByteArrayView> cells(static_cast<size_t>(m_columns));
    cells[0] = cell(row, 0);
    for (int c = 1; c < m_columns; ++c)
        cells[size_t(c)] = fields[size_t(c - 1)];
    writeRow(row, cells);
    note(row);
}

// Swapping with empty vectors gives their memory back, which clear() would not. The journal starts
// again at zero, so positions remembered by its readers mean nothing afterwards; the raised
// generation tells SortedRowOrder to sort everything again. The line rule is kept.
void TMatrix::reset() {
    m_segments.clear();
    m_segments.shrink_to_fit();
    Segment pad;
    pad.data = BigBuffer(new char[size_t(PadSize)]());
    pad.size = pad.capacity = pad.readable = PadSize;
    m_segments.push_back(std::move(pad));
    decltype(m_base)().swap(m_base);
    decltype(m_shape)().swap(m_shape);
    std::vector<quint32*>().swap(m_slotBlocks);
    std::vector<BigBuffer>().swap(m_slotChunks);
    std::vector<quint32>().swap(m_freeSlots);
    m_slots = 0;
    std::vector<int>().swap(m_journal);
    std::vector<qint16>().swap(m_journalColumns);
    std::vector<char>().swap(m_noteBytes);
    std::vector<Note>().swap(m_notes);
    m_trailing = {};
    m_endOfText.clear();
    m_encoding = TextEncoding::Utf8;
    m_last = -1;
    ++m_generation;
    pushEmptyRow();
}

int TMatrix::append() {
    ++m_last;
    pushEmptyRow();
    note(m_last);
    return m_last;
}

// The spare at the end goes away and the last record, emptied, becomes the new spare. Its number
// is journalled, so a row dropped and then appended again still counts as changed.
void TMatrix::dropLast() {
    Q_ASSERT(m_last >= 0);
    releaseSlot(rowCount() - 1);
    m_base.pop_back();
    m_shape.pop_back();
    setEmpty(m_last);
    note(m_last);
    --m_last;
}

bool TMatrix::ValueExists(int column, int lastRow, QByteArrayView value) const {
    const int end = std::min(lastRow, rowCount() - 1);
    for (int r = 0; r <= end; ++r) {
        if (sameCell(cell(r, column), value))
            return true;
    }
    return false;
}

// Rows kept as their line are split by this rule each time they are read, so a new rule also
// changes how rows already stored that way are cut.
void TMatrix::setLineRule(const LineRule& rule) {
    Q_ASSERT(rule.fields == m_columns - 1 && m_columns <= MaxSplitColumns);
    m_rule = rule;
}

// Returns the segment number that the setSpare methods take. Setting size equal to capacity keeps
// reserveArena from writing into the buffer; slack counts the bytes after size that the splitting
// code may still read.
int TMatrix::adoptSegment(BigBuffer data, qsizetype size, qsizetype slack) {
    Q_ASSERT(size < qsizetype(OffsetMask));
    Segment seg;
    seg.data = std::move(data);
    seg.size = seg.capacity = size;
    seg.readable = size + slack;
    m_segments.push_back(std::move(seg));
    return int(m_segments.size() - 1);
}

void TMatrix::ownFilePages() const {
    for (const Segment& seg : m_segments)
        ownPages(seg.data);
}

void TMatrix::reserveRows(qsizetype rows) {
    m_base.reserve(size_t(rows));
    m_shape.reserve(size_t(rows));
}

void TMatrix::addBlock() {
    const size_t blockValues = BlockRows * size_t(m_columns);
    m_slotChunks.push_back(allocateBig(blockValues * sizeof(quint32)));
    // Memory from allocateBig is suitably aligned for any scalar type.
    m_slotBlocks.push_back(reinterpret_cast<quint32*>(m_slotChunks.back().get()));
}

// Gives the row a slot for its cell ends, reusing the one it has, then a freed one, then a new
// one. The shape is overwritten, so a line length kept there is lost, and the caller must fill in
// the end of every column.
quint32* TMatrix::explicitEnds(int row) {
    quint32& shape = m_shape[size_t(row)];
    if (shape & Explicit)
        return slotEnds(shape & ~Explicit);
    quint32 slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = m_slots++;
        if (size_t(slot) >> BlockShift >= m_slotBlocks.size())
            addBlock();
    }
    shape = Explicit | slot;
    return slotEnds(slot);
}

void TMatrix::releaseSlot(int row) {
    quint32& shape = m_shape[size_t(row)];
    if (shape & Explicit)
        m_freeSlots.push_back(shape & ~Explicit);
    shape = 0;
}

// The field ends are offsets in the segment and are stored relative to the byte before the line.
// For the line "7,ab" at offset 101 the base is 100, and the ends 102 and 105 become 2 and 5,
// after a 0 for cell 0.
void TMatrix::setSpareFromSegment(int segment, qsizetype lineStart,
                                  std::span<const qsizetype> fieldEnds) {
    Q_ASSERT(lineStart >= 1 && fieldEnds.size() < size_t(m_columns));
    const int spare = m_last + 1;
    const qsizetype base = lineStart - 1; // cell 0 is empty and sits on the byte before the line
    m_base[size_t(spare)] = (quint64(segment) << OffsetBits) | quint64(base);
    quint32* ends = explicitEnds(spare);
    ends[0] = 0;
    int c = 1;
    for (qsizetype e : fieldEnds)
        ends[c++] = quint32(e - base);
    // A cell starts one byte after the end of the previous one, so an end of exactly that position
    // makes a missing field empty.
    for (; c < m_columns; ++c)
        ends[c] = ends[c - 1] + 1;
}

// The usual row costs no slot: only the line's length is kept, and splitRow or splitCell finds the
// fields on demand. The flag for the lines before is set only together with the one for the line
// itself.
void TMatrix::setSpareFromLine(int segment, qsizetype lineStart, qsizetype lineLength, bool asRead,
                               bool linesBeforeAsRead) {
    Q_ASSERT(lineStart >= 1 && lineLength > 0);
    const int spare = m_last + 1;
    releaseSlot(spare);
    m_base[size_t(spare)] = (quint64(segment) << OffsetBits) | quint64(lineStart - 1);
    if (lineLength <= qsizetype(LengthMask)) {
        m_shape[size_t(spare)] = quint32(lineLength) | (asRead ? LineAsRead : 0) |
                                 (asRead && linesBeforeAsRead ? LinesBeforeAsRead : 0);
    } else {
        // Too long to keep as its length: the row keeps the ends of its fields instead.
        const Segment& seg = m_segments[size_t(segment)];
        const char* b = seg.data.get() + lineStart;
        LineFields fields;
        splitLine(m_rule, b, b + lineLength, seg.data.get() + seg.readable, fields);
        splitEnds(b - 1, fields, explicitEnds(spare));
    }
}

void TMatrix::splitEnds(const char* base, const LineFields& fields, quint32* ends) const {
    ends[0] = 0;
    int c = 1;
    for (int i = 0; i < fields.count; ++i)
        ends[c++] = quint32(fields.end[size_t(i)] - base);
    for (; c < m_columns; ++c)
        ends[c] = ends[c - 1] + 1;
}

// For rows kept as their line only, since the length is taken from the shape. Without scripts, or
// when the columns wanted lie before them, splitting stops at lastColumn; otherwise the whole line
// is split.
void TMatrix::splitRow(int row, quint32* ends, int lastColumn) const {
    const quint64 base = m_base[size_t(row)];
    const Segment& seg = m_segments[size_t(base >> OffsetBits)];
    const char* b = seg.data.get() + (base & OffsetMask) + 1;
    const char* e = b + (m_shape[size_t(row)] & LengthMask);
    const char* readEnd = seg.data.get() + seg.readable;
    if (!m_rule.scripts || lastColumn <= m_rule.plainFields()) {
        const int fields = std::min(lastColumn, m_rule.fields);
        splitPlainEnds(b, e, readEnd, fields, ends, fields + 1);
        return;
    }
    LineFields fields;
    splitLine(m_rule, b, e, readEnd, fields);
    splitEnds(b - 1, fields, ends);
}

// One cell of a row kept as its line. The plain fields before the scripts need only the commas
// up to theirs; a script needs the whole line.
QByteArrayView TMatrix::splitCell(int row, int column) const {
    if (column > m_rule.plainFields())
        return rowView(row).cell(column);
    const quint64 base = m_base[size_t(row)];
    const Segment& seg = m_segments[size_t(base >> OffsetBits)];
    const char* b = seg.data.get() + (base & OffsetMask) + 1;
    const char* e = b + (m_shape[size_t(row)] & LengthMask);
    if (column == 0)
        return QByteArrayView(b - 1, 0);
    std::array<const char*, MaxLineFields> commas;
    // Looks for as many commas as the column's number. In "7,ab", column 1 finds its closing comma
    // and gives "7"; column 2 finds one comma, starts after it and runs to the line's end; column
    // 3 finds too few and is empty.
    const int k = findCommas(b, e, seg.data.get() + seg.readable, commas.data(), 0, column);
    if (k < column - 1)
        return QByteArrayView(e, 0); // the line ends before this field
    const char* begin = column == 1 ? b : commas[size_t(column - 2)] + 1;
    const char* end = k == column ? commas[size_t(column - 1)] : e;
    return QByteArrayView(begin, end - begin);
}

void TMatrix::setSpareFields(std::span<const QByteArrayView> fields) {
    Q_ASSERT(fields.size() < size_t(m_columns));
    std::vector<QByteArrayView> cells(static_cast<size_t>(m_columns));
    std::copy(fields.begin(), fields.end(), cells.begin() + 1);
    writeRow(m_last + 1, cells);
}

// The spare's cells and note need no move, because its row number simply becomes that of the last
// record. Nothing is journalled: SortedRowOrder takes in rows past its former last by their
// numbers.
void TMatrix::commitSpare() {
    ++m_last;
    pushEmptyRow();
}

const TMatrix::Note* TMatrix::noteOf(int row) const {
    // Notes ascend by row, so a row beyond the last note is answered without a search.
    if (m_notes.empty() || m_notes.back().row < row)
        return nullptr;
    const auto it = std::lower_bound(m_notes.begin(), m_notes.end(), row,
                                     [](const Note& n, int r) { return n.row < r; });
    return it != m_notes.end() && it->row == row ? &*it : nullptr;
}

QByteArrayView TMatrix::keptBefore(int row) const {
    const Note* n = noteOf(row);
    return n ? noteBytes({n->offset, n->before}) : QByteArrayView();
}

QByteArrayView TMatrix::keptRest(int row) const {
    const Note* n = noteOf(row);
    return n ? noteBytes({n->offset + n->before, n->rest}) : QByteArrayView();
}

// The bytes of the spare row's entry are always the last ones of the buffer.
TMatrix::Note& TMatrix::spareNote() {
    const int spare = m_last + 1;
    if (m_notes.empty() || m_notes.back().row != spare)
        m_notes.push_back({spare, qsizetype(m_noteBytes.size()), 0, 0});
    return m_notes.back();
}

// Lines must be added before setSpareRest, because a note's bytes are its lines followed directly
// by its rest. The line end is counted too: "ab" adds 4 to before.
void TMatrix::addLineBeforeSpare(QByteArrayView line) {
    Note& n = spareNote();
    Q_ASSERT(n.rest == 0);
    m_noteBytes.insert(m_noteBytes.end(), line.begin(), line.end());
    m_noteBytes.push_back('\r');
    m_noteBytes.push_back('\n');
    n.before += line.size() + 2;
}

void TMatrix::setSpareRest(QByteArrayView rest) {
    const int spare = m_last + 1;
    if (rest.isEmpty() && (m_notes.empty() || m_notes.back().row != spare))
        return;
    Note& n = spareNote();
    // Cutting the buffer back to the end of the lines drops an earlier rest, so a second call
    // replaces it.
    m_noteBytes.resize(size_t(n.offset + n.before));
    m_noteBytes.insert(m_noteBytes.end(), rest.begin(), rest.end());
    n.rest = rest.size();
    if (n.before == 0 && n.rest == 0)
        m_notes.pop_back();
}

void TMatrix::setNote(int row, QByteArrayView before, QByteArrayView rest) {
    // The spare row's lines are those of a file without records.
    Q_ASSERT(row >= 0 && row <= m_last + 1);
    // The bytes may be the table's own, which the buffer may move as it grows.
    const QByteArray kept = before.toByteArray() + rest.toByteArray();
    const auto at = std::lower_bound(m_notes.begin(), m_notes.end(), row,
                                     [](const Note& n, int r) { return n.row < r; });
    const bool exists = at != m_notes.end() && at->row == row;
    if (kept.isEmpty()) {
        if (exists)
            m_notes.erase(at);
    } else {
        const Note n{row, qsizetype(m_noteBytes.size()), before.size(), rest.size()};
        m_noteBytes.insert(m_noteBytes.end(), kept.begin(), kept.end());
        if (exists)
            *at = n;
        else
            m_notes.insert(at, n);
    }
    // With a changed note the line and its surroundings no longer count as read. In an explicit
    // row the same bits belong to the slot number and must stay untouched.
    quint32& shape = m_shape[size_t(row)];
    if (!(shape & Explicit))
        shape &= ~(LineAsRead | LinesBeforeAsRead);
    note(row);
}

// setNote replaces both halves of a note, so the half that stays is passed along.
void TMatrix::setLinesBefore(int row, QByteArrayView lines) {
    setNote(row, lines, restOfLine(row));
}

void TMatrix::setRestOfLine(int row, QByteArrayView rest) {
    setNote(row, linesBefore(row), rest);
}

void TMatrix::setTrailingLines(QByteArrayView lines) {
    m_trailing = {qsizetype(m_noteBytes.size()), lines.size()};
    const QByteArray kept = lines.toByteArray();
    m_noteBytes.insert(m_noteBytes.end(), kept.begin(), kept.end());
}

// Lines gathered for a record that never came become the trailing lines, without moving their
// bytes. In a table without records they stay as the note of row 0, the spare.
void TMatrix::endOfFile() {
    if (m_last < 0 || m_notes.empty() || m_notes.back().row != m_last + 1)
        return;
    const Note n = m_notes.back();
    m_notes.pop_back();
    m_trailing = {n.offset, n.before};
}

// Base 0 is the start of segment 0, the zeroed pad, and shape 0 means neither a slot nor a length.
void TMatrix::pushEmptyRow() {
    m_base.push_back(0);
    m_shape.push_back(0);
}

void TMatrix::setEmpty(int row) {
    releaseSlot(row);
    m_base[size_t(row)] = 0;
}

// Joins the cells with commas, the layout of a file line with the byte before it. The cells "",
// "7" and "ab" become ",7,ab": 2 commas and 3 bytes, with the ends 0, 2 and 5.
void TMatrix::writeRow(int row, std::span<const QByteArrayView> cells) {
    qsizetype total = qsizetype(cells.size()) - 1;
    for (QByteArrayView v : cells)
        total += v.size();
    char* out = nullptr;
    const quint64 base = reserveArena(total, &out);
    quint32* ends = explicitEnds(row);
    quint32 pos = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
        if (c > 0)
            out[pos++] = ',';
        // An empty view may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!cells[c].isEmpty())
            std::memcpy(out + pos, cells[c].data(), size_t(cells[c].size()));
        pos += quint32(cells[c].size());
        ends[c] = pos;
    }
    m_base[size_t(row)] = base;
}

// Returns the place in the form m_base stores. Only the last segment is tried, and never the pad;
// what is left of an arena that is too small stays unused. A row larger than ArenaChunk gets a
// segment of its own size.
quint64 TMatrix::reserveArena(qsizetype bytes, char** out) {
    Segment* seg = m_segments.size() > 1 ? &m_segments.back() : nullptr;
    // Only arenas grow; a segment the reader handed over is full (size == capacity).
    if (!seg || seg->capacity - seg->size < bytes) {
        Segment fresh;
        fresh.capacity = std::max(ArenaChunk, bytes);
        fresh.data = allocateBig(size_t(fresh.capacity));
        m_segments.push_back(std::move(fresh));
        seg = &m_segments.back();
    }
    const qsizetype offset = seg->size;
    seg->size += bytes;
    *out = seg->data.get() + offset;
    return (quint64(m_segments.size() - 1) << OffsetBits) | quint64(offset);
}

// Both vectors grow together, so one journal position gives the row and its column.
void TMatrix::note(int row, int column) {
    m_journal.push_back(row);
    m_journalColumns.push_back(qint16(column));
}
