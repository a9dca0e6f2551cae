/*
 * Builds sort keys by appending to the caller's buffer, so folded text and row suffix can share
 * one key; a single non-ASCII byte sends the whole cell through Unicode folding.
 */
#include "store/index/SortKey.h"

#include "store/text/CellText.h"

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
    // Written in place: a list of a million entries makes a million keys at a time.
    char digits[12];
    // Filled from the back, lowest digit first; twelve chars just hold comma, minus and ten
    // digits.
    char* end = digits + sizeof(digits);
    char* at = end;
    // Negated as unsigned, since the lowest int has no positive counterpart.
    unsigned n = row < 0 ? 0u - unsigned(row) : unsigned(row);
    do {
        *--at = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    if (row < 0)
        *--at = '-';
    *--at = ',';
    key.append(at, end - at);
}

QByteArray foldTyped(const QString& text) {
    return text.toCaseFolded().toUtf8();
}

} // namespace SortKey
