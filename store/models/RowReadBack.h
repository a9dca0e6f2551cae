#pragma once

#include <QString>

class EntryLabels;
class EntryPositions;

// How the old program's commands found a list entry's row: by the text after the entry's first
// comma, converted to an integer. The answers come from the entries' rows and labels, not from
// their texts: an entry whose label holds a comma is one whose row text is no integer.
class RowReadBack {
public:
    RowReadBack(const EntryLabels& labels, const EntryPositions& entries)
        : m_labels(labels), m_entries(entries) {}

    // The entry's whole text. Throws EListError for a position the list does not have.
    QString text(int position) const;
    // The row named by the entry at position (-1: none selected, whose row text is empty).
    // Throws EConvertError when the text after the first comma is not an integer.
    int rowOf(int position) const;
    // The position of the entry of row, visiting positions 0..lastPosition in order as a scan
    // would: an entry on the way whose row text is no integer throws EConvertError, a position
    // past the end throws EListError. Returns -1 when no visited entry names the row.
    int scanFor(int row, int lastPosition) const;

private:
    // The first position whose entry's row text is no integer, -1 when there is none.
    int firstHidingItsRow() const;

    const EntryLabels& m_labels;
    const EntryPositions& m_entries;
};
