#include "store/format/DbFiles.h"

#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/table/LineSplit.h"
#include "store/table/TMatrix.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TARNWICK_SSE2 1
#endif

namespace {

constexpr char EndOfText = 26;
constexpr int MaxFields = MaxColumns - 1;
constexpr int FirstScript = LineRule::FirstScript;
constexpr int SecondScript = LineRule::SecondScript;
static_assert(MaxFields <= MaxLineFields);

bool hasScripts(DbKind kind) {
    return kindInfo(kind).scripts;
}

LineRule lineRule(DbKind kind) {
    return {kindInfo(kind).columns() - 1, hasScripts(kind)};
}

// The reader's buffers carry this many readable bytes behind the text, so a scan may load
// 16 bytes at a time up to the end of the text.
constexpr qsizetype Slack = 16;

// How often the readers and writers report their progress.
constexpr qsizetype ReportEvery = qsizetype(4) << 20;

// Reports done of total; a cancel ends the work here.
void report(const Progress& progress, qint64 done, qint64 total) {
    if (!progress(done, total))
        throw OperationCancelled();
}

const char* find(const char* from, const char* to, char byte) {
    return from < to ? static_cast<const char*>(std::memchr(from, byte, size_t(to - from)))
                     : nullptr;
}

// True when [p, e) holds a CR or byte 26.
bool hasCrOrEndOfText(const char* p, const char* e, const char* readEnd) {
#ifdef TARNWICK_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i eot = _mm_set1_epi8(26);
    for (; p < e && readEnd - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, eot))));
        if (e - p < 16)
            mask &= (1u << (e - p)) - 1;
        if (mask)
            return true;
    }
#endif
    for (; p < e; ++p) {
        if (*p == '\r' || *p == 26)
            return true;
    }
    return false;
}

qsizetype g_maxLineBytes = 0; // 0: TMatrix::MaxRowBytes

qsizetype maxLineBytes() {
    return g_maxLineBytes > 0 ? g_maxLineBytes : TMatrix::MaxRowBytes;
}

[[noreturn]] void refuseFile(const QString& why) {
    throw RuntimeError(QStringLiteral("The file was not loaded: %1").arg(why));
}

// The common line in one pass: finds the end of the physical line at p and its commas, up to
// limit of them. Returns how many it stored in commas, with the line's end (before its CR LF or
// LF) in *e and the next line's start in *next; when limit commas were found, the rest of the
// line is not looked at and *e, *next are not set. Returns -1 for a line that needs the careful
// path: a CR not followed by LF, or byte 26. Bytes up to fileEnd + Slack may be loaded.
int scanLine(const char* p, const char* fileEnd, int limit, const char** commas, const char** e,
             const char** next) {
    int k = 0;
#ifdef TARNWICK_SSE2
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i eot = _mm_set1_epi8(EndOfText);
    for (const char* q = p;; q += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        unsigned commaMask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, comma)));
        unsigned specialMask = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)),
                         _mm_cmpeq_epi8(block, eot))));
        const bool last = fileEnd - q <= 16;
        if (last) {
            const unsigned valid = (1u << (fileEnd - q)) - 1;
            commaMask &= valid;
            specialMask &= valid;
        }
        if (specialMask)
            commaMask &= (1u << __builtin_ctz(specialMask)) - 1;
        while (commaMask) {
            commas[k++] = q + __builtin_ctz(commaMask);
            if (k == limit)
                return k;
            commaMask &= commaMask - 1;
        }
        if (specialMask) {
            const char* s = q + __builtin_ctz(specialMask);
            if (*s == '\n') {
                *e = s;
                *next = s + 1;
            } else if (*s == '\r' && fileEnd - s >= 2 && s[1] == '\n') {
                *e = s;
                *next = s + 2;
            } else {
                return -1;
            }
            return k;
        }
        if (last) {
            *e = *next = fileEnd;
            return k;
        }
    }
