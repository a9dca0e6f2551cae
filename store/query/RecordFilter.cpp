/*
 * Turns a typed query into a tree of nodes and asks that tree about table rows. The parser cuts
 * the text into tokens and reads them by recursive descent; a node is added only after its
 * children, so the root ends up last in m_nodes. Nodes name their children, words and tests by
 * index. matches() starts at the root and goes down only until the answer is settled. The first
 * error is kept as the message and the tree is emptied, and an empty tree accepts every row.
 */
#include "store/query/RecordFilter.h"

#include "store/query/BoundedRegex.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace {

bool isOperatorChar(QChar c) {
    return c == u'=' || c == u'!' || c == u'<' || c == u'>' || c == u'~';
}

// A whole number as the checks take it: an optional "-" and digits.
std::optional<qint64> wholeNumber(QByteArrayView text) {
    // 19 characters hold the largest qint64, 9223372036854775807. Longer text counts as no number,
    // even where leading zeros make it long.
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The conversion also takes spaces around the digits, so the spelling is checked by itself:
    // "-7" and "007" pass, " 7" and "+7" do not.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-' && text.size() > 1))
            return std::nullopt;
    }
    return n;
}

// Maps each byte to its lower case for ASCII letters only. Bytes from 0x80 up stay as they are,
// whatever the locale, so parts of multi-byte characters are never altered.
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
    // lower must not be empty, since its first byte is read here; wordMatches() calls only with a
    // word that has bytes.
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

