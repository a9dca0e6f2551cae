/*
 * Cuts a file that arrives in pieces into classified lines, and takes merge keys from them.
 * LineScanner joins lines split between pieces, and take() scans each line's bytes once so that
 * later steps can skip cleaning a plain line. From a Ctrl+Z line on, nothing is split any more:
 * the bytes gather in one text that finish() sends as the last line. Feed the pieces in order and
 * then call finish(), or the last unended line and that text never reach the sink.
 */
#include "store/merge/MergeLines.h"

#include "store/format/SkillSchema.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TARNWICK_SSE2 1
#endif

namespace {

constexpr char EndOfTextByte = 26;
constexpr int MaxKeyColumn = 8;

const char* find(const char* from, const char* to, char byte) {
    return from < to ? static_cast<const char*>(std::memchr(from, byte, size_t(to - from)))
                     : nullptr;
}

// The line as the reader reads it: cut at a Ctrl+Z, its CRs dropped. Only copied when it holds
// one of them.
QByteArrayView readerView(QByteArrayView content, bool plain, QByteArray& scratch) {
    if (plain)
        return content;
    const char* b = content.data();
    const char* e = b + content.size();
    if (const char* eot = find(b, e, EndOfTextByte))
        e = eot;
    if (!find(b, e, '\r'))
        return QByteArrayView(b, e);
    scratch.resize(0);
    for (const char* p = b; p < e; ++p) {
        if (*p != '\r')
            scratch.append(*p);
    }
    return scratch;
}

} // namespace

LineBytes lineBytesOf(QByteArrayView content) {
    const char* p = content.data();
    const char* const e = p + content.size();
    LineBytes found;
#ifdef TARNWICK_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i eot = _mm_set1_epi8(EndOfTextByte);
    // Findings are gathered over all blocks and tested once after the loop, which keeps branches
    // out of it.
    __m128i special = _mm_setzero_si128();
    __m128i any = _mm_setzero_si128();
    for (; e - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        special = _mm_or_si128(special,
                               _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, eot)));
        any = _mm_or_si128(any, block);
    }
    found.plain = _mm_movemask_epi8(special) == 0;
    // The mask takes the top bit of each byte, and ORed blocks keep it if one byte had it, so this
    // finds bytes from 0x80 up.
    found.high = _mm_movemask_epi8(any) != 0;
#endif
    // Handles the up to 15 bytes left over, or the whole line without SSE2: a 40-byte line leaves
    // 8. It only turns plain off and high on, so it never undoes what the blocks found.
    for (; p < e; ++p) {
        if (*p == '\r' || *p == EndOfTextByte)
            found.plain = false;
        if (uchar(*p) >= 0x80)
            found.high = true;
    }
    return found;
}

bool endsLinesWithCr(QByteArrayView contents) {
    return !contents.contains('\n') && contents.contains('\r');
}

MergeLine::Kind kindOfLine(QByteArrayView content, bool plain) {
    QByteArray scratch;
    const QByteArrayView line = readerView(content, plain, scratch);
    // Ctrl+Z ends the text only when nothing but CRs stands before it; after other characters it
    // merely cuts that line. Blank lines are notes.
    if (line.isEmpty())
        return content.contains(EndOfTextByte) ? MergeLine::EndOfText : MergeLine::Note;
    return line.startsWith("//") ? MergeLine::Note : MergeLine::Record;
}

LineScanner::LineScanner(bool crLineEnds, Sink sink)
    : m_lineEnd(crLineEnds ? '\r' : '\n'), m_sink(std::move(sink)) {}

void LineScanner::take(QByteArrayView content, QByteArrayView end, qint64 offset) {
    // Counted before the end-of-text test, so m_number stays at the Ctrl+Z line and finish() can
    // report it.
    ++m_number;
    m_lastEnded = !end.isEmpty();
    const LineBytes bytes = lineBytesOf(content);
    const MergeLine::Kind kind = kindOfLine(content, bytes.plain);
    if (kind == MergeLine::EndOfText) {
        // The rest of the file is kept as it stands, this line included.
        m_ended = true;
        m_textEndFrom = offset;
        // Copied because content may view the piece or m_carry, neither of which lasts until
        // finish().
        m_textEnd = content.toByteArray();
        m_textEnd.append(end.data(), end.size());
        return;
    }
    MergeLine line;
    line.kind = kind;
    line.content = content;
    line.end = end;
    line.offset = offset;
    line.number = m_number;
    line.plain = bytes.plain;
    line.high = bytes.high;
    // The content is only lent for this call: it may lie in m_carry, which feed() empties right
    // after.
    m_sink(line);
}

