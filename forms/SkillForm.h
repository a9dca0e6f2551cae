#pragma once

class SkillPage;

// Lays out the Monster skills page: the list with the key fields, the help groups and the
// command buttons above; the field column, the "Values:" group and the counter below.
class SkillForm {
public:
    static void build(SkillPage& page);
};
