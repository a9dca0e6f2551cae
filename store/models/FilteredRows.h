#pragma once

#include <functional>

// Which rows a filtered record list shows: those its filter matches, and the record on screen.
// That record's entry stays, marked as outside the filter, when a change takes it out of the
// filter, and comes back so marked when it is shown while the filter hides it; it leaves once
// another record is shown, or when a filter is typed that does not match it.
class FilteredRows {
public:
    using Keep = std::function<bool(int row)>;

    // Nothing: no filter.
    void setKeep(Keep keep);
    bool active() const { return bool(m_keep); }
    bool matches(int row) const { return m_keep(row); }
    // Whether the list shows row under the filter. Asked of every row a pass looks at.
    bool keeps(int row) {
        if (m_keep(row)) {
            if (row == m_pinned)
                m_pinHolds = true;
            return true;
        }
        return row == m_pinned && m_pinHolds;
    }

    // The record on screen (-1: none); it is let through until another one is.
    void pin(int row);
    int pinned() const { return m_pinned; }
    // The record is let through no longer: it is gone, or a filter typed does not match it.
    void unpin() { m_pinned = -1; }
    // Whether the record was let through the last time it was asked about.
    bool pinHeld() const { return m_pinHolds; }

private:
    Keep m_keep;
    int m_pinned = -1;
    bool m_pinHolds = false; // the pinned record's entry stays while the filter does not match it
};
