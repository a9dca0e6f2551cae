/*
 * Answers which rows belong to a list before filtering. With m_everyRecord set the answers come
 * from the table's last row at the time of the call, otherwise from m_chosen.
 */
#include "store/models/ListMembers.h"

#include "store/models/EntryOrder.h"
#include "store/table/TMatrix.h"

#include <algorithm>
#include <numeric>

void ListMembers::drop(int row) {
    std::erase(m_chosen, row);
}

int ListMembers::count() const {
    return m_everyRecord ? m_table.last() + 1 : int(m_chosen.size());
}

bool ListMembers::holds(int row) const {
    // The range check also covers chosen rows: one past the table's last row is not held.
    if (row < 0 || row > m_table.last())
        return false;
    return m_everyRecord || std::find(m_chosen.begin(), m_chosen.end(), row) != m_chosen.end();
}

std::vector<int> ListMembers::rows(const EntryOrder* order) const {
    if (!m_everyRecord)
        return m_chosen;
    const int last = m_table.last();
    if (last < 0)
        return {};
    // The sorted order applies to whole-table lists alone; chosen rows keep their given order.
    if (order)
        return order->tableRowsUpTo(last);
    std::vector<int> rows(size_t(last) + 1);
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

int ListMembers::first(const EntryOrder* order) const {
    if (!m_everyRecord)
        return m_chosen.empty() ? -1 : m_chosen.front();
    if (m_table.last() < 0)
        return -1;
    return order ? order->tableRowsUpTo(m_table.last()).front() : 0;
}
