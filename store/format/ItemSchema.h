#pragma once

#include "store/format/FieldSpec.h"

#include <array>

// The item record in screen order: below "Gender " come View, wLV, eLV and Location, so the
// four boxes there hold columns 17, 15, 16 and 14.
inline constexpr std::array<FieldSpec, 19> ItemSchema = {{
    {1, "itemID", "ID ", "Item ID", "StaticText49", FieldValue::Number},
    {2, "itemName", "DB Name ", "Item database name", "StaticText50"},
    {3, "itemEname", "Name ", "Item name", "StaticText51"},
    {4, "itemType", "Type ", "Item type", "StaticText52", FieldValue::Number},
    {5, "itemPrice", "Price ", "Item price (when buying)", "StaticText55", FieldValue::Number},
    {6, "itemSell", "Sell ", "Item price (when selling)", "StaticText56", FieldValue::Number},
    {7, "itemWeight", "Weight ", "Item weigth", "StaticText57", FieldValue::Number},
    {8, "itemATK", "Atack ", "Atack bonus", "StaticText58", FieldValue::Number},
    {9, "itemDEF", "Defense ", "Defense bonus", "StaticText59", FieldValue::Number},
    {10, "itemRange", "Range ", "Item atack range", "StaticText60", FieldValue::Number},
    {11, "itemSlot", "Slot number ", "Number of slots", "StaticText61", FieldValue::Number},
    {12, "itemJob", "Job ", "Equipable / wearable by job(s)", "StaticText62"},
    {13, "itemGender", "Gender ", "Equipable / wearable by gender", "StaticText63",
     FieldValue::Number},
    {17, "itemView", "View ", "View number (don't mess with this unless you're adding new items)",
     "StaticText67", FieldValue::Number},
    {15, "itemwLV", "wLV ", "?", "StaticText65", FieldValue::Number},
    {16, "itemeLV", "eLV ", "?", "StaticText66", FieldValue::Number},
    {14, "itemLoc", "Location ", "Item location", "StaticText64", FieldValue::Number},
    {18, "itemUse", "Use script ", "Use script", "StaticText68"},
    {19, "itemEquip", "Equip script ", "Equip script", "StaticText69"},
}};