#else
    const char* lf = find(p, fileEnd, '\n');
    *next = lf ? lf + 1 : fileEnd;
    *e = lf ? lf : fileEnd;
    if (*e > p && (*e)[-1] == '\r')
        --*e;
    if (hasCrOrEndOfText(p, *e, fileEnd))
        return -1;
    return findCommas(p, *e, fileEnd, commas, k, limit);
#endif
}

const char* fieldStart(DbKind kind, const char* b, const LineFields& f, int i) {
    if (i == 0)
        return b;
    if (hasScripts(kind) && i == SecondScript)
        return f.end[FirstScript];
    return f.end[size_t(i - 1)] + 1;
}

// The fields as separate byte strings; the deleted comma is left out of the second script.
void fieldViews(DbKind kind, const char* b, const LineFields& f,
                std::array<QByteArrayView, MaxFields>& views, QByteArray& scratch) {
    for (int i = 0; i < f.count; ++i) {
        const char* s = fieldStart(kind, b, f, i);
        views[size_t(i)] = QByteArrayView(s, f.end[size_t(i)] - s);
    }
    if (f.deleteAt >= 0) {
        const QByteArrayView v = views[SecondScript];
        scratch = v.first(f.deleteAt).toByteArray();
        scratch.append(v.sliced(f.deleteAt + 1));
        views[SecondScript] = scratch;
    }
}

// One line of the file as the reader takes it: [b, e), without its line end; cut at byte 26
// (eot); a CR that does not end it dropped, in which case the line was copied into a scratch
// buffer. Bytes up to readEnd may be loaded. commas is the number of commas the fast scan stored
// in LineFields::end (the line is then split from there), or -1 when the line is split anew.
struct Line {
    const char* b;
    const char* e;
    const char* next;
    const char* readEnd;
    const char* eot = nullptr;
    int commas;
    bool copied = false;
    const char* physicalEnd = nullptr; // with eot: the end of the line in the file, before its LF
};

Line nextLine(const char* p, const char* fileEnd, int plain, LineFields& f, QByteArray& scratch) {
    Line line{p, nullptr, nullptr, fileEnd + Slack, nullptr, 0, false, nullptr};
    line.commas = scanLine(p, fileEnd, plain, f.end.data(), &line.e, &line.next);
    if (line.commas == plain) {
        // The line goes on past its plain fields: find its end the simple way.
        const char* rest = f.end[size_t(plain - 1)] + 1;
        const char* lf = find(rest, fileEnd, '\n');
        line.next = lf ? lf + 1 : fileEnd;
        line.e = lf ? lf : fileEnd;
        if (line.e > rest && line.e[-1] == '\r')
            --line.e;
        if (hasCrOrEndOfText(rest, line.e, line.readEnd))
            line.commas = -1;
    }
    if (line.commas >= 0)
        return line;
    // The careful path. Byte 26 ends the line; the rest of the physical line is skipped. A CR
    // that does not end the line is dropped from it: then the line is copied without its CRs.
    const char* lf = find(p, fileEnd, '\n');
    line.next = lf ? lf + 1 : fileEnd;
    line.e = lf ? lf : fileEnd;
    if (line.e > p && line.e[-1] == '\r')
        --line.e;
    line.physicalEnd = line.e;
    line.eot = find(p, line.e, EndOfText);
    if (line.eot)
        line.e = line.eot;
    if (find(p, line.e, '\r')) {
        line.copied = true;
        scratch.resize(0);
        for (const char* q = p; q < line.e; ++q) {
            if (*q != '\r')
                scratch.append(*q);
        }
        line.b = scratch.constData();
        line.e = line.b + scratch.size();
        line.readEnd = line.e;
    }
    return line;
}

// A line git writes at the start of a conflict: seven "<" and nothing or a space after them.
bool beginsConflict(const Line& line) {
    const qsizetype n = line.e - line.b;
    return n >= 7 && std::memcmp(line.b, "<<<<<<<", 7) == 0 && (n == 7 || line.b[7] == ' ');
}

