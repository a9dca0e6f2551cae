#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Cells as spreadsheets exchange them through the clipboard: one line per row, a tab between the
// cells of a row.
namespace TabSeparatedText {

// The rows, lines joined by "\n" with none after the last.
QString join(const QList<QStringList>& rows);
// The rows of text: lines end with "\r\n", "\n" or "\r", and one line break at the very end
// (spreadsheets put one there) closes the last row rather than starting an empty one. Empty text
// holds no rows; rows may differ in length.
QList<QStringList> split(const QString& text);

} // namespace TabSeparatedText
