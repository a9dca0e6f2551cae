#pragma once

#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// Finds cells whose text, as shown on screen, equals a typed text, without decoding each cell.
class CellMatcher {
public:
    explicit CellMatcher(const QString& text, TextEncoding tableEncoding = TextEncoding::Utf8);
    bool matches(QByteArrayView cell) const;
    // False when a row whose cells have this signature (RowSignatures) holds no match.
    bool mayMatchAny(quint64 signature) const;
    // The bytes a matching cell can hold, for looking them up in an index (then check matches()).
    std::vector<QByteArray> forms() const;

private:
    std::optional<QByteArray> m_bytes;       // how the text is stored in the table
    std::optional<QByteArray> m_windows1252; // per-cell tables: only when it differs from UTF-8
    std::optional<quint64> m_bytesBits;      // their signature bits (RowSignatures)
    std::optional<quint64> m_windows1252Bits;
};
