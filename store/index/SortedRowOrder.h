#pragma once

#include <QByteArray>

#include <functional>
#include <vector>

class TMatrix;

// The rows 0..last of a table in the order of a text key, kept between uses: when only a few
// rows changed since the last time (the table's journal says which), they are moved alone
// instead of sorting the whole table again.
class SortedRowOrder {
public:
    using KeyFunction = std::function<void(QByteArray& key, int row)>;

    // column: the one column the key is made of, whose changes alone move rows; -1: any.
    SortedRowOrder(const TMatrix& table, KeyFunction key, int column = -1);

    // Rows 0..last, ascending by key, ties by row.
    const std::vector<int>& rowsUpTo(int last);
    void invalidate() { m_valid = false; }

private:
    void sortAll(int last);
    bool update(int last);
    int insertionPoint(const QByteArray& key, int row) const;

    const TMatrix& m_table;
    KeyFunction m_key;
    int m_column;
    std::vector<int> m_order;
    bool m_valid = false;
    quint64 m_generation = 0;
    qsizetype m_journalSize = 0;
    int m_last = -1;
};

// The rows in the order of their keys, ties by row.
std::vector<int> sortedByKey(std::vector<int> rows, const SortedRowOrder::KeyFunction& key);
