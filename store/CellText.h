#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Cells are bytes. For the screen a cell is read as UTF-8 when it is valid UTF-8 and as
// Windows-1252 otherwise, so every byte shows as something readable.
enum class CellEncoding { Utf8, Windows1252 };

CellEncoding encodingOf(QByteArrayView bytes);
QString decodeCell(QByteArrayView bytes);
QString decodeCell(QByteArrayView bytes, CellEncoding encoding);

// The bytes of text in the given encoding, or nothing when a character has no byte there.
std::optional<QByteArray> encodeCell(const QString& text, CellEncoding encoding);

// What to store for a box that showed `original` and now holds `text`: the original bytes when
// the text did not change, else the text in the encoding the cell was shown in, else UTF-8.
QByteArray storedCell(QByteArrayView original, const QString& text);

// Finds cells whose text, as shown on screen, equals a typed text, without decoding each cell.
class CellMatcher {
public:
    explicit CellMatcher(const QString& text);
    bool matches(QByteArrayView cell) const;
    // False when a row whose cells have this signature (RowSignatures) holds no match.
    bool mayMatchAny(quint64 signature) const;

private:
    QByteArray m_utf8;
    std::optional<QByteArray> m_windows1252; // only when it differs from the UTF-8 bytes
};