// True when the physical line ends in CR LF, which is how a writer ends it.
bool endsInCrLf(const Line& line) {
    return line.next - line.e == 2 && line.e[0] == '\r';
}

// Where the bytes behind the last field that holds anything begin: a line cut by a Ctrl+Z keeps
// them, so that its record writes back as it stood.
const char* afterLastValue(DbKind kind, const char* b, const LineFields& f) {
    for (int i = f.count - 1; i >= 0; --i) {
        const char* start = fieldStart(kind, b, f, i);
        const qsizetype deleted = hasScripts(kind) && i == SecondScript && f.deleteAt >= 0;
        if (f.end[size_t(i)] - start > deleted)
            return f.end[size_t(i)];
    }
    return b;
}

bool holdsData(QByteArrayView bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return c != '\r' && c != '\n' && c != EndOfText; });
}

// A file that is mostly not text (a picture, an archive, text in UTF-16) is no database, and the
// reader would only make nonsense records of it. Control bytes other than tab, line ends and
// Ctrl+Z are rare in text and common in anything else.
constexpr qsizetype BinarySample = qsizetype(64) << 10;
bool looksBinary(QByteArrayView head) {
    const qsizetype controls = std::count_if(head.begin(), head.end(), [](char c) {
        const uchar b = uchar(c);
        return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != EndOfText) || b == 0x7F;
    });
    // CRs count as neither: a writer drops the stray ones, and a file must read again once saved.
    const qsizetype crs = head.count('\r');
    return controls * 20 > head.size() - crs;
}

// Rows to reserve, so that the table seldom grows while it is read: at most one record per line.
// Counting every line would cost a pass over the whole file; the lines of its first MB tell how
// long they are well enough, and a table that needs more rows grows.
qsizetype expectedLines(const char* text, qsizetype size) {
    constexpr qsizetype Sample = qsizetype(1) << 20;
    const qsizetype sample = std::min(size, Sample);
    qsizetype lines = 1;
    for (const char* p = text; (p = find(p, text + sample, '\n')); ++p)
        ++lines;
    if (sample == size)
        return lines;
    return qsizetype(double(size) / double(sample) * double(lines) * 1.125) + 16;
}

// Reads the file contents at base[1 .. size] (base[0] is the pad byte the table wants, and
// Slack bytes follow the contents) into the table, and hands the buffer to the table when some
// row points into it. A file the table cannot hold leaves the table not loaded.
class BufferReader {
public:
    BufferReader(DbKind kind, TMatrix& table, BigBuffer buffer, qsizetype size,
                 const CorruptLineHandler& onCorrupt)
        : m_kind(kind), m_table(table), m_buffer(std::move(buffer)), m_size(size),
          m_base(m_buffer.get()), m_fileEnd(m_base + 1 + size), m_rule(lineRule(kind)),
          m_fields(m_rule.fields), m_plain(m_rule.plainFields()), m_onCorrupt(onCorrupt),
          m_reporting(bool(onCorrupt)) {
        Q_ASSERT(table.columns() == m_fields + 1);
    }

