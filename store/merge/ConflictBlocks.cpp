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
        const Marker marker =
            l.kind == MergeLine::Record ? ConflictMarkers::markerOf(l.content) : Marker::None;
        const qsizetype after = l.offset + l.content.size() + l.end.size();
        if (marker == Marker::Ours) {
            if (m_open)
                problem(l.number, QStringLiteral("Line %1: a conflict begins inside the conflict "
                                                 "that begins on line %2, whose lines are read as "
                                                 "they stand.")
                                      .arg(l.number)
                                      .arg(m_open->firstLine));
            m_open = ConflictBlock{};
            m_open->begin = l.offset;
            m_open->firstLine = l.number;
            startSection(MergeSide::Ours, after, l.number + 1);
            return;
        }
        if (!m_open || marker == Marker::None)
            return;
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
            problem(l.number, QStringLiteral("Line %1: a conflict marker out of its place ends "
                                             "the conflict that begins on line %2, whose lines "
                                             "are read as they stand.")
                                  .arg(l.number)
                                  .arg(m_open->firstLine));
            m_open.reset();
        }
    }

    ConflictScan finish() {
        if (m_open)
            problem(m_open->firstLine,
                    QStringLiteral("Line %1: the conflict that begins there does not end (no "
                                   ">>>>>>> line follows); its lines are read as they stand.")
                        .arg(m_open->firstLine));
        return std::move(m_scan);
    }

private:
    void startSection(MergeSide side, qsizetype at, qint64 line) {
        m_section = side;
        m_open->sections[size_t(side)] = {at, at, line};
    }
    void endSection(qsizetype at) { m_open->sections[size_t(m_section)].end = at; }
    void problem(qint64 line, const QString& text) { m_scan.problems.push_back({line, text}); }

    ConflictScan m_scan;
    std::optional<ConflictBlock> m_open;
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
