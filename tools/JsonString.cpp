#include "tools/JsonString.h"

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

} // namespace

void appendJsonString(QByteArray& out, QByteArrayView bytes) {
    static const char Hex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    out += '"';
    for (qsizetype i = 0; i < size;) {
        const unsigned char c = p[i];
        const int n = utf8Length(p + i, size - i);
        if (n == 0) {
            out += "\\udc";
            out += Hex[c >> 4];
            out += Hex[c & 15];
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
    out += '"';
}
