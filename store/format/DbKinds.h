#pragma once

#include "store/format/FieldSpec.h"
#include "store/format/ItemSchema.h"
#include "store/format/MonsterSchema.h"
#include "store/format/SkillSchema.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// The three database kinds and everything that sets them apart: one entry per kind, read by the
// readers and writers, the checks, the load, unload and save commands, the settings file, the
// pages and tarnwick-db. A fourth kind is one more entry here, its fields, and one more page.
enum class DbKind { Mob, Item, Skill };

// Which columns identify a record when two files are compared: a skill is known by its monster
// and its skill ID, monsters and items by their ID.
struct DiffKey {
    int first = 1;
    int second = 0; // 0: the first column alone
};

struct KindInfo {
    DbKind kind;
    const char* cliName;        // tarnwick-db's name for it
    const char* noun;           // "monster", in questions and undo texts
    const char* findingNoun;    // "skill", in the findings of the checks
    const char* pageCaption;    // its page's tab
    FieldSchema fields;         // every field, in the page's screen order
    int corruptMessage;         // message number for a line with too many fields
    int alreadyLoadedMessage;   // message number for a load into a loaded table
    int page;                   // index of its page in the page control
    int settingsLine;           // line of the settings file that holds its default path (0-based)
    const char* openTitle;      // Load -> File.. dialog title
    const char* saveAsTitle;    // Save -> File as.. dialog title
    bool needsMonsters = false; // loads only while the monsters are loaded
    bool scripts = false;       // the last two fields are brace-enclosed scripts
    bool uniqueIds = false;     // two records with one ID are a finding of the checks
    bool uniqueNames = false;   // two records with one database name (column 2) are too
    std::span<const int> itemLinks = {}; // columns naming an item ID, each followed by its chance
    int monsterLink = 0;                 // the column naming a monster ID; 0: none
    DiffKey diffKey = {};
    // Table columns, the removal mark included.
    constexpr int columns() const { return int(fields.size()) + 1; }
};

inline constexpr std::array<KindInfo, 3> DbKinds = {{
    {.kind = DbKind::Mob,
     .cliName = "mob",
     .noun = "monster",
     .findingNoun = "monster",
     .pageCaption = "Monsters",
     .fields = MonsterSchema,
     .corruptMessage = 19,
     .alreadyLoadedMessage = 2,
     .page = 0,
     .settingsLine = 2,
     .openTitle = "Select MONSTER database file...",
     .saveAsTitle = "Enter new filename for MONSTER file...",
     .uniqueIds = true,
     .uniqueNames = true,
     .itemLinks = MonsterItemColumns},
    {.kind = DbKind::Item,
     .cliName = "item",
     .noun = "item",
     .findingNoun = "item",
     .pageCaption = "Items",
     .fields = ItemSchema,
     .corruptMessage = 17,
     .alreadyLoadedMessage = 3,
     .page = 2,
     .settingsLine = 1,
     .openTitle = "Select ITEM database file...",
     .saveAsTitle = "Enter filename for new ITEM file...",
     .scripts = true,
     .uniqueIds = true},
    {.kind = DbKind::Skill,
     .cliName = "skill",
     .noun = "monster skill",
     .findingNoun = "skill",
     .pageCaption = "Monster skills",
     .fields = SkillSchema,
     .corruptMessage = 18,
     .alreadyLoadedMessage = 13,
     .page = 1,
     .settingsLine = 3,
     .openTitle = "Select MONSTER SKILL database file...",
     .saveAsTitle = "Enter filename for new MONSTER SKILL file...",
     .needsMonsters = true,
     .monsterLink = SkillMobId,
     .diffKey = {SkillMobId, SkillId}},
}};

inline constexpr std::size_t KindCount = DbKinds.size();

constexpr const KindInfo& kindInfo(DbKind kind) {
    return DbKinds[std::size_t(kind)];
}

// The most columns of any kind: what the readers make room for.
inline constexpr int MaxColumns =
    std::max_element(DbKinds.begin(), DbKinds.end(), [](const KindInfo& a, const KindInfo& b) {
        return a.columns() < b.columns();
    })->columns();

// The kind tarnwick-db calls name ("mob", "item", "skill"); nothing for another word.
inline std::optional<DbKind> kindNamed(std::string_view name) {
    for (const KindInfo& info : DbKinds) {
        if (name == info.cliName)
            return info.kind;
    }
    return std::nullopt;
}

namespace KindTable {
constexpr bool isValid() {
    for (std::size_t k = 0; k < DbKinds.size(); ++k) {
        const KindInfo& info = DbKinds[k];
        if (std::size_t(info.kind) != k || !coversColumns(info.fields, info.columns()))
            return false;
        for (int c : info.itemLinks) {
            if (c < 1 || c + 1 >= info.columns())
                return false;
        }
        if (info.monsterLink >= info.columns() || info.diffKey.second >= info.columns())
            return false;
    }
    return true;
}
} // namespace KindTable

static_assert(KindTable::isValid(), "the kind table is indexed by kind, each schema names each "
                                    "column of its table once and the links name real columns");
static_assert(kindInfo(DbKind::Mob).columns() == 56 && kindInfo(DbKind::Item).columns() == 20 &&
                  kindInfo(DbKind::Skill).columns() == 18,
              "the files hold 55, 19 and 17 fields a line");
