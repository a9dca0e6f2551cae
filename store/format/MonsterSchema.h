/*
 * Describes the monster record as compile-time data, with the arithmetic that finds its drop
 * slots. The table runs in column order, so the entry at index i describes column i + 1. Its size
 * is fixed at 55: a row left out would still compile as an entry with column 0 and null names,
 * which a check such as coversColumns turns down. The slot functions and the list of item columns
 * repeat the layout as numbers instead of looking it up, so moving a slot means changing the
 * table, the formulas and the list together.
 */
#pragma once

#include "store/format/FieldSpec.h"

#include <array>

// The monster record: which column each edit box shows, its caption and its hint.
// The drop slots' captions are their row captions in the drop groups.
inline constexpr std::array<FieldSpec, 55> MonsterSchema = {{
    {1, "mobID", "ID ", "Monster ID", "StaticText2", FieldValue::Number},
    {2, "mobDBName", "DB Name ", "Monster database name", "StaticText3"},
    {3, "mobName", "Name ", "Monster name"},
    {4, "mobLV", "Level  ", "Monster level", nullptr, FieldValue::Number},
    {5, "mobHP", "HP ", "Monster health points", nullptr, FieldValue::Number},
    {6, "mobSP", "SP ", "Monster spirit points", nullptr, FieldValue::Number},
    {7, "mobExp", "Expierience ", "Expierience gained", nullptr, FieldValue::Number},
    {8, "mobJExp", "Job Expierience ", "Job expierience gained", nullptr, FieldValue::Number},
    {9, "mobR1", "Range 1 ", "Atack range", nullptr, FieldValue::Number},
    {10, "mobATK1", "Atack 1 ", "Minimal attack (?)", nullptr, FieldValue::Number},
    {11, "mobATK2", "Atack 2 ", "Maximal attack (if 0 or null then Max = Min)", nullptr,
     FieldValue::Number},
    {12, "mobDEF", "Defense ", "Monster defense", nullptr, FieldValue::Number},
    {13, "mobMDEF", "Magic Defense ", "Monster magical defense", nullptr, FieldValue::Number},
    {14, "mobSTR", "Strenght ", "Strenght (stat)", nullptr, FieldValue::Number},
    {15, "mobAGI", "Agility ", "Agility (stat)", nullptr, FieldValue::Number},
    {16, "mobVIT", "Vitality ", "Vitality (stat)", nullptr, FieldValue::Number},
    {17, "mobINT", "Inteligence ", "Inteligence (stat)", nullptr, FieldValue::Number},
    {18, "mobDEX", "Dexterity ", "Dexterity (stat)", nullptr, FieldValue::Number},
    {19, "mobLUK", "Luck ", "Luck (stat)", nullptr, FieldValue::Number},
    {20, "mobR2", "Range 2 ", "?", nullptr, FieldValue::Number},
    {21, "mobR3", "Range 3 ", "?", nullptr, FieldValue::Number},
    {22, "mobScale", "Scale ", "0=Small 1=Medium 2=Large", nullptr, FieldValue::Number},
    {23, "mobRace", "Race ",
     "0=Formless 1=Undead 2=Animal 3=Plant 4=Insect 5=Fish 6=Demon 7=Human 8=Angel 9=Dragon",
     nullptr, FieldValue::Number},
    {24, "mobElement", "Element ",
     "Level: 2x=1 4x=2 6x=3 8x=4 Type: x0=Neutral x1=Water x2=Earth x3=Fire x4=Wind x5=Poison "
     "x6=Holy x7=Shadow x8=Spiritual (Ghost) x9=Undead",
     nullptr, FieldValue::Number},
    {25, "mobMode", "Mode ",
     "0=Immobile 1=Moves 2=Loots 4=Aggressive 8=Gang Up 16=Casts Detect 32=See Invisible. "
     "Combinations are possible",
     nullptr, FieldValue::Number},
    {26, "mobSpeed", "Speed ",
     "The smaller the number the faster the monster, higher number, the slower", nullptr,
     FieldValue::Number},
    {27, "mobaDelay", "aDelay ", "The lower the Adelay is the faster the monster will attack",
     nullptr, FieldValue::Number},
    {28, "mobaMotion", "aMotion ", "?", nullptr, FieldValue::Number},
    {29, "mobdMotion", "dMotion ", "?", nullptr, FieldValue::Number},
    {30, "mobD1", "First", nullptr, nullptr, FieldValue::Number},
    {31, "mobD1p", "First", nullptr, nullptr, FieldValue::Number},
    {32, "mobD2", "Second", nullptr, nullptr, FieldValue::Number},
    {33, "mobD2p", "Second", nullptr, nullptr, FieldValue::Number},
    {34, "mobD3", "Third", nullptr, nullptr, FieldValue::Number},
    {35, "mobD3p", "Third", nullptr, nullptr, FieldValue::Number},
    {36, "mobD4", "Fourth", nullptr, nullptr, FieldValue::Number},
    {37, "mobD4p", "Fourth", nullptr, nullptr, FieldValue::Number},
    {38, "mobD5", "Fifth", nullptr, nullptr, FieldValue::Number},
    {39, "mobD5p", "Fifth", nullptr, nullptr, FieldValue::Number},
    {40, "mobD6", "Sixth", nullptr, nullptr, FieldValue::Number},
    {41, "mobD6p", "Sixth", nullptr, nullptr, FieldValue::Number},
    {42, "mobD7", "Seventh", nullptr, nullptr, FieldValue::Number},
    {43, "mobD7p", "Seventh", nullptr, nullptr, FieldValue::Number},
    {44, "mobD8", "Eigth", nullptr, nullptr, FieldValue::Number},
    {45, "mobD8p", "Eigth", nullptr, nullptr, FieldValue::Number},
    {46, "mobI1", "Item 1 ", "?", nullptr, FieldValue::Number},
    {47, "mobI2", "Item 2 ", "?", nullptr, FieldValue::Number},
    {48, "mobMEXP", "MVP Exp ", "MVP expiercience points", nullptr, FieldValue::Number},
    {49, "mobExpPer", "Exp Per ", "?", nullptr, FieldValue::Number},
    {50, "mobMVP1", "First", nullptr, nullptr, FieldValue::Number},
    {51, "mobMVP1p", "First", nullptr, nullptr, FieldValue::Number},
    {52, "mobMVP2", "Second", nullptr, nullptr, FieldValue::Number},
    {53, "mobMVP2p", "Second", nullptr, nullptr, FieldValue::Number},
    {54, "mobMVP3", "Third", nullptr, nullptr, FieldValue::Number},
    {55, "mobMVP3p", "Third", nullptr, nullptr, FieldValue::Number},
}};

