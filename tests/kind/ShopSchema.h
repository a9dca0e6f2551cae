#pragma once

#include "store/format/FieldSpec.h"

#include <array>

// The tests' own small kind, a shop: its ID and name, the three items it sells and its price.
// It exists to prove that a kind is its schema, its entry in the table of kinds, its form and
// its page, and to run the kind-generic tests and the random sessions over a fourth kind.
inline constexpr std::array<FieldSpec, 6> ShopSchema = {{
    {1, "shopID", "ID ", "Shop ID", nullptr, FieldValue::Number},
    {2, "shopName", "Name ", "Shop database name"},
    {3, "shopItem1", "Item 1 ", "First item sold", nullptr, FieldValue::Number},
    {4, "shopItem2", "Item 2 ", "Second item sold", nullptr, FieldValue::Number},
    {5, "shopItem3", "Item 3 ", "Third item sold", nullptr, FieldValue::Number},
    {6, "shopPrice", "Price ", "Price of the three", nullptr, FieldValue::Number},
}};
