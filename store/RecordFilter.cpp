/*
 * Parses a filter query once into words and field tests, then checks table records against them.
 * The constructor cuts the query into tokens, noting where an unquoted operator starts, and
 * addToken turns them into Words, Tests or the error that ends parsing. matches runs the tests
 * first, each on one cell, then the words, which may scan a whole record, and stops at the first
 * failure. Cells are compared as bytes or numbers where that settles the answer, and decoded
 * otherwise.
 */
#include "store/RecordFilter.h"

#include "store/CellText.h"
#include "store/TMatrix.h"

#include <array>
#include <optional>

namespace {

bool isOperatorChar(QChar c) {
    return c == u'=' || c == u'!' || c == u'<' || c == u'>' || c == u'~';
}

// A whole number as the checks take it: an optional "-" and digits.
std::optional<qint64> wholeNumber(QByteArrayView text) {
    // The largest qint64 has 19 digits. Longer text is never a number here, leading zeros
    // included, and gets compared as text.
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // toLongLong accepts more than this, such as "+5"; the loop leaves only digits behind an
    // optional "-".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-' && text.size() > 1))
            return std::nullopt;
    }
    return n;
}

// Built once, on the first call. Only A to Z change, whatever the locale; bytes from 0x80 up map
// to themselves.
const std::array<uchar, 256>& asciiLowerTable() {
    static const std::array<uchar, 256> table = [] {
        std::array<uchar, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = uchar(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
        return t;
    }();
    return table;
}

// True when cell holds lower (plain ASCII, lower case) ignoring the case of ASCII letters.
bool containsAscii(QByteArrayView cell, QByteArrayView lower) {
    const qsizetype n = lower.size();
    if (n > cell.size())
        return false;
    const auto& fold = asciiLowerTable();
    // Needs a non-empty lower; wordMatches calls this only when asciiLower is not empty.
    const uchar first = uchar(lower[0]);
    const char* p = cell.data();
    for (qsizetype i = 0; i + n <= cell.size(); ++i) {
        if (fold[uchar(p[i])] != first)
            continue;
        qsizetype k = 1;
        while (k < n && fold[uchar(p[i + k])] == uchar(lower[k]))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

bool isAscii(QByteArrayView bytes) {
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

RecordFilter::RecordFilter(const QString& query, std::span<const FilterField> fields) {
    QString token;
    qsizetype opAt = -1;
    bool quoted = false;
    bool any = false;
    // any is false between tokens, so repeated spaces add nothing. A bare "" sets it with an empty
    // token, which addToken drops.
    auto finish = [&] {
        if (any)
            addToken(token, opAt, fields);
        token.clear();
        opAt = -1;
        any = false;
    };
    for (QChar c : query) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            finish();
        } else {
            // Marks the first operator outside quotes, as an index into the token without its
            // quotes. Name="a=b" gives 4 and the later "=" belongs to the value, while "a=b" keeps
            // -1 and becomes a word.
            if (!quoted && opAt < 0 && isOperatorChar(c))
                opAt = token.size();
            token += c;
            any = true;
        }
    }
    // The last token has no space after it; one with an unclosed quote ends here too.
    finish();
    if (!m_error.isEmpty()) {
        // Tokens before the malformed one may already be stored; dropping them leaves matches
        // nothing to fail on.
        m_words.clear();
        m_tests.clear();
    }
}

void RecordFilter::addToken(const QString& token, qsizetype opAt,
                            std::span<const FilterField> fields) {
    if (!m_error.isEmpty())
        return;
    if (opAt < 0) {
        if (token.isEmpty())
            return;
        Word word{token, {}};
        // asciiLower stays empty for a word with other characters, which tells wordMatches to skip
        // the byte search.
        if (isAscii(token.toUtf8()))
            word.asciiLower = token.toLower().toUtf8();
        m_words.push_back(word);
        return;
    }
    if (opAt == 0) {
        m_error = QStringLiteral("Expected a field's caption before \"%1\", as in Level>10.")
                      .arg(token.left(2));
        return;
    }
    const QString name = token.left(opAt);
    const FilterField* field = nullptr;
    for (const FilterField& f : fields) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
            field = &f;
            break;
        }
    }
    if (!field) {
        m_error = QStringLiteral("No field is called \"%1\". Expected a field's caption with _ "
                                 "for its spaces, as in Job_Expierience>1000.")
                      .arg(name);
        return;
    }
    // Tried in order, so the two-character operators must come before "<" and ">": otherwise
    // Level<=10 would be read as "<" with the value "=10".
    static const std::pair<const char*, Op> ops[] = {
        {"!=", Op::NotEqual}, {"<=", Op::LessOrEqual}, {">=", Op::GreaterOrEqual}, {"=", Op::Equal},
        {"<", Op::Less},      {">", Op::Greater},      {"~", Op::Contains}};
    const QStringView rest = QStringView(token).mid(opAt);
    for (const auto& [text, op] : ops) {
        const QLatin1StringView opText(text);
        if (!rest.startsWith(opText))
            continue;
        const QString value = rest.mid(opText.size()).toString();
        // The quotes are already gone from the token, so Name="" ends here as well.
        if (value.isEmpty()) {
            m_error = QStringLiteral("Expected a value after \"%1\".").arg(token);
            return;
        }
        // The typed value, not the field, decides whether the test can compare numbers: Level>10
        // can, Level>1x cannot.
        const std::optional<qint64> number = wholeNumber(value.toUtf8());
        m_tests.push_back({field->column, op, value, number.has_value(), number.value_or(0)});
        return;
    }
    // Reached by a "!" with no "=" after it, as in Level!10.
    m_error = QStringLiteral("Expected one of = != < <= > >= ~ after \"%1\".").arg(name);
}

