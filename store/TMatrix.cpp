#include "store/TMatrix.h"

#include <algorithm>
#include <cstring>

namespace {
// Column counts are small; an empty row points into this pad, one byte per column.
constexpr qsizetype PadSize = 256;
constexpr qsizetype ArenaChunk = qsizetype(1) << 20;
} // namespace

TMatrix::TMatrix(int columns) : m_columns(columns) {
    Q_ASSERT(columns > 1 && columns < PadSize);
    reset();
}

void TMatrix::setCell(int row, int column, QByteArrayView value) {
    std::vector<QByteArrayView> cells(static_cast<size_t>(m_columns));
    for (int c = 0; c < m_columns; ++c)
        cells[size_t(c)] = c == column ? value : cell(row, c);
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
    Segment pad;
    pad.data = BigBuffer(new char[size_t(PadSize)]());
    pad.size = pad.capacity = PadSize;
    m_segments.push_back(std::move(pad));
    std::vector<quint64>().swap(m_base);
    std::vector<quint32>().swap(m_asRead);
    std::vector<quint32*>().swap(m_endBlocks);
    std::vector<BigBuffer>().swap(m_endChunks);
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

void TMatrix::dropLast() {
    Q_ASSERT(m_last >= 0);
    m_base.pop_back();
    m_asRead.pop_back();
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

int TMatrix::adoptSegment(BigBuffer data, qsizetype size) {
    Q_ASSERT(size < qsizetype(OffsetMask));
    Segment seg;
    seg.data = std::move(data);
    seg.size = seg.capacity = size;
    m_segments.push_back(std::move(seg));
    return int(m_segments.size() - 1);
}

void TMatrix::ownFilePages() const {
    for (const Segment& seg : m_segments)
        ownPages(seg.data);
}

void TMatrix::reserveRows(qsizetype rows) {
    m_base.reserve(size_t(rows));
    m_asRead.reserve(size_t(rows));
    const size_t blocks = (size_t(rows) + BlockRows - 1) / BlockRows;
    if (blocks > m_endBlocks.size())
        addBlocks(blocks - m_endBlocks.size());
}

void TMatrix::addBlocks(size_t count) {
    const size_t blockValues = BlockRows * size_t(m_columns);
    m_endChunks.push_back(allocateBig(count * blockValues * sizeof(quint32)));
    // Memory from allocateBig is suitably aligned for any scalar type.
    auto* values = reinterpret_cast<quint32*>(m_endChunks.back().get());
    m_endBlocks.reserve(m_endBlocks.size() + count);
    for (size_t b = 0; b < count; ++b)
        m_endBlocks.push_back(values + b * blockValues);
}

void TMatrix::setSpareFromSegment(int segment, qsizetype lineStart,
                                  std::span<const qsizetype> fieldEnds, qsizetype asRead,
                                  bool linesBeforeAsRead) {
    Q_ASSERT(lineStart >= 1 && fieldEnds.size() < size_t(m_columns));
    const int spare = m_last + 1;
    const qsizetype base = lineStart - 1; // cell 0 is empty and sits on the byte before the line
    m_base[size_t(spare)] = (quint64(segment) << OffsetBits) | quint64(base);
    quint32* ends = endsOf(spare);
    ends[0] = 0;
    int c = 1;
    for (qsizetype e : fieldEnds)
        ends[c++] = quint32(e - base);
    for (; c < m_columns; ++c)
        ends[c] = ends[c - 1] + 1;
    const bool fits = asRead > 0 && asRead < qsizetype(LinesBeforeAsRead);
    m_asRead[size_t(spare)] =
        fits ? quint32(asRead) | (linesBeforeAsRead ? LinesBeforeAsRead : 0) : 0;
}

void TMatrix::setSpareFields(std::span<const QByteArrayView> fields) {
    Q_ASSERT(fields.size() < size_t(m_columns));
    std::vector<QByteArrayView> cells(static_cast<size_t>(m_columns));
    std::copy(fields.begin(), fields.end(), cells.begin() + 1);
    writeRow(m_last + 1, cells);
}

void TMatrix::commitSpare() {
    ++m_last;
    pushEmptyRow();
}

const TMatrix::Note* TMatrix::noteOf(int row) const {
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
    m_noteBytes.resize(size_t(n.offset + n.before));
    m_noteBytes.insert(m_noteBytes.end(), rest.begin(), rest.end());
    n.rest = rest.size();
    if (n.before == 0 && n.rest == 0)
        m_notes.pop_back();
}

void TMatrix::endOfFile() {
    if (m_last < 0 || m_notes.empty() || m_notes.back().row != m_last + 1)
        return;
    const Note n = m_notes.back();
    m_notes.pop_back();
    m_trailing = {n.offset, n.before};
}

void TMatrix::pushEmptyRow() {
    if (m_base.size() >> BlockShift >= m_endBlocks.size())
        addBlocks(1);
    m_base.push_back(0);
    m_asRead.push_back(0);
    setEmpty(rowCount() - 1);
}

void TMatrix::setEmpty(int row) {
    m_base[size_t(row)] = 0;
    m_asRead[size_t(row)] = 0;
    quint32* ends = endsOf(row);
    for (int c = 0; c < m_columns; ++c)
        ends[c] = quint32(c);
}

void TMatrix::writeRow(int row, std::span<const QByteArrayView> cells) {
    qsizetype total = qsizetype(cells.size()) - 1;
    for (QByteArrayView v : cells)
        total += v.size();
    char* out = nullptr;
    const quint64 base = reserveArena(total, &out);
    quint32* ends = endsOf(row);
    quint32 pos = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
        if (c > 0)
            out[pos++] = ',';
        if (!cells[c].isEmpty())
            std::memcpy(out + pos, cells[c].data(), size_t(cells[c].size()));
        pos += quint32(cells[c].size());
        ends[c] = pos;
    }
    m_base[size_t(row)] = base;
    m_asRead[size_t(row)] = 0;
}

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

void TMatrix::note(int row, int column) {
    m_journal.push_back(row);
    m_journalColumns.push_back(qint16(column));
}
