#pragma once

#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Conversions of the East Asian encodings (those that read a whole table: isWholeTable). On
// Linux Qt's converters do them (through ICU); on Windows the system's code pages 932, 949, 936
// and 950, which a Qt without ICU leaves as the only way.
namespace LegacyCodec {

// The text of the bytes; a sequence that stands for no character shows as a substitute, and
// *invalid (when given) says whether there was one.
QString decode(QByteArrayView bytes, TextEncoding encoding, bool* invalid = nullptr);

// The bytes of the text, or nothing when a character has none in the encoding (no look-alike
// is put in its place).
std::optional<QByteArray> encode(QStringView text, TextEncoding encoding);

} // namespace LegacyCodec