// Drop slot k (1..8) keeps its item ID in column 28 + 2k and its chance in the next column;
// MVP drop slot k (1..3) its item ID in column 48 + 2k.
constexpr int dropItemColumn(int slot) {
    // Slot 1 gives column 30 and slot 8 gives 44, whose chance in 45 is the last drop column. The
    // slot is not range-checked: 0 would give 28 and 9 would give 46, which are ordinary fields
    // outside the drops.
    return 28 + 2 * slot;
}
// Slots 1 to 3 give columns 50, 52 and 54, and the chance after the last one, 55, ends the record.
// Slot 1 also serves fieldLabel as the border between drops and MVP drops: an item column below 50
// is labelled a drop.
constexpr int mvpItemColumn(int slot) {
    return 48 + 2 * slot;
}

// The drop-slot choice box of the Items page names a slot by position: "Drop 1".."Drop 8", then
// "MVP 1".."MVP 3"; no choice means drop slot 1. The columns between the drop and the MVP slots
// are skipped.
constexpr int dropChoiceItemColumn(int position) {
    // Positions count from 0, so "Drop 1" is position 0 and shares this branch with a negative
    // position, which stands for no choice.
    if (position < 1)
        return dropItemColumn(1);
    // The base is 30 because position 0 is slot 1: position 1 gives 32, the item of "Drop 2", and
    // position 7 gives 44, the item of "Drop 8".
    const int column = 30 + 2 * position;
    // Past column 44 the result jumps over the four columns 46 to 49. Position 8, "MVP 1", comes
    // in as 46 and leaves as 50; position 10, "MVP 3", goes from 50 to 54. There is no upper
    // check: position 11 would give 56, one past the last column.
    return column > dropItemColumn(8) ? column + 4 : column;
}

// The eleven item columns of a monster: eight drop slots, then three MVP slots.
inline constexpr std::array<int, 11> MonsterItemColumns = {30, 32, 34, 36, 38, 40,
                                                           42, 44, 50, 52, 54};
