/*
 * Encodes the sought text once and compares bytes from then on. With an encoding that holds for
 * the whole table there is one form; otherwise there is UTF-8 and, where it differs, Windows-1252.
 * mayMatchAny() only rules rows out, and matches() has the last word.
 */
#include "store/query/CellMatcher.h"

#include "store/index/RowSignatures.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

CellMatcher::CellMatcher(const QString& text, TextEncoding tableEncoding) {
    if (isWholeTable(tableEncoding)) {
        m_bytes = encodeCell(text, tableEncoding);
    } else {
        m_bytes = text.toUtf8();
        std::optional<QByteArray> legacy = encodeCell(text, TextEncoding::Windows1252);
        // "abc" has the same bytes in both, so one form is enough; "é" is C3 A9 in one and E9 in
        // the other.
        if (legacy && *legacy != *m_bytes)
            m_windows1252 = std::move(legacy);
    }
    // Worked out once: a search asks for every row.
    if (m_bytes)
        m_bytesBits = RowSignatures::bitsOf(*m_bytes);
    if (m_windows1252)
        m_windows1252Bits = RowSignatures::bitsOf(*m_windows1252);
}

bool CellMatcher::mayMatchAny(quint64 signature) const {
    auto holds = [&](const std::optional<quint64>& bits) {
        // All the form's bits must be set: bits 0110 against signature 0100 rule the row out.
        return bits && (signature & *bits) == *bits;
    };
    return holds(m_bytesBits) || holds(m_windows1252Bits);
}

std::vector<QByteArray> CellMatcher::forms() const {
    std::vector<QByteArray> result;
    for (const std::optional<QByteArray>* form : {&m_bytes, &m_windows1252}) {
        if (*form)
            result.push_back(**form);
    }
    return result;
}

bool CellMatcher::matches(QByteArrayView cell) const {
    if (m_bytes && sameCell(cell, *m_bytes))
        return true;
    // Those bytes show as this text only when the cell is not valid UTF-8.
    return m_windows1252 && sameCell(cell, *m_windows1252) &&
           encodingOf(cell) == TextEncoding::Windows1252;
}
