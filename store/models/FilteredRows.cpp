#include "store/models/FilteredRows.h"

void FilteredRows::setKeep(Keep keep) {
    m_keep = std::move(keep);
    // A filter typed shows what it matches: the record on screen stays only if it is among them.
    m_pinHolds = !m_keep || (m_pinned >= 0 && m_keep(m_pinned));
}

void FilteredRows::pin(int row) {
    m_pinned = row;
    m_pinHolds = true;
}
