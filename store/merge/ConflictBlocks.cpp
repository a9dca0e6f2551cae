/*
 * Finds complete conflict blocks in a file and rebuilds the file as one side has it. LineScanner
 * hands each line to ConflictFinder, a small state machine that records byte offsets and line
 * numbers rather than text. sideOfConflicts later cuts the same contents by those offsets, so the
 * scan must come from exactly those bytes. Markers that form no whole block yield a problem and no
 * block, which is why their lines are copied unchanged.
 */
#include "store/merge/ConflictBlocks.h"

#include "store/merge/MergeLines.h"
#include "store/merge/MergeOutput.h"

#include <optional>

namespace {

using ConflictMarkers::Marker;

// Reads the markers line by line.
class ConflictFinder {
public:
    void line(const MergeLine& l) {
        // Only record lines are tested, so comments, blank lines and the text from a Ctrl+Z line
        // on never count as markers.
        const Marker marker =
            l.kind == MergeLine::Record ? ConflictMarkers::markerOf(l.content) : Marker::None;
        // The line end counts as part of the marker line, so a section starts at the first byte of
        // the next line.
        const qsizetype after = l.offset + l.content.size() + l.end.size();
        if (marker == Marker::Ours) {
            if (m_open)
                problem(l.number, QStringLiteral("a conflict begins inside the conflict that "
                                                 "begins on line %1, whose lines are read as they "
                                                 "stand.")
                                      .arg(m_open->firstLine));
            m_open = ConflictBlock{};
            m_open->begin = l.offset;
            m_open->firstLine = l.number;
            startSection(MergeSide::Ours, after, l.number + 1);
            return;
        }
        if (!m_open || marker == Marker::None)
            return;
        // The accepted order is ours, then optionally base, then theirs. Each accepted marker
        // closes the running section at its own first byte, so no marker line falls inside a
        // section.
        if (marker == Marker::Base && m_section == MergeSide::Ours) {
            m_open->hasBase = true;
            endSection(l.offset);
            startSection(MergeSide::Base, after, l.number + 1);
        } else if (marker == Marker::Split && m_section != MergeSide::Theirs) {
            endSection(l.offset);
            startSection(MergeSide::Theirs, after, l.number + 1);
        } else if (marker == Marker::Theirs && m_section == MergeSide::Theirs) {
            endSection(l.offset);
            m_open->end = after;
            m_open->lastLine = l.number;
            m_scan.blocks.push_back(*m_open);
            m_open.reset();
        } else {
            problem(l.number, QStringLiteral("a conflict marker out of its place ends the "
                                             "conflict that begins on line %1, whose lines are "
                                             "read as they stand.")
                                  .arg(m_open->firstLine));
            // With nothing open, the markers that follow are ignored until another conflict
            // begins.
            m_open.reset();
        }
    }

    ConflictScan finish() {
        if (m_open)
            problem(m_open->firstLine,
                    QStringLiteral("the conflict that begins there does not end (no >>>>>>> "
                                   "line follows); its lines are read as they stand."));
        // Moves the result out, so it can be called once, after the last line.
        return std::move(m_scan);
    }

private:
    void startSection(MergeSide side, qsizetype at, qint64 line) {
        m_section = side;
        // Begins empty, with end equal to begin; a section whose next marker follows directly
        // stays that way.
        m_open->sections[size_t(side)] = {at, at, line};
    }
    void endSection(qsizetype at) { m_open->sections[size_t(m_section)].end = at; }
    void problem(qint64 line, const QString& text) { m_scan.problems.push_back({line, text}); }

    ConflictScan m_scan;
    // The block being read; it enters m_scan only when its closing marker arrives in place.
    std::optional<ConflictBlock> m_open;
    // Has meaning only while m_open is set.
    MergeSide m_section = MergeSide::Ours;
};

} // namespace

ConflictScan findConflicts(QByteArrayView contents) {
    ConflictFinder finder;
    LineScanner scanner(endsLinesWithCr(contents), [&](const MergeLine& l) { finder.line(l); });
    scanner.feed(contents);
    scanner.finish();
    return finder.finish();
}

QByteArray sideOfConflicts(QByteArrayView contents, const ConflictScan& scan, MergeSide side,
                           std::vector<qint64>& fileLines) {
    const char end = endsLinesWithCr(contents) ? '\r' : '\n';
    fileLines.clear();
    QByteArray out;
    out.reserve(contents.size());
    // Copies whole lines, the first of them the file's line `line`.
    const auto copy = [&](QByteArrayView lines, qint64 line) {
        out.append(lines.data(), lines.size());
        // A last line without a line end counts too: "a\nb" holds one line end but gives two
        // lines.
        const qsizetype count = lines.count(end) + (!lines.isEmpty() && !lines.endsWith(end));
        for (qsizetype i = 0; i < count; ++i)
            fileLines.push_back(line + i);
    };
    // from and line move together: the first byte not yet copied and the number of the line it is
    // on.
    qsizetype from = 0;
    qint64 line = 1;
    for (const ConflictBlock& b : scan.blocks) {
        copy(contents.sliced(from, b.begin - from), line);
        const ConflictBlock::Section& s = b.sections[size_t(side)];
        copy(contents.sliced(s.begin, s.end - s.begin), s.firstLine);
        from = b.end;
        line = b.lastLine + 1;
    }
    copy(contents.sliced(from), line);
    return out;
}