    ReadResult read(const Progress& progress) {
        prepare();
        const char* nextReport = progress ? m_base + 1 : m_fileEnd;
        for (const char* p = m_base + 1; p < m_fileEnd;) {
            if (p >= nextReport) {
                report(progress, p - (m_base + 1), m_size);
                nextReport = p + ReportEvery;
            }
            ++m_fileLine;
            const Line line = nextLine(p, m_fileEnd, m_plain, m_f, m_scratch);
            p = line.next;
            if (line.b == line.e && line.eot) {
                keepEndOfText(line);
                break;
            }
            if (line.b == line.e || (line.e - line.b >= 2 && line.b[0] == '/' && line.b[1] == '/'))
                keepLine(line);
            else
                readRecord(line);
        }
        // A cancel since the last report still counts: the caller drops what was read.
        if (progress)
            report(progress, m_size, m_size);
        m_table.endOfFile();
        return m_result;
    }

private:
    // Refuses what is no text file, turns CR-only line ends into LF, and makes room for the rows.
    void prepare() {
        if (m_size + 1 > TMatrix::MaxSegmentBytes)
            refuseFile(QStringLiteral("it is larger than a table can hold"));
        if (const QByteArrayView head(m_base + 1, std::min(m_size, BinarySample));
            looksBinary(head))
            refuseFile(QStringLiteral("it does not hold text (too many of its first %1 bytes are "
                                      "control characters)")
                           .arg(head.size()));
        qsizetype lines = 1;
        // No LF at all, but CRs: the lines end at CR alone. CR and LF swap places (each is one
        // byte, and the file has no LF), so the rest of the reader sees LF line ends.
        if (!find(m_base + 1, m_fileEnd, '\n') && find(m_base + 1, m_fileEnd, '\r')) {
            m_result.crLineEnds = true;
            for (char* p = m_buffer.get() + 1; (p = const_cast<char*>(find(p, m_fileEnd, '\r')));
                 ++p) {
                *p = '\n';
                ++lines;
            }
        } else {
            lines = expectedLines(m_base + 1, m_size);
        }
        m_table.reserveRows(std::min(m_table.rowCount() + lines, TMatrix::MaxRecords + 2));
        m_table.setLineRule(m_rule);
        m_table.setEncoding(detectEncoding(QByteArrayView(m_base + 1, m_size)));
    }

    // Byte 26 at the start of a line ends the text. What follows is kept as it is.
    void keepEndOfText(const Line& line) {
        QByteArray rest(line.eot, m_fileEnd - line.eot);
        if (m_result.crLineEnds)
            rest.replace('\n', '\r');
        m_result.textEndLine = m_fileLine;
        m_result.textEndBytes = rest.size() - 1;
        m_result.textEndHoldsData = holdsData(QByteArrayView(rest).sliced(1));
        m_table.setEndOfText(rest);
    }

    // An empty line or a comment: kept as read, before the record that follows it, a Ctrl+Z in
    // it and what follows too.
    void keepLine(const Line& line) {
        m_keptAsRead = m_keptAsRead && !line.eot && !line.copied && endsInCrLf(line);
        if (line.eot) {
            m_kept = QByteArray(line.b, line.e - line.b);
            m_kept.append(QByteArrayView(line.eot, line.physicalEnd));
            m_table.addLineBeforeSpare(m_kept);
        } else {
            m_table.addLineBeforeSpare(QByteArrayView(line.b, line.e));
        }
    }

    void readRecord(const Line& line) {
        if (line.e - line.b > maxLineBytes()) {
            m_table.reset();
            refuseFile(
                QStringLiteral("its line %1 is longer than a record can hold").arg(m_fileLine));
        }
        if (m_table.last() + 1 >= TMatrix::MaxRecords) {
            m_table.reset();
            refuseFile(QStringLiteral("it holds more records than a table can hold"));
        }
        if (line.commas < 0)
            splitLine(m_rule, line.b, line.e, line.readEnd, m_f);
        else
            splitFrom(m_rule, line.e, line.commas, m_f);
        storeFields(line);
        if (line.eot)
            keepCutRest(line);
        if (m_f.tooMany)
            keepTooMany(line);
        if (line.b[0] == '<' && m_result.conflictLine == 0 && beginsConflict(line))
            m_result.conflictLine = m_fileLine;
        m_table.commitSpare();
        m_keptAsRead = true;
    }

    void storeFields(const Line& line) {
        if (line.copied || (m_f.count > SecondScript && m_f.deleteAt != 0 && hasScripts(m_kind))) {
            fieldViews(m_kind, line.b, m_f, m_views, m_script);
            m_table.setSpareFields(
                std::span<const QByteArrayView>(m_views.data(), size_t(m_f.count)));
            return;
        }
        // The cells stay in the file buffer, and the table splits the line again when a cell is
        // asked for: each field begins one byte after the previous one ends (the comma, or for
        // the second script the comma the reader deletes).
        if (m_segment < 0)
            m_segment = m_table.adoptSegment(std::move(m_buffer), m_size + 1, Slack);
        // A writer writes the fields joined by commas (one stood between each two in the line),
        // the bytes past the last one, and CR LF: the line as it stands when all fields are
        // there, nothing follows the last but what is kept, and it ends in CR LF.
        const bool asRead = !line.eot && m_f.count == m_fields &&
                            (m_f.tooMany || m_f.end[size_t(m_f.count - 1)] == line.e) &&
                            endsInCrLf(line);
        m_table.setSpareFromLine(m_segment, line.b - m_base, line.e - line.b, asRead, m_keptAsRead);
    }

