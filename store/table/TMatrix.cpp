/*
 * Stores a table as rows that each point at one run of bytes in a list of segments, either adopted
 * whole or an arena that edits append to. A row keeps its line's length, to be split into cells on
 * demand, or a slot with the end of each cell. An edit writes a new run and repoints the row,
 * leaving the old bytes alone. One spare row stands behind the last record, to be filled and then
 * committed. Staged rows are written beside the present ones and take effect together in commit,
 * or are given back by drop.
 */
#include "store/table/TMatrix.h"

#include <algorithm>
#include <cstring>

namespace {
// Column counts are small; an empty row points into this pad, one byte per column.
constexpr qsizetype PadSize = 256;
constexpr qsizetype ArenaChunk = qsizetype(1) << 20;
} // namespace

// Cell 0 is not a field of the line, so the rule has one field fewer than the table has columns.
TMatrix::TMatrix(int columns) : m_columns(columns), m_rule{columns - 1, false} {
    Q_ASSERT(columns > 1 && columns < PadSize && size_t(columns) <= EmptyEnds.size());
    reset();
}

void TMatrix::setCell(int row, int column, QByteArrayView value) {
    std::vector<QByteArrayView> cells(static_cast<size_t>(m_columns));
    const RowView old = rowView(row);
    // Views of the old cells are collected before writeRow replaces the row's ends. The bytes they
    // point at stay put, since the new row goes to fresh arena space.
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

void TMatrix::reset() {
    m_segments.clear();
    m_segments.shrink_to_fit();
    // Segment 0 is a zeroed pad, so a row whose base is 0 still points at readable bytes.
    Segment pad;
    pad.data = BigBuffer(new char[size_t(PadSize)]());
    pad.size = pad.capacity = pad.readable = PadSize;
    m_segments.push_back(std::move(pad));
    // Swapping with an empty vector gives the memory back, which clear() alone would not.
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

// The old spare goes and the last record, emptied, becomes the new spare. The journal entry is
// made while m_last still names that row.
void TMatrix::dropLast() {
    Q_ASSERT(m_last >= 0);
    releaseSlot(rowCount() - 1);
    m_base.pop_back();
    m_shape.pop_back();
    setEmpty(m_last);
    note(m_last);
    --m_last;
}

// A linear scan from row 0; a negative lastRow tests nothing and gives false.
bool TMatrix::ValueExists(int column, int lastRow, QByteArrayView value) const {
    const int end = std::min(lastRow, rowCount() - 1);
    for (int r = 0; r <= end; ++r) {
        if (sameCell(cell(r, column), value))
            return true;
    }
    return false;
}

void TMatrix::setLineRule(const LineRule& rule) {
    // Rows kept as a length are split by whatever rule is set when they are read, so a new rule
    // must also suit the lines already stored.
    Q_ASSERT(rule.fields == m_columns - 1 && m_columns <= MaxSplitColumns);
    m_rule = rule;
}

// With size equal to capacity the segment counts as full, so reserveArena opens an arena of its
// own instead of writing behind the data. The slack is counted in readable only: bytes a
// block-wise comma search may load but that belong to no row.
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

// Slots are added in whole blocks, so a pointer to a row's ends stays valid while the table gains
// more slots; stage relies on this.
void TMatrix::addBlock() {
    const size_t blockValues = BlockRows * size_t(m_columns);
    m_slotChunks.push_back(allocateBig(blockValues * sizeof(quint32)));
    // Memory from allocateBig is suitably aligned for any scalar type.
    m_slotBlocks.push_back(reinterpret_cast<quint32*>(m_slotChunks.back().get()));
}

// Turning a row to Explicit discards its line length and as-read flags, and a new slot holds no
// meaningful values yet: the caller must fill all m_columns ends and see that the base matches
// them.
quint32* TMatrix::explicitEnds(int row) {
    quint32& shape = m_shape[size_t(row)];
    if (shape & Explicit)
        return slotEnds(shape & ~Explicit);
    const quint32 slot = newSlot();
    shape = Explicit | slot;
    return slotEnds(slot);
}

quint32 TMatrix::newSlot() {
    if (!m_freeSlots.empty()) {
        const quint32 slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    const quint32 slot = m_slots++;
    // Slot numbers run on without gaps, so a new block is due just when the number passes the last
    // one.
    if (size_t(slot) >> BlockShift >= m_slotBlocks.size())
        addBlock();
    return slot;
}

// A shape of 0 means a line of length 0 without flags. The base is left alone, so the caller sets
// it where the row lives on.
void TMatrix::releaseSlot(int row) {
    quint32& shape = m_shape[size_t(row)];
    if (shape & Explicit)
        m_freeSlots.push_back(shape & ~Explicit);
    shape = 0;
}

void TMatrix::setSpareFromSegment(int segment, qsizetype lineStart,
                                  std::span<const qsizetype> fieldEnds) {
    Q_ASSERT(lineStart >= 1 && fieldEnds.size() < size_t(m_columns));
    const int spare = m_last + 1;
    const qsizetype base = lineStart - 1; // cell 0 is empty and sits on the byte before the line
    m_base[size_t(spare)] = (quint64(segment) << OffsetBits) | quint64(base);
    // Ends count from the byte before the line. With lineStart 100 and field ends 103 and 107,
    // base is 99 and the ends are 0, 4, 8; a cell starts one past the previous end, so cell 1 is
    // bytes 100 to 102. A missing next field gets 9 and is empty.
    quint32* ends = explicitEnds(spare);
    ends[0] = 0;
    int c = 1;
    for (qsizetype e : fieldEnds)
        ends[c++] = quint32(e - base);
    for (; c < m_columns; ++c)
        ends[c] = ends[c - 1] + 1;
}

void TMatrix::setSpareFromLine(int segment, qsizetype lineStart, qsizetype lineLength, bool asRead,
                               bool linesBeforeAsRead) {
    Q_ASSERT(lineStart >= 1 && lineLength > 0);
    const int spare = m_last + 1;
    // The spare may hold a slot from an earlier fill; it has to go back before the shape is
    // overwritten with a length.
    releaseSlot(spare);
    m_base[size_t(spare)] = (quint64(segment) << OffsetBits) | quint64(lineStart - 1);
    if (lineLength <= qsizetype(LengthMask)) {
        m_shape[size_t(spare)] = quint32(lineLength) | (asRead ? LineAsRead : 0) |
                                 (asRead && linesBeforeAsRead ? LinesBeforeAsRead : 0);
    } else {
        // Too long to keep as its length: the row keeps the ends of its fields instead.
        const Segment& seg = m_segments[size_t(segment)];
        // The ends are found at once here, and the row carries no as-read flags, since its shape
        // now holds a slot number.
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

void TMatrix::splitRow(int row, quint32* ends, int lastColumn) const {
    const quint64 base = m_base[size_t(row)];
    const Segment& seg = m_segments[size_t(base >> OffsetBits)];
    const char* b = seg.data.get() + (base & OffsetMask) + 1;
    const char* e = b + (m_shape[size_t(row)] & LengthMask);
    const char* readEnd = seg.data.get() + seg.readable;
    // Without a script to reach, the search stops at lastColumn and fills only ends[0] to
    // ends[lastColumn]. Otherwise the whole line is split and ends must have room for m_columns
    // values. The row must not be Explicit, as its shape would then be a slot and not a length.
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
    // Column c lies between commas c - 2 and c - 1, counted from 0. In "ab,c,d", column 2 finds
    // commas at 2 and 4 and gives "c"; column 3 finds only those two, so it runs to the line's end
    // and gives "d"; column 4 would need a third comma and is empty.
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
    // Cell 0 and the fields not given stay default views, which are written as empty cells.
    std::copy(fields.begin(), fields.end(), cells.begin() + 1);
    writeRow(m_last + 1, cells);
}

// Unlike append, this makes no journal entry.
void TMatrix::commitSpare() {
    ++m_last;
    pushEmptyRow();
}

const TMatrix::Note* TMatrix::noteOf(int row) const {
    // Notes are sorted by row, so a row past the last note is answered without a search.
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

// The lines before a record and the rest of its line share one run of bytes, lines first, so no
// line can be added once a rest is set. Each line counts two bytes more for its line break.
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
    // Without an entry there is nothing to clear, so none is made for an empty rest.
    if (rest.isEmpty() && (m_notes.empty() || m_notes.back().row != spare))
        return;
    Note& n = spareNote();
    // Cuts off a rest set earlier, so that a second call replaces it.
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
    // A row with nothing kept has no entry at all. Replaced bytes stay in the buffer unused until
    // reset.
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
    // With other bytes around it the row no longer stands as it was read. An Explicit shape has no
    // such flags, and clearing these bits there could damage its slot number.
    quint32& shape = m_shape[size_t(row)];
    if (!(shape & Explicit))
        shape &= ~(LineAsRead | LinesBeforeAsRead);
    note(row);
}

void TMatrix::setLinesBefore(int row, QByteArrayView lines) {
    // setNote replaces both parts, so the one that stays is passed in again.
    setNote(row, lines, restOfLine(row));
}

void TMatrix::setRestOfLine(int row, QByteArrayView rest) {
    setNote(row, linesBefore(row), rest);
}

void TMatrix::setTrailingLines(QByteArrayView lines) {
    m_trailing = {qsizetype(m_noteBytes.size()), lines.size()};
    // Copied first, because the lines may lie in m_noteBytes itself, which can move as it grows.
    const QByteArray kept = lines.toByteArray();
    m_noteBytes.insert(m_noteBytes.end(), kept.begin(), kept.end());
}

// Lines gathered for a record that never came are the file's trailing lines. Only the entry
// changes hands; the bytes stay in place. In a table without records they remain with the spare
// row.
void TMatrix::endOfFile() {
    if (m_last < 0 || m_notes.empty() || m_notes.back().row != m_last + 1)
        return;
    const Note n = m_notes.back();
    m_notes.pop_back();
    m_trailing = {n.offset, n.before};
}

void TMatrix::pushEmptyRow() {
    // Base 0 is the pad. A line of length 0 there splits into the ends 0, 1, 2 and so on, which
    // stay within the pad because columns is below PadSize.
    m_base.push_back(0);
    m_shape.push_back(0);
}

void TMatrix::setEmpty(int row) {
    releaseSlot(row);
    m_base[size_t(row)] = 0;
}

// The cells may be views of the row's present bytes: those are not overwritten, and the base moves
// only after the copy. There must be one cell for each column, or some ends stay unset.
void TMatrix::writeRow(int row, std::span<const QByteArrayView> cells) {
    char* out = nullptr;
    const quint64 base = reserveArena(rowSize(cells), &out);
    layOut(cells, out, explicitEnds(row));
    m_base[size_t(row)] = base;
}

qsizetype TMatrix::rowSize(std::span<const QByteArrayView> cells) {
    qsizetype total = qsizetype(cells.size()) - 1;
    for (QByteArrayView v : cells)
        total += v.size();
    return total;
}

// The cells "", "ab" and "c" become ",ab,c" with the ends 0, 3 and 5. The empty cell 0 puts a
// comma where a row from a file has the byte before its line, so both kinds are read alike.
void TMatrix::layOut(std::span<const QByteArrayView> cells, char* out, quint32* ends) {
    quint32 pos = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
        if (c > 0)
            out[pos++] = ',';
        // memcpy must not be given a null pointer, even for 0 bytes, and an empty view may hold
        // one.
        if (!cells[c].isEmpty())
            std::memcpy(out + pos, cells[c].data(), size_t(cells[c].size()));
        pos += quint32(cells[c].size());
        ends[c] = pos;
    }
}

TMatrix::StagedRows TMatrix::startStaging() const {
    StagedRows staged;
    // Remembers where the arena stands, so that drop can wind it back.
    staged.m_segments = staged.m_endSegments = m_segments.size();
    staged.m_arenaSize = staged.m_endArenaSize = m_segments.back().size;
    return staged;
}

// The new row keeps the layout of writeRow: cells one separator apart. The unchanged cells
// between two changed ones lie in the row's bytes as one run, separators and all, and are copied
// as one, up to the last of them that holds bytes (a line's missing fields end past it).
void TMatrix::stage(StagedRows& staged, int row, const RowView& now,
                    std::span<const std::pair<int, QByteArrayView>> cells) {
    Q_ASSERT(row >= 0 && row <= m_last);
    // The old length plus the difference of each changed cell: replacing "ab" by "xyz" in ",ab,c"
    // gives 5 + 3 - 2 = 6. The cells must name columns above 0 in ascending order, each once.
    qsizetype size = now.endOf(m_columns - 1);
    for (const auto& [column, value] : cells)
        size += value.size() - now.cell(column).size();
    char* out = nullptr;
    const quint64 base = reserveArena(size, &out);
    // A slot of its own, as the row's present one is still read until the commit.
    const quint32 slot = newSlot();
    quint32* ends = slotEnds(slot);
    quint32 at = 0; // where the next cell starts in the new row
    auto endCell = [&](int column, quint32 end) {
        ends[column] = end;
        // Also needed after a copied run: in a row from a file, the byte behind cell 0 is whatever
        // stood before the line, not a comma.
        if (column + 1 < m_columns)
            out[end] = ',';
        at = end + 1;
    };
    int column = 0;
    for (size_t next = 0; column < m_columns; ++next) {
        // After the last change one more round, with changed equal to m_columns, copies the cells
        // behind it.
        const int changed = next < cells.size() ? cells[next].first : m_columns;
        Q_ASSERT(changed > 0 && changed >= column);
        int last = changed - 1;
        while (last >= column && now.cell(last).isEmpty())
            --last;
        if (last >= column) {
            const quint32 from = column == 0 ? 0 : now.endOf(column - 1) + 1;
            const QByteArrayView first = now.cell(column);
            std::memcpy(out + at, first.data(), now.endOf(last) - from);
            const quint32 shift = at - from; // wraps when the row moves back; ends wrap back
            for (; column <= last; ++column)
                endCell(column, now.endOf(column) + shift);
        }
        // The empty cells left out of the run get their ends and separators one by one.
        for (; column < changed; ++column)
            endCell(column, at);
        if (changed < m_columns) {
            const QByteArrayView value = cells[next].second;
            if (!value.isEmpty())
                std::memcpy(out + at, value.data(), size_t(value.size()));
            endCell(column, at + quint32(value.size()));
            staged.m_journal.push_back(row);
            staged.m_journalColumns.push_back(qint16(column));
            ++column;
        }
    }
    Q_ASSERT(ends[m_columns - 1] == quint32(size));
    staged.m_bases.push_back(base);
    staged.m_slots.push_back(slot);
    staged.m_rows.push_back(row);
    // Marks where this row ended, so that drop can tell whether anything was written after it.
    staged.m_endSegments = m_segments.size();
    staged.m_endArenaSize = m_segments.back().size;
}

void TMatrix::commit(StagedRows&& staged) {
    for (size_t i = 0; i < staged.m_rows.size(); ++i) {
        const int row = staged.m_rows[i];
        // The old slot is freed only now, so the row stayed readable as it was during staging. The
        // staged slot then belongs to the row.
        releaseSlot(row);
        m_shape[size_t(row)] = Explicit | staged.m_slots[i];
        m_base[size_t(row)] = staged.m_bases[i];
    }
    m_journal.insert(m_journal.end(), staged.m_journal.begin(), staged.m_journal.end());
    m_journalColumns.insert(m_journalColumns.end(), staged.m_journalColumns.begin(),
                            staged.m_journalColumns.end());
    // Emptied so that the slots now in use cannot be handed back by a later drop.
    staged = {};
}

void TMatrix::drop(StagedRows&& staged) {
    m_freeSlots.insert(m_freeSlots.end(), staged.m_slots.begin(), staged.m_slots.end());
    // The arena goes back to where it stood, unless something was written behind the rows.
    if (m_segments.size() == staged.m_endSegments &&
        m_segments.back().size == staged.m_endArenaSize) {
        // Removes the arenas opened while staging, then returns the space used in the one that was
        // last before.
        m_segments.resize(staged.m_segments);
        m_segments.back().size = staged.m_arenaSize;
    }
    staged = {};
}

quint64 TMatrix::reserveArena(qsizetype bytes, char** out) {
    // Segment 0 is the pad and is never written to. Only the last segment is tried; space left in
    // earlier arenas stays unused.
    Segment* seg = m_segments.size() > 1 ? &m_segments.back() : nullptr;
    // Only arenas grow; a segment the reader handed over is full (size == capacity).
    if (!seg || seg->capacity - seg->size < bytes) {
        Segment fresh;
        // A row larger than a chunk gets an arena of just its size.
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

// The two journals run in parallel, so each entry must be added to both.
void TMatrix::note(int row, int column) {
    m_journal.push_back(row);
    m_journalColumns.push_back(qint16(column));
}
