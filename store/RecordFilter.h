#pragma once

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

class TMatrix;

// A field that a filter can name: the name typed for it (its caption, with "_" for spaces), its
// table column, and whether it holds a number.
struct FilterField {
    QString name;
    int column;
    bool number;
};

// What a user types into a record list's filter box, ready to test records with.
//
// Words: a record matches when every word occurs, ignoring case, in the text of some field, as
// the field shows in the table's encoding. Field tests: `Caption op value` with op one of = != <
// <= > >= ~ (contains); numbers compare as numbers, other text ignoring case. Words and tests
// combine with AND; double quotes group text with spaces ("Red Berry", Name="Red Berry").
//
// A query that names no field, or is malformed, has an error() saying what was expected, and
// matches every record: the list is never emptied by a half-typed test.
class RecordFilter {
public:
    RecordFilter() = default;
    RecordFilter(const QString& query, std::span<const FilterField> fields);

    // Nothing to test: every record matches.
    bool isEmpty() const { return m_words.empty() && m_tests.empty(); }
    const QString& error() const { return m_error; }
    bool matches(const TMatrix& table, int row) const;

private:
    enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Contains };
    struct Word {
        QString text;
        QByteArray asciiLower; // the word's bytes when it is plain ASCII, lower case; else empty
    };
    struct Test {
        int column;
        Op op;
        QString value;
        bool isNumber;
        qint64 number;
    };

    void addToken(const QString& token, qsizetype opAt, std::span<const FilterField> fields);
    bool wordMatches(const TMatrix& table, int row, const Word& word) const;
    bool testMatches(QByteArrayView cell, const Test& test, const TMatrix& table) const;

    std::vector<Word> m_words;
    std::vector<Test> m_tests;
    QString m_error;
};
