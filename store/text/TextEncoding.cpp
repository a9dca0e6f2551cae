#include "store/text/TextEncoding.h"

#include "store/text/LegacyCodec.h"

#include <uchardet.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Enough lines to judge by; a larger file is judged by its first lines that are not ASCII.
constexpr qsizetype ExamineLimit = qsizetype(8) << 20;

// The position of the first byte at or after from that is not ASCII, or end.
qsizetype firstHighByte(const char* p, qsizetype from, qsizetype end) {
    qsizetype i = from;
    // Most files are ASCII throughout: look at 64 bytes at a time, which the compiler turns into
    // a few vector instructions.
    for (; end - i >= 64; i += 64) {
        quint64 any = 0;
        for (int k = 0; k < 8; ++k) {
            quint64 word;
            std::memcpy(&word, p + i + 8 * k, 8);
            any |= word;
        }
        if (any & 0x8080808080808080ull)
            break;
    }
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

// The encoding the detector's answer names among ours: Latin code pages show as Windows-1252,
// Korean's extended code page as EUC-KR. Nothing for an answer outside them, or none.
std::optional<TextEncoding> encodingNamed(QByteArrayView name) {
    static const std::pair<const char*, TextEncoding> names[] = {
        {"SHIFT_JIS", TextEncoding::ShiftJis}, {"EUC-KR", TextEncoding::EucKr},
        {"UHC", TextEncoding::EucKr},          {"GB18030", TextEncoding::Gb18030},
        {"BIG5", TextEncoding::Big5},          {"WINDOWS-1252", TextEncoding::Windows1252},
    };
    for (const auto& [known, encoding] : names) {
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return encoding;
    }
    if (name.startsWith("ISO-8859-") || name.startsWith("WINDOWS-125"))
        return TextEncoding::Windows1252;
    return std::nullopt;
}

// What the detector makes of the sample; nothing when it is not sure enough to say.
QByteArray detectorAnswer(QByteArrayView sample) {
    const std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                         &uchardet_delete);
    if (!detector ||
        uchardet_handle_data(detector.get(), sample.data(), size_t(sample.size())) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name ? QByteArray(name) : QByteArray();
}

bool decodesWithoutError(TextEncoding encoding, QByteArrayView sample) {
    bool invalid = false;
    (void)LegacyCodec::decode(sample, encoding, &invalid);
    return !invalid;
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

    // The detection library decides among the encodings offered; where it is not sure, or names
    // one that cannot have produced these bytes, Windows-1252 shows every byte as something.
    const std::optional<TextEncoding> named = encodingNamed(detectorAnswer(sample));
    if (!named || (isWholeTable(*named) && !decodesWithoutError(*named, sample)))
        return TextEncoding::Windows1252;
    return *named;
}
