#pragma once

#include <QString>

// The help texts the Monster skills page shows beside its key fields.
namespace SkillHelp {

// In "Description:" while the box has the focus.
QString monsterId();
QString monsterName();
QString skillId();

// In "Values:" while the Condition value box has the focus: one line per condition keyword,
// each line a keyword, one to three tabs and a description; lines end in a single CR.
QString conditionKeywords();

} // namespace SkillHelp
