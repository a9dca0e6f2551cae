#pragma once

#include "store/format/DbKinds.h"
#include "store/query/RecordFilter.h"

#include <vector>

// The names a filter knows a kind's fields by: each field's label ("First_drop_item"), and its
// caption where no other field has that caption ("Job_Expierience"), with "_" for the spaces;
// for monsters also "Drop" (the item of any of the eight drop slots) and "MVP_drop" (of any of
// the three MVP slots).
std::vector<FilterField> filterFields(DbKind kind);
