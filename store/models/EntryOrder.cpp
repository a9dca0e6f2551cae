/*
 * Sorts list entries by a byte key made of the folded label and the row. Two sources feed it:
 * m_tableOrder reads the table's cells, while appendKey goes through EntryLabels and so sees a
 * row's own label.
 */
#include "store/models/EntryOrder.h"

#include "store/index/KeyedSort.h"
#include "store/index/SortKey.h"
#include "store/models/EntryLabels.h"
#include "store/table/TMatrix.h"

EntryOrder::EntryOrder(const EntryLabels& labels)
    : m_labels(labels),
      m_tableOrder(
          labels.table(),
          [&labels](QByteArray& key, int row) {
              const TMatrix& table = labels.table();
              SortKey::appendFolded(key, table.cell(row, labels.column()), table.encoding());
              SortKey::appendRowSuffix(key, row);
          },
          labels.column()) {}

int EntryOrder::placeOf(const std::vector<int>& entries, int row, int skipPosition) const {
    const QByteArray key = keyOf(row);
    int lo = 0;
    // The search runs over the entries without the skipped one. With five entries and skipPosition
    // 2, hi is 4, and a mid of 2 reads entry 3.
    int hi = int(entries.size()) - (skipPosition >= 0 ? 1 : 0);
    QByteArray probe;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int at = skipPosition >= 0 && mid >= skipPosition ? mid + 1 : mid;
        probe.clear();
        appendKey(probe, entries[size_t(at)]);
        // Finds the first entry whose key is not less than row's, so entries must already stand in
        // this order.
        if (probe < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::vector<int> EntryOrder::sorted(const std::vector<int>& entries) const {
    return KeyedSort::sorted(entries, [this](QByteArray& key, int row) { appendKey(key, row); });
}

void EntryOrder::appendKey(QByteArray& key, int row) const {
    SortKey::appendFolded(key, m_labels.labelOf(row), m_labels.table().encoding());
    SortKey::appendRowSuffix(key, row);
}

QByteArray EntryOrder::keyOf(int row) const {
    QByteArray key;
    appendKey(key, row);
    return key;
}
