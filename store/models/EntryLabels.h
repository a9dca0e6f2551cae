#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

class TMatrix;

// What the entries of a record list show: each reads its label, a comma and its row. A label is
// read from the table's label column on demand (no text is kept per entry), except for the few
// rows that carry a label of their own: an added record's, a removed record's "#REMOVED", or one
// kept after its cell changed.
//
// The old program found an entry's row by the text after its first comma. A label column of the
// table never holds a comma (the reader splits lines at commas, and edits that would store one
// are refused), so only a label of its own can make that text no integer, and the rows whose
// label does are known here.
class EntryLabels {
public:
    EntryLabels(const TMatrix& table, int column);

    const TMatrix& table() const { return m_table; }
    int column() const { return m_column; }

    QByteArrayView labelOf(int row) const;
    // The entry's whole text, label + "," + row.
    QString text(int row) const;
    // The row as the old program read it from the entry's text. Throws EConvertError, naming the
    // text after the first comma, when the label holds a comma.
    int rowReadBack(int row) const;
    // The rows whose label holds a comma, in no order.
    const std::vector<int>& rowsHidden() const { return m_commaRows; }

    bool hasOwn(int row) const { return m_own.contains(row); }
    bool ownIs(int row, QByteArrayView label) const;
    void setOwn(int row, QByteArrayView label);
    void dropOwn(int row);
    // Drops every label of its own; returns the rows that had one.
    QList<int> dropAll();

private:
    const TMatrix& m_table;
    int m_column;
    QHash<int, QByteArray> m_own;
    std::vector<int> m_commaRows;
};
