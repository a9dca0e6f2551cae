#include "store/exchange/CsvReader.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// The bytes that end a value that is not quoted, or should not stand in one.
constexpr std::array<bool, 256> StopBytes = [] {
    std::array<bool, 256> stops{};
    for (const char c : {',', '"', '\r', '\n'})
        stops[uchar(c)] = true;
    return stops;
}();

constexpr quint64 OneInEachByte = 0x0101010101010101ULL;
constexpr quint64 HighBits = 0x8080808080808080ULL;

// The high bit of each byte of w that is c, and no other bit.
inline quint64 bytesOf(quint64 w, char c) {
    const quint64 v = w ^ (OneInEachByte * uchar(c));
    constexpr quint64 Low7 = ~HighBits;
    return ~(((v & Low7) + Low7) | v | Low7);
}

} // namespace

CsvReader::CsvReader(char* data, qsizetype size) : m_begin(data), m_pos(data), m_end(data + size) {
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        m_pos += 3;
}

CsvReader::Status CsvReader::fail(const QString& why) {
    m_error = why;
    return Status::Error;
}

bool CsvReader::passLineEnd() {
    if (m_pos < m_end && *m_pos == '\r') {
        ++m_pos;
        if (m_pos < m_end && *m_pos == '\n')
            ++m_pos;
    } else if (m_pos < m_end && *m_pos == '\n') {
        ++m_pos;
    } else {
        return false;
    }
    ++m_line;
    return true;
}

CsvReader::Status CsvReader::next() {
    if (!m_error.isEmpty())
        return Status::Error;
    if (m_pos == m_end)
        return Status::End;
    m_values.clear();
    m_rowLine = m_line;
    m_plain = plainLine();
    if (m_plain)
        return Status::Row;
    for (;;) {
        const bool read = m_pos < m_end && *m_pos == '"' ? quotedValue() : plainValue();
        if (!read)
            return Status::Error;
        if (m_pos < m_end && *m_pos == ',') {
            ++m_pos;
            continue;
        }
        passLineEnd();
        return Status::Row;
    }
}

bool CsvReader::plainLine() {
    if (!m_lineFeeds || m_pos < m_slowUntil)
        return false;
    const auto* lf = static_cast<const char*>(std::memchr(m_pos, '\n', size_t(m_end - m_pos)));
    // A file without LFs (its lines end in CR alone) is read value by value; so is its last line.
    if (!lf) {
        m_lineFeeds = false;
        return false;
    }
    const char* end = lf > m_pos && lf[-1] == '\r' ? lf - 1 : lf;
    if (std::memchr(m_pos, '"', size_t(end - m_pos)) ||
        std::memchr(m_pos, '\r', size_t(end - m_pos))) {
        // Not looked for again before that LF: a quoted value may hold many lines.
        m_slowUntil = lf;
        return false;
    }
    // The commas eight bytes at a time: a million rows of 55 values are the import's hot loop.
    const char* start = m_pos;
    const char* p = m_pos;
    for (; p + 8 <= end; p += 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        for (quint64 commas = bytesOf(w, ','); commas; commas &= commas - 1) {
            const char* comma = p + std::countr_zero(commas) / 8;
            m_values.emplace_back(start, comma - start);
            start = comma + 1;
        }
    }
    for (; p < end; ++p) {
        if (*p == ',') {
            m_values.emplace_back(start, p - start);
            start = p + 1;
        }
    }
    m_values.emplace_back(start, end - start);
    m_pos = const_cast<char*>(lf) + 1;
    ++m_line;
    return true;
}

bool CsvReader::plainValue() {
    const char* start = m_pos;
    while (m_pos < m_end && !StopBytes[uchar(*m_pos)])
        ++m_pos;
    if (m_pos < m_end && *m_pos == '"') {
        fail(QStringLiteral("value %1 holds a quote but does not start with one; a value with "
                            "quotes must be quoted as a whole, its quotes doubled")
                 .arg(m_values.size() + 1));
        return false;
    }
    m_values.emplace_back(start, m_pos - start);
    return true;
}

bool CsvReader::quotedValue() {
    ++m_pos; // the opening quote
    char* out = m_pos;
    char* const start = m_pos;
    for (;;) {
        char* quote = static_cast<char*>(std::memchr(m_pos, '"', size_t(m_end - m_pos)));
        if (!quote) {
            fail(QStringLiteral("value %1 opens a quote that is never closed")
                     .arg(m_values.size() + 1));
            return false;
        }
        // The value's line breaks count as lines of the file.
        for (const char* p = m_pos; p < quote; ++p) {
            if (*p == '\n' || (*p == '\r' && (p + 1 == quote || p[1] != '\n')))
                ++m_line;
        }
        const qsizetype length = quote - m_pos;
        if (out != m_pos)
            std::memmove(out, m_pos, size_t(length));
        out += length;
        m_pos = quote + 1;
        if (m_pos < m_end && *m_pos == '"') {
            *out++ = '"';
            ++m_pos;
            continue;
        }
        break;
    }
    if (m_pos < m_end && *m_pos != ',' && *m_pos != '\r' && *m_pos != '\n') {
        fail(QStringLiteral("value %1 goes on after its closing quote; a quote inside a quoted "
                            "value must be doubled")
                 .arg(m_values.size() + 1));
        return false;
    }
    m_values.emplace_back(start, out - start);
    return true;
}
