#pragma once

class ItemPage;

// Lays out the Items page: list on the left, the field column, the drop section and the
// dropped-by list on the right, the command buttons and the counters.
class ItemForm {
public:
    static void build(ItemPage& page);
};
