/*
 * Defines the constant table that kindInfo indexes and kindNamed searches, then proves its rules
 * while the program is being built. Each constexpr function reads the table and returns whether
 * one rule holds, and the static_asserts at the end turn a false result into a build error.
 * Nothing is changed at run time, so code that uses an entry may rely on these rules without
 * testing them again. The check that entries stand in enum order carries others, since some look
 * up the monsters' entry by its enum value.
 */
#include "store/format/DbKinds.h"

#include "store/format/ItemSchema.h"
#include "store/format/MonsterSchema.h"
#include "store/format/SkillSchema.h"
#include "store/table/LineSplit.h"
#ifdef TARNWICK_TEST_KIND
#include "tests/kind/ShopKind.h"
#endif

#include <algorithm>
#include <string_view>

// constexpr lets the static_asserts below read the entries, while the extern declaration in the
// header gives the table external linkage. Designators must follow the member order of KindInfo; a
// member left out takes its default, or zero where it has none.
constexpr std::array<KindInfo, KindCount> DbKinds = {{
    {.kind = DbKind::Mob,
     .cliName = "mob",
     .fileName = "mob_db.txt",
     .noun = "monster",
     .findingNoun = "monster",
     .pageCaption = "Monsters",
     .fields = MonsterSchema,
     .labelColumn = 3,
     .nameColumn = 3,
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
     .fileName = "item_db.txt",
     .noun = "item",
     .findingNoun = "item",
     .pageCaption = "Items",
     .fields = ItemSchema,
     .labelColumn = 3,
     .nameColumn = 3,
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
     .fileName = "mob_skill_db.txt",
     .noun = "monster skill",
     .findingNoun = "skill",
     .pageCaption = "Monster skills",
     .fields = SkillSchema,
     .labelColumn = SkillId,
     .nameColumn = SkillMobName,
     .corruptMessage = 18,
     .alreadyLoadedMessage = 13,
     .page = 1,
     .settingsLine = 3,
     .openTitle = "Select MONSTER SKILL database file...",
     .saveAsTitle = "Enter filename for new MONSTER SKILL file...",
     .needsMonsters = true,
     .monsterLink = SkillMobId,
     .diffKey = {SkillMobId, SkillId}},
#ifdef TARNWICK_TEST_KIND
    ShopKind,
#endif
}};

