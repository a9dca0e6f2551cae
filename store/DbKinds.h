#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The three database kinds and everything that sets them apart: one entry per kind, read by the
// readers and writers, the load, unload and save commands, the settings file and tarnwick-db.
// A fourth kind is one more entry here and one more page.
enum class DbKind { Mob, Item, Skill };

struct KindInfo {
    DbKind kind;
    const char* cliName;      // tarnwick-db's name for it
    const char* noun;         // "monster", in questions and undo texts
    int columns;              // table columns, the removal mark included
    int corruptMessage;       // message number for a line with too many fields
    int alreadyLoadedMessage; // message number for a load into a loaded table
    int page;                 // index of its page in the page control
    int settingsLine;         // line of the settings file that holds its default path (0-based)
    const char* openTitle;    // Load -> File.. dialog title
    const char* saveAsTitle;  // Save -> File as.. dialog title
    bool needsMonsters;       // loads only while the monsters are loaded
};

inline constexpr std::array<KindInfo, 3> DbKinds = {{
    {DbKind::Mob, "mob", "monster", 56, 19, 2, 0, 2, "Select MONSTER database file...",
     "Enter new filename for MONSTER file...", false},
    {DbKind::Item, "item", "item", 20, 17, 3, 2, 1, "Select ITEM database file...",
     "Enter filename for new ITEM file...", false},
    {DbKind::Skill, "skill", "monster skill", 18, 18, 13, 1, 3,
     "Select MONSTER SKILL database file...", "Enter filename for new MONSTER SKILL file...", true},
}};

constexpr const KindInfo& kindInfo(DbKind kind) {
    return DbKinds[std::size_t(kind)];
}

// The kind tarnwick-db calls name ("mob", "item", "skill"); nothing for another word.
inline std::optional<DbKind> kindNamed(std::string_view name) {
    for (const KindInfo& info : DbKinds) {
        if (name == info.cliName)
            return info.kind;
    }
    return std::nullopt;
}

static_assert(kindInfo(DbKind::Mob).kind == DbKind::Mob &&
                  kindInfo(DbKind::Item).kind == DbKind::Item &&
                  kindInfo(DbKind::Skill).kind == DbKind::Skill,
              "the kind table is indexed by kind");
