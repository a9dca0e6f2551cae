#include "store/checks/RecordDiff.h"

#include "store/index/ValueIndex.h"
#include "store/table/TMatrix.h"

#include <algorithm>
#include <vector>

namespace {

// For each record of the new table its matched old row (-1: added), in the order of the keys:
// the first old record of a key goes with the first new one, and so on.
struct Matching {
    std::vector<int> oldOfNew;
    std::vector<bool> oldMatched;
    std::vector<int> matchedOld; // the matched old rows, in new order
};

Matching matchRecords(const TMatrix& oldTable, const TMatrix& newTable, DiffKey key) {
    // Each old key leads to its first unmatched record; nextSame chains the others in order.
    ValueIndex index(oldTable, key.first, key.second);
    std::vector<int> nextSame(size_t(oldTable.last() + 1), -1);
    for (int r = oldTable.last(); r >= 0; --r) {
        if (oldTable.isRemoved(r))
            continue;
        bool fresh = false;
        int& head = index.insert(r, &fresh);
        if (!fresh) {
            nextSame[size_t(r)] = head;
            head = r;
        }
    }

    Matching m{std::vector<int>(size_t(newTable.last() + 1), -1),
               std::vector<bool>(size_t(oldTable.last() + 1), false),
               {}};
    for (int r = 0; r <= newTable.last(); ++r) {
        if (newTable.isRemoved(r))
            continue;
        int* head = index.find(index.keyOf(newTable, r));
        if (!head || *head < 0)
            continue;
        m.oldOfNew[size_t(r)] = *head;
        m.oldMatched[size_t(*head)] = true;
        m.matchedOld.push_back(*head);
        *head = nextSame[size_t(*head)];
    }
    return m;
}

} // namespace

std::vector<bool> longestInOrder(const std::vector<int>& oldRows) {
    const size_t n = oldRows.size();
    std::vector<int> tailRow;   // tailRow[k]: old row ending the best run of length k + 1
    std::vector<int> tailAt;    // ... and its position in oldRows
    std::vector<int> before(n); // the position before each one in its run
    for (size_t i = 0; i < n; ++i) {
        // Most records keep their order: the run grows at its end, with no search.
        const auto at = !tailRow.empty() && tailRow.back() < oldRows[i]
                            ? tailRow.end()
                            : std::lower_bound(tailRow.begin(), tailRow.end(), oldRows[i]);
        const size_t k = size_t(at - tailRow.begin());
        before[i] = k > 0 ? tailAt[k - 1] : -1;
        if (k == tailRow.size()) {
            tailRow.push_back(oldRows[i]);
            tailAt.push_back(int(i));
        } else {
            tailRow[k] = oldRows[i];
            tailAt[k] = int(i);
        }
    }
    std::vector<bool> kept(n, false);
    for (int i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = before[size_t(i)])
        kept[size_t(i)] = true;
    return kept;
}

qint64 diffTables(const TMatrix& oldTable, const TMatrix& newTable, DiffKey key,
                  const DiffSink& sink) {
    Q_ASSERT(oldTable.columns() == newTable.columns());
    Matching m = matchRecords(oldTable, newTable, key);
    const std::vector<bool> kept = longestInOrder(m.matchedOld);
    m.matchedOld = {};

    qint64 changes = 0;
    std::vector<int> columns;
    size_t matchedAt = 0;
    for (int r = 0; r <= newTable.last(); ++r) {
        if (newTable.isRemoved(r))
            continue;
        const int o = m.oldOfNew[size_t(r)];
        if (o < 0) {
            ++changes;
            sink({RecordChange::Added, -1, r, false, {}});
            continue;
        }
        const bool moved = !kept[matchedAt++];
        columns.clear();
        const TMatrix::RowView a = oldTable.rowView(o);
        const TMatrix::RowView b = newTable.rowView(r);
        for (int c = 1; c < newTable.columns(); ++c) {
            if (!sameCell(a.cell(c), b.cell(c)))
                columns.push_back(c);
        }
        if (moved || !columns.empty()) {
            ++changes;
            sink({RecordChange::Changed, o, r, moved, columns});
        }
    }
    for (int r = 0; r <= oldTable.last(); ++r) {
        if (!oldTable.isRemoved(r) && !m.oldMatched[size_t(r)]) {
            ++changes;
            sink({RecordChange::Removed, r, -1, false, {}});
        }
    }
    return changes;
}
