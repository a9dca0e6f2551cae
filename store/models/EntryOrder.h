#pragma once

#include "store/index/SortedRowOrder.h"

#include <QByteArray>

#include <vector>

class EntryLabels;

// The order of a sorted record list: its entries in case-insensitive order of their whole text,
// so that entries of one label stand by row. A list filled anew takes the order of the table's
// labels kept from its last fill, where only the rows changed since move; one changed entry
// finds its place among the others by a search; many take their order anew at once.
class EntryOrder {
public:
    explicit EntryOrder(const EntryLabels& labels);

    // Rows 0..last by their table labels (a label of a row's own does not count).
    const std::vector<int>& tableRowsUpTo(int last) const { return m_tableOrder.rowsUpTo(last); }
    // Forgets the kept order: the cells' encoding changed.
    void invalidate() { m_tableOrder.invalidate(); }

    // Where row's entry goes among entries, which stand in order. With skipPosition, its place
    // among the others, as if the entry there were not there.
    int placeOf(const std::vector<int>& entries, int row, int skipPosition = -1) const;
    // The entries in order, their keys made on several threads.
    std::vector<int> sorted(const std::vector<int>& entries) const;

    // The text an entry sorts by: its label folded to one case, a comma and its row.
    void appendKey(QByteArray& key, int row) const;
    QByteArray keyOf(int row) const;

private:
    const EntryLabels& m_labels;
    mutable SortedRowOrder m_tableOrder;
};
