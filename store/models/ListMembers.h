#pragma once

#include <span>
#include <vector>

class EntryOrder;
class TMatrix;

// The rows a record list holds when no filter hides any: every record of its table (the
// Monsters and Items lists), or the rows its page chose, in the order given (a monster's skills).
class ListMembers {
public:
    explicit ListMembers(const TMatrix& table) : m_table(table) {}

    bool everyRecord() const { return m_everyRecord; }
    void setEveryRecord(bool every) { m_everyRecord = every; }

    // Of a list of chosen rows.
    const std::vector<int>& chosen() const { return m_chosen; }
    void choose(std::span<const int> rows) {
        m_chosen.insert(m_chosen.end(), rows.begin(), rows.end());
    }
    void choose(int row) { m_chosen.push_back(row); }
    void drop(int row);
    void clear() { m_chosen.clear(); }

    int count() const;
    bool holds(int row) const;
    // The rows in the list's order: sorted by order when given, else as the table or the page
    // has them.
    std::vector<int> rows(const EntryOrder* order) const;
    // The first of them, -1 when there is none.
    int first(const EntryOrder* order) const;

private:
    const TMatrix& m_table;
    bool m_everyRecord = true;
    std::vector<int> m_chosen;
};
