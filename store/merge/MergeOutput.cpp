/*
 * Puts a merge's lines out in order while holding back the end of the last one. Each call that
 * adds a line first writes the end held from the line before, then holds its own, so that finish
 * alone decides whether the file's last line gets one. By default a conflict goes out as lines
 * between markers.
 */
#include "store/merge/MergeOutput.h"

namespace ConflictMarkers {
Marker markerOf(QByteArrayView line) {
    if (line.size() < 7 || (line.size() > 7 && line[7] != ' '))
        return Marker::None;
    const char c = line[0];
    if (line.first(7) != QByteArray(7, c))
        return Marker::None;
    switch (c) {
    case '<':
        return Marker::Ours;
    case '|':
        return Marker::Base;
    case '=':
        // A split marker has no name after it: "=======" is one, "======= x" is none.
        return line.size() == 7 ? Marker::Split : Marker::None;
    case '>':
        return Marker::Theirs;
    default:
        return Marker::None;
    }
}
} // namespace ConflictMarkers

void MergeOutput::endLastLine() {
    if (m_lastUnended)
        put(m_lineEnd);
    else
        put(m_pendingEnd);
    m_lastUnended = false;
    m_pendingEnd.clear();
}

void MergeOutput::endLine() {
    if (m_lastUnended || !m_pendingEnd.isEmpty())
        endLastLine();
}

void MergeOutput::keep(QByteArrayView bytes, qsizetype end) {
    if (bytes.isEmpty())
        return;
    endLastLine();
    // The bytes may hold many lines, whose inner ends go out with them in one write; only the last
    // `end` bytes are held. With `end` 0 a line that follows makes m_lineEnd the missing end.
    put(bytes.first(bytes.size() - end));
    m_pendingEnd = bytes.last(end).toByteArray();
    m_lastUnended = end == 0;
}

void MergeOutput::line(QByteArrayView content, QByteArrayView end) {
    endLastLine();
    put(content);
    m_pendingEnd = end.isEmpty() ? m_lineEnd : end.toByteArray();
}

void MergeOutput::lines(QByteArrayView linesEndedByLf) {
    for (qsizetype from = 0; from < linesEndedByLf.size();) {
        const qsizetype lf = linesEndedByLf.indexOf('\n', from);
        line(linesEndedByLf.sliced(from, lf - from));
        from = lf + 1;
    }
}

void MergeOutput::conflict(const MergeConflict& c) {
    const auto side = [&](MergeSide s) {
        for (const QByteArray& l : c.lines[size_t(s)])
            line(l);
    };
    line(ConflictMarkers::Ours);
    side(MergeSide::Ours);
    line(ConflictMarkers::Base);
    side(MergeSide::Base);
    line(ConflictMarkers::Split);
    side(MergeSide::Theirs);
    line(ConflictMarkers::Theirs);
}

void MergeOutput::finish(bool lastLineEnded, QByteArrayView endOfText) {
    if (!endOfText.isEmpty()) {
        // The Ctrl+Z stands at a line's start.
        endLine();
        put(endOfText);
        return;
    }
    if (lastLineEnded)
        endLine();
    m_pendingEnd.clear();
    m_lastUnended = false;
}