// What the program takes for granted of the table, checked as it is built: a kind that breaks a
// rule fails the build here rather than misbehaving in a corner of the program.
namespace {

// Each value of `of` over the kinds, one kind at a time, is 0 .. KindCount - 1 plus `from`, each
// once: tab positions and settings lines leave no gap and are never shared.
template <class Of> constexpr bool eachOnce(Of of, int from) {
    for (int wanted = from; wanted < from + int(KindCount); ++wanted) {
        // There are as many wanted values as kinds, so one match for each leaves no kind over with
        // a value outside the range. Pages 0, 2, 1 pass from 0; 0, 2, 2 fail at 1.
        if (std::count_if(DbKinds.begin(), DbKinds.end(),
                          [&](const KindInfo& k) { return of(k) == wanted; }) != 1)
            return false;
    }
    return true;
}

// kindInfo uses the enum value as the index, so an entry out of order would hand one kind's
// settings to another. A slot left without an entry has kind 0, Mob, and so fails at its index
// too.
constexpr bool indexedByKind() {
    for (std::size_t k = 0; k < KindCount; ++k) {
        if (std::size_t(DbKinds[k].kind) != k)
            return false;
    }
    return true;
}

constexpr bool fieldsFit() {
    return std::all_of(DbKinds.begin(), DbKinds.end(), [](const KindInfo& k) {
        // Column 0 is the removal mark, so a field's column runs from 1 to columns() - 1. The
        // monsters' 55 fields give 56 columns, exactly MaxColumns.
        return coversColumns(k.fields, k.columns()) && k.columns() <= MaxColumns &&
               k.labelColumn >= 1 && k.labelColumn < k.columns() && k.nameColumn >= 1 &&
               k.nameColumn < k.columns();
    });
}

constexpr bool linksNameColumns() {
    for (const KindInfo& k : DbKinds) {
        for (int c : k.itemLinks) {
            // The chance stands in column c + 1, which must exist too: with 56 columns the last
            // item column allowed is 54, its chance in 55.
            if (c < 1 || c + 1 >= k.columns())
                return false;
        }
        // monsterLink and diffKey.second may be 0, meaning none, so only their upper end is
        // tested; diffKey.first must be a real column.
        if (k.monsterLink >= k.columns() || k.diffKey.first < 1 || k.diffKey.first >= k.columns() ||
            k.diffKey.second >= k.columns())
            return false;
    }
    return true;
}

// Every message number of a kind is its own: two kinds never share one, nor do a kind's two.
constexpr bool messagesOwnNumbers() {
    std::array<int, 2 * KindCount> numbers{};
    for (std::size_t k = 0; k < KindCount; ++k) {
        numbers[2 * k] = DbKinds[k].corruptMessage;
        numbers[2 * k + 1] = DbKinds[k].alreadyLoadedMessage;
    }
    // Sorting brings equal numbers together, so comparing neighbours finds any duplicate. The
    // smallest then stands in front, and a number left out of an entry, which is 0, is refused
    // there.
    std::sort(numbers.begin(), numbers.end());
    return numbers.front() > 0 &&
           std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
}

constexpr bool namesOwnKind() {
    for (const KindInfo& a : DbKinds) {
        for (const KindInfo& b : DbKinds) {
            // One side is made a string_view so that the text is compared, not the pointers.
            // kindNamed returns the first match, so a shared cliName would hide the later kind.
            if (a.kind != b.kind && (std::string_view(a.cliName) == b.cliName ||
                                     std::string_view(a.fileName) == b.fileName ||
                                     std::string_view(a.pageCaption) == b.pageCaption))
                return false;
        }
    }
    return true;
}

constexpr bool scriptsLast() {
    return std::all_of(DbKinds.begin(), DbKinds.end(), [](const KindInfo& k) {
        // SecondScript is one constant for the kinds with scripts, so they must have the same
        // width: the items' 20 columns end at column 19, which requires SecondScript to be 18.
        return !k.scripts || k.columns() - 1 == LineRule::SecondScript + 1;
    });
}

// "All default" loads in the order of the pages.
constexpr bool monstersFirst() {
    return std::all_of(DbKinds.begin(), DbKinds.end(), [](const KindInfo& k) {
        return !k.needsMonsters || k.page > DbKinds[std::size_t(DbKind::Mob)].page;
    });
}

} // namespace

static_assert(indexedByKind(), "the table of kinds holds one entry for each kind, by kind");
static_assert(fieldsFit(), "each schema names each column of its table once, no kind has more "
                           "than MaxColumns, and the label and name columns are real columns");
static_assert(linksNameColumns(), "the links and the diff keys name real columns");
static_assert(eachOnce([](const KindInfo& k) { return k.page; }, 0),
              "each kind has a page of its own, and the pages 0 .. KindCount - 1 each have one");
static_assert(eachOnce([](const KindInfo& k) { return k.settingsLine; }, 1),
              "each kind has a line of the settings file of its own, after the marker");
static_assert(messagesOwnNumbers(), "each message number of a kind is used by no other");
static_assert(namesOwnKind(), "tarnwick-db's names, file names and page captions are each one "
                              "kind's");
static_assert(scriptsLast(), "the scripts are the last two fields");
static_assert(monstersFirst(), "the monsters load before the kinds that need them");
// fieldsFit measures a schema against its own size, so a schema that lost its last field could
// still pass there; these fixed widths catch it.
static_assert(DbKinds[std::size_t(DbKind::Mob)].columns() == 56 &&
                  DbKinds[std::size_t(DbKind::Item)].columns() == 20 &&
                  DbKinds[std::size_t(DbKind::Skill)].columns() == 18,
              "the files hold 55, 19 and 17 fields a line");
