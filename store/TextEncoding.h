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
//  - else each East Asian encoding decodes those lines; one that meets a byte sequence it does
//    not have is out. The others, and Windows-1252, get a score: the share of their decoded
//    characters that are typical of text in that encoding's language (kana, kanji and full-width
//    forms for Shift-JIS; Hangul syllables for EUC-KR; ideographs and full-width forms for GB18030
//    and Big5; for Windows-1252 accented Latin letters next to an ASCII letter). The best score
//    wins; a tie goes to the first of Windows-1252, EUC-KR, Shift-JIS, GB18030, Big5, and an East
//    Asian encoding needs more than half of its characters typical (so "\xA9 2024" stays
//    Windows-1252 rather than half-width kana).
// A short text can be read both ways: two GBK ideographs whose bytes are also two Hangul
// syllables are taken as EUC-KR. The user can override the guess.
// At most a few MiB of non-ASCII lines are looked at, so a huge file costs one fast scan.
TextEncoding detectEncoding(QByteArrayView bytes);