bool RecordFilter::matches(const TMatrix& table, int row) const {
    const TMatrix::RowView record = table.rowView(row);
    for (const Test& test : m_tests) {
        if (!testMatches(record.cell(test.column), test, table))
            return false;
    }
    for (const Word& word : m_words) {
        if (!wordMatches(table, row, word))
            return false;
    }
    return true;
}

bool RecordFilter::wordMatches(const TMatrix& table, int row, const Word& word) const {
    const TMatrix::RowView record = table.rowView(row);
    const TextEncoding encoding = table.encoding();
    // In the encodings that read cell by cell an ASCII byte is always that character; in the
    // East Asian ones it may be the second byte of another, so a match is read to be sure.
    const bool bytesSuffice = !isWholeTable(encoding);
    // Column 0 is not searched.
    for (int c = 1; c < table.columns(); ++c) {
        const QByteArrayView cell = record.cell(c);
        if (!word.asciiLower.isEmpty()) {
            if (!containsAscii(cell, word.asciiLower))
                continue;
            if (bytesSuffice)
                return true;
        } else if (isAscii(cell)) {
            continue;
        }
        if (decodeCell(cell, encoding).contains(word.text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool RecordFilter::testMatches(QByteArrayView cell, const Test& test, const TMatrix& table) const {
    int order = 0;
    // The comparison is numeric only when both sides are whole numbers: a cell of 10 meets
    // Level>9, although as text "10" comes before "9". Otherwise both sides are compared as text,
    // so an empty cell meets Level<10.
    const std::optional<qint64> number = test.isNumber ? wholeNumber(cell) : std::nullopt;
    if (number && test.op != Op::Contains) {
        order = *number < test.number ? -1 : *number > test.number ? 1 : 0;
    } else {
        const QString text = decodeCell(cell, table.encoding());
        if (test.op == Op::Contains)
            return text.contains(test.value, Qt::CaseInsensitive);
        order = text.compare(test.value, Qt::CaseInsensitive);
    }
    switch (test.op) {
    case Op::Equal:
        return order == 0;
    case Op::NotEqual:
        return order != 0;
    case Op::Less:
        return order < 0;
    case Op::LessOrEqual:
        return order <= 0;
    case Op::Greater:
        return order > 0;
    case Op::GreaterOrEqual:
        return order >= 0;
    case Op::Contains:
        break;
    }
    return false;
}