    // A Ctrl+Z ended the line: the bytes from the last value on stay with the record.
    void keepCutRest(const Line& line) {
        m_kept = QByteArrayView(afterLastValue(m_kind, line.b, m_f), line.e).toByteArray();
        m_kept.append(QByteArrayView(line.eot, line.physicalEnd));
        m_table.setSpareRest(m_kept);
        m_result.cutLines.push_back(
            {m_table.last() + 1, m_fileLine, qint64(line.physicalEnd - line.eot - 1)});
    }

    // The bytes past the last field stay with the record, and the line is reported.
    void keepTooMany(const Line& line) {
        if (!line.eot)
            m_table.setSpareRest(QByteArrayView(m_f.rest, line.e));
        ++m_result.corruptLines;
        if (!m_reporting) {
            ++m_result.unreported;
            return;
        }
        // The handler sees the record being read as the spare row behind the last record.
        try {
            m_reporting = m_onCorrupt(m_fileLine);
        } catch (...) {
            m_table.setSpareFields({}); // nothing of the line being read is kept
            m_table.setSpareRest({});
            throw;
        }
    }

    const DbKind m_kind;
    TMatrix& m_table;
    BigBuffer m_buffer; // until a row points into it
    const qsizetype m_size;
    const char* const m_base;
    const char* const m_fileEnd;
    const LineRule m_rule;
    const int m_fields;
    const int m_plain;
    const CorruptLineHandler& m_onCorrupt;
    bool m_reporting;

    ReadResult m_result;
    int m_segment = -1;
    LineFields m_f;
    std::array<QByteArrayView, MaxFields> m_views{};
    QByteArray m_scratch;
    QByteArray m_script;
    QByteArray m_kept;
    qint64 m_fileLine = 0;
    // Whether the kept lines before the record being read stand in the file as a writer writes
    // them, so that an unchanged file is written back from its own bytes.
    bool m_keptAsRead = true;
};

ReadResult readBuffer(DbKind kind, TMatrix& table, BigBuffer buffer, qsizetype size,
                      const CorruptLineHandler& onCorrupt, const Progress& progress = {}) {
    return BufferReader(kind, table, std::move(buffer), size, onCorrupt).read(progress);
}

// A record whose line a Ctrl+Z cut: its fields up to the last that holds anything, then the kept
// bytes (the commas that followed it and the rest of the line from the Ctrl+Z), so that it reads
// back the same and, unedited, writes back as it stood.
template <class WriteView>
void writeCutRecord(const TMatrix& table, int row, QByteArrayView rest, WriteView& writeView) {
    const TMatrix::RowView cells = table.rowView(row);
    int last = table.columns() - 1;
    while (last > 0 && cells.cell(last).isEmpty())
        --last;
    for (int c = 1; c <= last; ++c) {
        if (c > 1)
            writeView(",");
        writeView(cells.cell(c));
    }
    // A line that starts with the Ctrl+Z would end the text instead.
    if (last == 0 && rest.front() == EndOfText)
        writeView(",");
    writeView(rest);
    writeView("\r\n");
}

