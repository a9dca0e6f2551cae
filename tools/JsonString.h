#pragma once

#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>

// Appends bytes as a JSON string, quotes included. Valid UTF-8 is copied (", \ and control
// characters escaped); each byte that is not part of valid UTF-8 becomes the escape \udcXX, XX
// being the byte in hex, as Python's "surrogateescape" does: the text stays valid JSON, and
// json.loads(line) followed by s.encode("utf-8", "surrogateescape") gives the bytes back.
void appendJsonString(QByteArray& out, QByteArrayView bytes);

// Appends a file's bytes as a JSON string of their text in that encoding (as the editor shows
// them, see decodeCell): each character its bytes stand for, and the escape \udcXX for each byte
// that stands for none in it. For UTF-8 this is appendJsonString.
void appendJsonText(QByteArray& out, QByteArrayView bytes, TextEncoding encoding);
