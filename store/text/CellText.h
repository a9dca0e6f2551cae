#pragma once

#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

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
