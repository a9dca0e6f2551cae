#pragma once

#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// Cells are bytes; a table's encoding (TextEncoding) says how they show as text. In a UTF-8 or
// Windows-1252 table a cell reads as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise,
// so every byte shows as something readable; in an East Asian table every cell reads in the
// table's encoding.

// How a cell shows on its own: Utf8 when its bytes are valid UTF-8, else Windows1252.
TextEncoding encodingOf(QByteArrayView bytes);
// The cell as a UTF-8 table shows it.
QString decodeCell(QByteArrayView bytes);
// The cell as a table of that encoding shows it.
QString decodeCell(QByteArrayView bytes, TextEncoding tableEncoding);

// The bytes of text in exactly that encoding, or nothing when a character has no bytes there (the
// bytes always read back as the text).
std::optional<QByteArray> encodeCell(const QString& text, TextEncoding encoding);

// What to store for a box that showed `original` and now holds `text`, in a table of that
// encoding: the original bytes when the text did not change; else the text in the encoding the
// cell was shown in (for an empty or ASCII cell, the table's), else in the other of UTF-8 and
// Windows-1252 for the tables that read cell by cell. Nothing when the table's encoding cannot
// hold a character of text (only East Asian tables): the caller refuses the edit.
std::optional<QByteArray> storedCell(QByteArrayView original, const QString& text,
                                     TextEncoding tableEncoding);
// The same in a UTF-8 table, where every text can be stored.
QByteArray storedCell(QByteArrayView original, const QString& text);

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
