/*
 * Converts between the encodings of files and what a user sees or types. forTerminal decodes a
 * file's bytes and writes them again as UTF-8, while encodingNamed turns a typed name into an
 * encoding. The typed name is first reduced by plain, then compared with the reduced display and
 * codec names, and last with a table of aliases.
 */
#include "tools/TerminalText.h"

#include "store/text/CellText.h"

#include <utility>

QByteArray forTerminal(QByteArrayView bytes, TextEncoding encoding) {
    return decodeCell(bytes, encoding).toUtf8();
}

namespace {

// Letters and digits only, in lower case: "Shift-JIS", "shift_jis" and "SHIFTJIS" are alike.
QByteArray plain(QByteArrayView name) {
    QByteArray result;
    for (char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            result += c;
        else if (c >= 'A' && c <= 'Z')
            result += char(c - 'A' + 'a');
    }
    return result;
}

} // namespace

std::optional<TextEncoding> encodingNamed(QByteArrayView name) {
    const QByteArray wanted = plain(name);
    // A name made only of punctuation reduces to nothing and is turned down here.
    if (wanted.isEmpty())
        return std::nullopt;
    for (TextEncoding encoding : AllTextEncodings) {
        if (plain(displayName(encoding).toLatin1()) == wanted ||
            (codecName(encoding) && plain(codecName(encoding)) == wanted))
            return encoding;
    }
    // Aliases are compared as written, so they must be lower-case letters and digits: "CP-932"
    // reduces to "cp932".
    static const std::pair<const char*, TextEncoding> Aliases[] = {
        {"utf8", TextEncoding::Utf8},     {"cp1252", TextEncoding::Windows1252},
        {"sjis", TextEncoding::ShiftJis}, {"cp932", TextEncoding::ShiftJis},
        {"gbk", TextEncoding::Gb18030},   {"gb18030", TextEncoding::Gb18030},
        {"cp936", TextEncoding::Gb18030}, {"cp949", TextEncoding::EucKr},
        {"cp950", TextEncoding::Big5},
    };
    for (const auto& [alias, encoding] : Aliases) {
        if (wanted == alias)
            return encoding;
    }
    return std::nullopt;
}
