#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

class TMatrix;

// A name that a filter knows: the name typed for it (a field's caption, with "_" for spaces), the
// table columns it tests (one field, or a group such as every drop slot's item), and whether
// they hold numbers.
struct FilterField {
    QString name;
    std::vector<int> columns;
    bool number;
};

// What a user types into a record list's filter box, ready to test records with.
//
// Words: a record matches when every word occurs, ignoring case, in the text of some field, as
// the field shows in the table's encoding; a word that is a whole number matches a number field
// only when the field is that number (999 does not match 1999). Field tests: `Name op value`
// with op one of = != < <= > >= ~ (contains) =~ (regular expression); numbers compare as
// numbers, other text ignoring case. A name that stands for several fields (Drop) matches when
// any of them passes, and != when none is the value. Words and tests side by side must all hold
// (AND); `|` or `OR` between them offers a choice, and binds looser than AND; parentheses group.
// Double quotes keep spaces and the characters ( ) | together: "Red Berry", Name="Red Berry".
//
// A query that cannot be read as written has an error() saying where and what was expected, and
// matches every record: the list is never emptied by a half-typed test.
class RecordFilter {
public:
    RecordFilter() = default;
    RecordFilter(const QString& query, std::span<const FilterField> fields);

    // Nothing to test: every record matches.
    bool isEmpty() const { return m_nodes.empty(); }
    const QString& error() const { return m_error; }
    bool matches(const TMatrix& table, int row) const;

    // A regular expression that needed too many steps on some record is stopped: it matches no
    // record from then on. The reason, naming that record, or empty while none was stopped.
    QString stopReason(const TMatrix& table) const;

private:
    enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Contains, Regex };
    struct Pattern;
    struct Word {
        QString text;
        QByteArray asciiLower; // the word's bytes when it is plain ASCII, lower case; else empty
        std::optional<qint64> number;
    };
    struct Test {
        std::vector<int> columns;
        Op op;
        QString value;
        bool isNumber;
        qint64 number;
        std::shared_ptr<Pattern> pattern;
        bool none;          // holds when no column passes
        int lastColumn = 0; // the last of the columns
    };
    struct Node {
        enum Kind { And, Or, WordNode, TestNode } kind;
        int index = 0;             // into m_words or m_tests
        std::vector<int> children; // of And and Or
    };
    class Parser;

    bool nodeMatches(const TMatrix& table, int row, const Node& node) const;
    bool wordMatches(const TMatrix& table, int row, const Word& word) const;
    bool testMatches(const TMatrix& table, int row, const Test& test) const;
    bool cellMatches(QByteArrayView cell, const Test& test, const TMatrix& table, int row) const;

    std::vector<Node> m_nodes; // the root last
    std::vector<Word> m_words;
    std::vector<Test> m_tests;
    std::vector<bool> m_numberColumn;
    QString m_error;
};