// As containsAscii, for a whole record's text: the places where the first byte stands, in either
// case, are found many bytes at a time.
bool textContainsAscii(QByteArrayView text, QByteArrayView lower) {
    const qsizetype n = lower.size();
    if (n > text.size())
        return false;
    const char* p = text.data();
    const char* const last = p + (text.size() - n); // the last place a match can start
    const char first = lower[0];
    const char other = (first >= 'a' && first <= 'z') ? char(first - ('a' - 'A')) : first;
    const auto& fold = asciiLowerTable();
    // Finds the next place of c that leaves room for the whole word; last + 1 stands for no more
    // places.
    auto next = [&](char c, const char* from) {
        const void* at = from <= last ? std::memchr(from, c, size_t(last - from + 1)) : nullptr;
        return at ? static_cast<const char*>(at) : last + 1;
    };
    // One cursor follows the lower-case first byte and one the upper-case. For "bo" in "Bib bob"
    // they start at 2 and 0; places 0 and 2 fail and place 4 matches.
    const char* a = next(first, p);
    const char* b = other == first ? last + 1 : next(other, p);
    while (a <= last || b <= last) {
        const char* at = std::min(a, b);
        qsizetype k = 1;
        while (k < n && fold[uchar(at[k])] == uchar(lower[k]))
            ++k;
        if (k == n)
            return true;
        // Only the cursor that was just tried moves on, so the places are tried from left to right
        // and none is skipped.
        if (at == a)
            a = next(first, at + 1);
        else
            b = next(other, at + 1);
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

QString at(qsizetype position, const QString& message) {
    // Positions count from 0 inside and from 1 in the message. The message goes in last, so a "%1"
    // in the user's own text is not taken for a place to fill.
    return QStringLiteral("At character %1: %2").arg(position + 1).arg(message);
}

// One piece of a query: a word or a field test (with, for each of its characters, its place in
// the query and whether it stood in quotes), a parenthesis, or OR / AND.
struct Token {
    enum Type { Term, Open, Close, Or, And } type = Term;
    qsizetype start = 0;
    QString text;
    // places and quoted hold one item per character of text and must grow together with it. For
    // parentheses and "|" all three stay empty.
    std::vector<qsizetype> places;
    std::vector<bool> quoted;
};

} // namespace

// A regular expression of a test, and the first record on which it ran out of steps.
struct RecordFilter::Pattern {
    QRegularExpression expression;
    qsizetype start = 0; // where the pattern stands in the query
    // -1 until a search runs out of steps, then the row where that first happened. It is the one
    // part of a filter that changes while rows are matched.
    std::atomic<int> stoppedRow{-1};
};

// Reads a query into the filter's nodes: OR of ANDs of words, tests and groups in parentheses.
class RecordFilter::Parser {
public:
    Parser(RecordFilter& filter, std::span<const FilterField> fields)
        : m_filter(filter), m_fields(fields) {}

    void read(const QString& query) {
        // A query of nothing but spaces gives no tokens and so no nodes, which lets every row
        // through.
        if (!split(query) || m_tokens.empty())
            return;
        const int root = anyOf();
        if (root < 0)
            return;
        if (m_next < m_tokens.size()) // anyOf() stops only at an unmatched ")"
            fail(m_tokens[m_next].start, QStringLiteral("this \")\" has no \"(\" before it."));
    }

private:
    bool failed() const { return !m_filter.m_error.isEmpty(); }
    // Keeps the first message only, since later ones may just follow from it. The -1 it returns is
    // no node index, so a caller can pass it straight up as its own failure.
    int fail(qsizetype position, const QString& message) {
        if (!failed())
            m_filter.m_error = at(position, message);
        return -1;
    }
    // The pointer stays good while parsing because m_tokens no longer grows once split() is done.
    const Token* peek() const { return m_next < m_tokens.size() ? &m_tokens[m_next] : nullptr; }
    // Gives back an index, not a reference: m_nodes may move its nodes as it grows.
    int add(Node node) {
        m_filter.m_nodes.push_back(std::move(node));
        return int(m_filter.m_nodes.size()) - 1;
    }

    // Quotes do not end a term, they only mark its characters. Name~"red bog"|x becomes the term
    // "Name~red bog", an Or mark and the term "x"; the space between the quotes splits nothing.
    bool split(const QString& query) {
        Token term;
        bool any = false; // "" is a word too, an empty one
        auto finish = [&] {
            if (any)
                m_tokens.push_back(std::move(term));
            term = Token();
            any = false;
        };
        // Sets the start only for a term's first piece, so an error points to where the whole term
        // begins.
        auto begin = [&](qsizetype i) {
            if (!any)
                term.start = i;
            any = true;
        };
        for (qsizetype i = 0; i < query.size(); ++i) {
            const QChar c = query[i];
            if (c == u'"') {
                const qsizetype close = query.indexOf(u'"', i + 1);
                if (close < 0) {
                    fail(i, QStringLiteral("this quote is not closed."));
                    return false;
                }
                begin(i);
                for (qsizetype k = i + 1; k < close; ++k) {
                    term.text += query[k];
                    term.places.push_back(k);
                    term.quoted.push_back(true);
                }
                // The loop's own step then moves past the closing quote.
                i = close;
            } else if (c.isSpace() || c == u'(' || c == u')' || c == u'|') {
                finish();
                if (!c.isSpace()) {
                    Token mark;
                    mark.type = c == u'(' ? Token::Open : c == u')' ? Token::Close : Token::Or;
                    mark.start = i;
                    m_tokens.push_back(mark);
                }
            } else {
                begin(i);
                term.text += c;
                term.places.push_back(i);
                term.quoted.push_back(false);
            }
        }
        finish();
        // Only the unquoted capitals OR and AND join terms. The word "or", or OR in quotes, is
        // searched for like any other.
        for (Token& token : m_tokens) {
            const bool plain =
                token.type == Token::Term &&
                std::none_of(token.quoted.begin(), token.quoted.end(), [](bool q) { return q; });
            if (plain && token.text == u"OR")
                token.type = Token::Or;
            else if (plain && token.text == u"AND")
                token.type = Token::And;
        }
        return true;
    }

    // Terms joined by OR; stops before a ")" or at the end.
    int anyOf() {
        std::vector<int> choices;
        for (;;) {
            const Token* token = peek();
            if (token && token->type == Token::Or)
                return fail(
                    token->start,
                    QStringLiteral("expected a word or a test before \"%1\".").arg(orText(*token)));
            const int choice = allOf();
            if (choice < 0)
                return -1;
            choices.push_back(choice);
            token = peek();
            if (!token || token->type != Token::Or)
                break;
            ++m_next;
            const Token* after = peek();
            // Catches "a |", "(a |)" and "a | | b" here, where the message can still point at the
            // joining mark.
            if (!after || after->type == Token::Close || after->type == Token::Or)
                return fail(
                    token->start,
                    QStringLiteral("expected a word or a test after \"%1\".").arg(orText(*token)));
        }
        if (choices.size() == 1)
            return choices.front();
        // For "a b | c" the nodes are a 0, b 1, their And 2, c 3 and this Or 4, the root. A single
        // choice is returned as it is, without an Or around it.
        return add({Node::Or, 0, std::move(choices)});
    }

    // Terms side by side (or joined by AND); stops before OR, a ")" or at the end.
    int allOf() {
        std::vector<int> parts;
        while (const Token* token = peek()) {
            if (token->type == Token::Or || token->type == Token::Close)
                break;
            // The token is taken before it is read, so group() starts just after its "(".
            ++m_next;
            int part = -1;
            if (token->type == Token::And) {
                const Token* after = peek();
                if (parts.empty() || !after || after->type == Token::Or ||
                    after->type == Token::Close || after->type == Token::And)
                    return fail(token->start,
                                QStringLiteral("expected a word or a test on both sides of AND."));
                // Terms side by side are joined by AND already, so the word adds no node; "a AND
                // b" gives the same tree as "a b".
                continue;
            }
            if (token->type == Token::Open)
                part = group(*token);
            else
                part = term(*token);
            if (part < 0)
                return -1;
            parts.push_back(part);
        }
        if (parts.empty()) {
            const Token* token = peek();
            if (token && token->type == Token::Close)
                return fail(token->start, QStringLiteral("this \")\" has no \"(\" before it."));
            // Reached when the tokens run out, as for "(" alone; the message then points at the
            // last token there is.
            return fail(m_tokens.back().start, QStringLiteral("expected a word or a test."));
        }
        if (parts.size() == 1)
            return parts.front();
        // Field tests are quick; words look through every field.
        std::stable_partition(parts.begin(), parts.end(), [this](int part) {
            return m_filter.m_nodes[size_t(part)].kind == Node::TestNode;
        });
        return add({Node::And, 0, std::move(parts)});
    }

    int group(const Token& open) {
        const Token* token = peek();
        if (token && token->type == Token::Close)
            return fail(open.start, QStringLiteral("expected a word or a test inside \"( )\"."));
        const int inner = anyOf();
        if (inner < 0)
            return -1;
        token = peek();
        // anyOf() also stops at the end of the query, so the closing parenthesis has to be checked
        // for before it is stepped over.
        if (!token || token->type != Token::Close)
            return fail(open.start, QStringLiteral("this \"(\" is not closed by a \")\"."));
        ++m_next;
        return inner;
    }

    static QString orText(const Token& token) {
        // A token made from "|" has no text, while a typed OR still has its own.
        return token.text.isEmpty() ? QStringLiteral("|") : token.text;
    }

    int term(const Token& token) {
        qsizetype opAt = -1;
        for (qsizetype i = 0; i < token.text.size(); ++i) {
            // The first unquoted operator character ends the field's name. With "a=b" wholly in
            // quotes there is none, and the term is a plain word.
            if (!token.quoted[size_t(i)] && isOperatorChar(token.text[i])) {
                opAt = i;
                break;
            }
        }
        if (opAt < 0)
            return word(token.text);
        if (opAt == 0)
            return fail(token.start,
                        QStringLiteral("expected a field's caption before \"%1\", as in Level>10.")
                            .arg(token.text.left(2)));
        const QString name = token.text.left(opAt);
        const FilterField* field = nullptr;
        for (const FilterField& f : m_fields) {
            // Names are compared without case, and where two fields share a name the first in the
            // list is used.
            if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
                field = &f;
                break;
            }
        }
        if (!field)
            return fail(token.start,
                        QStringLiteral("no field is called \"%1\". Expected a field's caption "
                                       "with _ for its spaces, as in Job_Expierience>1000.")
                            .arg(name));
        // The two-character operators come first, since a shorter one begins some of them: ">=5"
        // would otherwise read as ">" with the value "=5".
        static const std::pair<const char*, Op> ops[] = {
            {"!=", Op::NotEqual}, {"<=", Op::LessOrEqual}, {">=", Op::GreaterOrEqual},
            {"=~", Op::Regex},    {"=", Op::Equal},        {"<", Op::Less},
            {">", Op::Greater},   {"~", Op::Contains}};
        const QStringView rest = QStringView(token.text).mid(opAt);
        for (const auto& [text, op] : ops) {
            const QLatin1StringView opText(text);
            if (rest.startsWith(opText))
                return test(token, *field, op, opAt + opText.size());
        }
        // A lone "!" is an operator character but begins no operator unless "=" follows, so
        // "Level!5" ends here.
        return fail(token.places[size_t(opAt)],
                    QStringLiteral("expected one of = != < <= > >= ~ =~ after \"%1\".").arg(name));
    }

    int word(const QString& text) {
        // "07" is kept both as text and as the number 7, so it can be compared by value in number
        // fields and as text elsewhere. asciiLower stays empty for a word with other characters,
        // which tells wordMatches() to decode the cells.
        Word word{text, {}, wholeNumber(text.toUtf8())};
        if (isAscii(text.toUtf8()))
            word.asciiLower = text.toLower().toUtf8();
        m_filter.m_words.push_back(std::move(word));
        return add({Node::WordNode, int(m_filter.m_words.size()) - 1, {}});
    }

    int test(const Token& token, const FilterField& field, Op op, qsizetype valueAt) {
        const QString head = token.text.left(valueAt);
        const QString value = token.text.mid(valueAt);
        if (value.isEmpty()) {
            // The operator is part of the token, so places is not empty; the message points just
            // after the last character typed.
            const qsizetype end = token.places.back() + 1;
            QString message = QStringLiteral("expected a value after \"%1\".").arg(head);
            if (op == Op::Regex)
                message += QStringLiteral(" A pattern with spaces, ( ) or | goes in double "
                                          "quotes, as in Name=~\"^(bog|moss)\".");
            return fail(end, message);
        }
        const qsizetype valuePlace = token.places[size_t(valueAt)];
        // Stops "Level>>5", while a value in quotes may begin with such a character, as in
        // Name=">5".
        if (!token.quoted[size_t(valueAt)] && isOperatorChar(value[0]))
            return fail(valuePlace, QStringLiteral("expected a value after \"%1\", not \"%2\".")
                                        .arg(head, value.left(1)));
        const std::optional<qint64> number = wholeNumber(value.toUtf8());
        const bool compares = op != Op::Contains && op != Op::Regex;
        // ~ and =~ work on the cell's text even in a number field, so they take any value.
        if (field.number && compares && !number)
            return fail(valuePlace, QStringLiteral("\"%1\" holds numbers; expected a number "
                                                   "after \"%2\", not \"%3\".")
                                        .arg(field.name, head, value));
        Test t{field.columns, op, value, number.has_value(), number.value_or(0), nullptr, false};
        if (!t.columns.empty())
            t.lastColumn = *std::max_element(t.columns.begin(), t.columns.end());
        // Over a group of fields != means that none of them is the value.
        if (op == Op::NotEqual && field.columns.size() > 1) {
            // With slots 501 and 502, "Drop!=501" would hold because 502 differs. Asked as "any
            // slot equals 501" and turned round in testMatches(), it fails.
            t.op = Op::Equal;
            t.none = true;
        }
        if (op == Op::Regex) {
            auto pattern = std::make_shared<Pattern>();
            pattern->expression =
                BoundedRegex::compile(value, QRegularExpression::CaseInsensitiveOption);
            pattern->start = valuePlace;
            if (!pattern->expression.isValid()) {
                // The offset can lie just past the pattern's end, as when a parenthesis is left
                // open. It is held to the last character, so that places has an entry for it;
                // value is not empty here.
                const qsizetype offset =
                    std::min(BoundedRegex::errorOffset(pattern->expression), value.size() - 1);
                return fail(token.places[size_t(valueAt + offset)],
                            QStringLiteral("the regular expression cannot be read: %1.")
                                .arg(pattern->expression.errorString()));
            }
            t.pattern = std::move(pattern);
        }
        m_filter.m_tests.push_back(std::move(t));
        return add({Node::TestNode, int(m_filter.m_tests.size()) - 1, {}});
    }

    RecordFilter& m_filter;
    std::span<const FilterField> m_fields;
    std::vector<Token> m_tokens;
    // The next token to read. It only moves forward, so each token is read once.
    size_t m_next = 0;
};

