#include "store/format/RecordLines.h"

#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace {
constexpr char EndOfText = 26;
}

void RecordLines::endLine() {
    // A line is a record unless it is empty (CRs do not count) or a comment.
    const bool comment = m_seen == 2 && m_first[0] == '/' && m_first[1] == '/';
    if (m_seen > 0 && !comment)
        m_lines.push_back(m_line);
    ++m_line;
    m_seen = 0;
    m_cut = false;
    m_pending = false;
}

void RecordLines::feed(QByteArrayView bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end && !m_ended) {
        m_pending = true;
        // Only the line's start decides what it is; the rest is skipped to its LF.
        while (p < end && m_seen < 2 && !m_cut) {
            const char c = *p;
            if (c == m_lineEnd)
                break;
            ++p;
            if (c == '\r')
                continue;
            if (c == EndOfText) {
                if (m_seen == 0) {
                    m_ended = true;
                    return;
                }
                m_cut = true;
                break;
            }
            m_first[m_seen++] = c;
        }
        const char* lf = static_cast<const char*>(std::memchr(p, m_lineEnd, size_t(end - p)));
        if (!lf)
            return;
        endLine();
        p = lf + 1;
    }
}

void RecordLines::finish() {
    if (m_pending && !m_ended)
        endLine();
    m_pending = false;
}

std::vector<qint64> RecordLines::of(QByteArrayView contents, bool crLineEnds) {
    RecordLines r(crLineEnds);
    r.feed(contents);
    r.finish();
    return std::move(r.m_lines);
}

std::vector<qint64> RecordLines::ofFile(const FilePath& path, bool crLineEnds) {
    // The readers have read this file just before; it fails here only when it changed since.
    RecordLines r(crLineEnds);
    FileIo::readPieces(path, qsizetype(1) << 20, [&](QByteArrayView piece) { r.feed(piece); });
    r.finish();
    return std::move(r.m_lines);
}
