/*
 * Turns the bytes of a cell into the text shown on screen and back, choosing between UTF-8 and
 * Windows-1252 for each cell by its bytes. Editing goes through storedCell, which decodes the
 * original to see whether the text changed. CellMatcher takes the opposite way for searching: it
 * encodes the wanted text once in both encodings and then compares bytes.
 */
#include "store/CellText.h"

#include "store/RowSignatures.h"
#include "store/TMatrix.h"

#include <array>

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to the C1
// control of the same value, so every byte has a character and back.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isAscii(QByteArrayView bytes) {
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// Looks the character up in the table backwards: U+2122 stands at index 25 and so gives byte 0x99.
// A character found in neither range nor table, such as U+0416, has no byte.
std::optional<char> windows1252Byte(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return char(ch);
    for (size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == ch)
            return char(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

// A lone byte 0xE9 is not valid UTF-8 and makes the cell Windows-1252, while 0xC3 0xA9 is valid
// and is read as one character.
CellEncoding encodingOf(QByteArrayView bytes) {
    return isAscii(bytes) || bytes.isValidUtf8() ? CellEncoding::Utf8 : CellEncoding::Windows1252;
}

QString decodeCell(QByteArrayView bytes) {
    return decodeCell(bytes, encodingOf(bytes));
}

QString decodeCell(QByteArrayView bytes, CellEncoding encoding) {
    if (encoding == CellEncoding::Utf8)
        return QString::fromUtf8(bytes);
    // Each byte gives exactly one character, so the text has its final length from the start and
    // is filled in place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes) {
        const uchar b = uchar(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(HighControls[b - 0x80]) : QChar(b);
    }
    return text;
}

std::optional<QByteArray> encodeCell(const QString& text, CellEncoding encoding) {
    if (encoding == CellEncoding::Utf8)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const std::optional<char> b = windows1252Byte(ch.unicode());
        if (!b)
            return std::nullopt;
        bytes.append(*b);
    }
    return bytes;
}

QByteArray storedCell(QByteArrayView original, const QString& text) {
    const CellEncoding shownAs = encodingOf(original);
    if (decodeCell(original, shownAs) == text)
        return original.toByteArray();
    if (std::optional<QByteArray> bytes = encodeCell(text, shownAs))
        return *bytes;
    // Only a cell shown as Windows-1252 gets here, when the new text has a character outside that
    // code page. The whole cell then changes to UTF-8.
    return text.toUtf8();
}

CellMatcher::CellMatcher(const QString& text) : m_utf8(text.toUtf8()) {
    std::optional<QByteArray> legacy = encodeCell(text, CellEncoding::Windows1252);
    if (legacy && *legacy != m_utf8)
        m_windows1252 = std::move(legacy);
}

// Every bit of the wanted bytes must be set in the signature. Other cells of the row may have set
// them, so true only means that the cells need a look.
bool CellMatcher::mayMatchAny(quint64 signature) const {
    auto holds = [&](const QByteArray& bytes) {
        const quint64 bits = RowSignatures::bitsOf(bytes);
        return (signature & bits) == bits;
    };
    return holds(m_utf8) || (m_windows1252 && holds(*m_windows1252));
}

// For U+00E9 both the cells C3 A9 and E9 match. For the text U+00C3 U+00A9 the Windows-1252 bytes
// are C3 A9 as well, but such a cell shows as U+00E9 and is turned down.
bool CellMatcher::matches(QByteArrayView cell) const {
    if (sameCell(cell, m_utf8))
        return true;
    // Those bytes show as this text only when the cell is not valid UTF-8.
    return m_windows1252 && sameCell(cell, *m_windows1252) &&
           encodingOf(cell) == CellEncoding::Windows1252;
}
