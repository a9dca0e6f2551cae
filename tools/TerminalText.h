#pragma once

#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// tarnwick-db writes names and values for the terminal: decoded with their file's encoding (as
// the editor shows them) and written as UTF-8, whatever the file holds.
QByteArray forTerminal(QByteArrayView bytes, TextEncoding encoding);

// The encoding a user names: "UTF-8", "Windows-1252", "Shift-JIS", "EUC-KR", "GBK", "Big5", in
// any case and with or without the dash, or the codec names Shift_JIS, CP932, CP1252, GB18030,
// CP949, CP950. Nothing for any other name.
std::optional<TextEncoding> encodingNamed(QByteArrayView name);
