#pragma once

#include "store/text/CellText.h"

#include <QByteArray>
#include <QByteArrayView>

// A cell's text in UTF-8, as the editor shows it in the table's encoding. Most cells are plain
// ASCII, which every encoding offered shows as itself: those are handed back as they are, and
// only the others are decoded, into scratch.
inline bool isAsciiBytes(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

inline QByteArrayView cellUtf8(QByteArrayView cell, TextEncoding encoding, QByteArray& scratch) {
    if (isAsciiBytes(cell))
        return cell;
    scratch = decodeCell(cell, encoding).toUtf8();
    return scratch;
}
