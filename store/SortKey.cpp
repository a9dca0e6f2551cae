/*
 * Builds case-folded UTF-8 keys from stored cells and from typed text, folding both alike so that
 * their bytes can be compared.
 */
#include "store/SortKey.h"

#include "store/CellText.h"

#include <QString>

namespace SortKey {

void appendFolded(QByteArray& key, QByteArrayView cell, TextEncoding tableEncoding) {
    bool ascii = true;
    for (char c : cell) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Only a cell with a byte of 0x80 or more pays for decoding; for ASCII, lowering A to Z gives
    // the same result.
    if (!ascii) {
        key += decodeCell(cell, tableEncoding).toCaseFolded().toUtf8();
        return;
    }
    const qsizetype at = key.size();
    key.resize(at + cell.size());
    char* out = key.data() + at;
    for (char c : cell)
        *out++ = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

void appendRowSuffix(QByteArray& key, int row) {
    key += ',';
    key += QByteArray::number(row);
}

QByteArray foldTyped(const QString& text) {
    return text.toCaseFolded().toUtf8();
}

} // namespace SortKey
