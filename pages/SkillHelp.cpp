/*
 * Fixed help texts that SkillPage puts into its help labels when a key box gains the focus and
 * replaces with empty text when the focus leaves.
 */
#include "pages/SkillHelp.h"

namespace SkillHelp {

// The ID in this field decides which monster's list holds the skill; its box starts disabled, so
// the text appears only after a click on the caption enables it.
QString monsterId() {
    return QStringLiteral("This is an ID of a monster whose skill it willll be.");
}

// Adding a skill copies this name from the monster shown, and the edit step is labelled with it.
QString monsterName() {
    return QStringLiteral("Not important. Dummy monster name.");
}

// The add command accepts only a skill number some row already uses.
QString skillId() {
    return QStringLiteral("I would NOT recommend changing it, unless you have added your own "
                          "skills. Otherwise use \"Add skill Button\".");
}

// With stops every 8 characters, "always" (6) needs three tabs and "myhpltmaxrate" (13) two to
// reach column 24.
QString conditionKeywords() {
    // The tab counts line the descriptions up at one tab stop; "slavelt" runs on to a second
    // line that has no keyword.
    return QStringLiteral(
        "always\t\t\tuncondtional\r"
        "myhpltmaxrate\t\twhen the mobs hp drops to a certain %\r"
        "mystatuson\t\tif the mob has any abnormalities in status (condition value)\r"
        "mystatusoff\t\tif the mob has ended any abnormalities in status (condition value)\r"
        "friendhpltmaxrate\twhen the mobs friends hp drops to a certain %\r"
        "friendstatuson\t\tif the friend has any abnormalities in status (condition value)\r"
        "friendstatusoff\t\tif the friend has ended any abnormalities in status (condition value)\r"
        "attackpcgt\t\tattack PC number of specification\r"
        "attackpcge\t\tattack PC becomes more than the number of specification\r"
        "slavelt\t\t\twhen the number of slaves is lower than the original number of\r"
        "\t\t\tspecification\r"
        "slavele\t\t\twhen the all the slaves are dead\r"
        "closedattacked\t\twhen melee attacked (close range attack)\r"
        "longrangeattacked\twhen long ranged attacked (like bows and far range weapons)\r"
        "skillused\t\twhen a skill is used on the mob\r"
        "casttargeted\t\twhen a target is in cast range");
}

} // namespace SkillHelp