void LineScanner::feed(QByteArrayView piece) {
    const char* p = piece.data();
    const char* const e = p + piece.size();
    if (!piece.isEmpty()) {
        m_sawLf = m_sawLf || find(p, e, '\n');
        m_sawCr = m_sawCr || find(p, e, '\r');
    }
    if (m_ended) {
        m_textEnd.append(piece.data(), piece.size());
        m_offset += piece.size();
        return;
    }
    while (p < e) {
        const char* stop = find(p, e, m_lineEnd);
        if (!stop) {
            if (m_carry.isEmpty())
                m_carryFrom = m_offset + (p - piece.data());
            m_carry.append(p, e - p);
            break;
        }
        const qint64 at = m_offset + (p - piece.data());
        QByteArrayView content(p, stop);
        if (!m_carry.isEmpty()) {
            m_carry.append(p, stop - p);
            // Fed "ab" and then "c\nd", the carry becomes "abc" with offset 0, and "d" is carried
            // from offset 4.
            content = m_carry;
        }
        const qint64 offset = m_carry.isEmpty() ? at : m_carryFrom;
        // A CR before the LF belongs to the line end.
        qsizetype endLength = 1;
        // Looking at the joined content also catches a CR that ended one piece while its LF began
        // the next.
        if (m_lineEnd == '\n' && content.endsWith('\r')) {
            content.chop(1);
            endLength = 2;
        }
        const QByteArrayView end = endLength == 2      ? QByteArrayView("\r\n", 2)
                                   : m_lineEnd == '\n' ? QByteArrayView("\n", 1)
                                                       : QByteArrayView("\r", 1);
        take(content, end, offset);
        m_carry.resize(0);
        p = stop + 1;
        if (m_ended) {
            m_textEnd.append(p, e - p);
            break;
        }
    }
    // Added only after the loop, because the offsets above count from the start of this piece.
    m_offset += piece.size();
}

void LineScanner::finish() {
    if (!m_ended && !m_carry.isEmpty()) {
        // Moved out first, so the carry is already empty while the line is taken. Its end is
        // empty, which marks a last line without a line end.
        const QByteArray last = std::exchange(m_carry, QByteArray());
        take(last, {}, m_carryFrom);
    }
    // Tested after the carried line, as that line may itself be the one with the Ctrl+Z.
    if (m_ended) {
        MergeLine line;
        line.kind = MergeLine::EndOfText;
        line.content = m_textEnd;
        line.offset = m_textEndFrom;
        line.number = m_number;
        m_sink(line);
    }
}

MergeKey mergeKeyOf(DbKind kind) {
    const DiffKey diff = kindInfo(kind).diffKey;
    MergeKey key;
    key.columns[size_t(key.count++)] = diff.first;
    // A second column of 0 means that the kind has none; columns count from 1.
    if (diff.second)
        key.columns[size_t(key.count++)] = diff.second;
    if (kind == DbKind::Skill)
        key.columns[size_t(key.count++)] = SkillState;
    return key;
}

// Returns a view of content or of scratch, so a key in scratch lasts only until scratch is next
// used.
QByteArrayView keyOfLine(const MergeKey& key, QByteArrayView content, bool plain,
                         QByteArray& scratch) {
    QByteArray clean;
    const QByteArrayView line = readerView(content, plain, clean);
    // The common case, a key in the first column alone, needs no copy while the line was not
    // cleaned.
    if (key.count == 1 && key.columns[0] == 1) {
        const qsizetype comma = line.indexOf(',');
        const QByteArrayView id = comma < 0 ? line : line.first(comma);
        if (clean.isEmpty())
            return id;
        // The cleaned text dies with this function, so the key moves to the caller's buffer.
        scratch = id.toByteArray();
        return scratch;
    }
    // The starts and ends of the first fields, up to the last key column.
    const int last = *std::max_element(key.columns.begin(), key.columns.begin() + key.count);
    // Key columns must not exceed MaxKeyColumn, as these arrays are indexed up to the last one.
    std::array<qsizetype, MaxKeyColumn> starts{};
    std::array<qsizetype, MaxKeyColumn> ends{};
    int fields = 0;
    qsizetype from = 0;
    while (fields < last) {
        const qsizetype comma = line.indexOf(',', from);
        starts[size_t(fields)] = from;
        ends[size_t(fields)] = comma < 0 ? line.size() : comma;
        ++fields;
        if (comma < 0)
            break;
        from = comma + 1;
    }
    scratch.resize(0);
    for (int i = 0; i < key.count; ++i) {
        if (i > 0)
            scratch += ',';
        const int c = key.columns[size_t(i)] - 1;
        // A missing column adds nothing but keeps its comma: with key columns 1 and 3, "7,ab,cd"
        // gives "7,cd" and a bare "7" gives "7,".
        if (c < fields)
            scratch += line.sliced(starts[size_t(c)], ends[size_t(c)] - starts[size_t(c)]);
    }
    return scratch;
}
