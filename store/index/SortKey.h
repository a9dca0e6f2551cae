#pragma once

#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>

// Case-insensitive ordering of list texts. A key is the text folded to one case, as UTF-8; keys
// compare byte by byte, which is code point order. Plain ASCII, the usual case, folds in place.
namespace SortKey {

// Appends the folded form of a cell's bytes, shown in a table of that encoding, to key.
void appendFolded(QByteArray& key, QByteArrayView cell, TextEncoding tableEncoding);
// Appends "," and the row in decimal: the tail of a list entry.
void appendRowSuffix(QByteArray& key, int row);
// The folded form of typed text (type-ahead), as UTF-8.
QByteArray foldTyped(const QString& text);

} // namespace SortKey