// A record's line from its fields, the rest of its line and CR LF: put together in the output's
// buffer when it fits there, else written cell by cell.
using LineCells = std::array<QByteArrayView, MaxFields + 1>;
template <class Out>
void writeRecordLine(const TMatrix& table, int r, QByteArrayView rest, bool restAfterComma,
                     LineCells& cells, Out& out) {
    const int columns = table.columns();
    const qsizetype restLength = rest.isEmpty() ? 0 : rest.size() + (restAfterComma ? 1 : 0);
    qsizetype length = columns + restLength; // the commas and CR LF
    const TMatrix::RowView row = table.rowView(r);
    for (int c = 1; c < columns; ++c) {
        cells[size_t(c)] = row.cell(c);
        length += cells[size_t(c)].size();
    }
    if (char* o = out.room(length)) {
        for (int c = 1; c < columns; ++c) {
            const QByteArrayView v = cells[size_t(c)];
            if (!v.isEmpty()) {
                std::memcpy(o, v.data(), size_t(v.size()));
                o += v.size();
            }
            if (c + 1 < columns)
                *o++ = ',';
        }
        if (restLength > 0) {
            if (restAfterComma)
                *o++ = ',';
            std::memcpy(o, rest.data(), size_t(rest.size()));
            o += rest.size();
        }
        *o++ = '\r';
        *o = '\n';
        out.advance(length);
        return;
    }
    auto writeView = [&](QByteArrayView v) {
        if (!v.isEmpty())
            out.write(v.data(), v.size());
    };
    for (int c = 1; c < columns; ++c) {
        if (c > 1)
            out.write(",", 1);
        writeView(cells[size_t(c)]);
    }
    if (restLength > 0) {
        if (restAfterComma)
            out.write(",", 1);
        writeView(rest);
    }
    out.write("\r\n", 2);
}

// Appends the kept lines before each record, the line of every record not marked removed with
// the rest of its line and CR LF, and the trailing block.
template <class Out>
void writeRecords(DbKind kind, const TMatrix& table, Out& out, const Progress& progress = {}) {
    // Past a script the rest follows at once; elsewhere a comma ended the last field.
    const bool restAfterComma = !hasScripts(kind);
    LineCells cells{};
    auto writeView = [&](QByteArrayView v) {
        if (!v.isEmpty())
            out.write(v.data(), v.size());
    };
    // The progress counts records, the size of the text not being known before it is written.
    const int records = table.last() + 1;
    const int reportEvery = std::max(1, int(ReportEvery / 256)); // a record is some 256 bytes
    int nextReport = progress ? 0 : records;
    // Records as they were read go out as the bytes they were read from, neighbours in one run.
    QByteArrayView run;
    auto flushRun = [&] {
        writeView(run);
        run = {};
    };
    for (int r = 0; r <= table.last(); ++r) {
        if (r >= nextReport) {
            report(progress, r, records);
            nextReport = r + reportEvery;
        }
        const QByteArrayView before = table.linesBefore(r);
        if (const TMatrix::AsRead asRead = table.asRead(r);
            !asRead.line.isEmpty() && (before.isEmpty() || asRead.linesBeforeToo)) {
            const char* start = asRead.line.data() - before.size();
            const char* end = asRead.line.data() + asRead.line.size();
            if (!run.isEmpty() && run.data() + run.size() == start) {
                run = QByteArrayView(run.data(), end);
            } else {
                flushRun();
                run = QByteArrayView(start, end);
            }
            continue;
        }
        flushRun();
        writeView(before);
        if (table.isRemoved(r))
            continue;
        const QByteArrayView rest = table.restOfLine(r);
        if (!rest.isEmpty() && find(rest.data(), rest.data() + rest.size(), EndOfText)) {
            writeCutRecord(table, r, rest, writeView);
            continue;
        }
        writeRecordLine(table, r, rest, restAfterComma, cells, out);
    }
    flushRun();
    // A file of comments alone read into a table that holds no record keeps them before the
    // spare row: they are written all the same.
    writeView(table.linesBefore(table.last() + 1));
    writeView(table.trailingLines());
    writeView(table.endOfText());
    // A cancel since the last report still counts: the caller keeps the old file.
    if (progress)
        report(progress, records, records);
}