RecordFilter::RecordFilter(const QString& query, std::span<const FilterField> fields) {
    for (const FilterField& f : fields) {
        // A group's columns are not marked through the group, only through fields of their own.
        // Columns beyond the end of m_numberColumn count as text.
        if (f.number && f.columns.size() == 1) {
            const size_t column = size_t(f.columns.front());
            m_numberColumn.resize(std::max(m_numberColumn.size(), column + 1));
            m_numberColumn[column] = true;
        }
    }
    Parser(*this, fields).read(query);
    if (!m_error.isEmpty()) {
        // A failed parse may leave nodes behind, and matches() would take the last of them for the
        // root.
        m_nodes.clear();
        m_words.clear();
        m_tests.clear();
    }
}

bool RecordFilter::matches(const TMatrix& table, int row) const {
    return m_nodes.empty() || nodeMatches(table, row, m_nodes.back());
}

QString RecordFilter::stopReason(const TMatrix& table) const {
    for (const Test& test : m_tests) {
        if (!test.pattern)
            continue;
        // Tests are looked through in the order they were added, and only the first one that was
        // stopped is told of.
        const int row = test.pattern->stoppedRow.load();
        if (row < 0)
            continue;
        // The table may have become shorter since the row was noted; the ID is then left empty.
        const QString id =
            row <= table.last() ? decodeCell(table.cell(row, 1), table.encoding()) : QString();
        return at(test.pattern->start,
                  QStringLiteral("the regular expression needed too many steps on the record "
                                 "with ID %1 and was stopped. %2")
                      .arg(id, BoundedRegex::tooManySteps()));
    }
    return {};
}

