#include "store/TextEncoding.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

// Enough lines to judge by; a larger file is judged by its first lines that are not ASCII.
constexpr qsizetype ExamineLimit = qsizetype(8) << 20;

// The position of the first byte at or after from that is not ASCII, or end.
qsizetype firstHighByte(const char* p, qsizetype from, qsizetype end) {
    qsizetype i = from;
    for (; end - i >= 8; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    for (; i < end; ++i) {
        if (uchar(p[i]) >= 0x80)
            return i;
    }
    return end;
}

bool inRange(char32_t c, char32_t low, char32_t high) {
    return c >= low && c <= high;
}

bool isSharedCjk(char32_t c) {
    return inRange(c, 0x3000, 0x303F) || inRange(c, 0xFF01, 0xFF5E);
}

// Twice the weight of a character typical of text in that encoding's language; 0 when it is not.
int typicalWeight(TextEncoding encoding, char32_t c) {
    switch (encoding) {
    case TextEncoding::ShiftJis:
        if (inRange(c, 0x3040, 0x30FF) || inRange(c, 0x4E00, 0x9FFF) || isSharedCjk(c))
            return 2;
        return inRange(c, 0xFF61, 0xFF9F) ? 1 : 0; // half-width kana: rare in today's text
    case TextEncoding::EucKr:
        return inRange(c, 0xAC00, 0xD7A3) || isSharedCjk(c) ? 2 : 0;
    case TextEncoding::Gb18030:
    case TextEncoding::Big5:
        return inRange(c, 0x4E00, 0x9FFF) || isSharedCjk(c) ? 2 : 0;
    default:
        return 0;
    }
}

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The letters of Windows-1252 above ASCII: those of Latin-1 and Š, š, Œ, œ, Ž, ž, Ÿ, ƒ.
bool isWindows1252Letter(uchar b) {
    if (b >= 0xC0)
        return b != 0xD7 && b != 0xF7;
    return b == 0x83 || b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9A || b == 0x9C ||
           b == 0x9E || b == 0x9F;
}

// The share of non-ASCII bytes that read as a Latin letter beside an ASCII letter, as in
// "K\xf6nig" or "caf\xe9".
double windows1252Score(QByteArrayView sample) {
    qsizetype high = 0;
    qsizetype typical = 0;
    for (qsizetype i = 0; i < sample.size(); ++i) {
        const uchar b = uchar(sample[i]);
        if (b < 0x80)
            continue;
        ++high;
        const bool letter = isWindows1252Letter(b);
        const bool besideLetter = (i > 0 && isAsciiLetter(sample[i - 1])) ||
                                  (i + 1 < sample.size() && isAsciiLetter(sample[i + 1]));
        if (letter && besideLetter)
            ++typical;
    }
    return high == 0 ? 0.0 : double(typical) / double(high);
}

// -1 when the encoding cannot have produced the sample.
double eastAsianScore(TextEncoding encoding, QByteArrayView sample) {
    QStringDecoder decoder(codecName(encoding));
    const QString text = decoder.decode(sample);
    if (decoder.hasError() || !decoder.isValid())
        return -1;
    qsizetype count = 0;
    qsizetype weight = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c < 0x80)
            continue;
        ++count;
        weight += typicalWeight(encoding, c);
    }
    return count == 0 ? 0.0 : double(weight) / double(2 * count);
}

} // namespace

QString displayName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case TextEncoding::ShiftJis:
        return QStringLiteral("Shift-JIS");
    case TextEncoding::EucKr:
        return QStringLiteral("EUC-KR");
    case TextEncoding::Gb18030:
        return QStringLiteral("GBK (GB18030)");
    case TextEncoding::Big5:
        return QStringLiteral("Big5");
    }
    Q_UNREACHABLE();
}

const char* codecName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Windows1252:
        return nullptr;
    case TextEncoding::ShiftJis:
        return "Shift_JIS";
    case TextEncoding::EucKr:
        return "EUC-KR";
    case TextEncoding::Gb18030:
        return "GB18030";
    case TextEncoding::Big5:
        return "Big5";
    }
    Q_UNREACHABLE();
}

bool isWholeTable(TextEncoding encoding) {
    return codecName(encoding) != nullptr;
}

TextEncoding detectEncoding(QByteArrayView bytes) {
    const char* const p = bytes.data();
    const qsizetype end = bytes.size();
    QByteArray sample; // the lines that are not UTF-8, each ended by LF
    qsizetype utf8Lines = 0;
    qsizetype otherLines = 0;
    qsizetype examined = 0;
    for (qsizetype pos = 0; pos < end && examined < ExamineLimit;) {
        const qsizetype high = firstHighByte(p, pos, end);
        if (high == end)
            break;
        qsizetype start = high;
        while (start > pos && p[start - 1] != '\n')
            --start;
        const char* lf = static_cast<const char*>(std::memchr(p + high, '\n', size_t(end - high)));
        const qsizetype stop = lf ? lf - p : end;
        const QByteArrayView line(p + start, stop - start);
        examined += line.size();
        if (line.isValidUtf8()) {
            ++utf8Lines;
        } else {
            ++otherLines;
            sample.append(line.data(), line.size());
            sample.append('\n');
        }
        pos = stop + 1;
    }
    if (otherLines == 0)
        return TextEncoding::Utf8;
    if (utf8Lines * 20 >= utf8Lines + otherLines)
        return TextEncoding::Windows1252;

    // An East Asian encoding must find more than half of its characters typical to win.
    TextEncoding best = TextEncoding::Windows1252;
    double bestScore = std::max(windows1252Score(sample), 0.5);
    for (TextEncoding candidate :
         {TextEncoding::EucKr, TextEncoding::ShiftJis, TextEncoding::Gb18030, TextEncoding::Big5}) {
        const double score = eastAsianScore(candidate, sample);
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}