struct ByteArrayOut {
    QByteArray bytes;
    // The room is taken at once: advance() always follows with the same size.
    char* room(qsizetype size) {
        const qsizetype used = bytes.size();
        bytes.resize(used + size);
        return bytes.data() + used;
    }
    void advance(qsizetype) {}
    void write(const char* data, qsizetype size) { bytes.append(data, size); }
};

} // namespace

ReadResult LoadDb(DbKind kind, TMatrix& table, const FilePath& path,
                  const CorruptLineHandler& onCorrupt, const Progress& progress,
                  FileAccess access) {
    FileIo::FileBuffer file = access == FileAccess::Map ? FileIo::mapFile(path, 1, Slack)
                                                        : FileIo::readFile(path, 1, Slack);
    std::memset(file.data.get() + 1 + file.size, 0, size_t(Slack));
    // A killed save's temporary file may be as large as the file: the load clears it away, so
    // that it does not wait for the next save of the file.
    FileIo::removeLeftTemps(path);
    ReadResult result =
        readBuffer(kind, table, std::move(file.data), file.size, onCorrupt, progress);
    result.identity = file.identity;
    return result;
}

ReadResult LoadMobDb(TMatrix& table, const FilePath& path, const CorruptLineHandler& onCorrupt) {
    return LoadDb(DbKind::Mob, table, path, onCorrupt);
}

ReadResult LoadItemDb(TMatrix& table, const FilePath& path, const CorruptLineHandler& onCorrupt) {
    return LoadDb(DbKind::Item, table, path, onCorrupt);
}

ReadResult LoadSkillDb(TMatrix& table, const FilePath& path, const CorruptLineHandler& onCorrupt) {
    return LoadDb(DbKind::Skill, table, path, onCorrupt);
}

ReadResult ReadDb(DbKind kind, TMatrix& table, const QByteArray& contents,
                  const CorruptLineHandler& onCorrupt) {
    BigBuffer buffer = allocateBig(size_t(contents.size() + 1 + Slack));
    buffer[0] = '\n';
    std::memset(buffer.get() + 1 + contents.size(), 0, size_t(Slack));
    if (!contents.isEmpty())
        std::memcpy(buffer.get() + 1, contents.constData(), size_t(contents.size()));
    return readBuffer(kind, table, std::move(buffer), contents.size(), onCorrupt);
}

std::optional<FileIo::FileIdentity> SaveDb(DbKind kind, const TMatrix& table, const FilePath& path,
                                           const Progress& progress) {
    Q_ASSERT(table.columns() == kindInfo(kind).columns());
    // A cancel leaves the writer uncommitted, which puts the old file back as it was.
    FileIo::SafeWriter out(path);
    // Writing in place over a file the table maps would change the bytes still to be written.
    if (out.mode() == FileIo::SafeWriter::Mode::InPlace)
        table.ownFilePages();
    writeRecords(kind, table, out, progress);
    out.commit();
    return out.identity();
}

void SaveMobDb(const TMatrix& table, const FilePath& path) {
    SaveDb(DbKind::Mob, table, path);
}

void SaveItemDb(const TMatrix& table, const FilePath& path) {
    SaveDb(DbKind::Item, table, path);
}

void SaveSkillDb(const TMatrix& table, const FilePath& path) {
    SaveDb(DbKind::Skill, table, path);
}

qint64 CountRecords(DbKind kind, const FilePath& path) {
    if (FileIo::regularFileSize(path) <= 0)
        return 0;
    TMatrix table(kindInfo(kind).columns());
    LoadDb(kind, table, path);
    return table.last() + 1;
}

QByteArray WriteDb(DbKind kind, const TMatrix& table) {
    Q_ASSERT(table.columns() == kindInfo(kind).columns());
    ByteArrayOut out;
    writeRecords(kind, table, out);
    return out.bytes;
}

