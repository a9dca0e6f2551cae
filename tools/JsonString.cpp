#include "tools/JsonString.h"

#include "store/text/CellText.h"

namespace {

// The length of the valid UTF-8 sequence at p (1..4), or 0 when the byte there starts none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
int utf8Length(const unsigned char* p, qsizetype left) {
    const unsigned char c = p[0];
    int n;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (left < n || p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 2; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    }
    return n;
}

const char Hex[] = "0123456789abcdef";

void appendByteEscape(QByteArray& out, unsigned char c) {
    out += "\\udc";
    out += Hex[c >> 4];
    out += Hex[c & 15];
}

// The bytes escaped for the inside of a JSON string.
void appendEscaped(QByteArray& out, QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char c = p[i];
        const int n = utf8Length(p + i, size - i);
        if (n == 0) {
            appendByteEscape(out, c);
            ++i;
        } else if (n > 1) {
            out.append(reinterpret_cast<const char*>(p + i), n);
            i += n;
        } else {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20) {
                out += "\\u00";
                out += Hex[c >> 4];
                out += Hex[c & 15];
            } else {
                out += char(c);
            }
            ++i;
        }
    }
}

// The text of bytes in a table of that encoding, when it gives the bytes back exactly.
std::optional<QString> exactText(QByteArrayView bytes, TextEncoding encoding) {
    QString text = decodeCell(bytes, encoding);
    if (text.contains(QChar::ReplacementCharacter) || encodeCell(text, encoding) != bytes)
        return std::nullopt;
    return text;
}

// The length of the shortest run of bytes at i that is one whole character in the encoding, with
// its text; 0 when none of up to 4 bytes is.
qsizetype wholeCharacterAt(QByteArrayView bytes, qsizetype i, TextEncoding encoding,
                           QString* character) {
    for (qsizetype length = 1; length <= 4 && i + length <= bytes.size(); ++length) {
        if (std::optional<QString> text = exactText(bytes.sliced(i, length), encoding);
            text && !text->isEmpty()) {
            *character = *text;
            return length;
        }
    }
    return 0;
}

} // namespace

void appendJsonString(QByteArray& out, QByteArrayView bytes) {
    out += '"';
    appendEscaped(out, bytes);
    out += '"';
}

void appendJsonText(QByteArray& out, QByteArrayView bytes, TextEncoding encoding) {
    // UTF-8 and Windows-1252 tables read each cell on its own; in Windows-1252 every byte is a
    // character.
    if (!isWholeTable(encoding)) {
        if (encoding == TextEncoding::Utf8 || bytes.isValidUtf8())
            appendJsonString(out, bytes);
        else
            appendJsonString(out, decodeCell(bytes, encoding).toUtf8());
        return;
    }
    out += '"';
    if (const std::optional<QString> text = exactText(bytes, encoding)) {
        appendEscaped(out, text->toUtf8());
    } else {
        // Character by character: the shortest run of bytes that is one whole character, else
        // the byte alone as an escape.
        for (qsizetype i = 0; i < bytes.size();) {
            QString character;
            const qsizetype length = wholeCharacterAt(bytes, i, encoding, &character);
            if (length > 0) {
                appendEscaped(out, character.toUtf8());
                i += length;
            } else {
                appendByteEscape(out, uchar(bytes[i]));
                ++i;
            }
        }
    }
    out += '"';
}
