#pragma once

#include "store/format/DbKinds.h"

#include <QtGlobal>

#include <functional>
#include <span>
#include <vector>

class TMatrix;

// What changed between two versions of a database, record by record rather than line by line.
//
// Records are matched by their key: one column (the ID of monsters and items) or two (a skill is
// known by its monster and its skill ID). When several records share a key, the first of them in
// the old table goes with the first in the new one, the second with the second, and so on; the
// ones left over are added or removed. Matched records whose relative order changed are reported
// as moved: the fewest records are named that, taken out, leave the others in their old order.
// Rows marked removed take no part, since a save leaves them out.
struct RecordChange {
    enum Kind { Added, Removed, Changed };
    Kind kind;
    int oldRow = -1;              // -1 for an added record
    int newRow = -1;              // -1 for a removed record
    bool moved = false;           // matched, and no longer in its old order
    std::span<const int> columns; // Changed: the columns whose bytes differ, ascending
};

using DiffSink = std::function<void(const RecordChange&)>;

// Reports the records of the new table that were added, changed or moved, in the new table's
// order, then the removed records in the old table's order. A record that is only moved has kind
// Changed with no columns. Both tables have the same column count. Returns the number of changes.
qint64 diffTables(const TMatrix& oldTable, const TMatrix& newTable, DiffKey key,
                  const DiffSink& sink);

// Which entries of a sequence of distinct numbers keep their order: a longest increasing run of
// them, found in n log n. The others are the fewest that, taken out, leave the rest in order.
std::vector<bool> longestInOrder(const std::vector<int>& sequence);
