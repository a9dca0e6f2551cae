/*
 * Answers row lookups from two positions instead of walking the entries. One is where the wanted
 * row stands, the other the earliest entry that would throw. Whichever comes first within the
 * scanned range decides between a result and an exception.
 */
#include "store/models/RowReadBack.h"

#include "store/io/RuntimeErrors.h"
#include "store/models/EntryLabels.h"
#include "store/models/EntryPositions.h"

#include <algorithm>

QString RowReadBack::text(int position) const {
    if (position < 0 || position >= m_entries.count())
        throw EListError(position);
    return m_labels.text(m_entries.rowAt(position));
}

int RowReadBack::rowOf(int position) const {
    if (position < 0)
        throw EConvertError(QString());
    if (position >= m_entries.count())
        throw EListError(position);
    return m_labels.rowReadBack(m_entries.rowAt(position));
}

int RowReadBack::scanFor(int row, int lastPosition) const {
    const int count = m_entries.count();
    const int found = m_entries.positionOf(row);
    const int hiding = firstHidingItsRow();
    // With 5 entries, a row hidden at 2 and the wanted row at 3, a scan to 4 throws for 2; were
    // the wanted row at 1, it would return 1.
    const int firstBad = hiding >= 0 ? std::min(hiding, count) : count;
    if (found >= 0 && found <= lastPosition && found < firstBad)
        return found;
    if (firstBad <= lastPosition) {
        if (firstBad < count)
            rowOf(firstBad); // throws the conversion error of that entry
        throw EListError(firstBad);
    }
    return -1;
}

int RowReadBack::firstHidingItsRow() const {
    int first = -1;
    for (int row : m_labels.rowsHidden()) {
        const int p = m_entries.positionOf(row);
        if (p >= 0 && (first < 0 || p < first))
            first = p;
    }
    return first;
}
