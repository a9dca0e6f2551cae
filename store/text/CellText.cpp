#include "store/text/CellText.h"

#include "store/text/LegacyCodec.h"

#include <algorithm>
#include <array>

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to the C1
// control of the same value, so every byte has a character and back.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isAscii(QByteArrayView bytes) {
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

std::optional<char> windows1252Byte(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return char(ch);
    for (size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == ch)
            return char(0x80 + i);
    }
    return std::nullopt;
}

QString decodeWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes) {
        const uchar b = uchar(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(HighControls[b - 0x80]) : QChar(b);
    }
    return text;
}

// The encoding new text of a cell goes into first: the one the cell was shown in, or the
// table's for a cell that shows the same in all.
TextEncoding firstChoice(QByteArrayView original, TextEncoding tableEncoding) {
    if (isWholeTable(tableEncoding) || isAscii(original))
        return tableEncoding;
    return encodingOf(original);
}

} // namespace

TextEncoding encodingOf(QByteArrayView bytes) {
    return isAscii(bytes) || bytes.isValidUtf8() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

QString decodeCell(QByteArrayView bytes) {
    return decodeCell(bytes, TextEncoding::Utf8);
}

QString decodeCell(QByteArrayView bytes, TextEncoding tableEncoding) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (isWholeTable(tableEncoding))
        return LegacyCodec::decode(bytes, tableEncoding);
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return decodeWindows1252(bytes);
}

std::optional<QByteArray> encodeCell(const QString& text, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Windows1252: {
        QByteArray bytes;
        bytes.reserve(text.size());
        for (QChar ch : text) {
            const std::optional<char> b = windows1252Byte(ch.unicode());
            if (!b)
                return std::nullopt;
            bytes.append(*b);
        }
        return bytes;
    }
    default: {
        // The converter puts the encoding's substitute for a character it cannot hold, and does
        // not always say so: only bytes that read back as the text are the text.
        std::optional<QByteArray> bytes = LegacyCodec::encode(text, encoding);
        if (!bytes || decodeCell(*bytes, encoding) != text)
            return std::nullopt;
        return bytes;
    }
    }
}

std::optional<QByteArray> storedCell(QByteArrayView original, const QString& text,
                                     TextEncoding tableEncoding) {
    if (decodeCell(original, tableEncoding) == text)
        return original.toByteArray();
    // Plain ASCII is the same bytes in every encoding offered, but for the backslash and the
    // tilde, which Shift-JIS decoders may read as a yen sign and an overline.
    if (std::all_of(text.begin(), text.end(),
                    [](QChar c) { return c.unicode() < 0x80 && c != u'\\' && c != u'~'; }))
        return text.toLatin1();
    const TextEncoding first = firstChoice(original, tableEncoding);
    std::array<TextEncoding, 2> choices = {first, first};
    if (!isWholeTable(tableEncoding)) {
        choices[1] = first == TextEncoding::Utf8 ? TextEncoding::Windows1252 : TextEncoding::Utf8;
    }
    for (TextEncoding encoding : choices) {
        // Bytes that would show as another text (Windows-1252 bytes that happen to be valid
        // UTF-8) are no answer.
        std::optional<QByteArray> bytes = encodeCell(text, encoding);
        if (bytes && decodeCell(*bytes, tableEncoding) == text)
            return bytes;
    }
    return std::nullopt;
}

QByteArray storedCell(QByteArrayView original, const QString& text) {
    return storedCell(original, text, TextEncoding::Utf8).value_or(text.toUtf8());
}
