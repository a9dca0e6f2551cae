#pragma once

#include <QByteArrayView>
#include <QString>

#include <span>

// How a database's bytes become text on the screen. Cells stay bytes; only display and the text
// a user types go through an encoding.
//
// Utf8 and Windows1252 read each cell on its own: as UTF-8 when it is valid UTF-8, else as
// Windows-1252, so every byte shows as something readable and a file mixing the two shows both
// right. The East Asian encodings read every cell of the table in that encoding.
enum class TextEncoding { Utf8, Windows1252, ShiftJis, EucKr, Gb18030, Big5 };

inline constexpr TextEncoding AllTextEncodings[] = {
    TextEncoding::Utf8,  TextEncoding::Windows1252, TextEncoding::ShiftJis,
    TextEncoding::EucKr, TextEncoding::Gb18030,     TextEncoding::Big5};

// The name users know it by ("Shift-JIS"), for a menu.
QString displayName(TextEncoding encoding);
// The codec name Qt's converters take ("Shift_JIS"); nullptr for Utf8 and Windows1252, whose
// conversions are done here.
const char* codecName(TextEncoding encoding);
// False for Utf8 and Windows1252, which decide cell by cell.
bool isWholeTable(TextEncoding encoding);

// Guesses a file's encoding from its bytes. The file's lines that are not ASCII are looked at:
//  - none, or all of them valid UTF-8: Utf8;
//  - both valid UTF-8 lines and others, with the UTF-8 ones at least 1 in 20: the file mixes
//    encodings, Windows1252 (which shows the UTF-8 cells as UTF-8);
//  - else a detection library (uchardet) reads the lines that are not UTF-8 and names their
//    encoding. Its answer counts when it is one of ours (a Latin code page counts as
//    Windows-1252) and the lines decode in it without error; otherwise, and when it is not sure
//    (a few short names can be read several ways), Windows1252 is the fallback. The user can
//    override the guess.
// At most a few MiB of non-ASCII lines are looked at, so a huge file costs one fast scan.
TextEncoding detectEncoding(QByteArrayView bytes);