bool RecordFilter::nodeMatches(const TMatrix& table, int row, const Node& node) const {
    switch (node.kind) {
    case Node::WordNode:
        return wordMatches(table, row, m_words[size_t(node.index)]);
    case Node::TestNode:
        return testMatches(table, row, m_tests[size_t(node.index)]);
    case Node::And:
        return std::all_of(node.children.begin(), node.children.end(), [&](int child) {
            // A child's index is lower than its parent's, so the descent ends.
            return nodeMatches(table, row, m_nodes[size_t(child)]);
        });
    case Node::Or:
        return std::any_of(node.children.begin(), node.children.end(), [&](int child) {
            return nodeMatches(table, row, m_nodes[size_t(child)]);
        });
    }
    return false;
}

bool RecordFilter::wordMatches(const TMatrix& table, int row, const Word& word) const {
    // The empty word, typed as "", is found in every record.
    if (word.text.isEmpty())
        return true;
    // Most records lack the word anywhere, which one look at their whole text tells. A number
    // may match a number field that spells it otherwise ("07" for 7).
    if (!word.asciiLower.isEmpty() && !word.number &&
        !textContainsAscii(table.cellsText(row), word.asciiLower))
        return false;
    const TMatrix::RowView record = table.rowView(row);
    const TextEncoding encoding = table.encoding();
    // In the encodings that read cell by cell an ASCII byte is always that character; in the
    // East Asian ones it may be the second byte of another, so a match is read to be sure.
    const bool bytesSuffice = !isWholeTable(encoding);
    // Column 0 is left out of the search.
    for (int c = 1; c < table.columns(); ++c) {
        const QByteArrayView cell = record.cell(c);
        if (word.number && size_t(c) < m_numberColumn.size() && m_numberColumn[size_t(c)]) {
            // In a number field a number is compared by value: 7 finds "07" but not "17". The
            // cell's text is not searched as well.
            if (wholeNumber(cell) == word.number)
                return true;
            continue;
        }
        if (!word.asciiLower.isEmpty()) {
            if (!containsAscii(cell, word.asciiLower))
                continue;
            // Without this the cell would be decoded only to find the same characters again.
            if (bytesSuffice)
                return true;
        } else if (isAscii(cell)) {
            // Here the word has characters outside ASCII, so a cell of plain ASCII is passed over
            // without decoding.
            continue;
        }
        if (decodeCell(cell, encoding).contains(word.text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool RecordFilter::testMatches(const TMatrix& table, int row, const Test& test) const {
    // A record kept as its line is split only as far as the test's last field.
    const TMatrix::RowView record = table.rowView(row, test.lastColumn);
    const bool any = std::any_of(test.columns.begin(), test.columns.end(), [&](int column) {
        return cellMatches(record.cell(column), test, table, row);
    });
    // When none is set this gives the opposite of any, otherwise any itself.
    return any != test.none;
}

bool RecordFilter::cellMatches(QByteArrayView cell, const Test& test, const TMatrix& table,
                               int row) const {
    if (test.op == Op::Regex) {
        Pattern& pattern = *test.pattern;
        // Once stopped, the pattern matches no further cell, so the full number of steps is not
        // spent again on record after record. stopReason() tells the user why.
        if (pattern.stoppedRow.load(std::memory_order_relaxed) >= 0)
            return false;
        const QRegularExpressionMatch match =
            pattern.expression.match(decodeCell(cell, table.encoding()));
        // A valid expression gives an invalid match only when it ran out of steps.
        if (!match.isValid()) {
            int none = -1;
            // The exchange succeeds only while the value is still -1, so the first row noted
            // stays, even when several threads get here.
            pattern.stoppedRow.compare_exchange_strong(none, row);
            return false;
        }
        return match.hasMatch();
    }
    int order = 0;
    // Numbers are compared only when both sides are whole numbers: 10 is then greater than 9,
    // while as text "10" comes before "9".
    const std::optional<qint64> number = test.isNumber ? wholeNumber(cell) : std::nullopt;
    if (number && test.op != Op::Contains) {
        order = *number < test.number ? -1 : *number > test.number ? 1 : 0;
    } else {
        const QString text = decodeCell(cell, table.encoding());
        if (test.op == Op::Contains)
            return text.contains(test.value, Qt::CaseInsensitive);
        // Text is compared without case, so Name=bog finds "Bog". An empty cell is no number; it
        // lands here and sorts before any value.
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
    case Op::Regex:
        // Both were answered above and do not get this far.
        break;
    }
    return false;
}
