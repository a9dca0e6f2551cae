#pragma once

#include "store/format/FieldSpec.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// The database kinds and everything that sets them apart: one entry per kind in the table of
// kinds (DbKinds.cpp), read by the readers and writers, the checks, the load, unload and save
// commands, the settings file, the main window and its pages, and tarnwick-db. The table is
// declared here and defined in one file, so code that works on any kind does not depend on every
// kind's fields. A fourth kind is its schema header, its name below and its entry in the table,
// its form and its page (one line in pages/KindPages.cpp); the table and the list of pages are
// checked as they are built, so a piece left out fails the build.
enum class DbKind {
    Mob,
    Item,
    Skill,
#ifdef TARNWICK_TEST_KIND
    Shop, // the tests' own kind (tests/kind/), built with -DTARNWICK_TEST_KIND=ON
#endif
    End // one past the last kind: no database is of this kind
};

inline constexpr std::size_t KindCount = std::size_t(DbKind::End);

// Which columns identify a record when two files are compared: a skill is known by its monster
// and its skill ID, monsters and items by their ID.
struct DiffKey {
    int first = 1;
    int second = 0; // 0: the first column alone
};

struct KindInfo {
    DbKind kind;
    const char* cliName;        // tarnwick-db's name for it
    const char* fileName;       // what a server names its file (the samples carry the name)
    const char* noun;           // "monster", in questions, undo texts and its messages
    const char* findingNoun;    // "skill", in the findings of the checks
    const char* pageCaption;    // its page's tab
    FieldSchema fields;         // every field, in the page's screen order
    int labelColumn;            // what an entry of its page's list shows
    int nameColumn;             // the name beside the ID that stays in view in its table window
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

// Every kind's entry, by kind.
extern const std::array<KindInfo, KindCount> DbKinds;

inline const KindInfo& kindInfo(DbKind kind) {
    return DbKinds[std::size_t(kind)];
}

// The most columns a kind may have, the monsters' 56: what the readers make room for. The table
// of kinds refuses to build with a kind that has more.
inline constexpr int MaxColumns = 56;

// The kind tarnwick-db calls name ("mob", "item", "skill"); nothing for another word.
inline std::optional<DbKind> kindNamed(std::string_view name) {
    for (const KindInfo& info : DbKinds) {
        if (name == info.cliName)
            return info.kind;
    }
    return std::nullopt;
}
