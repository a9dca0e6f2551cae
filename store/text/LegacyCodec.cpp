/*
 * Converts between bytes in a legacy encoding and Qt text, through the Windows code page calls on
 * that system and through Qt's converters elsewhere. Both branches define the same two functions,
 * so callers need not know which one was built. Decoding gives text even for malformed bytes and
 * reports them only through the optional flag, while encoding gives nothing once the converter
 * reports a failure. encodeCell in CellText.cpp also decodes the result again and compares it, so
 * it does not rest on that report alone.
 */
#include "store/text/LegacyCodec.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#endif

namespace LegacyCodec {

#ifdef Q_OS_WIN

namespace {

// GBK is code page 936: the system has no GB18030 converter under wine, and GBK is what game
// servers' Chinese files hold.
UINT codePageOf(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::ShiftJis:
        return 932;
    case TextEncoding::EucKr:
        return 949;
    case TextEncoding::Gb18030:
        return 936;
    case TextEncoding::Big5:
        return 950;
    case TextEncoding::Utf8:
    case TextEncoding::Windows1252:
        break;
    }
    return 1252;
}

} // namespace

QString decode(QByteArrayView bytes, TextEncoding encoding, bool* invalid) {
    if (invalid)
        *invalid = false;
    // MultiByteToWideChar fails on a length of zero, which the code below would take for malformed
    // bytes.
    if (bytes.isEmpty())
        return {};
    const UINT page = codePageOf(encoding);
    const int size = int(bytes.size());
    // This call only measures. With MB_ERR_INVALID_CHARS it returns 0 on a malformed sequence, and
    // since empty input has already left, 0 here means failure.
    int n = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    DWORD flags = MB_ERR_INVALID_CHARS;
    if (n == 0) {
        if (invalid)
            *invalid = true;
        // The flags must match the call that gave n, or the conversion below would fail again on
        // the same bytes.
        flags = 0;
        n = ::MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
    }
    // wchar_t is 16 bits wide on Windows, as QChar is, so the system can write straight into the
    // string's buffer.
    QString text(n, Qt::Uninitialized);
    ::MultiByteToWideChar(page, flags, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()),
                          n);
    return text;
}

std::optional<QByteArray> encode(QStringView text, TextEncoding encoding) {
    if (text.isEmpty())
        return QByteArray();
    const UINT page = codePageOf(encoding);
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = int(text.size());
    BOOL usedDefault = FALSE;
    const int n = ::WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0, nullptr,
                                        &usedDefault);
    // The measuring call already sets usedDefault, so text that does not fit is refused before a
    // buffer is allocated.
    if (n == 0 || usedDefault)
        return std::nullopt;
    QByteArray bytes(n, Qt::Uninitialized);
    ::WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(), n, nullptr,
                          &usedDefault);
    if (usedDefault)
        return std::nullopt;
    return bytes;
}

#else

namespace {

constexpr size_t EncodingCount = std::size(AllTextEncodings);

// Opening a converter is costly, and lists decode cells on every repaint: one of each kind and
// encoding, reused.
template <class Converter> Converter& converterFor(TextEncoding encoding) {
    // Converters carry state, so each thread has its own set and needs no lock. The enum value is
    // the index, so AllTextEncodings must go on listing every enumerator.
    thread_local std::array<Converter, EncodingCount> converters;
    Converter& c = converters[size_t(encoding)];
    if (!c.isValid())
        c = Converter(codecName(encoding), QStringConverter::Flag::Stateless);
    // Drops what an earlier conversion left in the shared converter.
    c.resetState();
    return c;
}

QStringDecoder& decoderFor(TextEncoding encoding) {
    return converterFor<QStringDecoder>(encoding);
}

QStringEncoder& encoderFor(TextEncoding encoding) {
    return converterFor<QStringEncoder>(encoding);
}

} // namespace

QString decode(QByteArrayView bytes, TextEncoding encoding, bool* invalid) {
    if (!invalid)
        return decoderFor(encoding).decode(bytes);
    // A decoder of its own, which keeps the count of invalid sequences.
    QStringDecoder decoder(codecName(encoding));
    // The error state covers only what has been decoded so far, so it is read after this call.
    QString text = decoder.decode(bytes);
    *invalid = !decoder.isValid() || decoder.hasError();
    return text;
}

std::optional<QByteArray> encode(QStringView text, TextEncoding encoding) {
    QStringEncoder& encoder = encoderFor(encoding);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

#endif

} // namespace LegacyCodec
