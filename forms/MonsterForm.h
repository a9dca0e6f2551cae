#pragma once

class MonsterPage;

// Lays out the Monsters page: list on the left, the main field column, the short column, the
// sort buttons, the drop groups, the command buttons and the counters.
class MonsterForm {
public:
    static void build(MonsterPage& page);
};
