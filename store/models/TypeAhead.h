#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class EntryLabels;

// Type-ahead over a record list: the first entry whose text begins with what was typed, ignoring
// case. It reads the first four folded bytes of each entry from a table built on the first
// search after a fill, so a search touches a few bytes per entry, not the table, and it follows
// the table's journal for the labels changed since.
class TypeAhead {
public:
    explicit TypeAhead(const EntryLabels& labels) : m_labels(labels) {}

    // The position among entries (rows in the list's order) of the first entry whose text
    // begins with typed; -1 for none.
    int find(const QString& typed, const std::vector<int>& entries) const;
    // Brings what a search reads up to date (done by the first search otherwise).
    void prepare() const;
    // The row's entry shows another label (one of its own, or its table label again).
    void relabelled(int row);
    // Every entry may read otherwise (the cells' encoding changed).
    void invalidate() { m_valid = false; }

private:
    static constexpr quint32 NotAscii = 0xFFFFFFFF;
    quint32 headOf(int row) const;
    bool startsWithFolded(int row, const QByteArray& folded) const;

    const EntryLabels& m_labels;
    mutable std::vector<quint32> m_heads; // by row
    mutable bool m_valid = false;
    mutable quint64 m_generation = 0;
    mutable qsizetype m_journal = 0;
};