RecordFields ReadRecordLine(DbKind kind, QByteArrayView line) {
    // The line as the reader meets it in a file: its bytes, an LF, and readable slack behind.
    QByteArray buffer(line.size() + 1 + Slack, '\0');
    std::memcpy(buffer.data(), line.data(), size_t(line.size()));
    buffer[line.size()] = '\n';
    const char* b = buffer.constData();
    const char* fileEnd = b + line.size() + 1;
    const LineRule rule = lineRule(kind);
    LineFields f;
    QByteArray scratch;
    const Line read = nextLine(b, fileEnd, rule.plainFields(), f, scratch);
    Q_ASSERT(read.b < read.e);
    if (read.commas < 0)
        splitLine(rule, read.b, read.e, read.readEnd, f);
    else
        splitFrom(rule, read.e, read.commas, f);

    RecordFields record;
    std::array<QByteArrayView, MaxFields> views{};
    QByteArray script;
    fieldViews(kind, read.b, f, views, script);
    record.fields.resize(size_t(rule.fields));
    for (int i = 0; i < f.count; ++i)
        record.fields[size_t(i)] = views[size_t(i)].toByteArray();
    // The rest of the line, as the reader keeps it with the record.
    if (read.eot) {
        record.rest = QByteArrayView(afterLastValue(kind, read.b, f), read.e).toByteArray();
        record.rest.append(QByteArrayView(read.eot, read.physicalEnd));
    } else if (f.tooMany) {
        record.rest = QByteArrayView(f.rest, read.e).toByteArray();
    }
    return record;
}

QByteArray RecordLineBytes(DbKind kind, const RecordFields& record) {
    TMatrix table(kindInfo(kind).columns());
    std::array<QByteArrayView, MaxFields> views{};
    for (size_t i = 0; i < record.fields.size() && i < views.size(); ++i)
        views[i] = record.fields[i];
    table.setSpareFields(std::span<const QByteArrayView>(views.data(), record.fields.size()));
    table.setSpareRest(record.rest);
    table.commitSpare();
    QByteArray line = WriteDb(kind, table);
    Q_ASSERT(line.endsWith("\r\n"));
    line.chop(2);
    return line;
}

FieldProblem CheckValue(DbKind kind, int column, QByteArrayView value) {
    if (column == 1 && value.startsWith("//"))
        return FieldProblem::Comment;
    const bool script = IsScriptColumn(kind, column);
    for (char ch : value) {
        if (ch == '\r' || ch == '\n')
            return FieldProblem::LineBreak;
        if (ch == EndOfText)
            return FieldProblem::EndOfText;
        if (ch == ',' && !script)
            return FieldProblem::Comma;
    }
    return FieldProblem::None;
}

bool IsScriptColumn(DbKind kind, int column) {
    return hasScripts(kind) && column > FirstScript;
}

FieldCheck CheckFields(DbKind kind, std::span<const QByteArray> fields) {
    const int count = kindInfo(kind).columns() - 1;
    Q_ASSERT(fields.size() == size_t(count));
    const bool items = hasScripts(kind);

    // The item scripts are checked by reading the record's line back.
    LineFields back;
    std::array<QByteArrayView, MaxFields> views{};
    QByteArray line;
    QByteArray scratch;

    for (int c = 1; c <= count; ++c) {
        const QByteArray& v = fields[size_t(c - 1)];
        if (const FieldProblem problem = CheckValue(kind, c, v); problem != FieldProblem::None)
            return {c, problem};
        if (!(items && c > FirstScript))
            continue;
        if (line.isEmpty()) {
            for (int i = 0; i < count; ++i) {
                if (i > 0)
                    line += ',';
                line += fields[size_t(i)];
            }
            const char* end = line.constData() + line.size();
            splitLine(lineRule(kind), line.constData(), end, end, back);
            views.fill(QByteArrayView());
            fieldViews(kind, line.constData(), back, views, scratch);
        }
        if (views[size_t(c - 1)] != QByteArrayView(v))
            return {c, FieldProblem::Script};
    }
    return {};
}

namespace DbFilesTesting {
void setMaxLineBytes(qsizetype bytes) {
    g_maxLineBytes = bytes;
}
} // namespace DbFilesTesting
