#pragma once

// What code that works on any kind (the checks, the record diff, the filter, the table) asks of
// a kind's fields. The names a filter knows them by are in store/query/KindFilterFields.h.

#include "store/format/DbKinds.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

// The field shown in column, or nullptr for a column the kind lacks.
const FieldSpec* fieldOf(DbKind kind, int column);

// The number fields of a kind, in column order.
std::vector<int> numberColumns(DbKind kind);

// A field's caption without its trailing spaces. The drop slots share their row captions
// ("First" names an item box and a chance box), so their group and box are added to them:
// "First drop item", "First drop %", "Second MVP item".
QByteArray fieldLabel(DbKind kind, int column);

// Every field's label, in column order (columns 1 .. columns - 1).
QStringList fieldLabels(DbKind kind);
